#include "history/historytext.h"

#include "datalog/sessions.h"

#include <QJsonValue>
#include <QStringList>

namespace vek {

QString HistoryEventTitle(const HistoryEventRow& e)
{
    if (e.kind == QLatin1String("read"))
        return QStringLiteral("Read Settings");
    if (e.kind == QLatin1String("write"))
        return QStringLiteral("Write Settings");
    if (e.kind == QLatin1String("download"))
        return QStringLiteral("Download");
    if (e.kind == QLatin1String("tag"))
        return e.action == QLatin1String("read") ? QStringLiteral("Tag read")
                                                 : QStringLiteral("Tag write");
    if (e.action == QLatin1String("selftest"))
        return QStringLiteral("Selftest");
    if (e.action == QLatin1String("calibration"))
        return QStringLiteral("Start Calibration");
    if (e.action == QLatin1String("reset"))
        return QStringLiteral("Reset Instrument");
    if (e.action == QLatin1String("clearlog"))
        return QStringLiteral("Clear Log Data Memory");
    return e.kind;
}

QString HistoryEventWhat(const HistoryEventRow& e)
{
    if (e.kind == QLatin1String("tag")) {
        // The tag's content with the outcome: Name "Miller"; Tag written.
        const QString kind = e.detail.value(QStringLiteral("kind")).toString();
        const QString label = kind == QLatin1String("team")   ? QStringLiteral("Team / Truck")
                              : kind == QLatin1String("base") ? QStringLiteral("Base station")
                                                              : QStringLiteral("Name");
        const QString text = e.detail.value(QStringLiteral("text")).toString();
        if (!e.ok && text.isEmpty())
            return e.message;
        return QStringLiteral("%1 \"%2\"; %3").arg(label, text, e.message);
    }
    if (e.kind != QLatin1String("write") || !e.detail.contains(QStringLiteral("after")))
        return e.message;
    const QJsonObject before = e.detail.value(QStringLiteral("before")).toObject();
    const QJsonObject after = e.detail.value(QStringLiteral("after")).toObject();
    QStringList changes;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const QJsonValue old = before.value(it.key());
        if (!before.isEmpty() && old == it.value())
            continue;
        changes << QStringLiteral("%1: %2%3")
                       .arg(it.key(),
                            before.isEmpty()
                                ? QString()
                                : old.toVariant().toString() + QStringLiteral(" \u2192 "),
                            it.value().toVariant().toString());
    }
    if (e.detail.contains(QStringLiteral("clock")))
        changes << QStringLiteral("clock set to ")
                       + e.detail.value(QStringLiteral("clock")).toString();
    return changes.isEmpty() ? QStringLiteral("no setting changed")
                             : changes.join(QStringLiteral("; "));
}

QString SessionAlarmsText(const QString& alarms)
{
    QStringList names;
    for (int i = 1; i < kMinuteFlagCount; ++i)
        if (alarms.contains(u',' + MinuteFlagKey(i).toLower() + u','))
            names << MinuteFlagTitle(i);
    return names.join(QStringLiteral(", "));
}

}  // namespace vek
