// veklink-cli history's subcommands that write files of the history.
#include "cli/cmd_workshop.h"

namespace vek {

std::span<const HistorySubcommand> HistoryFileSubcommands()
{
    return {};
}

int WriteDueListPdf(const QList<DueItem>&, const QDate&, int, const QString&, CliContext& ctx)
{
    ctx.Err(QStringLiteral("veklink-cli: history due --pdf is not part of this program"));
    return kExitFailed;
}

}  // namespace vek
