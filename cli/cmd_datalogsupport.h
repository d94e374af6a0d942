#pragma once
// Reading a data log file named on the command line, shared by decode and export.
#include "cli/commands.h"
#include "viewer/datamemory.h"

#include <QByteArray>
#include <QString>

namespace vek {

struct LoadedDataLog {
    QByteArray bytes;
    DataMemoryContent content;  // its statusOk and error are for the command to judge
};

// Reads and decodes the file. False when it cannot be read; the reason is then on stderr and
// the command ends with kExitInput.
bool ReadDataLogForCli(const QString& path, CliContext& ctx, LoadedDataLog* out);

}  // namespace vek
