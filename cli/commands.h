#pragma once
// veklink-cli's commands, a library. Each command lives in its own cli/cmd_<name>.cpp as a
// function `int RunXxx(const QStringList& args, CliContext& ctx)`; the program's main() puts
// them into its table with their usage lines, so a test calls a command as the program does.
#include "connect/startup.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/paths.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>
#include <vector>

namespace vek {

// Exit codes shared by every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the operation ran and failed (a request, a refusal)
constexpr int kExitUsage = 2;   // unknown command or bad arguments
constexpr int kExitInput = 3;   // an input file cannot be read or decoded, or the output written
constexpr int kExitCancelled = 130;  // stopped by SIGINT or SIGTERM, as a shell reports Ctrl+C

struct CliContext {
    CliContext(QTextStream& output, QTextStream& errors, Folders dataFolders, const Clock& today)
        : out(output), err(errors), folders(std::move(dataFolders)), clock(&today)
    {
    }
    std::optional<LinkChoice> link;  // --link LINK; none: the settings file's, the remembered
    QString iniPath;                 // --ini FILE; empty: the default settings file
    bool log = false;                // --log: the program's log lines go to stderr
    QTextStream& out;
    QTextStream& err;
    bool quiet = false;  // --quiet: no progress line
    // Settings and link of this run, read once before the command runs (as the window program
    // reads them).
    std::optional<Startup> startup;
    // While a link is open: what went wrong on it, told after "Communication Error." (the box
    // vanished, or nothing on the port ever answered); empty when nothing is known.
    std::function<QString()> linkTrouble;
    QString database = QString();  // --database ADDRESS: instead of the key HistoryDatabase
    LogSink logSink = {};          // where --log sends the lines (none without it); the link's too
    // The folders and the clock of this run (the data log folder, today for the sessions' years);
    // the clock outlives the context.
    Folders folders;
    const Clock* clock;

    void outLine(const QString& line) { out << line << '\n'; }
    void errLine(const QString& line) { err << line << '\n'; }
    // The settings file of this run: --ini, else the default one.
    QString settingsPath() const;
    // Its values: the start's, read once by main(); a context without a start (a test) reads the
    // file.
    VekSettings settings() const;
};

using CliCommandFn = int (*)(const QStringList& args, CliContext& ctx);
// Whether a run with these arguments draws a chart, which needs a QApplication in place of the
// usual QCoreApplication.
using CliDrawsFn = bool (*)(const QStringList& args);

struct CliCommand {
    const char* name;     // "decode"
    const char* usage;    // "decode FILE [--json]"
    const char* summary;  // one line for the usage text
    CliCommandFn run;
    CliDrawsFn draws = nullptr;  // none: never draws
};

using CliCommandTable = std::vector<CliCommand>;
const CliCommand* FindCliCommand(const CliCommandTable& table, const QString& name);

// The whole usage text (global options and every command of the table, in its order).
QString CliUsageText(const CliCommandTable& table);
// Writes message (if any) and where the usage is told to stderr; returns kExitUsage.
int CliUsageError(CliContext& ctx, const QString& message = QString());

// The commands.
int RunBoxVersion(const QStringList& args, CliContext& ctx);
int RunDecode(const QStringList& args, CliContext& ctx);
int RunDownload(const QStringList& args, CliContext& ctx);
int RunExport(const QStringList& args, CliContext& ctx);
bool ExportDrawsChart(const QStringList& args);
int RunHashPassword(const QStringList& args, CliContext& ctx);
int RunHistory(const QStringList& args, CliContext& ctx);
// history certificate and any history subcommand with --pdf draw a page.
bool HistoryDrawsPdf(const QStringList& args);
int RunIncident(const QStringList& args, CliContext& ctx);
bool IncidentDrawsChart(const QStringList& args);
int RunPorts(const QStringList& args, CliContext& ctx);
int RunRead(const QStringList& args, CliContext& ctx);
int RunWrite(const QStringList& args, CliContext& ctx);
int RunReport(const QStringList& args, CliContext& ctx);
int RunService(const QStringList& args, CliContext& ctx);
int RunTag(const QStringList& args, CliContext& ctx);

// A progress line goes to stderr only when it is a terminal, and not with --quiet.
bool ShowsProgress(const CliContext& ctx);
// A count's progress for such a line ("\rCopying records: 3 of 10"), or none; never cancels.
// EndCountProgress ends the line once the count is done.
std::function<bool(int, int)> CountProgress(CliContext& ctx, const QString& label);
void EndCountProgress(CliContext& ctx);

}  // namespace vek
