// veklink-cli history instruments|show|sessions|import|sync|datalog: the service history.
#include "cli/cmd_historysupport.h"
#include "cli/cmd_workshop.h"
#include "cli/cmd_incident.h"
#include "cli/commands.h"
#include "cli/jsonout.h"
#include "core/csvtext.h"
#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "history/historyimport.h"
#include "history/historyrecorder.h"
#include "history/historytext.h"
#include "history/workshopstore.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstdio>

namespace vek {

namespace {

// The JSON's times stay ISO 8601 UTC to the second, as scripts read them.
JsonOut IsoOrNull(const QDateTime& t)
{
    // An invalid time becomes JSON null, so a script can tell "unknown" from a time without
    // parsing text.
    return t.isValid() ? JsonOut::string(IsoUtc(t, IsoPrecision::Seconds)) : JsonOut::null();
}

// For members where an empty text means "not known". InstrumentJson uses it for set, station and
// service status, while serial and firmware stay strings even when empty.
JsonOut TextOrNull(const QString& text)
{
    return text.isEmpty() ? JsonOut::null() : JsonOut::string(text);
}

// One element of "history instruments --json", and also the start of the object that Show prints.
// "downloads" and "sessions" are counts here, which is why Show adds its arrays as "downloadList"
// and "sessionList". The service status is worked out against `today`, so callers pass the clock's
// date and not the system's.
JsonOut InstrumentJson(const InstrumentSummary& s, const QDate& today)
{
    JsonOut o = JsonOut::object();
    o.add(QStringLiteral("serial"), JsonOut::string(s.serial))
        .add(QStringLiteral("set"), TextOrNull(s.set))
        .add(QStringLiteral("station"), TextOrNull(s.station))
        .add(QStringLiteral("type"), s.type ? JsonOut::integer(*s.type) : JsonOut::null())
        .add(QStringLiteral("firmware"), JsonOut::string(s.firmware))
        .add(QStringLiteral("firstSeen"), IsoOrNull(s.firstSeen))
        .add(QStringLiteral("lastSeen"), IsoOrNull(s.lastSeen))
        .add(QStringLiteral("downloads"), JsonOut::integer(s.downloads))
        .add(QStringLiteral("sessions"), JsonOut::integer(s.sessions))
        .add(QStringLiteral("operatingMinutes"), JsonOut::integer(s.operatingMinutes))
        .add(QStringLiteral("pressurizations"), JsonOut::integer(s.pressurizations))
        .add(QStringLiteral("serviceDue"),
             s.serviceDue ? JsonOut::string(s.serviceDue->toString(Qt::ISODate)) : JsonOut::null())
        .add(QStringLiteral("serviceStatus"), TextOrNull(ServiceStateWord(s, today)));
    return o;
}

// Writes the list as CSV and returns the exit code of SaveListCsv. Free texts go through
// CsvTextCell; numbers, ISO dates and the state word are made by the program and go in as they
// are. An unknown value is an empty cell, where the JSON has null.
int WriteInstrumentsCsv(CliContext& ctx, const QList<InstrumentSummary>& list, const QString& out)
{
    const QDate today = ctx.clock->today();
    QString csv;
    AppendCsvRow(csv,
                 {QStringLiteral("serial"), QStringLiteral("set"), QStringLiteral("station"),
                  QStringLiteral("type"), QStringLiteral("firmware"), QStringLiteral("lastSeen"),
                  QStringLiteral("downloads"), QStringLiteral("sessions"),
                  QStringLiteral("operatingMinutes"), QStringLiteral("pressurizations"),
                  QStringLiteral("serviceDue"), QStringLiteral("serviceStatus")});
    // The cells have to stay in the order of the header row above; nothing but their position ties
    // a value to its title.
    for (const InstrumentSummary& s : list)
        AppendCsvRow(csv,
                     {CsvTextCell(s.serial), CsvTextCell(s.set), CsvTextCell(s.station),
                      s.type ? QString::number(*s.type) : QString(), CsvTextCell(s.firmware),
                      s.lastSeen.isValid() ? IsoUtc(s.lastSeen, IsoPrecision::Seconds) : QString(),
                      QString::number(s.downloads), QString::number(s.sessions),
                      QString::number(s.operatingMinutes), QString::number(s.pressurizations),
                      s.serviceDue ? s.serviceDue->toString(Qt::ISODate) : QString(),
                      ServiceStateWord(s, today)});
    return SaveListCsv(ctx, out, csv, QStringLiteral("%1 instruments").arg(list.size()));
}

// The stats object as decode --json prints it: the same members in the same order, with the
// litres of the register's capacity as decode --free-air-litres gives them.
JsonOut StatsJson(const QString& stored, const StoredAirFigures& air)
{
    // A session stored without stats gives null. Text that does not parse as a JSON object gives
    // an empty object in Qt, so the litres below can still be added to it.
    if (stored.isEmpty())
        return JsonOut::null();
    QJsonObject o = QJsonDocument::fromJson(stored.toUtf8()).object();
    // Without litres neither member is added, so they are absent and not null. With litres but no
    // mean rate, "meanRateLitresPerMin" is there as null.
    if (air.airUsedLitres) {
        o.insert(QStringLiteral("airUsedLitres"), *air.airUsedLitres);
        o.insert(QStringLiteral("meanRateLitresPerMin"), air.meanRateLitresPerMin
                                                             ? QJsonValue(*air.meanRateLitresPerMin)
                                                             : QJsonValue(QJsonValue::Null));
    }
    // QJsonObject keeps its members sorted by key and forgets the order of insertion, so the
    // wanted order has to be handed over separately.
    return JsonOut::fromJson(o, SessionStatsMemberOrder());
}

// A minute of the session as the viewer shows its time; none without a sound date or a minute.
QString AirIsoText(const std::optional<QDateTime>& shown, const std::optional<qint64>& minute)
{
    // Minutes count from the shown start: a start of 10:00 and minute 75 add 75 * 60 = 4500
    // seconds and give 11:15. Minute 0 is a real value, as the test asks whether the optional
    // holds something and not whether it is non-zero.
    return shown && minute ? IsoTimeText(shown->addSecs(*minute * 60)) : QString();
}

// The JSON form of AirIsoText: where the CSV of Sessions leaves the cell empty, the JSON gets
// null.
JsonOut AirIso(const std::optional<QDateTime>& shown, const std::optional<qint64>& minute)
{
    const QString iso = AirIsoText(shown, minute);
    return iso.isEmpty() ? JsonOut::null() : JsonOut::string(iso);
}

// One session as JSON, for both "show" and "sessions". Show passes the cylinder capacity from the
// register of its one instrument; Sessions calls without it, as its list can hold sessions of
// several instruments.
JsonOut SessionJson(const StoredSession& s, const QDate& today,
                    std::optional<int> freeAirLitres = std::nullopt)
{
    JsonOut ids = JsonOut::array();
    for (qint64 id : s.downloads)
        ids.append(JsonOut::integer(id));
    // "startIso" is the stored start and is always written; the shown start may be missing. The
    // air times are counted from the shown start, so without it "airDrawStartIso" and "lowAirIso"
    // are null as well, even when their minutes are known.
    const std::optional<QDateTime> shown = s.shownStart(today);
    const StoredAirFigures air = AirFiguresOf(s, freeAirLitres);
    JsonOut o = JsonOut::object();
    o.add(QStringLiteral("serial"), JsonOut::string(s.serial))
        .add(QStringLiteral("startIso"), JsonOut::string(IsoTimeText(s.start)))
        .add(QStringLiteral("shownStartIso"),
             shown ? JsonOut::string(IsoTimeText(*shown)) : JsonOut::null())
        .add(QStringLiteral("durationMin"), JsonOut::integer(s.durationMin))
        .add(QStringLiteral("name"), JsonOut::string(s.name))
        .add(QStringLiteral("downloads"), ids)
        .add(QStringLiteral("airDrawStartIso"), AirIso(shown, air.airDrawStartMinute))
        .add(QStringLiteral("lowAirIso"), AirIso(shown, air.lowAirMinute))
        .add(QStringLiteral("stats"), StatsJson(s.stats, air));
    return o;
}

// Divides as double before rounding: 90 minutes are 1.5 hours, where a whole-number division would
// give 1.
QString Hours(qint64 minutes)
{
    return FigureText(double(minutes) / 60.0, 1);
}

// "2026-03-20 11:30" in local time, as the History tool shows it; "-" when unknown.
QString LocalMinute(const QDateTime& t)
{
    return t.isValid() ? DisplayLocal(t) : QStringLiteral("-");
}

// The terminal tables mark a missing text with "-", so that an empty cell does not look like a
// shifted column. JSON and CSV have their own forms for it, null and an empty cell.
QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// history show SERIAL without --json: the instrument's fields and service state, then its time
// line, downloads and sessions as columns, for a technician at the terminal.
void ShowText(CliContext& ctx, const InstrumentSummary& inst, const QList<HistoryEventRow>& events,
              const QList<DownloadRow>& downloads, const QList<StoredSession>& sessions,
              std::optional<int> freeAirLitres)
{
    const QDate today = ctx.clock->today();
    // An instrument without a due date counts as due now, with the reason in brackets. The text is
    // replaced when there is a date, and "OVERDUE" is added only if that date is past due as seen
    // from the clock's today.
    QString due = QStringLiteral("now (") + QLatin1String(kNoServiceOnRecord) + u')';
    if (inst.serviceDue)
        due = DisplayDate(*inst.serviceDue)
              + (inst.overdue(today) ? QStringLiteral("  OVERDUE") : QString());
    // The values are kept raw here; the print loop below passes each of them through VisibleText,
    // so a new field needs no treatment of its own.
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("Serial #"), inst.serial},
        {QStringLiteral("Set"), OrDash(inst.set)},
        {QStringLiteral("Station"), OrDash(inst.station)},
        {QStringLiteral("Type"), inst.type ? QString::number(*inst.type) : QStringLiteral("-")},
        {QStringLiteral("Firmware"), OrDash(inst.firmware)},
        {QStringLiteral("Radio module"), OrDash(inst.radio)},
        {QStringLiteral("First seen"), LocalMinute(inst.firstSeen)},
        {QStringLiteral("Last seen"), LocalMinute(inst.lastSeen)},
        {QStringLiteral("Last download"),
         LocalMinute(inst.lastDownload) + FileTimeMark(inst.lastDownloadFileTime)},
        {QStringLiteral("Downloads"), FigureText(inst.downloads)},
        {QStringLiteral("Sessions"), FigureText(inst.sessions)},
        {QStringLiteral("Operating hours"), Hours(inst.operatingMinutes)},
        {QStringLiteral("Pressurizations"), FigureText(inst.pressurizations)},
        {QStringLiteral("Last service"),
         inst.lastService.isValid()
             ? DisplayDate(inst.lastService)
                   + (inst.lastServiceFailed ? QStringLiteral(" (failed)") : QString())
             : QStringLiteral("-")},
        {QStringLiteral("Service due"), due},
    };
    // The longest label sets the column. "Operating hours" has 15 characters, so labels are padded
    // to 17: with its colon it takes 16 and leaves one space, and "Set:" is filled up from 4. A
    // longer label widens the column by itself.
    qsizetype labelWidth = 0;
    for (const auto& [label, value] : fields)
        labelWidth = qMax(labelWidth, label.size());
    ctx.outLine(QStringLiteral("Instrument ") + VisibleText(inst.serial));
    for (const auto& [label, value] : fields)
        ctx.outLine(QStringLiteral("  ") + (label + u':').leftJustified(labelWidth + 2)
                    + VisibleText(value));

