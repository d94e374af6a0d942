// veklink-cli [--link LINK] [--ini FILE] [--log] [--quiet] COMMAND ...
#include "cli/commands.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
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

namespace vek {

namespace {

std::vector<CliCommand>& Registry()
{
    static std::vector<CliCommand> commands;
    return commands;
}

}  // namespace

QString CliContext::SettingsPath() const
{
    if (startup)
        return startup->iniPath;
    return iniPath.isEmpty() ? DefaultIniPath() : iniPath;
}

bool RegisterCliCommand(const CliCommand& command)
{
    Registry().push_back(command);
    return true;
}

std::vector<CliCommand> CliCommands()
{
    std::vector<CliCommand> commands = Registry();
    std::sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) {
        return QString::fromUtf8(a.name) < QString::fromUtf8(b.name);
    });
    return commands;
}

const CliCommand* FindCliCommand(const QString& name)
{
    for (const CliCommand& c : Registry())
        if (name == QString::fromUtf8(c.name))
            return &c;
    return nullptr;
}

QString CliUsageText()
{
    QString text = QStringLiteral(
        "Usage: veklink-cli [--link LINK] [--ini FILE] [--database ADDRESS] [--log] [--quiet]\n"
        "                  COMMAND ...\n"
        "\n"
        "Global options:\n");
    text += LinkOptionHelp();
    text += QStringLiteral(
        "  --ini FILE    settings file to read instead of the default one\n"
        "  --database ADDRESS  history database: a file, postgresql://host[:port]/db?user=NAME\n"
        "                or off (default: the settings key HistoryDatabase)\n"
        "  --log         write the program's log lines to stderr\n"
        "  --help        this text; --version: the program's version\n"
        "  --quiet       no progress line on a terminal (download, read, write)\n"
        "The built-in simulator (--link Simulator) lives as long as one call: what one call\n"
        "writes to it is gone in the next. veklink-sim --pty keeps one simulated box for many\n"
        "calls (--link Serial:PTY).\n"
        "\n"
        "Commands:\n");
    for (const CliCommand& c : CliCommands())
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
    text += QStringLiteral(
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  communication failure, or the module or box refused the request\n"
        "  2  unknown command, bad option or refused input\n"
        "  3  an input file cannot be read or decoded\n"
        "  4  access level too low or wrong password\n"
        "  130  cancelled by Ctrl+C or SIGTERM\n"
        "\n"
        "Environment:\n"
        "  VEKLINK_PASSWORD  password for the service commands and writes that need an access\n"
        "                    level (or give it on standard input with --password-stdin)\n"
        "\n");
    text += SettingsFileHelp();
    return text;
}

int CliUsageError(CliContext& ctx, const QString& message)
{
    if (!message.isEmpty())
        ctx.Err(QStringLiteral("veklink-cli: ") + message);
    ctx.Err(QStringLiteral("Try 'veklink-cli --help'."));
    return kExitUsage;
}

}  // namespace vek

namespace {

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
            const vek::CliCommand* c = vek::FindCliCommand(a);
            return c && c->draws && c->draws(args);
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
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
    vek::CliContext ctx{std::nullopt, QString(), false, out, err, false, std::nullopt, {}};
    // The folders and the clock of this run, handed to the commands.
    const vek::SystemClock clock;
    ctx.folders = vek::DefaultFolders();
    ctx.clock = &clock;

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
            out << vek::CliUsageText();
            return finish(vek::kExitOk);
        } else if (a == QLatin1String("--version")) {
            out << "veklink-cli " VEKLINK_VERSION "\n";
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
    const vek::CliCommand* c = vek::FindCliCommand(command);
    if (!c)
        return finish(vek::CliUsageError(ctx, QStringLiteral("unknown command ") + command));

    // The same start as the window program's: the settings file, then the link choice.
    ctx.startup = vek::ReadStartup(ctx.iniPath, !ctx.iniPath.isEmpty(), ctx.link);
    if (!ctx.startup->settingsError.isEmpty()) {
        // A settings file named on the command line must be one; only the default may be missing.
        ctx.Err(QStringLiteral("veklink-cli: the settings file cannot be read: ")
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
