#pragma once
// The window program's service history: one recorder for the run, shared by the instrument
// window's flows, the "History" tool, the import and the status bar.
#include "core/clock.h"
#include "history/historyrecorder.h"
#include "shell/mainwindow.h"

namespace vek {

// Plugs the history into the tools (options.tools, made before) and the main window's options.
// The recorder outlives them.
// Its folders and messages are those of options; the clock (today, for what is due) outlives them
// too.
void SetUpHistory(HistoryRecorder& recorder, MainWindowOptions& options, const Clock& clock);

}  // namespace vek
