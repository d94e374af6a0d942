#pragma once
// veklink-cli history's workshop subcommands: register, service, due, roster; and the place where
// the subcommands that write files (the due list's and a certificate's PDF, backup, copy) join.
#include "cli/commands.h"
#include "history/historyrecorder.h"
#include "history/workshop.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <span>

namespace vek {

struct HistorySubcommand {
    const char* name;
    int (*run)(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder);
    const char* help;  // its lines in history --help, each ending in a line break
};

// register, service, due, roster.
std::span<const HistorySubcommand> WorkshopSubcommands();
// The subcommands that write the history's files: certificate, backup, copy (cmd_historyfiles).
std::span<const HistorySubcommand> HistoryFileSubcommands();

// The due list as a PDF at out, the list's paper from the settings; exit code as the commands'.
int WriteDueListPdf(const QList<DueItem>& items, const QDate& today, int withinDays,
                    const QString& out, CliContext& ctx);

}  // namespace vek
