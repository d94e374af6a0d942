#pragma once
// veklink-cli history backup|copy: the history database as a file, and into another database.
#include "cli/commands.h"
#include "history/historyrecorder.h"

namespace vek {

int HistoryBackup(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder);
int HistoryCopy(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder);
// Their lines of history --help.
QString HistoryFilesHelpText();

}  // namespace vek
