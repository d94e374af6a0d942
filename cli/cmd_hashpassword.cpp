// veklink-cli hash-password [--level 1|2]: the settings line for a password read from stdin.
#include "cli/cmd_flowsupport.h"
#include "core/access.h"

namespace vek {

int RunHashPassword(const QStringList& args, CliContext& ctx)
{
    int level = AccessFull;
    QStringList rest = args;
    while (!rest.isEmpty()) {
        const QString a = rest.takeFirst();
        if (a == QLatin1String("--level") && !rest.isEmpty()) {
            const QString v = rest.takeFirst();
            if (v != QLatin1String("1") && v != QLatin1String("2"))
                return CliUsageError(ctx, QStringLiteral("hash-password: --level takes 1 or 2"));
            level = v.toInt();
        } else {
            return CliUsageError(ctx, QStringLiteral("hash-password: unexpected argument ") + a);
        }
    }
    bool nul = false;
    const std::optional<QString> password = ReadStdinLine(&nul);
    if (nul) {
        ctx.Err(QStringLiteral("hash-password: ") + NulPasswordMessage());
        return kExitUsage;
    }
    if (!password || password->isEmpty()) {
        ctx.Err(QStringLiteral("hash-password: no password on standard input"));
        return kExitUsage;
    }
    const QString line = AccessHashLine(level, *password);
    if (line.isEmpty()) {
        ctx.Err(QStringLiteral("hash-password: the password could not be hashed"));
        return kExitFailed;
    }
    ctx.Out(line);
    ctx.Err(QStringLiteral("Put this line into the section [Access] of the settings file."));
    return kExitOk;
}

}  // namespace vek

VEK_CLI_COMMAND(hashpassword, "hash-password", "hash-password [--level 1|2]",
                "reads a password from stdin and prints its line for the section [Access]",
                vek::RunHashPassword)
