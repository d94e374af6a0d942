#pragma once
// Sessions of a data memory: the rules the record walk applies to each record, the clean-up after
// the walk, and the texts under which the viewer offers and titles them. Plain data only; the
// viewer window maps these rows onto its list views.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace vek {

// Minutes since 2000-01-01 00:00 as a calendar date-time (no time zone, no daylight saving).
QDateTime MinutesToDateTime(qint64 minutes);
// "dd.mm.yyyy hh:mm" of such a date-time, fixed pattern.
QString RecordTimeText(const QDateTime& dt);

struct Session {
    QString stamp;         // "yyyymmddhhmm"
    QString startText;     // "dd.mm.yyyy hh:mm"
    QString startLogLine;  // the session start record's record log line
    QString duration;      // offset of the last accepted minute + 1; empty until a minute
    QString startMinutes;  // minutes since 2000-01-01 00:00, decimal
    QString name;          // first name tag taken into the session; empty if none
    QStringList minuteLines;
};

// Walk state and the sessions built so far.
class SessionRules {
public:
    void StartSession(quint32 startMinutes, const QString& startLogLine);
    // Error and calibration records end the open session.
    void Close() { open_ = false; }
    void NameTag(const QString& name);
    // A minute record's kind byte; the minute's offset when the rules accept it. Offsets are
    // 64-bit: every 0xFF record adds 127, and nothing bounds how many a walk may meet.
    std::optional<qint64> Minute(quint8 kind);
    // Time of an accepted minute: the session's start plus its offset.
    QDateTime MinuteTime(qint64 offset) const;
    void AppendMinuteLine(const QString& line);
    // Clean-up after the walk: drops the sessions that gathered no minute.
    QList<Session> Finish();

private:
    bool open_ = false;
    bool awaitingFirst_ = false;
    qint64 base_ = 0;
    int previous_ = 0;  // the last minute counter, 0..127
    QDateTime start_;
    QList<Session> sessions_;
};

// A row of a report view: caption, sub-items and the minute lines the row owns.
struct SessionRow {
    QString caption;
    QStringList subItems;
    QStringList minuteLines;
};

// Session table (`cl`): caption start stamp; start text, start log line, duration, start minutes,
// name.
QList<SessionRow> SessionTableRows(const QList<Session>& sessions);

// Session list (`glist`): caption as SessionCaption; start minutes, duration, name.
QList<SessionRow> SessionListRows(const QList<Session>& sessions, bool oldFirmware,
                                  const QDate& today, const QLocale& locale = QLocale::system());

// "05.03.2010 14:07 - 6 min."; for old firmware the date is brought forward by decades and shown
// in the short date format, or the caption reads "unavailable - 6 min.".
QString SessionCaption(const Session& session, bool oldFirmware, const QDate& today,
                       const QLocale& locale = QLocale::system());

// Chart title of a session list row. Month names are the locale's abbreviated month names.
QString SessionTitle(const QString& caption, const QString& duration, const QString& name,
                     const QLocale& locale = QLocale::system());
inline QString SessionTitle(const SessionRow& listRow, const QLocale& locale = QLocale::system())
{
    return SessionTitle(listRow.caption, listRow.subItems.value(1), listRow.subItems.value(2),
                        locale);
}

// Chart time base of a row: 2000-01-01 00:00 plus its start minutes (never decade-corrected).
QDateTime SessionTimeBase(const QString& startMinutes);
// Time of a minute line's point: the time base plus the line's first field in minutes.
QDateTime MinutePointTime(const QDateTime& timeBase, const QString& minuteLine);

// Header values as the viewer shows them.
struct HeaderSummary {
    QString serial;                     // serial slot, or "----"
    QString uploadTime;                 // date slot, " ", time slot, or "----"
    QString cumulativePressurizations;  // decimal
    QString cumulativeTime;             // decimal and " minutes"
    bool tagVisible = false;            // only when no session remains
    QString tag;                        // FindFirstNameTag text when visible
};

HeaderSummary MakeHeaderSummary(bool hasUploadHeader, const QString& serialSlot,
                                const QString& dateSlot, const QString& timeSlot,
                                quint32 cumulativePressurizations, quint32 cumulativeMinutes,
                                bool anySession, const QString& firstNameTag);

}  // namespace vek
