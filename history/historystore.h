#pragma once
// The service history's records and questions on an open database: writing one record in one
// transaction, and the instruments, one instrument's events, downloads and sessions, and the
// session search. Only bound parameters reach SQL.
#include "core/settings.h"
#include "history/historydatabase.h"
#include "history/historyrecord.h"
#include "datalog/datamemory.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace vek {

enum class WriteResult { Written, AlreadyKnown, Failed };

struct InstrumentSummary {
    QString serial;
    std::optional<int> type;
    QString firmware;
    QString radio;
    QDateTime firstSeen, lastSeen;      // UTC
    QDateTime lastDownload;             // invalid: none
    bool lastDownloadFileTime = false;  // that time is only the imported file's modification
    int downloads = 0;
    int sessions = 0;
    qint64 operatingMinutes = 0;
    qint64 pressurizations = 0;
    // From the register: the set number and station; empty when none is registered.
    QString set, station;
    QDate lastService;                // the date of the last service record; invalid: none
    bool lastServiceFailed = false;   // that service's result was fail
    std::optional<QDate> serviceDue;  // none: no service on record, so due now
    bool overdue(const QDate& today) const { return serviceDue && *serviceDue < today; }
};

struct HistoryEventRow {
    qint64 id = 0;
    QDateTime timeUtc;
    QString host, technician;
    QString kind, action;
    bool ok = true;
    QString message;
    QJsonObject detail;
};

struct DownloadRow {
    qint64 id = 0;
    QString serial;
    QDateTime timeUtc;
    QString host, technician;
    QString fileName, sha256;
    qint64 size = 0;
    bool complete = true;
    QString incompleteReason;  // why it is no whole download; empty when complete
    QString firmware;
    qint64 operatingMinutes = 0, pressurizations = 0;
    bool fileTime = false;  // the time is only the imported file's modification time
};

// Where an imported download's time comes from, kept in its event's detail under "timeFrom":
// the file's dated name, its upload header, or only the file's modification time (which a copy
// may have reset), shown with its mark.
inline constexpr char kTimeFromDetail[] = "timeFrom";
inline constexpr char kTimeFromFile[] = "file";
// " (file time)" after a time that is only a file's modification time; empty otherwise.
QString FileTimeMark(bool fileTime);

struct StoredSession {
    qint64 id = 0;
    QString serial;
    qint64 startMinutes = 0;
    QDateTime start;  // as stored, no zone
    QDateTime shown;  // the start the viewer showed when it was recorded: searched and sorted by
    bool oldFirmware = false;
    qint64 durationMin = 0;
    QString name;
    QString alarms;  // ",key,key,"
    QString stats;   // the stats JSON as decode --json prints it; empty: none
    QList<qint64> downloads;
    // The start the session list shows: `shown`, or none when no correction of old firmware's
    // decades makes it sound.
    std::optional<QDateTime> shownStart(const QDate& today) const;
};

struct SessionPage {
    QList<StoredSession> sessions;
    int total = 0;
};

// The most sessions the "History" tool lists for one search; it says how many it found in all.
inline constexpr int kSessionSearchLimit = 1000;

struct SessionQuery {
    QString serial;
    QString name;        // part of the wearer's name, any letter case
    QDate since, until;  // of the start the viewer shows; until takes in its own day
    QString alarm;       // a flag's key or legend name ("temperatureAlarm", "Temperature Alarm")
    int limit = 0;       // 0: all
    bool newestFirst = false;  // a limit then keeps the newest
    bool withStats = true;     // false: StoredSession::stats stays empty (lists show none)
};

// The alarm key stored for a flag: its JSON key in lower case.
QString AlarmSearchKey(const QString& nameOrKey);
// SHA-256 of the bytes, lower-case hex.
QString Sha256Hex(const QByteArray& bytes);

