#pragma once
// Program-wide values of the window program, set once at start by the main window.
#include <QString>

namespace vek {

// The application's name for settings and the platform. No display name is set: the platform
// would append it to every caption but the main window's (" — VekLink").
void SetProgramIdentity();

// The settings file in use (DefaultIniPath(), or the file named by --ini). Windows that read
// the settings file when they are created (the data memory viewer) read this one.
QString SettingsPath();
void SetSettingsPath(const QString& path);

// The `Version` setting as read at start (1 by default; 2: chart without temperature).
int VersionSetting();
void SetVersionSetting(int version);

}  // namespace vek
