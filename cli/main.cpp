// veklink-cli [--link LINK] [--ini FILE] [--log] COMMAND ...
#include "cli/commands.h"
#include "shell/log.h"
#include "shell/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>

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
        "Usage: veklink-cli [--link LINK] [--ini FILE] [--log] COMMAND ...\n"
        "\n"
        "Global options:\n"
        "  --link LINK   interface link: D2XX, Serial, Serial:PORT or Simulator\n"
        "  --ini FILE    settings file (default: beside the program)\n"
        "  --log         write the program's log lines to stderr\n"
        "  --help        this text; --version: the program's version\n"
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
        "\n"
        "Environment:\n"
        "  VEKLINK_PASSWORD  password for the service commands and writes that need an access\n"
        "                    level (or give it on standard input with --password-stdin)\n");
    return text;
}

int CliUsageError(CliContext& ctx, const QString& message)
{
    if (!message.isEmpty())
        ctx.Err(QStringLiteral("veklink-cli: ") + message);
    ctx.err << CliUsageText();
    return kExitUsage;
}

}  // namespace vek

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Same name as the window program, so both use the same user folders when the program's
    // folder is not writable.
    QCoreApplication::setApplicationName(QStringLiteral("VekLink"));
    QFile outFile, errFile;
    outFile.open(stdout, QIODevice::WriteOnly);
    errFile.open(stderr, QIODevice::WriteOnly);
    QTextStream out(&outFile), err(&errFile);
    vek::CliContext ctx{QString(), QString(), false, out, err};

    QStringList args = app.arguments().mid(1);
    QString command;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--link") || a == QLatin1String("--ini")) {
            if (args.isEmpty())
                return vek::CliUsageError(ctx, a + QStringLiteral(" needs a value"));
            (a == QLatin1String("--link") ? ctx.link : ctx.iniPath) = args.takeFirst();
        } else if (a == QLatin1String("--log")) {
            ctx.log = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << vek::CliUsageText();
            return vek::kExitOk;
        } else if (a == QLatin1String("--version")) {
            out << "veklink-cli " VEKLINK_VERSION "\n";
            return vek::kExitOk;
        } else if (a.startsWith(QLatin1String("--"))) {
            return vek::CliUsageError(ctx, QStringLiteral("unknown option ") + a);
        } else {
            command = a;
            break;
        }
    }
    if (command.isEmpty())
        return vek::CliUsageError(ctx, QStringLiteral("no command given"));
    const vek::CliCommand* c = vek::FindCliCommand(command);
    if (!c)
        return vek::CliUsageError(ctx, QStringLiteral("unknown command ") + command);

    if (ctx.log)
        vek::SetLogSink([&err](const QString& line) {
            err << line << '\n';
            err.flush();
        });
    const int rc = c->run(args, ctx);
    vek::SetLogSink({});
    out.flush();
    err.flush();
    return rc;
}
