#pragma once
// One thing to remember: an identity read, a write, a service command, a download or a tag
// write, with who did it, where and when. The same record goes to the database or, when that
// cannot be reached, to the queue file until a later sync writes it.
#include "core/paths.h"
#include "core/technician.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <optional>

namespace vek {

// What a record tells. Its text is what the database and the queue file hold, so a name here
// never changes.
enum class HistoryKind { Read, Write, Service, Download, Tag };
// The service command a Service record ran.
enum class HistoryAction { SelfTest, Calibration, Reset, ClearLog };

constexpr QLatin1String HistoryKindText(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::Read: return QLatin1String("read");
    case HistoryKind::Write: return QLatin1String("write");
    case HistoryKind::Service: return QLatin1String("service");
    case HistoryKind::Download: return QLatin1String("download");
    case HistoryKind::Tag: return QLatin1String("tag");
    }
    return QLatin1String("");
}

constexpr QLatin1String HistoryActionText(HistoryAction action)
{
    switch (action) {
    case HistoryAction::SelfTest: return QLatin1String("selftest");
    case HistoryAction::Calibration: return QLatin1String("calibration");
    case HistoryAction::Reset: return QLatin1String("reset");
    case HistoryAction::ClearLog: return QLatin1String("clearlog");
    }
    return QLatin1String("");
}

// The text as an SQL string literal ('download'): the texts hold no quote.
inline QString SqlLiteral(QLatin1String text)
{
    return u'\'' + QString(text) + u'\'';
}

// The instrument as a flow or a data log file names it.
struct InstrumentFacts {
    QString serial;           // decimal; empty: no instrument (a tag write)
    std::optional<int> type;  // unknown for an imported file
    QString firmware;         // "3.13"; empty when unknown
    QString radio;            // the radio module, as text; empty when none was read
};

struct HistoryRecord {
    QString key;     // unique: writing a record twice (a sync killed after its commit) adds nothing
    QString kind;    // HistoryKindText: kept as text, so a queue line of a newer kind still syncs
    QString action;  // HistoryActionText of a service command; empty for other kinds
    QDateTime timeUtc;
    QString host;
    QString technician;
    InstrumentFacts instrument;
    bool ok = true;
    QString message;     // a failure's message, or the outcome as shown
    QJsonObject detail;  // settings as read, before and after a write, the clock, the tag
    // A download: the data log file as written, byte for byte.
    QString fileName;
    QByteArray bytes;
    bool complete = true;

    bool is(HistoryKind k) const { return kind == HistoryKindText(k); }
    QJsonObject toJson() const;
    static std::optional<HistoryRecord> fromJson(const QJsonObject& o);
};

// The workstation's host name; the technician is the name set in the program, else the login
// (LoginName in core).
QString HistoryHostName();
// A record of this kind, stamped now (UTC) with host and technician and a fresh key.
HistoryRecord NewHistoryRecord(HistoryKind kind, const QString& technician);

// "<data folder>/HistoryQueue.jsonl": records that wait for the database, one JSON object a line.
QString DefaultHistoryQueueFile(const Folders& folders);

// The most a queue file may hold: a week of downloads offline is a few megabytes.
inline constexpr qint64 kHistoryQueueMaxBytes = 256LL * 1024 * 1024;
// How long a queue operation waits for another program's lock before it says who holds it.
inline constexpr int kHistoryQueueLockWaitMs = 5000;

// A record the database refused for a reason of its own: it goes to the rejected file.
struct SetAsideRecord {
    QString key;
    QString reason;
};

// What the queue file holds: the records it can deliver, in the order they came, and the lines
// that are no record (a cut line, a foreign line).
struct QueueContent {
    QList<HistoryRecord> records;
    int unreadable = 0;
};

// The queue file's text split into its records and the lines that are no record.
QueueContent ParseHistoryQueue(const QByteArray& bytes);

// The queue file and the rejected file beside it. Appends and rewrites hold a lock file (waited
// for a bounded time), so two programs on one PC never lose each other's records. Both files
// hold wearers' names: they are made readable by their owner only.
class HistoryQueue {
public:
    explicit HistoryQueue(const QString& path);
    const QString& path() const { return path_; }
    // "HistoryQueue.rejected.jsonl" beside the queue: what a sync set aside, with the reason
    // and the time, one JSON object a line.
    QString rejectedPath() const;
    // On a line of its own, flushed and synced to the disk before it returns true.
    bool append(const HistoryRecord& record, QString* error);
    // False with the reason when the file cannot be read; a missing file is an empty queue.
    bool read(QueueContent* content, QString* error) const;
    // The records the queue can deliver; 0 when it cannot be read.
    QList<HistoryRecord> load() const;
    int count() const;
    // The entries in the rejected file.
    int rejectedCount() const;
    // Under the lock: takes out the records with the keys in delivered (the database holds them),
    // moves the records in setAside and every line that is no record to the rejected file, and
    // writes the rest back through the checked writer. Nothing is taken out before the rejected
    // file holds what is moved; on any failure the queue stays as it was. *moved: the entries
    // added to the rejected file.
    bool settle(const QStringList& delivered, const QList<SetAsideRecord>& setAside, int* moved,
                QString* error);

private:
    QString path_;
};

}  // namespace vek