    ctx.outLine(QString());
    ctx.outLine(
        QStringLiteral("Time line (%1, local time)")
            .arg(CountText(events.size(), QStringLiteral("event"), QStringLiteral("events"))));
    // One list serves the three tables that follow. It has to be cleared before each further one,
    // or the events would turn up again among the downloads.
    QList<QStringList> rows;
    for (const HistoryEventRow& e : events)
        rows.append({LocalMinute(e.timeUtc), HistoryEventTitle(e),
                     e.ok ? QStringLiteral("ok") : QStringLiteral("FAILED"), OrDash(e.technician),
                     OrDash(e.host), HistoryEventWhat(e)});
    PrintColumns(
        ctx,
        {QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Outcome"),
         QStringLiteral("Technician"), QStringLiteral("Workstation"), QStringLiteral("What")},
        rows, {});

    ctx.outLine(QString());
    ctx.outLine(QStringLiteral("Downloads (%1)").arg(FigureText(downloads.size())));
    rows.clear();
    // The first cell is the download's id in the database, the number that "history datalog" takes
    // as DOWNLOAD_ID; it is not a running number and is printed without FigureText so that it can
    // be copied as it stands.
    for (const DownloadRow& d : downloads)
        rows.append({QString::number(d.id), LocalMinute(d.timeUtc) + FileTimeMark(d.fileTime),
                     OrDash(d.firmware), Hours(d.operatingMinutes), FigureText(d.pressurizations),
                     FigureText(d.size), d.complete ? QStringLiteral("yes") : QStringLiteral("no"),
                     d.fileName});
    // The last argument names columns by index from 0: "#", "Hours", "Press." and "Bytes", the
    // ones with figures. A column put in before them means changing these numbers too.
    PrintColumns(ctx,
                 {QStringLiteral("#"), QStringLiteral("Time"), QStringLiteral("Firmware"),
                  QStringLiteral("Hours"), QStringLiteral("Press."), QStringLiteral("Bytes"),
                  QStringLiteral("Complete"), QStringLiteral("File")},
                 rows, {0, 3, 4, 5});

