// veklink-cli service selftest|calibrate|reset|clear-log: the service buttons (level 2).
#include "cli/cmd_flowsupport.h"
#include "core/access.h"

namespace vek {

int RunService(const QStringList& args, CliContext& ctx)
{
    QStringList rest = args;
    const bool fromStdin = TakePasswordStdinOption(rest);
    if (rest.size() != 1)
        return CliUsageError(
            ctx, QStringLiteral("service: name one of selftest, calibrate, reset, clear-log"));
    const QString name = rest.first().toLower();
    ServiceCommand command;
    if (name == QLatin1String("selftest"))
        command = ServiceCommand::SelfTest;
    else if (name == QLatin1String("calibrate"))
        command = ServiceCommand::Calibration;
    else if (name == QLatin1String("reset"))
        command = ServiceCommand::Reset;
    else if (name == QLatin1String("clear-log"))
        command = ServiceCommand::ClearLog;
    else
        return CliUsageError(ctx,
                             QStringLiteral("service: unknown service command ") + rest.first());

    CliInstrumentSession session(ctx);
    const int access = RequireAccessLevel(ctx, session.settings(), AccessFull, fromStdin);
    if (access != kExitOk)
        return access;
    int rc = kExitOk;
    if (!session.open(&rc))
        return rc;
    InstrumentFlows& flows = session.flows();
    flows.setAccessLevel(AccessFull);
    // The command goes to the instrument whose ID the identity read gives.
    const FlowOutcome identity = flows.readInstrument(false);
    if (!identity.ok) {
        PrintFlowMessages(ctx, identity.messages);
        return kExitFailed;
    }
    const FlowOutcome outcome = flows.runServiceCommand(command);
    if (!outcome.ok) {
        // The window stays silent for three of the four; here every failure is told.
        PrintCommunicationError(ctx);
        return kExitFailed;
    }
    ctx.outLine(QStringLiteral("OK"));
    return kExitOk;
}

}  // namespace vek
