// veklink-cli [--link LINK] [--ini FILE] [--log] [--quiet] COMMAND ...
#include "cli/cmd_incident.h"
#include "cli/commands.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/version.h"
#include "connect/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The commands, sorted by name as the usage lists them.
const vek::CliCommandTable& Commands()
{
    using namespace vek;
    static const CliCommandTable table{
        {"box-version", "box-version", "the interface box's firmware version", RunBoxVersion},
        {"decode", "decode FILE [--json | --units psi-f|bar-c] [--free-air-litres N]",
         "show a data memory file: header, totals and sessions with their figures "
         "(--units overrides the Units setting; --json: everything the viewer decodes, "
         "as one JSON object, in psi and \u00B0F; --free-air-litres: the cylinder's "
         "free-air capacity, for the air used in litres)",
         RunDecode},
        {"download", "download [--pages P] [--out FILE]",
         "downloads the data memory into a data log file and prints its path", RunDownload},
        {"export",
         "export FILE (--session N | --all) (--csv OUT | --png OUT | --pdf OUT | --scba OUT)",
         "write sessions of a data memory file (sessions numbered from 1 as "
         "listed) as CSV, or their chart as PNG or PDF as the viewer draws it "
         "(--all: every session in one CSV table, or one PDF page each; a PNG "
         "holds one session), or one session as the public SCBA data object in JSON "
         "(--scba)",
         RunExport, ExportDrawsChart},
        {"hash-password", "hash-password [--level 1|2]",
         "reads a password from stdin and prints its line for the section [Access]",
         RunHashPassword},
        {"history",
         "history instruments [--due] [--json | --csv OUT] | show SERIAL|SET [--trail] [--json] "
         "| sessions [--serial S] [--name TEXT] [--since DATE] [--until DATE] [--alarm NAME] "
         "[--json | --csv OUT] | import PATH... | sync | datalog DOWNLOAD_ID --out FILE "
         "| register SERIAL [--set TEXT] ... | service SERIAL --date YYYY-MM-DD "
         "[--check NAME=pass|fail[:VALUE]]... | due [--within DAYS] [--json | --csv OUT | "
         "--pdf OUT] | certificate SERVICE_ID --pdf OUT | roster [import FILE.csv] "
         "| backup OUT.sqlite | copy [--from ADDRESS] --to ADDRESS | incident --from ISO "
         "--until ISO [--number TEXT] ... (--pdf OUT | --json)",
         "the service history: instruments, one instrument's events, downloads and "
         "sessions, the session search, import of data log files, the queue's sync, a "
         "stored download as a data log file (import exits with 3 when any file "
         "could not be read, each listed with its reason), the register of sets, service "
         "records, the due list, a service record's certificate, the wearer roster, a backup "
         "as an SQLite file, a copy of every record into another database, every stored "
         "session running in a time span as one incident; history --help tells each",
         RunHistory, HistoryDrawsPdf},
        {"incident",
         "incident [--number TEXT] [--title TEXT] [--place TEXT] [--officer TEXT] "
         "[--notes TEXT] (--pdf OUT | --json) FILE:N [FILE:N ...]",
         "the sessions of several wearers (session N of each data log file, numbered "
         "from 1 as listed) on one clock: the incident report as PDF, or the wearers' "
         "times, air and alarms as JSON",
         RunIncident, IncidentDrawsChart},
        {"ports", "ports",
         "the links there are to pick (--link): each serial port with its USB product "
         "string, the D2XX devices when the library loads, the simulator",
         RunPorts},
        {"read", "read [--json]",
         "\"Read Settings\": identity, clock and settings of the instrument", RunRead},
        {"report",
         "report FILE (--session N | --all) --pdf OUT [--units psi-f|bar-c] "
         "[--technician NAME]",
         "write the session report of a session (numbered from 1 as listed) or "
         "of all sessions as PDF: instrument, figures, events in time order with "
         "their clock times and the chart with the alarms shaded; every page numbered, "
         "with the made-on line and the notice of a cut download; the source file's "
         "SHA-256, remarks and signature lines (--units overrides the Units setting; "
         "--technician the name the program keeps)",
         RunReport, [](const QStringList&) { return true; }},
        {"service", "service [--password-stdin] selftest|calibrate|reset|clear-log",
         "a service command to the instrument (level 2)", RunService},
        {"tag",
         "tag read [--json] [--serial N] | tag write [--json] [--serial N] --name TEXT | --team "
         "TEXT "
         "| --base NNNNNNNN | --wearer ID",
         "reads or writes an ID tag (--wearer: the roster's tag text); a write reads the tag "
         "back and prints it; both are "
         "recorded in the history, under the instrument --serial names",
         RunTag},
        {"write",
         "write [--json] [--password-stdin] [--pc-time | --date DATE --time hh:nn] "
         "[--temperature-alarm on|off] [--temperature F] [--cylinder 4500|3000|2216] "
         "[--time-remaining 0psi|low-alarm] [--location mmr|bmr] [--tag-memory delete-24h|keep]",
         "\"Write Settings\": reads, applies the changes, writes and reads back "
         "(--temperature and --cylinder need level 2)",
         RunWrite},
    };
    return table;
}

// A closed standard output is held by /dev/null, so that no file this run opens takes its place
// and receives the output; the run still fails once it has something to say.
bool StandardOutputClosed()
{
#ifdef Q_OS_UNIX
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1)
        return false;
    const int fd = ::open("/dev/null", O_WRONLY);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    return true;
#else
    return false;
#endif
}