// A download's image as its caller has decoded and hashed it already (the import reads every file
// for its serial and its hash), so that writing it does neither again.
struct DecodedImage {
    const DataMemoryContent* content = nullptr;
    QString sha256;
};

class SessionCounter;

class HistoryStore {
public:
    explicit HistoryStore(HistoryDatabase& db,
                          int serviceIntervalDays = kDefaultServiceIntervalDays);

    HistoryDatabase& database() { return db_; }
    int serviceIntervalDays() const { return intervalDays_; }

    // One record in one transaction: the instrument created or updated, the event, and for a
    // download the image with its sessions (a session already known from an earlier download of
    // the same instrument is linked, not stored again). A record whose key or image is known
    // already adds nothing. Text from the module is stored as StoredText; a download is complete
    // when its record and the decoding (DataMemoryContent::complete) both say so.
    WriteResult write(const HistoryRecord& record, QString* error, int* newSessions = nullptr,
                      const DecodedImage* decoded = nullptr);
    // Records other than downloads in one transaction: all or none. *written: those new to the
    // database (a known key adds nothing).
    bool writeRecords(const QList<HistoryRecord>& records, int* written, QString* error);
    // Brings the engine's planner statistics up to date after many rows came in at once, so that
    // the next searches take the indexes at once instead of after the server's own analysis. On
    // PostgreSQL the new rows are also marked visible to all (VACUUM), so that a count reads the
    // index alone instead of every row it counts. A refusal (a user who does not own the
    // tables) leaves things as they were: nothing is lost.
    void refreshStatistics();
    // Whether an image with this SHA-256 is stored.
    bool knownImage(const QString& sha256, bool* known, QString* error);

    QList<InstrumentSummary> instruments(QString* error);
    std::optional<InstrumentSummary> instrument(const QString& serial, QString* error);
    QList<HistoryEventRow> events(const QString& serial, QString* error);
    QList<DownloadRow> downloads(const QString& serial, QString* error);
    // In start order (newest first when asked); the first query.limit sessions of that order
    // when a limit is given.
    QList<StoredSession> sessions(const SessionQuery& query, QString* error);
    // How many sessions the query finds without its limit.
    int sessionCount(const SessionQuery& query, QString* error);
    // The History tool's search: the sessions as sessions() gives them and how many the query
    // finds in all (counted only when the limit cut the list; -1 when counting failed).
    // With a counter the count runs on its connection while the page is read on this one.
    SessionPage searchSessions(const SessionQuery& query, QString* error);
    void setSessionCounter(SessionCounter* counter) { counter_ = counter; }
    // A stored download's file, byte for byte.
    bool datalog(qint64 downloadId, QString* fileName, QByteArray* bytes, QString* error);
    // Instruments whose service is overdue today.
    int overdueCount(const QDate& today, QString* error);

private:
    WriteResult writeOnce(const HistoryRecord& record, const DataMemoryContent& content,
                          const QString& sha, QString* error, int* newSessions);
    // The instrument (created when new) and the event of one record, in the transaction in hand.
    // *known: the record's key was known and nothing was added.
    bool insertEvent(const HistoryRecord& record, const QString& firmware, qint64 operatingMinutes,
                     qint64 pressurizations, QVariant* instrumentId, qint64* eventId, bool* known,
                     QString* error);
    bool upsertInstrument(const HistoryRecord& record, const QString& firmware,
                          qint64 operatingMinutes, qint64 pressurizations, qint64* id,
                          QString* error);
    QList<InstrumentSummary> summaries(const QString& serial, QString* error);
    // The id of the wearer with this name key, added when new.
    bool wearer(const QString& nameKey, qint64* id, QString* error);

    HistoryDatabase& db_;
    int intervalDays_;
    SessionCounter* counter_ = nullptr;
    // Wearers' ids by name key: those committed (rows are never taken out, so they stay right)
    // and those added by the transaction in hand.
    QHash<QString, qint64> wearers_, newWearers_;
};

}  // namespace vek
