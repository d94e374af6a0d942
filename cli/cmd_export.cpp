// veklink-cli export FILE (--session N | --all) (--csv OUT | --png OUT | --pdf OUT | --scba OUT):
// sessions of a data memory file as CSV, drawn as the viewer draws them, or one session as the
// public SCBA data object.
#include "cli/cmd_datalogsupport.h"
#include "cli/commands.h"
#include "cli/jsonout.h"
#include "core/datetimeformat.h"
#include "core/paths.h"
#include "core/settings.h"
#include "viewer/chartexport.h"
#include "datalog/scbaexport.h"
#include "datalog/sessionexport.h"
#include "datalog/sessionstats.h"

#include <QDir>
#include <QFileInfo>

namespace vek {

namespace {

// None also means that no output option has been seen yet, which is how a second one is noticed.
enum class Output { None, Csv, Png, Pdf, Scba };

// The shared part is filled by ParseSessionArgs, the two members here by the callback passed to
// it.
struct ExportArgs : SessionArgs {
    QString outPath;
    Output output = Output::None;
};

// The rules on outputs are checked only when the shared parsing found no problem. Callers must
// look at problem before they rely on the other members.
ExportArgs ParseExportArgs(const QStringList& args)
{
    ExportArgs e;
    // Assigns the base part only. The callback has already written output and outPath into e by
    // then, and a whole-object assignment would wipe them.
    static_cast<SessionArgs&>(e) = ParseSessionArgs(
        QStringLiteral("export"), args,
        [&e](const QString& option, const QString& value, QString* problem) {
            const Output output = option == QLatin1String("--csv")    ? Output::Csv
                                  : option == QLatin1String("--png")  ? Output::Png
                                  : option == QLatin1String("--pdf")  ? Output::Pdf
                                  : option == QLatin1String("--scba") ? Output::Scba
                                                                      : Output::None;
            // The callback is also asked about the file name when another argument follows it, as
            // in "FILE --session 1". It must answer false there, so that ParseSessionArgs can take
            // the name as the path.
            if (output == Output::None)
                return false;
            if (e.output != Output::None)
                *problem = QStringLiteral("export: give one output: --csv, --png, --pdf or --scba");
            e.output = output;
            e.outPath = value;
            return true;
        });
    if (!e.problem.isEmpty())
        return e;
    // An empty OUT counts as no output given.
    if (e.output == Output::None || e.outPath.isEmpty())
        e.problem = QStringLiteral(
            "export: no output given (--csv OUT, --png OUT, --pdf OUT or --scba OUT)");
    else if (e.all && e.output == Output::Png)
        e.problem = QStringLiteral(
            "export: a PNG holds one session; give --session N "
            "(--all --pdf writes a page per session)");
    else if (e.all && e.output == Output::Scba)
        e.problem = QStringLiteral("export: an SCBA file holds one session; give --session N");
    return e;
}

// This path does not go through ExportSessions, so it makes its own checks for an unread status
// block and a missing session, with the same messages and exit codes as RunExport.
int WriteScba(const ExportArgs& e, const DataMemoryContent& content, CliContext& ctx)
{
    if (!content.statusOk) {
        ctx.errLine(content.error);
        return kExitInput;
    }
    const qsizetype count = content.walk.sessions.size();
    // Guards the at() below: with three sessions, 1 to 3 become index 0 to 2, while 0, -1 and 4
    // are refused.
    if (e.session < 1 || e.session > count) {
        ctx.errLine(
            QStringLiteral("veklink-cli: export: there is no session %1; the file holds %2.")
                .arg(e.session)
                .arg(count));
        return kExitUsage;
    }
    const Session& session = content.walk.sessions.at(e.session - 1);
    const std::optional<SessionStats> stats = ComputeSessionStats(
        session, StatsOptionsFor(content.ratedPressurePsi, ctx.settings().lowAirPercent));
    // A session without figures is exported with a default SessionStats instead of being refused.
    const QJsonArray minutes = ScbaSessionJson(session, stats.value_or(SessionStats{}),
                                               content.oldFirmware, ctx.clock->today());
    // QJsonObject keeps its keys sorted by name, so the wanted member order has to be passed in
    // separately.
    const QByteArray bytes =
        (JsonOut::fromJson(minutes, ScbaJsonKeys()).toText() + QLatin1Char('\n')).toUtf8();
    QString error;
    if (!WriteFileAtomically(e.outPath, bytes, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: export: ") + error);
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace

// Uses the same parser as RunExport, so the two cannot disagree on the output. A problem in the
// arguments is not reported here; RunExport does that.
bool ExportDrawsChart(const QStringList& args)
{
    const Output o = ParseExportArgs(args).output;
    return o == Output::Png || o == Output::Pdf;
}

// Writes the output last, once the arguments, the place, the file and the session have all passed.
// A file that cannot be read or written ends with kExitInput, a session that is not there with
// kExitUsage.
int RunExport(const QStringList& args, CliContext& ctx)
{
    const ExportArgs e = ParseExportArgs(args);
    if (!e.problem.isEmpty())
        return CliUsageError(ctx, e.problem);
    QString placeError;
    if (!CheckOutputPlace(e.outPath, &placeError)) {
        ctx.errLine(QStringLiteral("veklink-cli: export: ") + placeError);
        return kExitUsage;
    }

    LoadedDataLog log;
    if (!ReadDataLogForCli(e.path, ctx, &log))
        return kExitInput;
    const DataMemoryContent& content = log.content;
    // Exported all the same; the PDF and PNG carry the notice on the page as well.
    for (const QString& notice : content.notices)
        ctx.errLine(notice);
    // Only Csv, Png and Pdf are left after this, as ParseExportArgs has refused None; the choice
    // below relies on it.
    if (e.output == Output::Scba)
        return WriteScba(e, content, ctx);
    const ExportFormat format = e.output == Output::Csv   ? ExportFormat::Csv
                                : e.output == Output::Png ? ExportFormat::Png
                                                          : ExportFormat::Pdf;
    // The chart as the viewer draws it, with or without temperature as set up.
    const VekSettings settings = ctx.settings();
    // The chart setting does not touch the CSV, which keeps its temperature.
    const bool withTemperature = format == ExportFormat::Csv || !settings.chartWithoutTemperature;
    // The CSV's minutes left count to low air at the setting's share.
    if (const QString notice = settings.noticeFor(QStringLiteral("LowAirPercent"));
        format == ExportFormat::Csv && !notice.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: export: ") + notice);
    // Sessions count from 1 here; 0 and below name none (and never "all").
    const int index = e.all ? kAllSessions : e.session >= 1 ? e.session - 1 : kAllSessions - 1;
    // --session 3 arrives here as index 2, --all as kAllSessions.
    const ExportResult out = ExportSessions(content, index, format, withTemperature,
                                            ctx.clock->today(), nullptr, settings.lowAirPercent);
    // Only None leaves the switch, so out.bytes is used after success alone. Without a default
    // label, compilers can warn when a new ExportProblem has no case.
    switch (out.problem) {
    case ExportProblem::None: break;
    case ExportProblem::NotRead: ctx.errLine(content.error); return kExitInput;
    case ExportProblem::NoSuchSession:
        ctx.errLine(
            QStringLiteral("veklink-cli: export: there is no session %1; the file holds %2.")
                .arg(e.session)
                .arg(content.walk.sessions.size()));
        return kExitUsage;
    case ExportProblem::NoSession:
        ctx.errLine(QStringLiteral("veklink-cli: export: the file holds no session to draw."));
        return kExitUsage;
    case ExportProblem::PngOfAll:  // refused with the arguments already
        return CliUsageError(ctx, QStringLiteral("export: a PNG holds one session"));
    case ExportProblem::NotDrawn:
        ctx.errLine(QStringLiteral("veklink-cli: export: the diagram could not be drawn."));
        return kExitFailed;
    }
    QString error;
    if (!WriteFileAtomically(e.outPath, out.bytes, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: export: ") + error);
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace vek
