// veklink-cli decode FILE [--json] [--free-air-litres N]: what the viewer shows of a data memory
// file.
#include "cli/cmd_datalogsupport.h"
#include "cli/commands.h"
#include "cli/jsonout.h"
#include "core/datetimeformat.h"
#include "core/textroutines.h"
#include "datalog/datamemory.h"
#include "datalog/hexview.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"
#include "datalog/sessionsummary.h"
#include "core/settings.h"

namespace vek {

namespace {

QString FirmwareText(const StatusBlock& s)
{
    return QStringLiteral("%1.%2").arg(s.fwMajor).arg(s.fwMinor);
}

// Without an upload header the slot shows four dashes, whatever the header's fields hold.
QString HeaderValue(bool present, const QString& value)
{
    return present ? value : QStringLiteral("----");
}

// A missing figure becomes null and not 0, which would read as no time left.
JsonOut NumberOrNull(const std::optional<double>& v)
{
    return v ? JsonOut::number(*v) : JsonOut::null();
}

// "time" as the chart shows it, "moduleTime" as the module's clock stored it; the minutes left
// from the figures' time left.
JsonOut SamplesJson(const Session& s, const std::optional<QDateTime>& shownStart,
                    const std::optional<SessionStats>& stats)
{
    JsonOut samples = JsonOut::array();
    for (qsizetype i = 0; i < s.samples.size(); ++i) {
        const MinuteSample& m = s.samples.at(i);
        // Without stats, or when timeLeft has no entry at i, a default SampleTimeLeft stands in,
        // so the sample still gets both of its time-left members.
        const SampleTimeLeft left = stats ? stats->timeLeft.value(i) : SampleTimeLeft();
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("minute"), JsonOut::integer(m.minute))
            .add(QStringLiteral("time"), JsonOut::string(ShownTimeText(shownStart, s, m)))
            .add(QStringLiteral("moduleTime"), JsonOut::string(IsoTimeText(s.sampleTime(m))))
            .add(QStringLiteral("pressurePsi"), JsonOut::integer(m.pressurePsi))
            .add(QStringLiteral("temperatureF"), JsonOut::integer(m.temperatureF));
        // The index f picks both the key and the value, so MinuteFlagKey and MinuteFlag must keep
        // the same order.
        for (int f = 0; f < kMinuteFlagCount; ++f)
            o.add(MinuteFlagKey(f), JsonOut::boolean(MinuteFlag(m, f)));
        o.add(QStringLiteral("toLowAirMin"), NumberOrNull(left.toLowAirMin))
            .add(QStringLiteral("toEmptyMin"), NumberOrNull(left.toEmptyMin));
        samples.append(o);
    }
    return samples;
}

// The stats object with its members in the order they are documented.
JsonOut StatsJson(const std::optional<SessionStats>& stats)
{
    // The "stats" key is written either way; a session without figures has null there.
    if (!stats)
        return JsonOut::null();
    return JsonOut::fromJson(SessionStatsJson(*stats), SessionStatsMemberOrder());
}

}  // namespace

