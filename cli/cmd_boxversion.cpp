// veklink-cli box-version: the interface box's firmware version ('V').
#include "cli/cmd_flowsupport.h"
#include "protocol/boxversion.h"

namespace vek {

int RunBoxVersion(const QStringList& args, CliContext& ctx)
{
    if (!args.isEmpty())
        return CliUsageError(ctx,
                             QStringLiteral("box-version: unexpected argument ") + args.first());
    const VekSettings settings = LoadCliSettings(ctx);
    CliLink link;
    int rc = kExitOk;
    if (!link.open(ctx, settings, &rc))
        return rc;
    const BoxVersionResult result = ReadBoxVersion(link.channel());
    if (!result.ok) {
        ctx.errLine(result.message);
        PrintLinkTrouble(ctx);
        return kExitFailed;
    }
    ctx.outLine(result.message);
    return kExitOk;
}

}  // namespace vek
