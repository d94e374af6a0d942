#pragma once
// Command line of the window program: veklink [--link LINK] [--ini FILE] [FILE.DataLog]
#include "connect/linkdrivers.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace vek {

struct ProgramArguments {
    std::optional<LinkChoice> linkChoice;  // none: the settings key Link, the remembered pick
    QString iniPath;                       // empty: the default settings file
    QString dataLogPath;                   // a file to open in the viewer at start-up; empty: none
    bool ok = true;
    bool help = false;
    bool version = false;
    QString error;  // why the command line was refused
};

// Arguments other than --link, --ini and --help are left to the toolkit, except that the last
// argument that is no option names a data log file to open. Parse the application's arguments
// for that file: the toolkit has taken its own options (-platform NAME ...) out of them.
ProgramArguments ParseProgramArguments(const QStringList& arguments);
// Options and the settings file's keys.
QString ProgramUsage();
// True when the window program would find no display: on Linux and other X11/Wayland systems,
// neither DISPLAY nor WAYLAND_DISPLAY is set and no platform was chosen (-platform,
// QT_QPA_PLATFORM). The toolkit would otherwise abort with a long platform plug-in error.
bool DisplayMissing(const QStringList& arguments, const QProcessEnvironment& environment);
QString NoDisplayMessage();

}  // namespace vek
