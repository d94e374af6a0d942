/*
 * Puts stored history rows into the words and cells the user sees, and reads typed search dates.
 * Nothing here opens a database: each function works on the row or text it is given, and today's
 * date and the free-air capacity come in as arguments. SessionRowOf draws on AirFiguresOf, which
 * parses the stored statistics JSON, and on SessionAlarmsText, which looks up keys in the stored
 * alarm list. Missing figures become empty cells and an unknown event kind is shown as stored, so
 * incomplete rows still display.
 */
#include "history/historytext.h"

#include "core/datetimeformat.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include "core/numbertext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <utility>

namespace vek {

QString HistoryEventTitle(const HistoryEventRow& e)
{
    // A tag's title depends on its action, so tags are settled before the tables; any action other
    // than "read" counts as a write.
    if (e.kind == HistoryKindText(HistoryKind::Tag))
        return e.action == QLatin1String("read") ? QStringLiteral("Tag read")
                                                 : QStringLiteral("Tag write");
    static const std::pair<HistoryKind, const char*> kinds[] = {
        {HistoryKind::Read, "Read Settings"},
        {HistoryKind::Write, "Write Settings"},
        {HistoryKind::Download, "Download"},
        {HistoryKind::Register, "Register"},
        {HistoryKind::ServiceRecord, "Service Record"},
        {HistoryKind::Wearer, "Roster"},
    };
    static const std::pair<HistoryAction, const char*> actions[] = {
        {HistoryAction::SelfTest, "Selftest"},
        {HistoryAction::Calibration, "Start Calibration"},
        {HistoryAction::Reset, "Reset Instrument"},
        {HistoryAction::ClearLog, "Clear Log Data Memory"},
    };
    // Kinds are searched before actions, so an event whose kind is in the first table never has
    // its action looked at.
    for (const auto& [kind, title] : kinds)
        if (e.kind == HistoryKindText(kind))
            return QString::fromLatin1(title);
    for (const auto& [action, title] : actions)
        if (e.action == HistoryActionText(action))
            return QString::fromLatin1(title);
    return e.kind;
}

QString HistoryEventWhat(const HistoryEventRow& e)
{
    if (e.kind == HistoryKindText(HistoryKind::Tag)) {
        // The tag's content with the outcome: Name "Miller"; Tag written.
        const QString kind = e.detail.value(QStringLiteral("kind")).toString();
        const QString label = kind == QLatin1String("team")   ? QStringLiteral("Team / Truck")
                              : kind == QLatin1String("base") ? QStringLiteral("Base station")
                                                              : QStringLiteral("Name");
        const QString text = e.detail.value(QStringLiteral("text")).toString();
        // A failed tag event without text has no content to quote; one that has text still shows
        // it with the message.
        if (!e.ok && text.isEmpty())
            return e.message;
        // One arg call with three values replaces them in a single pass, so a "%3" inside the
        // tag's text stays as it is.
        return QStringLiteral("%1 \"%2\"; %3").arg(label, text, e.message);
    }
    if (e.kind != HistoryKindText(HistoryKind::Write)
        || !e.detail.contains(QStringLiteral("after")))
        return e.message;
    // An absent "before" reads as an empty object, which the loop takes as old values unknown.
    const QJsonObject before = e.detail.value(QStringLiteral("before")).toObject();
    const QJsonObject after = e.detail.value(QStringLiteral("after")).toObject();
    QStringList changes;
    // Only keys in "after" are walked, in the object's key order. With before {A:1, B:2} and after
    // {A:1, B:3} the result is "B: 2 → 3"; without a before it is "A: 1; B: 3".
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

SessionRowText SessionRowOf(const StoredSession& s, const QDate& today,
                            std::optional<int> freeAirLitres)
{
    SessionRowText row;
    const std::optional<QDateTime> shown = s.shownStart(today);
    row.start = shown ? DisplayDateTime(*shown) : QStringLiteral("unavailable");
    QStringList ids;
    for (qint64 id : s.downloads)
        ids << QString::number(id);
    row.downloads = ids.join(QStringLiteral(", "));
    row.alarms = SessionAlarmsText(s.alarms);
    // The time of day is the module's own; only an old module's date is in doubt.
    const StoredAirFigures air = AirFiguresOf(s, freeAirLitres);
    // Counts from the stored start, not the corrected one: a start of 13:50 and minute 12 give
    // "14:02".
    const auto clock = [&s](qint64 minute) {
        return s.start.addSecs(minute * 60).toString(QStringLiteral("hh:mm"));
    };
    if (air.airDrawStartMinute)
        row.airDrawStart = clock(*air.airDrawStartMinute);
    if (air.airUsedPsi)
        row.airUsed = FigureText(qint64(*air.airUsedPsi)) + QStringLiteral(" psi");
    // A stored threshold without a minute means the pressure never fell to it; with neither, the
    // cell stays empty.
    if (air.lowAirMinute)
        row.lowAir = clock(*air.lowAirMinute);
    else if (air.lowAirPsi)
        row.lowAir = QStringLiteral("not reached");
    if (air.airUsedLitres) {
        SessionStats litres;
        litres.airUsedLitres = air.airUsedLitres;
        litres.meanRateLitresPerMin = air.meanRateLitresPerMin;
        row.litres = LitresText(litres);
    }
    return row;
}

StoredAirFigures AirFiguresOf(const StoredSession& s, std::optional<int> freeAirLitres)
{
    StoredAirFigures air;
    // Also the case for sessions queried with withStats off.
    if (s.stats.isEmpty())
        return air;
    // Text that does not parse gives an empty object, and so no figures rather than an error.
    const QJsonObject o = QJsonDocument::fromJson(s.stats.toUtf8()).object();
    // A key that is absent or not a number gives none, which keeps it apart from a stored 0.
    const auto number = [&o](const char* key) -> std::optional<qint64> {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
    };
    air.airDrawStartMinute = number("airDrawStartMinute");
    air.lowAirMinute = number("lowAirMinute");
    if (const auto used = number("airUsedPsi"))
        air.airUsedPsi = int(*used);
    if (const auto low = number("lowAirPsi"))
        air.lowAirPsi = int(*low);
    const auto rated = number("ratedPsi");
    if (freeAirLitres && air.airUsedPsi && rated && *rated > 0
        && o.value(QLatin1String("ratedPsiFits")).toBool()) {
        // Adds up the time on each cylinder, leaving out the gaps between them: minutes 0 to 20
        // and 25 to 40 give 20 + 15 = 35.
        qint64 cylinderMinutes = 0;
        for (const QJsonValue c : o.value(QLatin1String("cylinders")).toArray())
            cylinderMinutes += c[QLatin1String("endMinute")].toInteger()
                               - c[QLatin1String("startMinute")].toInteger();
        SessionStats litres;
        litres.airUsedPsi = *air.airUsedPsi;
        SetLitres(&litres, int(*rated), cylinderMinutes, *freeAirLitres);
        air.airUsedLitres = litres.airUsedLitres;
        air.meanRateLitresPerMin = litres.meanRateLitresPerMin;
    }
    return air;
}

QString SessionAlarmsText(const QString& alarms)
{
    QStringList names;
    // Flag 0 is left out, and names come in flag order, not in stored order. The commas around the
    // key make it match whole entries only: "b" is not found in ",ab,c,".
    for (int i = 1; i < kMinuteFlagCount; ++i)
        if (alarms.contains(u',' + MinuteFlagKey(i).toLower() + u','))
            names << MinuteFlagTitle(i);
    return names.join(QStringLiteral(", "));
}

QString ServiceStateWord(const InstrumentSummary& s, const QDate& today)
{
    if (!s.serviceDue)
        return QStringLiteral("due");
    if (s.overdue(today))
        return QStringLiteral("overdue");
    // The overdue test has to come first, as a past date gives negative days and would pass here
    // too. For a due date of 2025-07-01, 2025-06-01 is 30 days ahead and says "due", while
    // 2025-05-31 is 31 and says nothing.
    if (today.daysTo(*s.serviceDue) <= kServiceDueSoonDays)
        return QStringLiteral("due");
    return {};
}

QString ReadSearchDate(const QString& typed, QDate* date)
{
    // The result is cleared before any check, so a refusal leaves an invalid date and not the
    // caller's old one.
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
        // The year floor drops readings such as a two-digit year placed in the early 1900s.
        // "1.6.2025" fits the first format and is suggested as 2025-06-01.
        if (meant.isValid() && meant.year() >= 1990)
            break;
        // Cleared so that a rejected reading from the last format is not offered as the
        // suggestion.
        meant = QDate();
    }
    return QStringLiteral("%1 is not a date; use %2.")
        .arg(text, (meant.isValid() ? meant : QDate(2025, 6, 1)).toString(Qt::ISODate));
}

}  // namespace vek
