#pragma once
// The service history of a device command: the flows record into it while the object lives, a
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

}  // namespace vek
