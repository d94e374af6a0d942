// veklink-cli history register|service|due|roster: the workshop's record.
#include "cli/cmd_workshop.h"

namespace vek {

std::span<const HistorySubcommand> WorkshopSubcommands()
{
    return {};
}

}  // namespace vek
