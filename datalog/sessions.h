#pragma once
// Sessions of a data memory: the rules the record walk applies to each record, the clean-up after
// the walk, and the texts under which the viewer offers and titles them. Plain data only; the
// viewer window maps these rows onto its list views.
#include "codec/datamemorylayout.h"  // the minute record's flags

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
// ISO 8601 local time without zone, "yyyy-MM-ddThh:mm:ss": the module's clock knows no zone.
QString IsoTimeText(const QDateTime& dt);

// One minute record as the module stored it. The flags carry the chart's legend names; the radio
// link flag is true while the link is up (the record stores the inverted "lost" bit).
struct MinuteSample {
    qint64 minute = 0;  // offset from the session's start
    int pressurePsi = 0;
    int temperatureF = 0;
    bool radioLink = false;
    bool evacuationConfirmed = false;
    bool evacuation = false;
    bool lowBatteryAlarm = false;
    bool temperatureAlarm = false;
    bool manualAlarm = false;
    bool motionAlarm = false;
};

// Flag i (0..6, kMinuteFlagCount of them) of a sample in legend order: Radio Link to Motion Alarm.
bool MinuteFlag(const MinuteSample& sample, int i);
// Legend name of flag i ("Radio Link", ...) and its JSON/CSV key ("radioLink", ...).
QString MinuteFlagTitle(int i);
QString MinuteFlagKey(int i);

// The three data bytes of a minute record.
MinuteSample DecodeMinuteSample(qint64 offset, quint8 byte1, quint8 byte2, quint8 byte3);
// Minute line of the record log and `decode`: "offset;°F;b7;b6;b5;b4;b3;b2;b1;psi;".
QString MinuteLine(const MinuteSample& sample);

// A session as the module stored it. Every text shown of it (captions, titles, list texts, the
// start as the list shows it) is made from these fields by the functions below.
struct Session {
    QDateTime start;           // as stored: 2000-01-01 00:00 plus startMinutes
    quint32 startMinutes = 0;  // minutes since 2000-01-01 00:00, as the start record holds them
    QList<MinuteSample> samples;
    QString startLogLine;  // the session start record's record log line
    QString name;          // first name tag taken into the session; empty if none
    // Offset of the last accepted minute + 1; 0 until a minute.
    qint64 durationMinutes() const { return samples.isEmpty() ? 0 : samples.last().minute + 1; }
    // Time of a sample: the stored start plus its offset.
    QDateTime sampleTime(const MinuteSample& sample) const
    {
        return start.addSecs(sample.minute * 60);
    }
};

QStringList MinuteLines(const Session& session);
// The session table's key of a session: its stored start as "yyyymmddhhmm".
QString SessionStamp(const Session& session);

// What the chart's cursor tells of a minute: date and time (or the time only), pressure,
// temperature and every flag that calls for attention ("Radio Link lost", the evacuation flags,
// the alarms) or "none". Without temperature (the chart of Version 2) its line is left out.
// Metric: bar and °C, one decimal.
QString SampleReadingText(const QDateTime& time, const MinuteSample& sample, bool withDate = true,
                          bool withTemperature = true, bool metric = false);

// The start as the session list shows it: for old firmware the date brought forward by decades,
// nothing when no correction makes it sound ("unavailable"); otherwise the stored start.
std::optional<QDateTime> ShownStart(const Session& session, bool oldFirmware, const QDate& today);
// A sample's time as the chart and the session list show it, from ShownStart:
// "yyyy-MM-ddTHH:mm:ss", or only "HH:mm:ss" when no date is sound. The module's own clock is
// IsoTimeText(sampleTime()).
QString ShownTimeText(const std::optional<QDateTime>& shownStart, const Session& session,
                      const MinuteSample& sample);

// Walk state and the sessions built so far.
class SessionRules {
public:
    void startSession(quint32 startMinutes, const QString& startLogLine);
    // Error and calibration records end the open session.
    void close() { open_ = false; }
    void nameTag(const QString& name);
    // A minute record's kind byte; the minute's offset when the rules accept it. Offsets are
    // 64-bit: every 0xFF record adds 127, and nothing bounds how many a walk may meet.
    std::optional<qint64> minute(quint8 kind);
    // Time of an accepted minute: the session's start plus its offset.
    QDateTime minuteTime(qint64 offset) const;
    void appendSample(const MinuteSample& sample);
    // Clean-up after the walk: drops the sessions that gathered no minute.
    QList<Session> finish();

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

// The start as the session list shows it: "05.03.2010 14:07"; for old firmware the date brought
// forward by decades in the short date format and the time, or "unavailable".
QString SessionStartText(const Session& session, bool oldFirmware, const QDate& today,
                         const QLocale& locale = QLocale::system());

// "05.03.2010 14:07 - 6 min."; for old firmware the date is brought forward by decades and shown
// in the short date format, or the caption reads "unavailable - 6 min.".
QString SessionCaption(const Session& session, bool oldFirmware, const QDate& today,
                       const QLocale& locale = QLocale::system());

// Chart title of a session: "Session: 05 Mar 2010 14:07 - Duration: 6 minutes - Name: ANNA",
// with the locale's abbreviated month names; "Session: unavailable - Duration: 6 minutes" when
// no date is sound. The date is the one the user's date format reads in the session's start as
// the list shows it; where it reads none there, the title is "Session: " and the caption.
QString SessionTitle(const Session& session, bool oldFirmware, const QDate& today,
                     const QLocale& locale = QLocale::system());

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
