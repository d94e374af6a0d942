// veklink-cli report FILE (--session N | --all) --pdf OUT [--units psi-f|bar-c]
// [--technician NAME]: the session report of a data memory file, as the viewer writes it.
#include "cli/cmd_datalogsupport.h"
#include "cli/commands.h"
#include "core/datetimeformat.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/technician.h"
#include "viewer/report.h"

#include <QFileInfo>

namespace vek {

namespace {

// The base holds what ParseSessionArgs fills in: the file's path, the session number or all, and
// the problem. Here are only the options of this command.
struct ReportArgs : SessionArgs {
    QString outPath;
    std::optional<Units> units;
    QString technician;  // empty: the name the program keeps, else the login
};

ReportArgs ParseReportArgs(const QStringList& args)
{
    ReportArgs r;
    // The callback fills r's own fields while ParseSessionArgs runs; its result is then assigned
    // to the base part alone. Assigning a whole new ReportArgs would wipe outPath, units and
    // technician again.
    static_cast<SessionArgs&>(r) = ParseSessionArgs(
        QStringLiteral("report"), args,
        [&r](const QString& option, const QString& value, QString* problem) {
            if (option == QLatin1String("--pdf")) {
                r.outPath = value;
            } else if (option == QLatin1String("--technician")) {
                r.technician = value.trimmed();
                if (r.technician.isEmpty())
                    *problem = QStringLiteral("report: --technician takes a name");
            } else if (option == QLatin1String("--units")) {
                r.units = ParseUnits(value);
                if (!r.units)
                    *problem = QStringLiteral("report: --units takes psi-f or bar-c");
            } else {
                // False hands the option back to ParseSessionArgs as one this command does not
                // have.
                return false;
            }
            return true;
        });
    // Checked only when nothing else went wrong, so that an earlier problem is not replaced by
    // this one.
    if (r.problem.isEmpty() && r.outPath.isEmpty())
        r.problem = QStringLiteral("report: no output given (--pdf OUT)");
    return r;
}

}  // namespace

int RunReport(const QStringList& args, CliContext& ctx)
{
    const ReportArgs r = ParseReportArgs(args);
    if (!r.problem.isEmpty())
        return CliUsageError(ctx, r.problem);

    LoadedDataLog log;
    if (!ReadDataLogForCli(r.path, ctx, &log))
        return kExitInput;
    const DataMemoryContent& content = log.content;
    if (!content.statusOk) {
        ctx.errLine(content.error);
        return kExitInput;
    }
    const qsizetype count = content.walk.sessions.size();
    // Sessions are numbered from 1 for the user: with three in the file, 1 to 3 pass, 0 and 4 do
    // not.
    if (!r.all && (r.session < 1 || r.session > count)) {
        ctx.errLine(
            QStringLiteral("veklink-cli: report: there is no session %1; the file holds %2.")
                .arg(r.session)
                .arg(count));
        return kExitUsage;
    }
    if (r.all && count == 0) {
        ctx.errLine(QStringLiteral("veklink-cli: report: the file holds no session to report."));
        return kExitUsage;
    }
    // The list holds indexes from 0, so --session 3 gives the one entry 2, and --all with three
    // sessions gives 0, 1, 2.
    QList<int> chosen;
    for (int i = 0; i < count; ++i)
        if (r.all || i == r.session - 1)
            chosen << i;

    const VekSettings settings = ctx.settings();
    ReportOptions options;
    // --units wins over the stored setting for this run.
    options.units = r.units.value_or(UnitsFromSetting(settings.units));
    QString logoProblem;
    TakeReportSettings(settings, &options, &logoProblem);
    // The keys this command uses, each said once when its value is replaced.
    const QStringList keys{QStringLiteral("PaperSize"), QStringLiteral("ReportLogo"),
                           r.units ? QString() : QStringLiteral("Units")};
    // The key is empty when --units was given: the stored Units value is then not used, and a
    // notice about it would mislead.
    for (const QString& key : keys)
        if (const QString notice = settings.noticeFor(key); !key.isEmpty() && !notice.isEmpty())
            ctx.errLine(QStringLiteral("veklink-cli: report: ") + notice);
    // A logo problem is told, but the report is still made.
    if (!logoProblem.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: report: ") + logoProblem);
    options.withTemperature = !settings.chartWithoutTemperature;
    options.today = ctx.clock->today();
    options.madeOn = ctx.clock->now();
    options.madeBy =
        r.technician.isEmpty() ? KnownTechnician(DefaultTechnicianFile(ctx.folders)) : r.technician;
    options.sourceName = QFileInfo(r.path).fileName();
    // The whole PDF is built in memory and checked before the output is written, so a failed
    // drawing leaves a file already at outPath as it was.
    const QByteArray pdf = SessionReportPdf(content, chosen, options);
    if (pdf.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: report: the report could not be drawn."));
        return kExitFailed;
    }
    QString error;
    if (!WriteFileAtomically(r.outPath, pdf, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: report: ") + error);
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace vek
