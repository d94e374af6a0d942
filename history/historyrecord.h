#pragma once
// One thing to remember: an identity read, a write, a service command, a download or a tag
// write, with who did it, where and when. The same record goes to the database or, when that
// cannot be reached, to the queue file until a later sync writes it.
#include "core/paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vek {

// The instrument as a flow or a data log file names it.
struct InstrumentFacts {
    QString serial;           // decimal; empty: no instrument (a tag write)
    std::optional<int> type;  // unknown for an imported file
    QString firmware;         // "3.13"; empty when unknown
    QString radio;            // the radio module, as text; empty when none was read
};

struct HistoryRecord {
    QString key;     // unique: writing a record twice (a sync killed after its commit) adds nothing
    QString kind;    // "read", "write", "service", "download", "tag"
    QString action;  // a service command: "selftest", "calibration", "reset", "clearlog"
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

    QJsonObject toJson() const;
    static std::optional<HistoryRecord> fromJson(const QJsonObject& o);
};

// The workstation's host name and the technician: the name set in the program, else the login.
QString HistoryHostName();
QString LoginName();
// A record of this kind, stamped now (UTC) with host and technician and a fresh key.
HistoryRecord NewHistoryRecord(const QString& kind, const QString& technician);

// "<data folder>/HistoryQueue.jsonl": records that wait for the database, one JSON object a line.
QString DefaultHistoryQueueFile(const Folders& folders);

// The queue file. Appends and rewrites hold a lock file, so two programs on one PC never lose
// each other's records.
class HistoryQueue {
public:
    explicit HistoryQueue(const QString& path);
    const QString& path() const { return path_; }
    bool append(const HistoryRecord& record, QString* error);
    // The records waiting, in the order they came; lines that are no record are kept in the file
    // but not returned.
    QList<HistoryRecord> load() const;
    int count() const;
    // Takes the records with these keys out of the file.
    bool remove(const QStringList& keys, QString* error);

private:
    QString path_;
};

}  // namespace vek
