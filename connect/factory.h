#pragma once
// Opening the link of a run on the channel. Above both the link and the simulator, so that the
// channel never depends on the simulated box.
#include "connect/linkdrivers.h"
#include "link/backend.h"
#include "link/channel.h"

#include <memory>

namespace vek {

// Both programs' way onto the box: shuts down what the channel had, puts the backend for choice
// on it (or backend, when a test hands one in) and runs the start-up.
LinkStartResult OpenLink(Channel& channel, const LinkChoice& choice,
                         std::unique_ptr<LinkBackend> backend = nullptr);

}  // namespace vek
