#pragma once
// The window program's service history: one recorder for the run, shared by the instrument
// window's flows, the "History" tool, the import and the status bar.
#include "history/historyrecorder.h"
#include "shell/mainwindow.h"

namespace vek {

// Plugs the history into the tools and the main window's options. The recorder outlives them.
void SetUpHistory(HistoryRecorder& recorder, MainWindowOptions& options);

}  // namespace vek
