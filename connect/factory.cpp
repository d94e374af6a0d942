#include "connect/factory.h"

namespace vek {

LinkStartResult OpenLink(Channel& channel, const LinkChoice& choice,
                         std::unique_ptr<LinkBackend> backend)
{
    // Never two handles on one box: whatever the channel had open is closed first.
    LinkShutdown(channel);
    channel.setBackend(backend ? std::move(backend) : CreateLinkBackend(choice));
    return LinkStartUp(channel);
}

}  // namespace vek
