// veklink-cli ports: the links there are to pick, as "Interface Box…" lists them.
#include "cli/commands.h"
#include "connect/linkdrivers.h"

namespace vek {

int RunPorts(const QStringList& args, CliContext& ctx)
{
    if (!args.isEmpty())
        return CliUsageError(ctx, QStringLiteral("ports: unexpected argument ") + args.first());
    const QList<LinkOffer> offers = AvailableLinks();
    int width = 0;
    for (const LinkOffer& offer : offers)
        width = qMax(width, int(offer.choice.size()));
    // The choice as --link and the settings key Link take it, then what the device says.
    for (const LinkOffer& offer : offers)
        ctx.outLine(offer.choice.leftJustified(width + 2) + offer.label
                    + (offer.isBox ? QStringLiteral("  <- the interface box") : QString()));
    return kExitOk;
}

}  // namespace vek
