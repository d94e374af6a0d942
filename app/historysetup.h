#pragma once
// The window program's service history: one history thread for the run, shared by the instrument
// window's flows, the tag writer, the "History" tool, the import and the status bar.
#include "core/clock.h"
#include "history/historyworker.h"
#include "shell/mainwindow.h"

namespace vek {

// Plugs the history into the tools (options.tools, made before) and the main window's options.
// The worker outlives them.
// Its folders and messages are those of options; the clock (today, for what is due) outlives them
// too.
void SetUpHistory(HistoryWorker& worker, MainWindowOptions& options, const Clock& clock);
// The settings of the run: the start's, else the settings file.
VekSettings RunSettings(const MainWindowOptions& options);
// File > "Incident from Data Logs…": several files' sessions on one clock. The worker (for the
// technician's name), the options and the clock outlive the window.
void SetUpIncidents(const HistoryWorker& worker, MainWindowOptions& options, const Clock& clock);
// At start: writes what waited in the queue from earlier runs, on the history thread.
void SyncHistoryAtStart(HistoryWorker& worker);

}  // namespace vek
