#pragma once
// The incident's output options and its writing, shared by `incident` and `history incident`.
#include "cli/commands.h"
#include "datalog/incident.h"
#include "history/historystore.h"

#include <QString>
#include <QStringList>

namespace vek {

struct IncidentOutput {
    IncidentDetails details;
    QString pdfPath;
    bool json = false;
};

// Takes args[i] (and its value) when it is one of --number, --title, --place, --officer,
// --notes, --pdf or --json, moving i past what it took; false when it is none of them. A missing
// value or a second output is told through *problem ("COMMAND: ...").
bool TakeIncidentOption(const QString& command, const QStringList& args, qsizetype& i,
                        IncidentOutput* out, QString* problem);
// The usage error of options that name no output, or both; empty when they hold.
QString IncidentOutputProblem(const QString& command, const IncidentOutput& out);
// Prints the JSON or writes the PDF (the wearers sorted first); the exit code.
int WriteIncident(const QString& command, Incident incident, const IncidentOutput& out,
                  CliContext& ctx);

// history incident --from ISO --until ISO (--pdf OUT | --json): every stored session that runs
// at some time in [from, until).
int RunHistoryIncident(const QStringList& args, CliContext& ctx, HistoryStore& store);

}  // namespace vek
