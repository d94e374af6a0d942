#include "history/historytext.h"

#include "viewer/sessions.h"

#include <QJsonValue>
#include <QLocale>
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
        return QStringLiteral("Tag write");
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

QString ServiceStateWord(const InstrumentSummary& s, const QDate& today)
{
    if (!s.serviceDue)
        return {};
    if (s.overdue(today))
        return QStringLiteral("overdue");
    if (today.daysTo(*s.serviceDue) <= kServiceDueSoonDays)
        return QStringLiteral("due");
    return {};
}

QString ReadSearchDate(const QString& typed, QDate* date)
{
    const QString text = typed.trimmed();
    *date = QDate();
    if (text.isEmpty())
        return {};
    const QDate iso = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (iso.isValid() && text.size() == 10) {
        *date = iso;
        return {};
    }
    // The date meant, when the text reads as one in another common way; else an example.
    QDate meant;
    for (const QString& format : {QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-M-d"),
                                  QLocale::system().dateFormat(QLocale::ShortFormat)}) {
        meant = QDate::fromString(text, format);
        if (meant.isValid() && meant.year() >= 1990)
            break;
        meant = QDate();
    }
    return QStringLiteral("%1 is not a date; use %2.")
        .arg(text, (meant.isValid() ? meant : QDate(2025, 6, 1)).toString(Qt::ISODate));
}

}  // namespace vek