    ctx.outLine(QString());
    ctx.outLine(QStringLiteral("Sessions (%1)").arg(FigureText(sessions.size())));
    rows.clear();
    // The litres only where the register knows the cylinder.
    for (const StoredSession& s : sessions) {
        // SessionRowOf gives the texts of the air figures and the alarms, the same source that
        // Sessions uses for its lines, so both commands word a session alike.
        const SessionRowText text = SessionRowOf(s, today, freeAirLitres);
        rows.append({text.start, FigureText(s.durationMin), OrDash(s.name),
                     OrDash(text.airDrawStart), OrDash(text.airUsed), OrDash(text.lowAir),
                     text.downloads, OrDash(text.alarms)});
        // Index 5 puts the litres right after "Air used" (index 4) and moves "Low air" to 6. The
        // title is inserted at the same index under the same condition below; changing one without
        // the other would put values under wrong titles.
        if (freeAirLitres)
            rows.last().insert(5, OrDash(text.litres));
    }
    QStringList titles{QStringLiteral("Start"),     QStringLiteral("Minutes"),
                       QStringLiteral("Wearer"),    QStringLiteral("Air from"),
                       QStringLiteral("Air used"),  QStringLiteral("Low air"),
                       QStringLiteral("Downloads"), QStringLiteral("Alarms")};
    if (freeAirLitres)
        titles.insert(5, QStringLiteral("Litres"));
    // Columns 1 and 4, "Minutes" and "Air used", lie before the place of the optional "Litres", so
    // these indexes hold with and without it.
    PrintColumns(ctx, titles, rows, {1, 4});
}

