#pragma once
// A data log file named on the command line and its sessions, shared by decode, export and
// report.
#include "cli/commands.h"
#include "datalog/datamemory.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace vek {

struct LoadedDataLog {
    QByteArray bytes;
    DataMemoryContent content;  // its statusOk and error are for the command to judge
};

// Reads and decodes the file. False when it cannot be read; the reason is then on stderr and
// the command ends with kExitInput.
bool ReadDataLogForCli(const QString& path, CliContext& ctx, LoadedDataLog* out);

// FILE (--session N | --all) with the command's own options.
struct SessionArgs {
    QString path;
    int session = 0;  // counted from 1, as listed
    bool all = false;
    QString problem;  // a usage error, "COMMAND: ..."; empty when the arguments hold
};
// Asked for each other option followed by a value: true when the command takes the option (the
// value then belongs to it); a wrong value is told through *problem.
using SessionArgOption =
    std::function<bool(const QString& option, const QString& value, QString* problem)>;
SessionArgs ParseSessionArgs(const QString& command, const QStringList& args,
                             const SessionArgOption& option);

}  // namespace vek
