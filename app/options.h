#pragma once
// Command line of the window program: veklink [--link d2xx|serial|serial:PORT|sim] [--ini FILE]
#include <QString>
#include <QStringList>

namespace vek {

struct ProgramArguments {
    QString linkChoice;  // empty: the settings key Link
    QString iniPath;   // empty: the default settings file
    QString dataLogPath;  // a file to open in the viewer at start-up; empty: none
    bool ok = true;
    bool help = false;
    QString error;     // why the command line was refused
};

// Arguments other than --link, --ini and --help are left to the toolkit, except that the last
// argument that is no option names a data log file to open. Parse the application's arguments
// for that file: the toolkit has taken its own options (-platform NAME ...) out of them.
ProgramArguments ParseProgramArguments(const QStringList& arguments);
QString ProgramUsage();
// d2xx, serial, serial:PORT (non-empty port) or sim, in any letter case.
bool IsLinkChoice(const QString& choice);

}  // namespace vek