// "history instruments": the arguments are checked in full before the store is opened, so a usage
// error does not wait for a database. The list is then read, cut down for --due, and printed as
// JSON, CSV or columns.
int Instruments(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    bool json = false, dueOnly = false;
    QString csvPath;
    // Goes by index because --csv takes the argument after it. As the last argument, --csv fails
    // the test for a following one and ends in the usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--json"))
            json = true;
        else if (a == QLatin1String("--due"))
            dueOnly = true;
        else if (a == QLatin1String("--csv") && i + 1 < args.size())
            csvPath = args[++i];
        else
            return CliUsageError(ctx,
                                 QStringLiteral("history instruments: unexpected argument ") + a);
    }
    if (json && !csvPath.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history instruments: --json or --csv, not both"));
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    QString error;
    QList<InstrumentSummary> list = store->instruments(&error);
    // --due takes its choice from the due list of the workshop and not from serviceDue alone. It
    // is skipped when the instruments could not be read, so the first error is the one reported.
    if (dueOnly && error.isEmpty()) {
        QSet<QString> due;
        // An instrument can have more than one due item; the set keeps its serial once, and the
        // instrument is still listed once.
        for (const DueItem& item :
             WorkshopDueItems(*store, ctx, recorder, kServiceDueSoonDays, &error))
            due.insert(item.serial);
        // Removing from the list, instead of building one from the due items, keeps the order and
        // the fields that instruments() gave. If the due list failed, the shortened list is thrown
        // away by the error check below.
        list.removeIf([&](const InstrumentSummary& s) { return !due.contains(s.serial); });
    }
    // Covers both reads, and comes before any output: a failure leaves stdout empty instead of
    // giving a script part of a list.
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    // Read once, so that the rows of one listing are judged by the same day even if midnight
    // passes meanwhile.
    const QDate today = ctx.clock->today();
    if (json) {
        JsonOut arr = JsonOut::array();
        for (const InstrumentSummary& s : list)
            arr.append(InstrumentJson(s, today));
        ctx.outLine(arr.toText());
        return kExitOk;
    }
    if (!csvPath.isEmpty())
        return WriteInstrumentsCsv(ctx, list, csvPath);
    QList<QStringList> rows;
    for (const InstrumentSummary& s : list) {
        // The mark follows the state word, the same one that JSON and CSV carry as
        // "serviceStatus", so the forms agree. Without a due date the cell starts with "now", as
        // in ShowText.
        const QString word = ServiceStateWord(s, today);
        const QString due =
            (s.serviceDue ? DisplayDate(*s.serviceDue) : QStringLiteral("now"))
            + (word == QLatin1String("overdue") ? QStringLiteral(" OVERDUE") : QString());
        rows.append({s.serial, OrDash(s.set), OrDash(s.station),
                     s.type ? QString::number(*s.type) : QStringLiteral("-"), OrDash(s.firmware),
                     LocalMinute(s.lastSeen), FigureText(s.downloads), FigureText(s.sessions),
                     Hours(s.operatingMinutes), FigureText(s.pressurizations), due});
    }
    // Columns 3 and 6 to 9 are the figures: type, downloads, sessions, hours and pressurizations.
    // Keep the indexes in step with the titles.
    PrintColumns(ctx,
                 {QStringLiteral("Serial"), QStringLiteral("Set"), QStringLiteral("Station"),
                  QStringLiteral("Type"), QStringLiteral("Firmware"), QStringLiteral("Last seen"),
                  QStringLiteral("Downloads"), QStringLiteral("Sessions"), QStringLiteral("Hours"),
                  QStringLiteral("Press."), QStringLiteral("Service due")},
                 rows, {3, 6, 7, 8, 9});
    return kExitOk;
}