// Parses the arguments, loads the file, then prints either text or one JSON object on stdout.
// Notices go to stderr, so they never mix with the JSON. A file whose status block does not decode
// still gives its serial and upload time, but ends with kExitInput.
int RunDecode(const QStringList& args, CliContext& ctx)
{
    QString path;
    bool json = false;
    // Stays empty without --units. That lets the code below tell a choice made on the command line
    // from the setting, and refuse it together with --json.
    std::optional<Units> units;
    std::optional<double> freeAirLitres;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--free-air-litres") && i + 1 < args.size()) {
            bool ok = false;
            const double litres = args.at(++i).toDouble(&ok);
            if (!ok || !(litres > 0) || litres > 100000)
                return CliUsageError(
                    ctx, QStringLiteral("decode: --free-air-litres takes the cylinder's free-air "
                                        "capacity in litres, such as 1800"));
            freeAirLitres = litres;
        } else if (a == QLatin1String("--units") && i + 1 < args.size()) {
            units = ParseUnits(args.at(++i));
            if (!units)
                return CliUsageError(ctx, QStringLiteral("decode: --units takes psi-f or bar-c"));
        } else if (a.startsWith(QLatin1String("--")) || !path.isEmpty())
            return CliUsageError(ctx, QStringLiteral("decode: unexpected argument ") + a);
        else
            path = a;
    }
    // Options come in any order, so this clash can be judged only after the whole loop.
    if (json && units)
        return CliUsageError(ctx, QStringLiteral("decode: --json keeps the module's units; "
                                                 "--units is for the text"));
    // An empty argument leaves path empty as well and ends here.
    if (path.isEmpty())
        return CliUsageError(ctx, QStringLiteral("decode: no file given"));

    // Must live to the end of the function: file, content, h and sessions below are references
    // into it.
    LoadedDataLog log;
    if (!ReadDataLogForCli(path, ctx, &log))
        return kExitInput;
    // Text from the file (names, header slots) is printed with its control characters shown,
    // never sent to the terminal as they are.
    auto out = [&ctx](const QString& line) { ctx.outLine(VisibleText(line)); };
    // The raw bytes are needed again only for the JSON's hexView.
    const QByteArray& file = log.bytes;
    const DataMemoryContent& content = log.content;
    const UploadHeader& h = content.header;
    // What a cut or failed download lacks is said, but the file is decoded all the same.
    for (const QString& notice : content.notices)
        ctx.errLine(notice);
    // Taken straight from the header for the early exit below; the full output uses the texts of
    // MakeHeaderSummary instead.
    const QString serial = HeaderValue(h.present, h.serial);
    const QString uploadTime =
        HeaderValue(h.present, h.uploadDate + QLatin1Char(' ') + h.uploadTime);

    if (!content.statusOk) {
        // Loading stops here; only what came before the firmware version is known.
        if (json) {
            JsonOut o = JsonOut::object();
            o.add(QStringLiteral("header"), JsonOut::boolean(h.present))
                .add(QStringLiteral("serial"), JsonOut::string(serial))
                .add(QStringLiteral("uploadTime"), JsonOut::string(uploadTime))
                .add(QStringLiteral("error"), JsonOut::string(content.error));
            // Printed with ctx.outLine and not with out, so that VisibleText does not change the
            // JSON text.
            ctx.outLine(o.toText());
        } else {
            out(QStringLiteral("Serial #: ") + serial);
            out(QStringLiteral("Instrument Upload Time: ") + uploadTime);
        }
        // Told on stderr in both modes; with --json it is in the "error" member as well.
        ctx.errLine(content.error);
        return kExitInput;
    }

    // Decoded all the same, as the viewer does; the history's import refuses such a file.
    if (const QString notice =
            ImplausibleStatusNotice(content.header, content.status, ctx.clock->today());
        !notice.isEmpty())
        ctx.errLine(notice);

    const QList<Session>& sessions = content.walk.sessions;
    const HeaderSummary summary = MakeHeaderSummary(
        h.present, h.serial, h.uploadDate, h.uploadTime, content.status.cumulativePressurizations,
        content.status.cumulativeTime, !sessions.isEmpty(), content.firstNameTag);

    const VekSettings& settings = ctx.settings();
    // Told before text and JSON part ways, because the low-air share goes into the figures of
    // both.
    if (const QString notice = settings.noticeFor(QStringLiteral("LowAirPercent"));
        !notice.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: decode: ") + notice);
    StatsOptions options = StatsOptionsFor(content.ratedPressurePsi, settings.lowAirPercent);
    // Still empty when --free-air-litres was not given, so an unset capacity is never passed on as
    // a number.
    options.freeAirLitres = freeAirLitres;
    if (!json) {
        // --units wins over the setting. The notice about a bad Units setting is then dropped,
        // since the setting plays no part in the output.
        const Units shownUnits = units.value_or(UnitsFromSetting(settings.units));
        if (const QString notice = settings.noticeFor(QStringLiteral("Units"));
            !notice.isEmpty() && !units)
            ctx.errLine(QStringLiteral("veklink-cli: decode: ") + notice);
        out(QStringLiteral("Serial #: ") + summary.serial);
        if (summary.tagVisible)
            out(QStringLiteral("TAG: ") + summary.tag);
        out(QStringLiteral("Instrument Upload Time: ") + summary.uploadTime);
        out(QStringLiteral("Cumulative pressurizations: ") + summary.cumulativePressurizations);
        out(QStringLiteral("Cumulative Time: ") + summary.cumulativeTime);
        out(QStringLiteral("Firmware: ") + FirmwareText(content.status)
            + (content.oldFirmware ? QStringLiteral(" (old firmware)") : QString()));
        out(QStringLiteral("Complete: ")
            + (content.complete() ? QStringLiteral("yes") : QStringLiteral("no")));
        out(QStringLiteral("Sessions: %1").arg(sessions.size()));
        // Lists the sessions without samples too, which the JSON below leaves out.
        for (const Session& s : sessions) {
            out(QString());
            out(SessionCaption(s, content.oldFirmware, ctx.clock->today()));
            out(QStringLiteral("  ") + SessionTitle(s, content.oldFirmware, ctx.clock->today()));
            // A session without figures still prints its caption, title and minutes; only the
            // sentences are missing.
            if (const auto stats = ComputeSessionStats(s, options))
                for (const QString& line : StatsSentences(s, *stats, shownUnits))
                    out(QStringLiteral("  ") + line);
            for (const QString& m : MinuteLines(s))
                out(QStringLiteral("    ") + m);
        }
        return kExitOk;
    }

    JsonOut list = JsonOut::array();
    for (const Session& s : sessions) {
        // The JSON array can therefore be shorter than the "Sessions:" count of the text, and a
        // place in it is not a session number. If the second of three sessions has no samples, the
        // array's second entry is session 3 for export's --session.
        if (s.samples.isEmpty())
            continue;
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("stamp"), JsonOut::string(SessionStamp(s)))
            .add(QStringLiteral("start"), JsonOut::string(RecordTimeText(s.start)))
            .add(QStringLiteral("startMinutes"), JsonOut::integer(s.startMinutes))
            .add(QStringLiteral("duration"), JsonOut::integer(s.durationMinutes()))
            .add(QStringLiteral("name"), JsonOut::string(s.name))
            .add(QStringLiteral("caption"),
                 JsonOut::string(SessionCaption(s, content.oldFirmware, ctx.clock->today())))
            .add(QStringLiteral("title"),
                 JsonOut::string(SessionTitle(s, content.oldFirmware, ctx.clock->today())))
            .add(QStringLiteral("minutes"), JsonOut::strings(MinuteLines(s)))
            .add(QStringLiteral("startIso"), JsonOut::string(IsoTimeText(s.start)));
        // The start shown to the user is kept apart from the module's own. It becomes
        // shownStartIso and feeds each sample's "time", while start, startIso and moduleTime come
        // from the stored times. When there is none, shownStartIso is null.
        const std::optional<QDateTime> shown =
            ShownStart(s, content.oldFirmware, ctx.clock->today());
        // Computed once for both uses below, so the minutes left in the samples and the stats
        // object come from the same figures.
        const std::optional<SessionStats> stats = ComputeSessionStats(s, options);
        o.add(QStringLiteral("shownStartIso"),
              shown ? JsonOut::string(IsoTimeText(*shown)) : JsonOut::null())
            .add(QStringLiteral("samples"), SamplesJson(s, shown, stats))
            .add(QStringLiteral("stats"), StatsJson(stats));
        list.append(o);
    }

    // The cumulative counters go out as plain integers from the status block, where the text
    // prints the summary's strings. incompleteReason is null for a complete file; otherwise it
    // joins with spaces the same notices that went to stderr.
    JsonOut o = JsonOut::object();
    o.add(QStringLiteral("header"), JsonOut::boolean(h.present))
        .add(QStringLiteral("serial"), JsonOut::string(summary.serial))
        .add(QStringLiteral("uploadTime"), JsonOut::string(summary.uploadTime))
        .add(QStringLiteral("cumulativePressurizations"),
             JsonOut::integer(content.status.cumulativePressurizations))
        .add(QStringLiteral("cumulativeTime"), JsonOut::integer(content.status.cumulativeTime))
        .add(QStringLiteral("firmware"), JsonOut::string(FirmwareText(content.status)))
        .add(QStringLiteral("oldFirmware"), JsonOut::boolean(content.oldFirmware))
        .add(QStringLiteral("complete"), JsonOut::boolean(content.complete()))
        .add(QStringLiteral("incompleteReason"),
             content.complete() ? JsonOut::null()
                                : JsonOut::string(content.notices.join(QLatin1Char(' '))))
        .add(QStringLiteral("tag"),
             summary.tagVisible ? JsonOut::string(summary.tag) : JsonOut::null())
        .add(QStringLiteral("sessions"), list)
        .add(QStringLiteral("recordLog"), JsonOut::strings(RecordLogLines(content.walk)))
        .add(QStringLiteral("hexView"), JsonOut::strings(HexViewLines(file, content.dataStart)));
    ctx.outLine(o.toText());
    return kExitOk;
}

}  // namespace vek
