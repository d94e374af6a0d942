#pragma once
// The service history of a command: the store of a history command and its tables for the
// terminal; and of a device command: the flows record into it while the object lives, a
// record that could not be written is reported on stderr (it waits in the queue), and what
// waited from earlier runs is written first.
#include "cli/commands.h"
#include "history/historyrecorder.h"
#include "instrument/instrumentflows.h"

#include <memory>

namespace vek {

class CliHistory {
public:
    CliHistory(CliContext& ctx, InstrumentFlows& flows);
    ~CliHistory();
    CliHistory(const CliHistory&) = delete;
    CliHistory& operator=(const CliHistory&) = delete;

private:
    CliContext& ctx_;
    InstrumentFlows& flows_;
    std::unique_ptr<HistoryRecorder> recorder_;
};

// A table for the terminal: each column as wide as its widest cell, the columns in rightAligned
// to the right; cells are shown without control characters.
void PrintColumns(CliContext& ctx, const QStringList& headers, const QList<QStringList>& rows,
                  const QList<int>& rightAligned);
// Writes a listing's CSV through the checked writer and says "Saved <what> as PATH"; exit 3 with
// the path and the reason when it cannot be written.
int SaveListCsv(CliContext& ctx, const QString& path, const QString& csv, const QString& what);
// The store of this run, or the reason on stderr (the caller exits 1).
HistoryStore* OpenStore(CliContext& ctx, HistoryRecorder& recorder);

}  // namespace vek
