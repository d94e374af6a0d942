#pragma once
// What the flows and both programs hold of the history: the store when the database can be
// reached, the queue file when it cannot. A record never stops the operation it describes.
#include "history/historydatabase.h"
#include "history/historyrecord.h"
#include "history/historystore.h"
#include "history/sessioncounter.h"
#include "core/settings.h"
#include "core/technician.h"

#include <QString>
#include <memory>

namespace vek {

// The name of Options > "Technician…" (DefaultTechnicianFile, TechnicianName in core).
bool SaveTechnicianName(const QString& file, const QString& name, QString* error);

struct HistoryConfig {
    HistoryAddress address;
    QString queuePath;       // HistoryQueue.jsonl in the data folder
    QString technicianFile;  // DefaultTechnicianFile() of the run's folders
    QString technician;      // empty: the login name
    int serviceIntervalDays = kDefaultServiceIntervalDays;
    // A ServiceIntervalDays that is no positive number of days, and what is used instead (the
    // settings' notice for the key): the program says it once.
    QString notice;
};

// The settings HistoryDatabase and ServiceIntervalDays, --database over the first, and the
// technician's name kept in technicianFile (empty: DefaultTechnicianFile(folders)).
HistoryConfig HistoryConfigFor(const QString& databaseOverride, const VekSettings& settings,
                               const Folders& folders, const QString& technicianFile = QString());

struct RecordOutcome {
    bool written = false;  // in the database (or known there already)
    bool queued = false;   // waits in the queue file
    bool pending = false;  // handed to the history's thread; its outcome follows there
    QString message;       // why it was not written; empty when it was
};

// What the flows and the tag writer need of the history: a record stamped with the time, the
// host and the technician, and its recording. veklink-cli records at once (HistoryRecorder);
// the window program hands each record to its history thread (HistoryWorker) and never waits.
class HistoryRecording {
public:
    virtual ~HistoryRecording() = default;
    virtual HistoryRecord newRecord(HistoryKind kind) const = 0;
    virtual RecordOutcome record(const HistoryRecord& record) = 0;
    // The instrument on the bench: the one the last record of this run named. A tag belongs to no
    // instrument; one read or written afterwards is filed under it. Empty: none named yet.
    QString benchSerial() const { return benchSerial_; }
    // Names the instrument on the bench (veklink-cli's tag --serial: each run is a process).
    void setBenchSerial(const QString& serial) { benchSerial_ = serial; }

protected:
    // Called by record() with each record it is handed.
    void noteBench(const HistoryRecord& record)
    {
        if (!record.instrument.serial.isEmpty() && record.kind != QLatin1String("tag"))
            benchSerial_ = record.instrument.serial;
    }

private:
    QString benchSerial_;
};

struct SyncOutcome {
    bool ok = false;  // the database was reached and the queue settled
    int written = 0;
    int known = 0;    // already in the database
    int waiting = 0;  // still in the queue: records it can deliver
    // Moved to the rejected file by this sync: records the database refused for a fault of
    // their own (with the reasons) and lines that are no record.
    int setAside = 0;
    QList<SetAsideRecord> refused;
    int rejectedTotal = 0;  // entries in the rejected file
    QString rejectedPath;
    QString message;  // why records stay waiting, or why the queue could not be settled
    // "Synced 2 records, 0 already known, 1 waiting[, 1 set aside in PATH]"
    QString summary() const;
};

// How a failed write of a queued record is taken. A record is set aside only when the server
// says the record's own values are wrong: a value it cannot hold (PostgreSQL's class 22, SQLite's
// type mismatch or too big) or a constraint of the schema (class 23 but a unique key, which only
// a crossing writer trips; SQLite's constraints but a trigger's). A lost connection stops the sync;
// everything else (a revoked right, a trigger that aborts, a full or read-only disk, a busy
// database) is the server's state or the workshop's own setup: the record stays waiting and
// arrives once that is mended.
enum class WriteFailure { NotReached, ServerRefused, RecordRefused };
WriteFailure ClassifyWriteFailure(HistoryDatabase& db);

// One connection, opened at the first need and kept; a failure closes it and the next need opens
// it again. Used from one thread only: the one that first asks for the store.
class HistoryRecorder : public HistoryRecording {
public:
    explicit HistoryRecorder(HistoryConfig config);
    ~HistoryRecorder() override;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    const HistoryConfig& config() const { return config_; }
    bool enabled() const { return config_.address.engine != HistoryEngine::Off; }
    QString technician() const;
    void setTechnician(const QString& name) { config_.technician = name; }

    // The store on an open database; opened (and migrated) at the first call and again after a
    // failure. Null with the reason when the database cannot be used.
    HistoryStore* store(QString* error);
    // Whether a connection is held from an earlier call.
    bool connected() const { return store_ != nullptr; }
    // Closes the connection after a failure; the next store() opens it again.
    void closeConnection() { drop(); }
    // A new record of this kind with time, host and technician.
    HistoryRecord newRecord(HistoryKind kind) const override;
    // Writes the record, or puts it into the queue when the database cannot be reached or
    // written. Nothing when the history is off.
    RecordOutcome record(const HistoryRecord& record) override;
    int waiting() const;
    // Writes what waits in the queue, one transaction a record; what fails stays.
    SyncOutcome sync();

private:
    void drop();

    HistoryConfig config_;
    std::unique_ptr<HistoryDatabase> db_;
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<SessionCounter> counter_;
    QString fileIdentity_;  // of the SQLite file when it was opened
};

}  // namespace vek
