// What every command of veklink-cli shares: the settings file of the run, the usage text and the
// usage error.
#include "cli/commands.h"
#include "connect/startup.h"
#include "core/paths.h"
#include "core/settings.h"

namespace vek {

QString CliContext::settingsPath() const
{
    if (startup)
        return startup->iniPath;
    return iniPath.isEmpty() ? DefaultIniPath(folders) : iniPath;
}

VekSettings CliContext::settings() const
{
    return startup ? startup->settings : LoadSettings(settingsPath());
}

// The match is exact and case-sensitive, and the first entry of that name wins. The result points
// into the table, so it must not outlive it; an unknown name gives nullptr, which the caller has
// to check.
const CliCommand* FindCliCommand(const CliCommandTable& table, const QString& name)
{
    for (const CliCommand& c : table)
        if (name == QString::fromUtf8(c.name))
            return &c;
    return nullptr;
}

QString CliUsageText(const CliCommandTable& table)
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
        "                or off (default: the settings key HistoryDatabase); the PostgreSQL\n"
        "                password comes from ~/.pgpass or PGPASSWORD, never the address\n"
        "  --log         write the program's log lines to stderr\n"
        "  --help        this text; --version: the program's version\n"
        "  --quiet       no progress line on a terminal (download, read, write)\n"
        "The built-in simulator (--link Simulator) lives as long as one call: what one call\n"
        "writes to it is gone in the next. veklink-sim --pty keeps one simulated box for many\n"
        "calls (--link Serial:PTY).\n"
        "\n"
        "Commands:\n");
    // A new table entry shows up here by itself. Both texts go in through one arg() call, so a
    // "%1" inside a usage text is not replaced in turn.
    for (const CliCommand& c : table)
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
    // The exit numbers are written out by hand, so a changed kExit constant has to be changed here
    // too.
    text += QStringLiteral(
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  communication failure, or the module or box refused the request\n"
        "  2  unknown command, bad option or refused input\n"
        "  3  an input file cannot be read or decoded, or an output file cannot be written\n"
        "  4  access level too low or wrong password\n"
        "  130  cancelled by Ctrl+C or SIGTERM\n"
        "\n"
        "Environment:\n"
        "  VEKLINK_PASSWORD  password for the service commands and writes that need an access\n"
        "                    level (or give it on standard input with --password-stdin)\n"
        "  PGPASSWORD        password of the PostgreSQL history database (or a line in\n"
        "                    ~/.pgpass, readable by its owner only)\n"
        "\n");
    text += SettingsFileHelp();
    return text;
}

int CliUsageError(CliContext& ctx, const QString& message)
{
    if (!message.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: ") + message);
    ctx.errLine(QStringLiteral("Try 'veklink-cli --help'."));
    return kExitUsage;
}

}  // namespace vek
