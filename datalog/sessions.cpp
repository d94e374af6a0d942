/*
 * Decodes minute records, assembles them into sessions and formats those for lists, titles and
 * lines of text. SessionRules holds the state of a walk: startSession opens a session, nameTag and
 * minute act on the latest one while it is open, appendSample stores a decoded sample, and finish
 * drops the empty sessions and returns the rest. The text functions work on finished sessions, and
 * those showing a date to the user go through ShownStart, which decides whether an old module's
 * date can be used.
 */
#include "datalog/sessions.h"

#include "codec/codec.h"
#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "core/textroutines.h"
#include "datalog/units.h"

#include <array>

namespace vek {

QDateTime MinutesToDateTime(qint64 minutes)
{
    // Whole-day arithmetic on a zone-free clock: the module knows no daylight saving.
    const QDate day = QDate(2000, 1, 1).addDays(minutes / 1440);
    // There are 1440 minutes in a day: 1500 gives one day and 60 minutes, which is 2000-01-02
    // 01:00. The count must not be negative, or the remainder would make an invalid QTime.
    const int inDay = int(minutes % 1440);
    return QDateTime(day, QTime(inDay / 60, inDay % 60), Qt::UTC);
}

QString RecordTimeText(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// This index order is shared by MinuteFlagTitle, MinuteFlagKey, MinuteLine and the CSV columns;
// changing it here alone would put values under the wrong names.
bool MinuteFlag(const MinuteSample& m, int i)
{
    switch (i) {
    case 0: return m.radioLink;
    case 1: return m.evacuationConfirmed;
    case 2: return m.evacuation;
    case 3: return m.lowBatteryAlarm;
    case 4: return m.temperatureAlarm;
    case 5: return m.manualAlarm;
    case 6: return m.motionAlarm;
    default: return false;
    }
}

QString MinuteFlagTitle(int i)
{
    // The titles appear in readings and as CSV column headers, so a change of wording also changes
    // the exported table.
    static const char* const titles[kMinuteFlagCount] = {
        "Radio Link",        "Evacuation confirmed", "Evacuation",  "Low Battery Alarm",
        "Temperature Alarm", "Manual Alarm",         "Motion Alarm"};
    return (i >= 0 && i < kMinuteFlagCount) ? QString::fromLatin1(titles[i]) : QString();
}

QString MinuteFlagKey(int i)
{
    static const char* const keys[kMinuteFlagCount] = {
        "radioLink",        "evacuationConfirmed", "evacuation", "lowBatteryAlarm",
        "temperatureAlarm", "manualAlarm",         "motionAlarm"};
    return (i >= 0 && i < kMinuteFlagCount) ? QString::fromLatin1(keys[i]) : QString();
}

namespace {

// The temperature table looked up once for every byte: a walk meets thousands of minutes.
int FahrenheitOfByte(quint8 raw)
{
    // The static local is filled on the first call, and C++ guarantees that this happens once even
    // with several threads. A quint8 index cannot leave the 256 entries.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = RawToFahrenheit(b, 0);
        return t;
    }();
    return table[raw];
}

}  // namespace

MinuteSample DecodeMinuteSample(qint64 offset, quint8 byte1, quint8 byte2, quint8 byte3)
{
    MinuteSample m;
    m.minute = offset;
    m.temperatureF = FahrenheitOfByte(byte1);
    // The pressure is a nine-bit count of steps: byte3 holds the low eight bits and a flag in
    // byte2 adds 256. With that bit set and byte3 at 44, the count is 300, which is then
    // multiplied by the step size.
    m.pressurePsi = (((byte2 & kMinutePressureBit8) ? 256 : 0) + byte3) * kMinutePressureStepPsi;
    // The only inverted bit: it is set when the link is lost, whereas radioLink is true when the
    // link is up.
    m.radioLink = !(byte2 & kMinuteRadioLost);
    m.evacuationConfirmed = (byte2 & kMinuteEvacuationConfirmed) != 0;
    m.evacuation = (byte2 & kMinuteEvacuation) != 0;
    m.lowBatteryAlarm = (byte2 & kMinuteLowBattery) != 0;
    m.temperatureAlarm = (byte2 & kMinuteTemperatureAlarm) != 0;
    m.manualAlarm = (byte2 & kMinuteManualAlarm) != 0;
    m.motionAlarm = (byte2 & kMinuteMotionAlarm) != 0;
    return m;
}

QString MinuteLine(const MinuteSample& m)
{
    QString line = QString::number(m.minute) + QLatin1Char(';') + QString::number(m.temperatureF)
                   + QLatin1Char(';');
    // The stored bits, b7 first: b7 is the link's "lost" bit.
    line += QLatin1String(m.radioLink ? "0;" : "1;");
    // Starts at 1 because flag 0 was written inverted above. Minute 5 at 70 °F and 2000 psi, with
    // the link up and only the motion alarm on, gives "5;70;0;0;0;0;0;0;1;2000;".
    for (int i = 1; i < kMinuteFlagCount; ++i)
        line += QLatin1String(MinuteFlag(m, i) ? "1;" : "0;");
    line += QString::number(m.pressurePsi) + QLatin1Char(';');
    return line;
}

QString SessionStamp(const Session& session)
{
    return session.start.toString(QStringLiteral("yyyyMMddhhmm"));
}

QStringList MinuteLines(const Session& session)
{
    QStringList lines;
    lines.reserve(session.samples.size());
    for (const MinuteSample& m : session.samples)
        lines.append(MinuteLine(m));
    return lines;
}

QString IsoTimeText(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString SampleReadingText(const QDateTime& time, const MinuteSample& m, bool withDate,
                          bool withTemperature, bool metric)
{
    // The link is reported when it is missing and the other flags when they are set, so a quiet
    // minute with the link up reads "none".
    QStringList active;
    if (!m.radioLink)
        active << QStringLiteral("Radio Link lost");
    for (int i = 1; i < kMinuteFlagCount; ++i)
        if (MinuteFlag(m, i))
            active << MinuteFlagTitle(i);
    return (withDate ? RecordTimeText(time) : time.toString(QStringLiteral("hh:mm")))
           + (metric
                  ? QStringLiteral("\nPressure: %1 bar").arg(FigureText(PsiToBar(m.pressurePsi), 1))
                  : QStringLiteral("\nPressure: %1 psi").arg(FigureText(m.pressurePsi)))
           + (!withTemperature ? QString()
              : metric
                  ? QStringLiteral("\nTemperature: %1 \u00B0C")
                        .arg(FigureText(FahrenheitToCelsius(m.temperatureF), 1))
                  : QStringLiteral("\nTemperature: %1 \u00B0F").arg(FigureText(m.temperatureF)))
           + QStringLiteral("\nAlarms: ")
           + (active.isEmpty() ? QStringLiteral("none") : active.join(QStringLiteral(", ")));
}

void SessionRules::startSession(quint32 startMinutes, const QString& startLogLine)
{
    // start_ repeats the session's start so that minuteTime can work without looking into the
    // list.
    start_ = MinutesToDateTime(startMinutes);
    Session s;
    s.start = start_;
    s.startMinutes = startMinutes;
    s.startLogLine = startLogLine;
    sessions_.append(s);
    // Reopens the walk after a counter break, and the counter state below starts afresh so that
    // nothing carries over from the previous session.
    open_ = true;
    awaitingFirst_ = true;
    base_ = 0;
    previous_ = 0;
}

void SessionRules::nameTag(const QString& name)
{
    // The first non-empty name wins; later tags in the same session are ignored, as is a tag that
    // comes after the session was closed.
    if (open_ && !sessions_.isEmpty() && sessions_.last().name.isEmpty())
        sessions_.last().name = name;
}

// Turns the small wrapping counter in the record kind into an offset from the session start, or
// returns none when the record belongs to no open session. The caller gets the offset here before
// it decodes and appends the sample.
std::optional<qint64> SessionRules::minute(quint8 kind)
{
    if (!open_ || sessions_.isEmpty())
        return std::nullopt;
    // Records before the first mark are skipped without closing the session, so a later mark can
    // still begin it.
    if (awaitingFirst_ && kind != kRecMinuteMark)  // a session's first minute has counter 0
        return std::nullopt;
    awaitingFirst_ = false;
    const int c = kind & kMinuteCounterMask;
    // The counter may repeat, advance by one, or be anything once the maximum was reached. Another
    // jump closes the session, and its minutes are refused until the next startSession; samples
    // already stored remain.
    if (!(previous_ == kMinuteCounterMax || c == previous_ || c == previous_ + 1)) {
        open_ = false;
        return std::nullopt;
    }
    qint64 offset;
    // Reaching the maximum M moves the base on by M. From the start, counters 0, 1 up to M - 1
    // give the same offsets, M gives M, and a following 1 gives M + 1, so the offsets run on
    // across the wrap. A repeated counter below M gives the same offset again.
    if (c == kMinuteCounterMax) {
        base_ += kMinuteCounterMax;
        offset = base_;
    } else {
        offset = base_ + c;
    }
    previous_ = c;
    return offset;
}

QDateTime SessionRules::minuteTime(qint64 offset) const
{
    return start_.addSecs(offset * 60);
}

// Does not look at open_, so a sample belongs here only after minute() returned an offset for it.
void SessionRules::appendSample(const MinuteSample& sample)
{
    if (!sessions_.isEmpty())
        sessions_.last().samples.append(sample);
}

QList<Session> SessionRules::finish()
{
    // Runs from the back so that a removal does not shift the indices still to be visited.
    for (qsizetype i = sessions_.size() - 1; i >= 0; --i)
        if (sessions_.at(i).samples.isEmpty())
            sessions_.removeAt(i);
    open_ = false;
    return sessions_;
}

QList<SessionRow> SessionTableRows(const QList<Session>& sessions)
{
    // Keeps each session it is given and uses the stored start, whereas SessionListRows skips
    // those without samples and captions the rest with the start as shown.
    QList<SessionRow> rows;
    for (const Session& s : sessions)
        rows.append({SessionStamp(s),
                     {RecordTimeText(s.start), s.startLogLine, QString::number(s.durationMinutes()),
                      QString::number(s.startMinutes), s.name},
                     MinuteLines(s)});
    return rows;
}

QList<SessionRow> SessionListRows(const QList<Session>& sessions, bool oldFirmware,
                                  const QDate& today, const QLocale& locale)
{
    QList<SessionRow> rows;
    for (const Session& s : sessions) {
        if (s.samples.isEmpty())
            continue;
        rows.append(
            {SessionCaption(s, oldFirmware, today, locale),
             {QString::number(s.startMinutes), QString::number(s.durationMinutes()), s.name},
             MinuteLines(s)});
    }
    return rows;
}

QString SessionStartText(const Session& session, bool oldFirmware, const QDate& today,
                         const QLocale& locale)
{
    // With newer firmware the fixed record format is used and the locale plays no part; only a
    // corrected old date is written in the user's format.
    if (!oldFirmware)
        return RecordTimeText(session.start);
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    if (!shown)
        return QStringLiteral("unavailable");
    return FormatShortDate(shown->date(), locale) + QLatin1Char(' ')
           + shown->toString(QStringLiteral("hh:mm"));
}

QString SessionCaption(const Session& session, bool oldFirmware, const QDate& today,
                       const QLocale& locale)
{
    return SessionStartText(session, oldFirmware, today, locale) + QStringLiteral(" - ")
           + QString::number(session.durationMinutes()) + QStringLiteral(" min.");
}

// Decides for all displays whether a start has a usable date. The time of day is kept as stored;
// only the date may change or be refused.
std::optional<QDateTime> ShownStart(const Session& session, bool oldFirmware, const QDate& today)
{
    if (!oldFirmware)
        return session.start;
    const QDate stored = session.start.date();
    // An old module's date is accepted up to and including 31.12.2009; 01.01.2010 or an invalid
    // date gives none.
    if (!stored.isValid() || stored > QDate(2009, 12, 31))
        return std::nullopt;
    // When no expansion is found, the stored date is shown as it is.
    const QDate shown = ExpandDecadeDate(stored, today).value_or(stored);
    return QDateTime(shown, session.start.time(), Qt::UTC);
}

QString ShownTimeText(const std::optional<QDateTime>& shownStart, const Session& session,
                      const MinuteSample& sample)
{
    // Without a sound date only the time of day is given, taken from the module's own clock.
    if (!shownStart)
        return session.sampleTime(sample).toString(QStringLiteral("HH:mm:ss"));
    return IsoTimeText(shownStart->addSecs(sample.minute * 60));
}

HeaderSummary MakeHeaderSummary(bool hasUploadHeader, const QString& serialSlot,
                                const QString& dateSlot, const QString& timeSlot,
                                quint32 cumulativePressurizations, quint32 cumulativeMinutes,
                                bool anySession, const QString& firstNameTag)
{
    HeaderSummary h;
    // Dashes stand in for both slots when the file has no upload header, whatever the slots hold.
    h.serial = hasUploadHeader ? serialSlot : QStringLiteral("----");
    h.uploadTime =
        hasUploadHeader ? dateSlot + QLatin1Char(' ') + timeSlot : QStringLiteral("----");
    h.cumulativePressurizations = QString::number(cumulativePressurizations);
    h.cumulativeTime = QString::number(cumulativeMinutes) + QStringLiteral(" minutes");
    // The header shows the name tag only when there is no session.
    h.tagVisible = !anySession;
    h.tag = anySession ? QString() : firstNameTag;
    return h;
}

QString SessionTitle(const Session& session, bool oldFirmware, const QDate& today,
                     const QLocale& locale)
{
    const QString duration = QString::number(session.durationMinutes());
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    // Three forms are possible: no sound date, a date that could not be read back under the
    // locale, and the usual one, such as "Session: 05 Mar 2008 14:07 - Duration: 32 minutes".
    QString title;
    if (!shown) {
        title = QStringLiteral("Session: unavailable - Duration: ") + duration
                + QStringLiteral(" minutes");
    } else {
        // The list shows a corrected start in the user's own date format, so its date is the
        // corrected one; the stored start it shows in the fixed "dd.mm.yyyy", which a user's
        // format with another order or separator reads differently or not at all.
        const QDate date = oldFirmware
                               ? shown->date()
                               : ParseShortDate(RecordTimeText(session.start).left(10), locale);
        // Falls back to the list's caption, which needs no parsed date.
        if (!date.isValid()) {
            title =
                QStringLiteral("Session: ") + SessionCaption(session, oldFirmware, today, locale);
        } else {
            title = QStringLiteral("Session: ")
                    + QStringLiteral("%1 %2 %3")
                          .arg(date.day(), 2, 10, QLatin1Char('0'))
                          .arg(locale.monthName(date.month(), QLocale::ShortFormat))
                          .arg(date.year(), 4, 10, QLatin1Char('0'))
                    + QLatin1Char(' ') + shown->toString(QStringLiteral("hh:mm"))
                    + QStringLiteral(" - Duration: ") + duration + QStringLiteral(" minutes");
        }
    }
    // Applies to all three forms, so a session without a sound date still shows its wearer.
    if (!session.name.isEmpty())
        title += QStringLiteral(" - Name: ") + session.name;
    return title;
}

}  // namespace vek
