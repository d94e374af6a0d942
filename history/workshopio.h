#pragma once
// The workshop's files as the History tool and the CLI read and write them: the roster's import
// from a CSV file (every row or none; a second import of the same file adds nothing) and the due
// list as CSV.
#include "history/workshopstore.h"

#include <QString>

namespace vek {

// A roster file imported through the History tool.
struct RosterFileImport {
    bool opened = false;  // the database was reached
    QString error;        // an unreadable file (its path and the reason) or the bad rows
    int added = 0;
    int changed = 0;    // wearers whose entry the file changed
    int unchanged = 0;  // wearers already there as the file has them
};

// stamp: the time, host and technician the wearers' records get.
RosterFileImport ImportRosterFile(WorkshopStore& store, const QString& path,
                                  const HistoryRecord& stamp);

// The due list as CSV: serial, set, station, what, due (empty: now), status, reason.
QString DueListCsv(const QList<DueItem>& items);

}  // namespace vek