// Counts what the command writes to standard output.
class CountingDevice : public QIODevice {
public:
    explicit CountingDevice(QFileDevice* target) : target_(target) { open(QIODevice::WriteOnly); }
    qint64 written() const { return written_; }
    bool failed() const { return failed_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        written_ += size;
        const qint64 n = target_->write(data, size);
        if (n != size || !target_->flush()) {
            failed_ = true;
            setErrorString(target_->errorString());
            return -1;
        }
        return n;
    }

private:
    QFileDevice* target_;
    qint64 written_ = 0;
    bool failed_ = false;
};

// The arguments as QCoreApplication::arguments() gives them on Unix, taken before any
// application object exists.
QStringList PlainArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// Whether this run draws a chart, asked of the command found as main() finds it below.
bool RunDrawsChart(QStringList args)
{
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--link") || a == QLatin1String("--ini")
            || a == QLatin1String("--database")) {
            if (!args.isEmpty())
                args.removeFirst();
        } else if (a == QLatin1String("-h")) {
            return false;
        } else if (!a.startsWith(QLatin1String("--"))) {
            const vek::CliCommand* c = vek::FindCliCommand(Commands(), a);
            return c && c->draws && c->draws(args);
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    vek::QuietRuntimeFolderNotice();
    // Before anything opens a file that could take the closed descriptor's number.
    const bool stdoutClosed = StandardOutputClosed();
    // Drawing needs the widgets' application, but never a screen: the chart is drawn into a file
    // alike with or without a desktop, also over ssh. QT_QPA_PLATFORM set by the user wins.
    const QStringList plainArgs = PlainArguments(argc, argv);
    const bool draws = RunDrawsChart(plainArgs);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (draws && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // QApplication takes out what it reads as its own options, "--session N" among them: it
    // sees only the program's name, and the command line is read as it was given.
    int appArgc = 1;
    const std::unique_ptr<QCoreApplication> application =
        draws ? std::make_unique<QApplication>(appArgc, argv)
              : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // Same name as the window program, so both use the same user folders when the program's
    // folder is not writable.
    QCoreApplication::setApplicationName(QStringLiteral("VekLink"));
    QFile outFile, errFile;
    outFile.open(stdout, QIODevice::WriteOnly);
    errFile.open(stderr, QIODevice::WriteOnly);
    CountingDevice outDevice(&outFile);
    QTextStream out(&outDevice), err(&errFile);
    // The folders and the clock of this run, handed to the commands.
    const vek::SystemClock clock;
    vek::CliContext ctx(out, err, vek::DefaultFolders(), clock);

    // Whatever ends the run, output that did not arrive is no success.
    const auto finish = [&](int rc) {
        out.flush();
        const bool lost = outDevice.failed() || std::fflush(stdout) != 0 || std::ferror(stdout)
                          || (stdoutClosed && outDevice.written() > 0);
        if (lost) {
            err << "veklink-cli: the output could not be written"
                << (stdoutClosed ? QStringLiteral(": standard output is closed")
                                 : QStringLiteral(": ") + outDevice.errorString())
                << '\n';
            rc = vek::kExitInput;
        }
        err.flush();
        return rc;
    };

    QStringList args = draws ? plainArgs : app.arguments().mid(1);
    QString command;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--link") || a == QLatin1String("--ini")) {
            if (args.isEmpty())
                return finish(vek::CliUsageError(ctx, a + QStringLiteral(" needs a value")));
            const QString value = args.takeFirst();
            if (a == QLatin1String("--ini")) {
                if (value.isEmpty())
                    return finish(
                        vek::CliUsageError(ctx, QStringLiteral("--ini needs a file name")));
                ctx.iniPath = value;
                continue;
            }
            QString why;
            ctx.link = vek::ParseLinkChoice(value, &why);
            if (!ctx.link)
                return finish(vek::CliUsageError(ctx, QStringLiteral("--link: ") + why));
        } else if (a == QLatin1String("--database")) {
            if (args.isEmpty())
                return finish(vek::CliUsageError(ctx, a + QStringLiteral(" needs a value")));
            ctx.database = args.takeFirst();
        } else if (a == QLatin1String("--log")) {
            ctx.log = true;
        } else if (a == QLatin1String("--quiet")) {
            ctx.quiet = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << vek::CliUsageText(Commands());
            return finish(vek::kExitOk);
        } else if (a == QLatin1String("--version")) {
            out << "veklink-cli " << vek::kProgramVersion << '\n';
            return finish(vek::kExitOk);
        } else if (a.startsWith(QLatin1String("--"))) {
            return finish(vek::CliUsageError(ctx, QStringLiteral("unknown option ") + a));
        } else {
            command = a;
            break;
        }
    }
    if (command.isEmpty())
        return finish(vek::CliUsageError(ctx, QStringLiteral("no command given")));
    const vek::CliCommand* c = vek::FindCliCommand(Commands(), command);
    if (!c)
        return finish(vek::CliUsageError(ctx, QStringLiteral("unknown command ") + command));

    // The same start as the window program's: the settings file, then the link choice.
    ctx.startup = vek::ReadStartup(ctx.iniPath, !ctx.iniPath.isEmpty(), ctx.link, ctx.folders);
    if (!ctx.startup->settingsError.isEmpty()) {
        // A settings file named on the command line must be one; only the default may be missing.
        ctx.errLine(QStringLiteral("veklink-cli: the settings file cannot be read: ")
                    + ctx.startup->settingsError);
        return finish(vek::kExitInput);
    }

    if (ctx.log) {
        ctx.logSink = [&err](const QString& line) {
            err << line << '\n';
            err.flush();
        };
        for (const QString& note : ctx.startup->notes)
            vek::LogLine(ctx.logSink, note);
    }
    return finish(c->run(args, ctx));
}
