#pragma once
// The program's identity towards the platform and the settings store.
#include <QString>

namespace vek {

// The application's name for settings and the platform. No display name is set: the platform
// would append it to every caption but the main window's (" — VekLink").
void SetProgramIdentity();

}  // namespace vek