// "history show": finds the instrument by serial or set number and reads its events, downloads,
// sessions and cylinder capacity before it prints anything. The workshop part comes last. With
// --json its failure still leaves stdout empty; in text form ShowText has already printed by then,
// so the exit code is what tells a script that the output is not complete.
int Show(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    QString serial;
    bool json = false, trail = false;
    // The one word without "--" is the serial or set number. A second one is refused, so that a
    // command with two instruments does not silently show just one.
    for (const QString& a : args) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a == QLatin1String("--trail"))
            trail = true;
        else if (a.startsWith(QLatin1String("--")) || !serial.isEmpty())
            return CliUsageError(ctx, QStringLiteral("history show: unexpected argument ") + a);
        else
            serial = a;
    }
    if (serial.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history show: no serial number given"));
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    QString error;
    // Puts the serial in place of a set number. An empty result leaves the text as typed, so that
    // the lookup below can name it in its message. The queries after this go by serial and need
    // the replaced value.
    if (const QString named = InstrumentNamed(*store, serial, &error); !named.isEmpty())
        serial = named;
    const std::optional<InstrumentSummary> inst = store->instrument(serial, &error);
    // No value has two causes: an empty error means the instrument is not in the history,
    // otherwise the read itself failed. Both exit with kExitFailed and differ in the message.
    if (!inst) {
        ctx.errLine(
            QStringLiteral("veklink-cli: ")
            + (error.isEmpty()
                   ? QStringLiteral("no instrument %1 in the history").arg(VisibleText(serial))
                   : error));
        return kExitFailed;
    }
    // The reads up to the register entry report into one error text, and none of their results is
    // printed before the check that follows them.
    const QList<HistoryEventRow> events = store->events(serial, &error);
    const QList<DownloadRow> downloads = store->downloads(serial, &error);
    // Only the serial is set; the name, dates and alarm that Sessions fills from its options stay
    // at their defaults.
    SessionQuery q;
    q.serial = serial;
    const QList<StoredSession> sessions = store->sessions(q, &error);
    // The register is asked only if the reads before it went well. An instrument without a known
    // capacity gives nullopt, which is no error: ShowText then leaves out the "Litres" column.
    const std::optional<int> freeAirLitres =
        error.isEmpty() ? WorkshopStore(*store).registerEntry(serial, &error).freeAirLitres
                        : std::nullopt;
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (json) {
        JsonOut ev = JsonOut::array();
        for (const HistoryEventRow& e : events) {
            JsonOut o = JsonOut::object();
            // "detail" goes in as JSON and not as a quoted text, so a script can reach its members
            // without parsing a second time. "ok" is the outcome of the event, which the text form
            // prints as "ok" or "FAILED".
            o.add(QStringLiteral("timeUtc"), IsoOrNull(e.timeUtc))
                .add(QStringLiteral("kind"), JsonOut::string(e.kind))
                .add(QStringLiteral("action"), JsonOut::string(e.action))
                .add(QStringLiteral("ok"), JsonOut::boolean(e.ok))
                .add(QStringLiteral("message"), JsonOut::string(e.message))
                .add(QStringLiteral("host"), JsonOut::string(e.host))
                .add(QStringLiteral("technician"), JsonOut::string(e.technician))
                .add(QStringLiteral("detail"), JsonOut::fromJson(e.detail));
            ev.append(o);
        }
        JsonOut dl = JsonOut::array();
        for (const DownloadRow& d : downloads) {
            JsonOut o = JsonOut::object();
            // "incompleteReason" is null for a complete download whatever the row holds, so a
            // script may test either member. The id is the one "history datalog" takes.
            o.add(QStringLiteral("id"), JsonOut::integer(d.id))
                .add(QStringLiteral("timeUtc"), IsoOrNull(d.timeUtc))
                .add(QStringLiteral("fileName"), JsonOut::string(d.fileName))
                .add(QStringLiteral("sha256"), JsonOut::string(d.sha256))
                .add(QStringLiteral("size"), JsonOut::integer(d.size))
                .add(QStringLiteral("complete"), JsonOut::boolean(d.complete))
                .add(QStringLiteral("incompleteReason"),
                     d.complete ? JsonOut::null() : JsonOut::string(d.incompleteReason))
                .add(QStringLiteral("firmware"), JsonOut::string(d.firmware))
                .add(QStringLiteral("operatingMinutes"), JsonOut::integer(d.operatingMinutes))
                .add(QStringLiteral("pressurizations"), JsonOut::integer(d.pressurizations))
                .add(QStringLiteral("host"), JsonOut::string(d.host))
                .add(QStringLiteral("technician"), JsonOut::string(d.technician));
            dl.append(o);
        }
        JsonOut ss = JsonOut::array();
        for (const StoredSession& s : sessions)
            ss.append(SessionJson(s, ctx.clock->today(), freeAirLitres));
        // Starts from the object that "history instruments --json" prints, so a script reads the
        // instrument's own members the same way from both commands.
        JsonOut o = InstrumentJson(*inst, ctx.clock->today());
        o.add(QStringLiteral("events"), ev)
            .add(QStringLiteral("downloadList"), dl)
            .add(QStringLiteral("sessionList"), ss);
        // Adds the workshop's part to the same object, with the full trail if asked for. It runs
        // before the object is printed, so its failure costs the output and not its completeness.
        if (!AddWorkshopJson(o, *store, serial, trail, &error)) {
            ctx.errLine(QStringLiteral("veklink-cli: ") + error);
            return kExitFailed;
        }
        ctx.outLine(o.toText());
        return kExitOk;
    }
    ShowText(ctx, *inst, events, downloads, sessions, freeAirLitres);
    // Prints the workshop's part below the text of ShowText; this is the one read in this branch
    // that can still fail after output has begun.
    if (!PrintWorkshopShow(ctx, *store, serial, trail, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    return kExitOk;
}

// Compared with QString::size, which counts UTF-16 units: 100 pass, 101 are refused. The usage
// error takes the number from here, but the help text has "at most 100 characters" written out and
// must be changed along with it.
constexpr int kLongestNameSearch = 100;

// What --alarm takes: the chart's legend names of the flags that call for attention (Radio Link,
// flag 0, is set while all is well), or their keys.
QStringList AlarmNames()
{
    QStringList names;
    for (int i = 1; i < kMinuteFlagCount; ++i)
        names << MinuteFlagTitle(i);
    return names;
}

// Compares through AlarmSearchKey on both sides, so what that function evens out does not matter
// in what the user types. Both the title and the key of a flag are accepted. It only tests:
// Sessions hands the text to the query as it was typed.
bool KnownAlarm(const QString& text)
{
    const QString key = AlarmSearchKey(text.trimmed());
    for (int i = 1; i < kMinuteFlagCount; ++i)
        if (key == AlarmSearchKey(MinuteFlagTitle(i)) || key == AlarmSearchKey(MinuteFlagKey(i)))
            return true;
    return false;
}

// "history sessions": turns the options into a SessionQuery, lets the store do the search and
// prints the result as JSON, CSV or lines. An option given twice keeps its last value. No match is
// not an error: the output is then an empty array, a header row alone, or a count of none, and the
// exit code is kExitOk.
int Sessions(const QStringList& argsIn, CliContext& ctx, HistoryRecorder& recorder)
{
    QStringList args = argsIn;
    SessionQuery q;
    bool json = false;
    QString csvPath;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--json")) {
            json = true;
            continue;
        }
        // An option listed here needs a branch of its own below. The last branch reads its value
        // as a date and stores it as since or until, so an option without a branch would end up
        // there.
        const bool takesValue = a == QLatin1String("--serial") || a == QLatin1String("--name")
                                || a == QLatin1String("--since") || a == QLatin1String("--until")
                                || a == QLatin1String("--alarm") || a == QLatin1String("--csv");
        if (!takesValue)
            return CliUsageError(ctx, QStringLiteral("history sessions: unexpected argument ") + a);
        if (args.isEmpty())
            return CliUsageError(ctx, QStringLiteral("history sessions: %1 needs a value").arg(a));
        // The next argument is the value whatever it looks like, so a name or serial that starts
        // with "--" can be searched for.
        const QString v = args.takeFirst();
        if (a == QLatin1String("--serial")) {
            q.serial = v;
        } else if (a == QLatin1String("--name")) {
            // A name tag holds 18 characters; a longer search text finds nothing and a very long
            // one is more than the database takes as a pattern.
            if (v.size() > kLongestNameSearch)
                return CliUsageError(
                    ctx, QStringLiteral("history sessions: --name is too long (at most %1 "
                                        "characters)")
                             .arg(kLongestNameSearch));
            q.name = v;
        } else if (a == QLatin1String("--alarm")) {
            // Refused here because a misspelt alarm would otherwise look like a search that found
            // nothing; the message lists the names that are accepted.
            if (!KnownAlarm(v))
                return CliUsageError(
                    ctx,
                    QStringLiteral("history sessions: --alarm %1 is no alarm; the alarms are: %2")
                        .arg(VisibleText(v), AlarmNames().join(QStringLiteral(", "))));
            q.alarm = v;
        } else if (a == QLatin1String("--csv")) {
            csvPath = v;
        } else {
            // The search is by whole days: a time after the date would be dropped without a word.
            const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            // The length is tested besides the date: "2026-03-20" has 10 characters and passes,
            // "2026-03-20T11:30" has 16 and is refused, whatever the date parser makes of its
            // beginning.
            if (!d.isValid() || v.size() != 10)
                return CliUsageError(
                    ctx, QStringLiteral("history sessions: %1 takes a date as YYYY-MM-DD, "
                                        "without a time")
                             .arg(a));
            (a == QLatin1String("--since") ? q.since : q.until) = d;
        }
    }
    if (json && !csvPath.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history sessions: --json or --csv, not both"));
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    QString error;
    if (const QString named = InstrumentNamed(*store, q.serial, &error); !named.isEmpty())
        q.serial = named;  // a set number
    // The filters are applied by the store; nothing is sifted out afterwards, so the three output
    // forms below show the same sessions.
    const QList<StoredSession> list = store->sessions(q, &error);
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (json) {
        JsonOut arr = JsonOut::array();
        for (const StoredSession& s : list)
            arr.append(SessionJson(s, ctx.clock->today()));
        ctx.outLine(arr.toText());
        return kExitOk;
    }
    if (!csvPath.isEmpty()) {
        QString csv;
        // This CSV has a column of its own for the pressure used, "airUsedPsi", while the JSON
        // carries the whole stats object instead. The rows below must keep this order.
        AppendCsvRow(csv, {QStringLiteral("serial"), QStringLiteral("startIso"),
                           QStringLiteral("shownStartIso"), QStringLiteral("durationMin"),
                           QStringLiteral("name"), QStringLiteral("downloads"),
                           QStringLiteral("airDrawStartIso"), QStringLiteral("airUsedPsi"),
                           QStringLiteral("lowAirIso")});
        for (const StoredSession& s : list) {
            const std::optional<QDateTime> shown = s.shownStart(ctx.clock->today());
            QStringList ids;
            // The ids share one cell, parted by spaces: downloads 12 and 15 give "12 15". A comma
            // would need quoting in a CSV file.
            for (qint64 id : s.downloads)
                ids << QString::number(id);
            const StoredAirFigures air = AirFiguresOf(s);
            AppendCsvRow(csv, {CsvTextCell(s.serial), IsoTimeText(s.start),
                               shown ? IsoTimeText(*shown) : QString(),
                               QString::number(s.durationMin), CsvTextCell(s.name), ids.join(u' '),
                               AirIsoText(shown, air.airDrawStartMinute),
                               air.airUsedPsi ? QString::number(*air.airUsedPsi) : QString(),
                               AirIsoText(shown, air.lowAirMinute)});
        }
        // A file that cannot be written exits with kExitInput, a database that fails with
        // kExitFailed, so a script can tell a bad path from a bad store.
        if (!WriteFileAtomically(csvPath, csv.toUtf8(), &error)) {
            ctx.errLine(QStringLiteral("veklink-cli: ") + error);
            return kExitInput;
        }
        return kExitOk;
    }
    for (const StoredSession& s : list) {
        const SessionRowText row = SessionRowOf(s, ctx.clock->today());
        // A negative width fills up on the right, a positive one on the left: a serial of 4
        // characters gets 6 spaces after it, and 45 minutes get 3 before them. Longer texts are
        // not cut, they push the rest along. The name stands last without a width, so its length
        // does not matter.
        ctx.outLine(QStringLiteral("%1  %2  %3 min.  air from %4  %5 used  low air %6  %7")
                        .arg(VisibleText(s.serial), -10)
                        .arg(row.start, -16)
                        .arg(FigureText(s.durationMin), 5)
                        .arg(OrDash(row.airDrawStart), 5)
                        .arg(OrDash(row.airUsed), 9)
                        .arg(OrDash(row.lowAir), -11)
                        .arg(VisibleText(s.name)));
    }
    // Printed for an empty result too, so that a search without a match does not end in silence.
    ctx.outLine(CountText(list.size(), QStringLiteral("session"), QStringLiteral("sessions")));
    return kExitOk;
}

// "history import": collects the files, opens the store and imports, reporting problems on stderr
// and the summary on stdout. A path that cannot be read does not stop the others; it shows in the
// exit code.
int Import(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    // Looks through the arguments before anything is read, so a mistyped option after ten good
    // paths does not leave half an import behind.
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--")))
            return CliUsageError(ctx, QStringLiteral("history import: unexpected argument ") + a);
    if (args.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history import: no file or folder given"));
    QStringList problems;
    // Turns files and folders into one list of files. What could not be read goes into `problems`,
    // apart from those of the import itself, because the exit code below weighs the two
    // differently.
    const QStringList files = CollectDataLogFiles(args, &problems);
    for (const QString& p : problems)
        ctx.errLine(p);
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    // The import gets a new record of the recorder for downloads, and a callback that shows the
    // count as it goes.
    const ImportSummary sum =
        ImportDataLogs(*store, files, recorder.newRecord(HistoryKind::Download),
                       CountProgress(ctx, QStringLiteral("Importing data logs")));
    // Closes the progress display before the problems and the summary are printed.
    EndCountProgress(ctx);
    for (const QString& p : sum.problems)
        ctx.errLine(p);
    ctx.outLine(sum.text());
    // A path or folder that could not be read hides files as much as a file that could not.
    if (files.isEmpty() || (!problems.isEmpty() && sum.exitCode() == kExitOk))
        return kExitInput;
    // A failure code of the import itself is kept even when paths were unreadable too. Problems
    // with paths turn the result into kExitInput only where the import alone would have returned
    // kExitOk; a run without any file has returned kExitInput already.
    return sum.exitCode();
}

// "history sync": the recorder does the work and reaches the database by itself, so no store is
// opened here. Stray arguments are refused before a record is moved.
int Sync(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    if (!args.isEmpty())
        return CliUsageError(ctx,
                             QStringLiteral("history sync: unexpected argument ") + args.first());
    const SyncOutcome s = recorder.sync();
    ctx.outLine(s.summary());
    // Names each record refused in this run with its reason, since the summary on stdout is for
    // the run as a whole.
    for (const SetAsideRecord& r : s.refused)
        ctx.errLine(QStringLiteral("veklink-cli: record %1 set aside: %2").arg(r.key, r.reason));
    if (!s.message.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: ") + s.message);
    // The total includes this run's records: 5 in all with 2 from now leaves 3 from earlier runs.
    // Those are mentioned with the path of their file but do not make the run fail; the exit code
    // below looks at this run's records and at what still waits.
    if (s.rejectedTotal > s.setAside)
        ctx.errLine(QStringLiteral("veklink-cli: %1 set aside earlier in %2")
                        .arg(s.rejectedTotal - s.setAside)
                        .arg(QDir::toNativeSeparators(s.rejectedPath)));
    // Anything left behind is a failure: a script must not take a half sync for done.
    return s.ok && s.waiting == 0 && s.setAside == 0 ? kExitOk : kExitFailed;
}

// "history datalog": writes the stored bytes of one download to a file. The id and --out may come
// in either order; both are required.
int Datalog(const QStringList& argsIn, CliContext& ctx, HistoryRecorder& recorder)
{
    QStringList args = argsIn;
    QString id, out;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--out")) {
            if (args.isEmpty())
                return CliUsageError(ctx, QStringLiteral("history datalog: --out needs a file"));
            out = args.takeFirst();
        } else if (a.startsWith(QLatin1String("--")) || !id.isEmpty()) {
            return CliUsageError(ctx, QStringLiteral("history datalog: unexpected argument ") + a);
        } else {
            id = a;
        }
    }
    bool number = false;
    // An empty text is no number either, so this one test catches a missing id as well as a
    // mistyped one.
    const qint64 downloadId = id.toLongLong(&number);
    if (!number || out.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history datalog: DOWNLOAD_ID --out FILE"));
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    QString fileName, error;
    QByteArray bytes;
    // The data is fetched in full before the output file is touched, so an unknown id leaves an
    // existing file of that name as it was.
    if (!store->datalog(downloadId, &fileName, &bytes, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (!WriteFileAtomically(out, bytes, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitInput;
    }
    ctx.outLine(QStringLiteral("Saved %1 (%2 bytes) as %3")
                    .arg(fileName)
                    .arg(bytes.size())
                    .arg(QDir::toNativeSeparators(out)));
    return kExitOk;
}

// The usage text of all history subcommands. The alarm names and the workshop's part are filled in
// by a single arg() call with two texts, which Qt replaces in one pass: a "%1" inside an inserted
// text would stay as it is. The subcommands run by RunHistory itself are described here by hand
// and need a change here when their options change.
QString HistoryHelpText()
{
    return QStringLiteral(
               "Usage: veklink-cli [--database ADDRESS] history SUBCOMMAND ...\n"
               "\n"
               "Subcommands:\n"
               "  instruments [--due] [--json | --csv OUT]\n"
               "      the instruments with their set, station, totals and service due date;\n"
               "      --due: only those the due list names\n"
               "  show SERIAL|SET [--trail] [--json]\n"
               "      one instrument: its fields, register entry, services, time line, downloads\n"
               "      and sessions; --trail adds every register change and service record\n"
               "  sessions [--serial S] [--name TEXT] [--since DATE] [--until DATE] [--alarm "
               "NAME]\n"
               "           [--json | --csv OUT]\n"
               "      the session search: DATE as YYYY-MM-DD (whole days, --until includes its "
               "day),\n"
               "      TEXT a part of the wearer's name (at most 100 characters), NAME one of:\n"
               "      %1\n"
               "  import PATH...\n"
               "      data log files, or folders searched for *.DataLog files\n"
               "  sync\n"
               "      writes the records that wait in the queue file into the database\n"
               "  datalog DOWNLOAD_ID --out FILE\n"
               "      a stored download as a data log file\n"
               "  incident --from ISO --until ISO [--number TEXT] [--title TEXT] [--place TEXT]\n"
               "           [--officer TEXT] [--notes TEXT] (--pdf OUT | --json)\n"
               "      every stored session running between the two local times\n"
               "      (YYYY-MM-DDThh:mm) as one incident on one clock\n"
               "%2"
               "\n"
               "The database: --database ADDRESS, else the settings key HistoryDatabase, else\n"
               "History.sqlite in the data folder. ADDRESS is a file (SQLite),\n"
               "postgresql://host[:port]/database?user=NAME, or off. The PostgreSQL password is\n"
               "never in the address or the settings file: libpq reads it from ~/.pgpass (a line\n"
               "host:port:database:user:password, the file readable by its owner only) or from "
               "the\n"
               "environment variable PGPASSWORD.\n")
        .arg(AlarmNames().join(QStringLiteral(", ")), WorkshopHelpText());
}

}  // namespace

// Entry point of "veklink-cli history". It settles which database is meant, stops if there is none
// to work with, and hands the remaining arguments to the subcommand. The recorder is a local that
// outlives the subcommand's run; the functions here use the store pointer from OpenStore without
// freeing it.
int RunHistory(const QStringList& argsIn, CliContext& ctx)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history: no subcommand given"));
    const QString sub = args.takeFirst();
    // Answered before the database is looked at, so the help is there even when the history is off
    // or its address is wrong.
    if (sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
        ctx.out << HistoryHelpText();
        return kExitOk;
    }
    HistoryRecorder recorder(HistoryConfigFor(ctx.database, ctx.settings(), ctx.folders));
    // A notice is passed on but does not stop the command, unlike the two checks that follow.
    if (!recorder.config().notice.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: ") + recorder.config().notice);
    if (!recorder.enabled()) {
        ctx.errLine(QStringLiteral("veklink-cli: the history is turned off (HistoryDatabase=off)"));
        return kExitFailed;
    }
    // An address that cannot be used is a usage error (kExitUsage), as it comes from the command
    // line or the settings; a sound address whose database fails to open gives kExitFailed in the
    // subcommands.
    if (!recorder.config().address.error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + recorder.config().address.error);
        return kExitUsage;
    }
    if (sub == QLatin1String("instruments"))
        return Instruments(args, ctx, recorder);
    if (sub == QLatin1String("show"))
        return Show(args, ctx, recorder);
    if (sub == QLatin1String("sessions"))
        return Sessions(args, ctx, recorder);
    if (sub == QLatin1String("import"))
        return Import(args, ctx, recorder);
    if (sub == QLatin1String("sync"))
        return Sync(args, ctx, recorder);
    if (sub == QLatin1String("datalog"))
        return Datalog(args, ctx, recorder);
    if (sub == QLatin1String("incident")) {
        // Opened here because RunHistoryIncident takes the store itself and not the recorder. Its
        // arguments are therefore checked after the database is open, other than in the
        // subcommands above.
        HistoryStore* store = OpenStore(ctx, recorder);
        return store ? RunHistoryIncident(args, ctx, *store) : kExitFailed;
    }
    // The remaining subcommands come from tables kept elsewhere. They are searched after the names
    // above, and the first match runs, so an entry with one of those names, or a name the first
    // table already has, would not be reached.
    for (std::span<const HistorySubcommand> table :
         {WorkshopSubcommands(), HistoryFileSubcommands()})
        for (const HistorySubcommand& c : table)
            if (sub == QLatin1String(c.name))
                return c.run(args, ctx, recorder);
    // Reached only with a usable configuration: with the history turned off, a mistyped subcommand
    // is answered by that message instead.
    return CliUsageError(ctx, QStringLiteral("history: unknown subcommand ") + sub);
}

}  // namespace vek
