// veklink-cli export FILE (--session N | --all) --csv OUT: sessions of a data memory file as CSV.
#include "cli/commands.h"
#include "core/paths.h"
#include "viewer/datamemory.h"
#include "viewer/sessionexport.h"

namespace vek {

int RunExport(const QStringList& args, CliContext& ctx)
{
    QString path, csvPath;
    int session = 0;  // 0: --all
    bool all = false, sessionGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--all")) {
            all = true;
        } else if (a == QLatin1String("--session") && hasValue) {
            bool ok = false;
            session = args.at(++i).toInt(&ok);
            if (!ok)
                return CliUsageError(ctx, QStringLiteral("export: --session needs a number"));
            sessionGiven = true;
        } else if (a == QLatin1String("--csv") && hasValue) {
            csvPath = args.at(++i);
        } else if (a.startsWith(QLatin1String("--")) || !path.isEmpty()) {
            return CliUsageError(ctx, QStringLiteral("export: unexpected argument ") + a);
        } else {
            path = a;
        }
    }
    if (path.isEmpty())
        return CliUsageError(ctx, QStringLiteral("export: no file given"));
    if (all == sessionGiven)
        return CliUsageError(ctx, QStringLiteral("export: give either --session N or --all"));
    if (csvPath.isEmpty())
        return CliUsageError(ctx, QStringLiteral("export: no output given (--csv OUT)"));

    QByteArray file;
    QString error;
    if (!ReadDataMemoryFile(path, &file, &error)) {
        ctx.Err(error);
        return kExitInput;
    }
    const DataMemoryContent content = LoadDataMemory(file);
    if (!content.statusOk) {
        ctx.Err(content.error);
        return kExitInput;
    }
    const QList<Session>& sessions = content.walk.sessions;
    if (!all && (session < 1 || session > sessions.size())) {
        ctx.Err(QStringLiteral("veklink-cli: export: there is no session %1; the file holds %2.")
                    .arg(session)
                    .arg(sessions.size()));
        return kExitUsage;
    }
    const QByteArray csv = all ? AllSessionsCsv(sessions) : SessionCsv(sessions.at(session - 1));
    if (!WriteFileAtomically(csvPath, csv, &error)) {
        ctx.Err(QStringLiteral("veklink-cli: export: ") + error);
        return kExitInput;
    }
    return kExitOk;
}

VEK_CLI_COMMAND(exportcsv, "export", "export FILE (--session N | --all) --csv OUT",
                "write sessions of a data memory file as CSV (sessions numbered from 1 as "
                "listed; --all: every session in one table)",
                RunExport)

}  // namespace vek
