// veklink-cli incident [--number TEXT] [--title TEXT] [--place TEXT] [--officer TEXT]
// [--notes TEXT] (--pdf OUT | --json) FILE:N [FILE:N ...]: the sessions of several wearers on
// one clock, from their data log files.
#include "cli/cmd_incident.h"

#include "cli/cmd_datalogsupport.h"
#include "cli/jsonout.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/technician.h"
#include "core/textroutines.h"
#include "history/historyincident.h"
#include "viewer/incidentreport.h"
#include "viewer/report.h"

#include <QDir>
#include <QTimeZone>

namespace vek {

// Builds one incident out of several wearers' sessions and writes it as JSON or PDF. RunIncident
// gathers the wearers from data log files, RunHistoryIncident from the stored sessions of a time
// window; both end in WriteIncident. They share TakeIncidentOption, which returns false with i
// untouched for a word it does not know, so the caller can try its own options. On true the word
// is used up, i stands on the last word taken, and problem may be set. The callers stop parsing at
// the first problem and read no session until the arguments are settled.
bool TakeIncidentOption(const QString& command, const QStringList& args, qsizetype& i,
                        IncidentOutput* out, QString* problem)
{
    const QString& a = args.at(i);
    if (a == QLatin1String("--json")) {
        // Refuses a repeated --json as well as a --pdf given earlier; the matching test for --pdf
        // stands below.
        if (out->json || !out->pdfPath.isEmpty())
            *problem = command + QStringLiteral(": give one output: --pdf OUT or --json");
        out->json = true;
        return true;
    }
    QString* field = a == QLatin1String("--number")    ? &out->details.number
                     : a == QLatin1String("--title")   ? &out->details.title
                     : a == QLatin1String("--place")   ? &out->details.place
                     : a == QLatin1String("--officer") ? &out->details.officer
                     : a == QLatin1String("--notes")   ? &out->details.notes
                     : a == QLatin1String("--pdf")     ? &out->pdfPath
                                                       : nullptr;
    if (!field)
        return false;
    // A value must follow, but it is not examined: in "--title --json" the title becomes "--json"
    // and no JSON output is chosen.
    if (i + 1 >= args.size()) {
        *problem = command + QStringLiteral(": ") + a + QStringLiteral(" needs a value");
        return true;
    }
    if (a == QLatin1String("--pdf") && (out->json || !out->pdfPath.isEmpty()))
        *problem = command + QStringLiteral(": give one output: --pdf OUT or --json");
    // What a terminal would act on has no place in a report.
    *field = WithoutControlCharacters(args.at(++i));
    // Tested after the control characters are removed, so a name made up only of those is refused
    // too.
    if (a == QLatin1String("--pdf") && field->isEmpty())
        *problem = command + QStringLiteral(": --pdf needs a file");
    return true;
}

// Completes the check in TakeIncidentOption: that one refuses a second output, this one refuses
// none, which leaves exactly one for WriteIncident.
QString IncidentOutputProblem(const QString& command, const IncidentOutput& out)
{
    if (!out.json && out.pdfPath.isEmpty())
        return command + QStringLiteral(": no output given (--pdf OUT or --json)");
    return QString();
}

// Takes the incident by value because it sets the low-air percentage on the wearers and reorders
// them. Callers may therefore append wearers in any order.
int WriteIncident(const QString& command, Incident incident, const IncidentOutput& out,
                  CliContext& ctx)
{
    const VekSettings settings = ctx.settings();
    SetLowAirPercent(incident.wearers, settings.lowAirPercent);
    SortWearers(incident.wearers);
    // Only a warning: the wearer stays in the incident and the output is still written.
    for (const QString& lone : LoneWearers(incident.wearers))
        ctx.errLine(
            QStringLiteral("veklink-cli: %1: the session of %2 overlaps none of the others.")
                .arg(command, lone));
    // JSON leaves before the paper, logo and technician are looked at, so their notices appear
    // only for a PDF.
    if (out.json) {
        ctx.outLine(JsonOut::fromJson(IncidentJson(incident), IncidentJsonKeys()).toText());
        return kExitOk;
    }
    if (const QString notice = settings.noticeFor(QStringLiteral("PaperSize")); !notice.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: %1: ").arg(command) + notice);
    IncidentReportOptions options;
    options.units = UnitsFromSetting(settings.units);
    options.paper = PaperFromSetting(settings.paperSize);
    options.madeOn = ctx.clock->now();
    options.brigade = settings.reportBrigade;
    QString logoProblem;
    options.logo = ReportLogo::load(settings.reportLogo, &logoProblem);
    // A logo that fails to load does not stop the report; the problem is told and drawing goes on.
    if (!logoProblem.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: %1: ").arg(command) + logoProblem);
    options.madeBy = KnownTechnician(DefaultTechnicianFile(ctx.folders));
    const QByteArray pdf = IncidentPdf(incident, options);
    // Empty bytes are the sign of a failed drawing. Stopping here keeps an empty file from being
    // written over an earlier report.
    if (pdf.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: %1: the report could not be drawn.").arg(command));
        return kExitFailed;
    }
    QString error;
    if (!WriteFileAtomically(out.pdfPath, pdf, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: %1: ").arg(command) + error);
        return kExitInput;
    }
    return kExitOk;
}

// Looks at the raw words without parsing, so a "--pdf" that is really the value of another option
// also gives true.
bool IncidentDrawsChart(const QStringList& args)
{
    return args.contains(QStringLiteral("--pdf"));
}

int RunIncident(const QStringList& args, CliContext& ctx)
{
    const QString command = QStringLiteral("incident");
    IncidentOutput out;
    QStringList references;
    QString problem;
    for (qsizetype i = 0; i < args.size() && problem.isEmpty(); ++i) {
        // Shared options go first because they also use up their values. What is left is either an
        // unknown option or a FILE:N reference.
        if (TakeIncidentOption(command, args, i, &out, &problem))
            continue;
        if (args.at(i).startsWith(QLatin1String("--")))
            problem = command + QStringLiteral(": unexpected argument ") + args.at(i);
        else
            references << args.at(i);
    }
    // Each later check runs only while problem is empty, so the user gets the first fault found.
    if (problem.isEmpty())
        problem = IncidentOutputProblem(command, out);
    if (problem.isEmpty() && references.isEmpty())
        problem = command + QStringLiteral(": no session given (FILE:N)");
    QList<QPair<QString, int>> chosen;
    for (const QString& r : references) {
        QString path;
        int n = 0;
        if (problem.isEmpty() && !ParseSessionReference(r, &path, &n))
            problem = command
                      + QStringLiteral(": %1 names no session; give FILE:N (N from 1)")
                            .arg(VisibleText(r));
        // After a bad reference this appends an empty path and 0. Such entries are never used,
        // because the problem ends the command before any file is read.
        chosen.append({path, n});
    }
    if (!problem.isEmpty())
        return CliUsageError(ctx, problem);

    Incident incident;
    incident.details = out.details;
    // Each reference loads its file anew: two sessions of one file mean two reads, and its notices
    // are shown twice. The first failure ends the command with nothing written.
    for (const auto& [path, n] : chosen) {
        LoadedDataLog log;
        if (!ReadDataLogForCli(path, ctx, &log))
            return kExitInput;
        const DataMemoryContent& content = log.content;
        // The file could be read, but its content could not be used; this exits like an unreadable
        // file.
        if (!content.statusOk) {
            ctx.errLine(content.error);
            return kExitInput;
        }
        for (const QString& notice : content.notices)
            ctx.errLine(notice);
        const QString source = QStringLiteral("%1:%2").arg(QDir::toNativeSeparators(path)).arg(n);
        // N counts from 1 for the user, the index from 0: with three sessions in the file, FILE:3
        // asks for index 2, while FILE:4 asks for index 3 and ends in the message below.
        std::optional<IncidentWearer> w =
            IncidentWearerOf(content, n - 1, ctx.clock->today(), source, path);
        if (!w) {
            ctx.errLine(QStringLiteral("veklink-cli: incident: there is no session %1 in %2; the "
                                       "file holds %3.")
                            .arg(n)
                            .arg(QDir::toNativeSeparators(path))
                            .arg(content.walk.sessions.size()));
            return kExitUsage;
        }
        incident.wearers.append(std::move(*w));
    }
    return WriteIncident(command, std::move(incident), out, ctx);
}

namespace {

// "2026-10-02T13:40", "2026-10-02 13:40" or with seconds, local time; invalid otherwise.
QDateTime ParseLocalIso(const QString& text)
{
    for (const char* format :
         {"yyyy-MM-ddTHH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss"}) {
        // A format must match the whole text. "2026-10-02 13:40" fails both forms with a T and is
        // taken by the third, with seconds 0.
        const QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            // The module's clock knows no zone: times are compared on that zone-free clock.
            return QDateTime(t.date(), t.time(), QTimeZone::utc());
    }
    return QDateTime();
}

}  // namespace

// Finds the sessions that run within the window, turns these picks into wearers and passes them on
// as RunIncident does. The store comes from the caller.
int RunHistoryIncident(const QStringList& args, CliContext& ctx, HistoryStore& store)
{
    const QString command = QStringLiteral("history incident");
    IncidentOutput out;
    QString fromText, untilText, problem;
    for (qsizetype i = 0; i < args.size() && problem.isEmpty(); ++i) {
        if (TakeIncidentOption(command, args, i, &out, &problem))
            continue;
        const QString& a = args.at(i);
        // As the last word, --from or --until has no value and falls through to the "unexpected
        // argument" message.
        if ((a == QLatin1String("--from") || a == QLatin1String("--until")) && i + 1 < args.size())
            (a == QLatin1String("--from") ? fromText : untilText) = args.at(++i);
        else
            problem = command + QStringLiteral(": unexpected argument ") + VisibleText(a);
    }
    const QDateTime from = ParseLocalIso(fromText), until = ParseLocalIso(untilText);
    if (problem.isEmpty())
        problem = IncidentOutputProblem(command, out);
    // An option left out gives an empty text, which parses as invalid, so missing and malformed
    // times share this message.
    if (problem.isEmpty() && (!from.isValid() || !until.isValid()))
        problem =
            command + QStringLiteral(": give --from and --until as YYYY-MM-DDThh:mm (local time)");
    // Equal times are refused as well: 13:40 to 13:40 is no window. Both are known to be valid by
    // now.
    if (problem.isEmpty() && until <= from)
        problem = command + QStringLiteral(": --until must come after --from");
    if (!problem.isEmpty())
        return CliUsageError(ctx, problem);

    // Read once, so that both store calls work with the same day even when midnight passes between
    // them.
    const QDate today = ctx.clock->today();
    QList<StoredSessionPick> picks;
    Incident incident;
    incident.details = out.details;
    QString error;
    // The order matters: the second call works on the picks the first one filled, and is skipped
    // when that fails.
    if (!SessionsRunningBetween(store, from, until, today, &picks, &error)
        || !StoredIncidentWearers(store, picks, today, &incident.wearers, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    // An empty window is a failure with exit 1, not a usage error, and no empty report is written.
    if (incident.wearers.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: history incident: no stored session runs between "
                                   "%1 and %2.")
                        .arg(IsoTimeText(from), IsoTimeText(until)));
        return kExitFailed;
    }
    return WriteIncident(command, std::move(incident), out, ctx);
}

}  // namespace vek
