#pragma once
// Backing the history up into an SQLite file and copying every record of one history database
// into another, both while other programs go on using the source.
#include "history/historydatabase.h"
#include "history/historystore.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace vek {

// What a failed backup blames: the file to be written (the command's exit 3) or the database.
enum class BackupFault { None, Output, Database };

struct BackupOutcome {
    // The copy's tables and their rows, as checked in the written file.
    QList<std::pair<QString, qint64>> tables;
    BackupFault fault = BackupFault::None;
    QString error;
};

// A consistent copy of the open database as an SQLite file of the same schema at out. From
// SQLite the engine's own snapshot copy (VACUUM INTO); from PostgreSQL the rows of every table
// read in one repeatable-read transaction. The copy is made beside out, checked (opened, its
// integrity and foreign keys, its schema version and every table's rows) and only then renamed
// over out; on any failure out stays as it was.
BackupOutcome BackupHistory(HistoryDatabase& source, const QString& out);

struct CopyOutcome {
    int copied = 0;
    int known = 0;  // the target held them already
    QString error;  // not empty: stopped there; a second run goes on where this one stopped
    bool ok() const { return error.isEmpty(); }
};

// Every record of from, read in one consistent snapshot and in the order it was written, into
// to through its one-transaction write: each event rebuilt as its HistoryRecord, a download with
// its file byte for byte (its sessions and wearers follow from the file as at the first write).
// The records' keys make a second run add nothing. progress(done, total) returns false to stop.
CopyOutcome CopyHistory(HistoryDatabase& from, HistoryStore& to,
                        const std::function<bool(int, int)>& progress = {});

// Whether two addresses name the same database (a file by its canonical path).
bool SameHistoryDatabase(const HistoryAddress& a, const HistoryAddress& b);

}  // namespace vek
