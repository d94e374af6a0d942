#pragma once
// veklink-cli history's workshop subcommands: register, service, due, roster; and the place where
// the subcommands that write files (the due list's and a certificate's PDF, backup, copy) join.
#include "cli/commands.h"
#include "cli/jsonout.h"
#include "history/historyrecorder.h"
#include "history/workshop.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <span>

namespace vek {

struct HistorySubcommand {
    const char* name;
    int (*run)(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder);
    const char* help;  // its lines in history --help, each ending in a line break
};

// register, service, due, roster.
std::span<const HistorySubcommand> WorkshopSubcommands();
// The subcommands that write the history's files: certificate, backup, copy (cmd_historyfiles).
std::span<const HistorySubcommand> HistoryFileSubcommands();

// A register entry and a service record as the commands print them (absent values null or "-").
JsonOut RegisterEntryJson(const RegisterEntry& entry);
QString RegisterEntryText(const RegisterEntry& entry);
JsonOut ServiceRecordJson(const ServiceRecord& record);
QString ServiceRecordText(const ServiceRecord& record);
// The due list of the history with the settings' rules, as of the run's today.
QList<DueItem> WorkshopDueItems(HistoryStore& store, CliContext& ctx, HistoryRecorder& recorder,
                                int withinDays, QString* error);

// The help lines of both tables' subcommands.
QString WorkshopHelpText();
// The instrument a serial or set number names (history show, sessions --serial); empty: none.
QString InstrumentNamed(HistoryStore& store, const QString& serialOrSet, QString* error);
// history show's workshop part: the register entry, the services and with trail every change,
// printed after the instrument's fields, or added to its JSON as "register", "services" and
// "trail". False with the reason when the store failed.
bool PrintWorkshopShow(CliContext& ctx, HistoryStore& store, const QString& serial, bool trail,
                       QString* error);
bool AddWorkshopJson(JsonOut& object, HistoryStore& store, const QString& serial, bool trail,
                     QString* error);

// The due list as a PDF at out, the list's paper from the settings; exit code as the commands'.
int WriteDueListPdf(const QList<DueItem>& items, const QDate& today, int withinDays,
                    const QString& out, CliContext& ctx);

}  // namespace vek
