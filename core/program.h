#pragma once
// The program's identity towards the platform and the settings store.
#include <QString>

namespace vek {

// The application's name for settings and the platform. No display name is set: the platform
// would append it to every caption but the main window's (" — VekLink").
void SetProgramIdentity();

// The toolkit's platform start asks for a runtime folder and says so on stderr when
// XDG_RUNTIME_DIR is not set (a service, ssh, a container). The programs keep nothing there: that
// one line is dropped, every other message passes. Called first in main().
void QuietRuntimeFolderNotice();

}  // namespace vek
