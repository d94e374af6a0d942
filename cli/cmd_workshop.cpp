// veklink-cli history register|service|due|roster: the workshop's record.
#include "cli/cmd_workshop.h"

#include "cli/cmd_historysupport.h"
#include "cli/jsonout.h"
#include "core/csvtext.h"
#include "core/datetimeformat.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "history/historytext.h"
#include "history/workshopio.h"
#include "history/workshopstore.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace vek {

namespace {

JsonOut TextOrNull(const std::optional<QString>& text)
{
    return text ? JsonOut::String(*text) : JsonOut::Null();
}

JsonOut DateOrNull(const QDate& date)
{
    return date.isValid() ? JsonOut::String(date.toString(Qt::ISODate)) : JsonOut::Null();
}

QString Iso(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// The arguments of a subcommand: its one operand and its options with their values, in order.
struct Parsed {
    QString operand;
    QList<std::pair<QString, QString>> options;
    bool json = false;
    QString error;  // a usage error
};

Parsed ParseArgs(const QString& command, const QStringList& args, const QStringList& withValue,
                 bool operand)
{
    Parsed p;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--json")) {
            p.json = true;
        } else if (withValue.contains(a)) {
            if (i + 1 >= args.size()) {
                p.error = QStringLiteral("%1: %2 needs a value").arg(command, a);
                return p;
            }
            p.options.append({a, args[++i]});
        } else if (a.startsWith(QLatin1String("--")) || !operand || !p.operand.isEmpty()) {
            p.error = QStringLiteral("%1: unexpected argument %2").arg(command, a);
            return p;
        } else {
            p.operand = a;
        }
    }
    return p;
}

// The instrument a serial or a set number names; a serial the history does not hold yet is
// taken as a new instrument. Empty with *rc set when there is none or the store failed.
QString Instrument(CliContext& ctx, WorkshopStore& ws, const QString& command, const QString& text,
                   int* rc)
{
    QString error;
    const QString serial = ws.resolve(text, &error);
    if (!error.isEmpty()) {
        ctx.Err(QStringLiteral("veklink-cli: ") + error);
        *rc = kExitFailed;
        return {};
    }
    if (!serial.isEmpty())
        return serial;
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    if (digits.match(text.trimmed()).hasMatch())
        return text.trimmed();
    *rc = CliUsageError(ctx, QStringLiteral("%1: no instrument or set %2 in the history")
                                 .arg(command, VisibleText(text)));
    return {};
}

// Written, or queued with the reason said; false when it is neither.
bool Record(CliContext& ctx, HistoryRecorder& recorder, const HistoryRecord& record)
{
    const RecordOutcome outcome = recorder.record(record);
    if (outcome.written)
        return true;
    ctx.Err(QStringLiteral("veklink-cli: ") + outcome.message);
    return outcome.queued;
}

QString OrDash(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

template <typename T, typename F>
QString OrDash(const std::optional<T>& v, F text)
{
    return v ? text(*v) : QStringLiteral("-");
}

QString ResultText(bool pass)
{
    return pass ? QStringLiteral("pass") : QStringLiteral("fail");
}

int Register(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    const QString command = QStringLiteral("history register");
    const QStringList names{QStringLiteral("--set"),
                            QStringLiteral("--station"),
                            QStringLiteral("--vehicle"),
                            QStringLiteral("--cylinder-serial"),
                            QStringLiteral("--cylinder-kind"),
                            QStringLiteral("--cylinder-made"),
                            QStringLiteral("--cylinder-tested"),
                            QStringLiteral("--free-air-litres"),
                            QStringLiteral("--notes")};
    const Parsed p = ParseArgs(command, args, names, true);
    if (!p.error.isEmpty())
        return CliUsageError(ctx, p.error);
    if (p.operand.isEmpty())
        return CliUsageError(ctx, command + QStringLiteral(": no serial number or set given"));
    // What was given, checked before anything is opened; an empty value clears the field.
    RegisterEntry given;
    QStringList cleared;
    for (const auto& [option, rawValue] : p.options) {
        const QString value = rawValue.trimmed();
        const QString field = RegisterFieldNames().at(names.indexOf(option));
        if (value.isEmpty()) {
            cleared.removeAll(field);
            cleared << field;
            continue;
        }
        cleared.removeAll(field);
        if (option == QLatin1String("--set"))
            given.set = value;
        else if (option == QLatin1String("--station"))
            given.station = value;
        else if (option == QLatin1String("--vehicle"))
            given.vehicle = value;
        else if (option == QLatin1String("--cylinder-serial"))
            given.cylinderSerial = value;
        else if (option == QLatin1String("--notes"))
            given.notes = value;
        else if (option == QLatin1String("--cylinder-kind")) {
            given.cylinderKind = CylinderKindOf(value);
            if (!given.cylinderKind)
                return CliUsageError(ctx, QStringLiteral("%1: %2 is no cylinder kind (steel, "
                                                         "aluminium, hoop-wrapped, composite)")
                                              .arg(command, VisibleText(value)));
        } else if (option == QLatin1String("--free-air-litres")) {
            bool ok = false;
            const int litres = value.toInt(&ok);
            if (!ok || litres <= 0)
                return CliUsageError(ctx, QStringLiteral("%1: --free-air-litres takes a "
                                                         "positive whole number, not %2")
                                              .arg(command, VisibleText(value)));
            given.freeAirLitres = litres;
        } else {
            const std::optional<YearMonth> ym = YearMonth::parse(value);
            if (!ym)
                return CliUsageError(ctx, QStringLiteral("%1: %2 takes YYYY-MM, not %3")
                                              .arg(command, option, VisibleText(value)));
            (option == QLatin1String("--cylinder-made") ? given.cylinderMade
                                                        : given.cylinderTested) = ym;
        }
    }
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    WorkshopStore ws(*store);
    int rc = kExitOk;
    const QString serial = Instrument(ctx, ws, command, p.operand, &rc);
    if (serial.isEmpty())
        return rc;
    QString error;
    RegisterEntry current = ws.registerEntry(serial, &error);
    // Only what changes is recorded.
    RegisterEntry change;
    change.serial = serial;
    auto keep = [](auto& into, const auto& value, const auto& now) {
        if (value && value != now)
            into = value;
    };
    keep(change.set, given.set, current.set);
    keep(change.station, given.station, current.station);
    keep(change.vehicle, given.vehicle, current.vehicle);
    keep(change.cylinderSerial, given.cylinderSerial, current.cylinderSerial);
    keep(change.cylinderKind, given.cylinderKind, current.cylinderKind);
    keep(change.cylinderMade, given.cylinderMade, current.cylinderMade);
    keep(change.cylinderTested, given.cylinderTested, current.cylinderTested);
    keep(change.freeAirLitres, given.freeAirLitres, current.freeAirLitres);
    keep(change.notes, given.notes, current.notes);
    QStringList clear;
    const RegisterChange asRecord{{}, {}, {}, {}, {}, current, {}};
    for (const QString& field : cleared) {
        // A field is cleared only when it holds something.
        const QJsonObject now = RegisterDetail(current, {});
        if (now.contains(field))
            clear << field;
    }
    if (!error.isEmpty()) {
        ctx.Err(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (!change.empty() || !clear.isEmpty()) {
        if (const WorkshopRefusal refusal = ws.checkRegister(change, &error))
            return CliUsageError(ctx,
                                 command + QStringLiteral(": ") + VisibleText(refusal.message));
        if (!error.isEmpty()) {
            ctx.Err(QStringLiteral("veklink-cli: ") + error);
            return kExitFailed;
        }
        if (!Record(ctx, recorder,
                    RegisterChangeRecord(recorder.newRecord(HistoryKind::Register), change, clear)))
            return kExitFailed;
        current =
            FoldRegister(serial, {asRecord, RegisterChange{{}, {}, {}, {}, {}, change, clear}});
    }
    ctx.Out(p.json ? RegisterEntryJson(current).toText() : RegisterEntryText(current));
    return kExitOk;
}

std::optional<QDate> IsoDateArg(const QString& text)
{
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() || text.trimmed().size() != 10)
        return std::nullopt;
    return d;
}

int Service(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    const QString command = QStringLiteral("history service");
    const Parsed p = ParseArgs(
        command, args,
        {QStringLiteral("--date"), QStringLiteral("--kind"), QStringLiteral("--check"),
         QStringLiteral("--result"), QStringLiteral("--remarks"), QStringLiteral("--technician"),
         QStringLiteral("--next-due"), QStringLiteral("--corrects")},
        true);
    if (!p.error.isEmpty())
        return CliUsageError(ctx, p.error);
    if (p.operand.isEmpty())
        return CliUsageError(ctx, command + QStringLiteral(": no serial number or set given"));
    ServiceRecord r;
    std::optional<bool> result;
    bool dated = false;
    for (const auto& [option, value] : p.options) {
        QString error;
        if (option == QLatin1String("--date") || option == QLatin1String("--next-due")) {
            const std::optional<QDate> d = IsoDateArg(value);
            if (!d)
                return CliUsageError(ctx, QStringLiteral("%1: %2 takes YYYY-MM-DD, not %3")
                                              .arg(command, option, VisibleText(value)));
            (option == QLatin1String("--date") ? r.date : r.nextDue) = *d;
            dated = dated || option == QLatin1String("--date");
        } else if (option == QLatin1String("--kind")) {
            const std::optional<ServiceKind> kind = ServiceKindOf(value);
            if (!kind)
                return CliUsageError(ctx, QStringLiteral("%1: %2 is no kind of service (annual, "
                                                         "repair, after-use, other)")
                                              .arg(command, VisibleText(value)));
            r.kind = *kind;
        } else if (option == QLatin1String("--check")) {
            const std::optional<ServiceCheck> check = ParseServiceCheck(value, &error);
            if (!check)
                return CliUsageError(ctx, command + QStringLiteral(": ") + VisibleText(error));
            r.checks.append(*check);
        } else if (option == QLatin1String("--result")) {
            const QString v = value.trimmed().toLower();
            if (v != QLatin1String("pass") && v != QLatin1String("fail"))
                return CliUsageError(ctx, QStringLiteral("%1: --result is pass or fail, not %2")
                                              .arg(command, VisibleText(value)));
            result = v == QLatin1String("pass");
        } else if (option == QLatin1String("--remarks")) {
            r.remarks = value.trimmed();
        } else if (option == QLatin1String("--technician")) {
            r.technician = value.trimmed();
        } else {
            r.corrects = value.trimmed();
        }
    }
    if (!dated)
        return CliUsageError(ctx, command + QStringLiteral(": --date YYYY-MM-DD is needed"));
    r.pass = result.value_or(ServicePassed(r.checks));
    if (r.technician.isEmpty())
        r.technician = recorder.technician();
    if (!r.nextDue.isValid())
        r.nextDue = r.date.addDays(recorder.config().serviceIntervalDays);
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    WorkshopStore ws(*store);
    int rc = kExitOk;
    r.serial = Instrument(ctx, ws, command, p.operand, &rc);
    if (r.serial.isEmpty())
        return rc;
    QString error;
    if (const WorkshopRefusal refusal = ws.checkService(&r, ctx.clock->today(), &error))
        return CliUsageError(ctx, command + QStringLiteral(": ") + VisibleText(refusal.message));
    if (!error.isEmpty()) {
        ctx.Err(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    const HistoryRecord record =
        ServiceRecordRecord(recorder.newRecord(HistoryKind::ServiceRecord), r);
    if (!Record(ctx, recorder, record))
        return kExitFailed;
    // With its id when it is in the database; a queued record gets one when it is synced.
    const std::optional<ServiceRecord> stored = ws.serviceRecord(record.key, &error);
    ServiceRecord shown = stored.value_or(r);
    if (!stored) {
        shown.key = record.key;
        shown.recordedUtc = record.timeUtc;
        shown.host = record.host;
    }
    ctx.Out(p.json ? ServiceRecordJson(shown).toText() : ServiceRecordText(shown));
    return kExitOk;
}

int Due(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    const QString command = QStringLiteral("history due");
    const Parsed p = ParseArgs(
        command, args,
        {QStringLiteral("--within"), QStringLiteral("--csv"), QStringLiteral("--pdf")}, false);
    if (!p.error.isEmpty())
        return CliUsageError(ctx, p.error);
    int within = kServiceDueSoonDays;
    QString csvPath, pdfPath;
    for (const auto& [option, value] : p.options) {
        if (option == QLatin1String("--within")) {
            bool ok = false;
            within = value.trimmed().toInt(&ok);
            if (!ok || within < 0 || within > 36500)
                return CliUsageError(ctx, QStringLiteral("%1: --within takes a number of days, "
                                                         "not %2")
                                              .arg(command, VisibleText(value)));
        } else {
            (option == QLatin1String("--csv") ? csvPath : pdfPath) = value;
        }
    }
    if (int(p.json) + int(!csvPath.isEmpty()) + int(!pdfPath.isEmpty()) > 1)
        return CliUsageError(ctx,
                             command + QStringLiteral(": --json, --csv or --pdf, one of them"));
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    QString error;
    const QDate today = ctx.clock->today();
    const QList<DueItem> items = WorkshopDueItems(*store, ctx, recorder, within, &error);
    if (!error.isEmpty()) {
        ctx.Err(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (!pdfPath.isEmpty())
        return WriteDueListPdf(items, today, within, pdfPath, ctx);
    if (!csvPath.isEmpty()) {
        if (!WriteFileAtomically(csvPath, DueListCsv(items).toUtf8(), &error)) {
            ctx.Err(QStringLiteral("veklink-cli: ") + error);
            return kExitInput;
        }
        ctx.Out(QStringLiteral("Saved %1 due items as %2")
                    .arg(items.size())
                    .arg(QDir::toNativeSeparators(csvPath)));
        return kExitOk;
    }
    if (p.json) {
        JsonOut list = JsonOut::Array();
        for (const DueItem& i : items) {
            JsonOut o = JsonOut::Object();
            o.add(QStringLiteral("serial"), JsonOut::String(i.serial))
                .add(QStringLiteral("set"),
                     i.set.isEmpty() ? JsonOut::Null() : JsonOut::String(i.set))
                .add(QStringLiteral("what"), JsonOut::String(DueWhatText(i.what)))
                .add(QStringLiteral("due"), i.due ? DateOrNull(*i.due) : JsonOut::Null())
                .add(QStringLiteral("status"), JsonOut::String(DueStatusText(i.status)))
                .add(QStringLiteral("reason"), JsonOut::String(i.reason));
            list.append(o);
        }
        JsonOut o = JsonOut::Object();
        o.add(QStringLiteral("today"), DateOrNull(today))
            .add(QStringLiteral("within"), JsonOut::Int(within))
            .add(QStringLiteral("items"), list);
        ctx.Out(o.toText());
        return kExitOk;
    }
    if (items.isEmpty()) {
        ctx.Out(QStringLiteral("Nothing is due within %1 days.").arg(within));
        return kExitOk;
    }
    QList<QStringList> rows;
    for (const DueItem& i : items)
        rows.append(
            {i.set.isEmpty() ? QStringLiteral("-") : i.set, i.serial,
             i.station.isEmpty() ? QStringLiteral("-") : i.station, DueWhatText(i.what),
             i.due ? Iso(*i.due) : QStringLiteral("now"),
             i.status == DueStatus::Overdue ? QStringLiteral("OVERDUE") : QStringLiteral("due"),
             i.reason});
    PrintColumns(ctx,
                 {QStringLiteral("Set"), QStringLiteral("Serial"), QStringLiteral("Station"),
                  QStringLiteral("What"), QStringLiteral("Due"), QStringLiteral("Status"),
                  QStringLiteral("Reason")},
                 rows, {});
    return kExitOk;
}

int Roster(const QStringList& argsIn, CliContext& ctx, HistoryRecorder& recorder)
{
    QStringList args = argsIn;
    const bool import = !args.isEmpty() && args.first() == QLatin1String("import");
    if (import)
        args.removeFirst();
    const QString command =
        import ? QStringLiteral("history roster import") : QStringLiteral("history roster");
    const Parsed p = ParseArgs(command, args, {}, import);
    if (!p.error.isEmpty())
        return CliUsageError(ctx, p.error);
    if (import && p.operand.isEmpty())
        return CliUsageError(ctx, command + QStringLiteral(": no CSV file given"));
    QList<Wearer> wearers;
    if (import) {
        QByteArray bytes;
        QString error;
        if (!ReadRegularFile(p.operand, 16 * 1024 * 1024, &bytes, &error)) {
            ctx.Err(QStringLiteral("veklink-cli: ") + error);
            return kExitInput;
        }
        const RosterParse parse = ParseRoster(bytes);
        if (!parse.ok()) {
            ctx.Err(QStringLiteral("veklink-cli: %1: nothing imported; fix these rows:")
                        .arg(QDir::toNativeSeparators(p.operand)));
            for (const QString& e : parse.errors)
                ctx.Err(QStringLiteral("  ") + VisibleText(e));
            return kExitUsage;
        }
        wearers = parse.wearers;
    }
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    WorkshopStore ws(*store);
    QString error;
    QList<Wearer> roster = ws.roster(&error);
    if (!error.isEmpty()) {
        ctx.Err(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (import) {
        const RosterImport plan = PlanRosterImport(roster, wearers);
        QList<HistoryRecord> records;
        for (const Wearer& w : plan.changed)
            records.append(WearerRecord(recorder.newRecord(HistoryKind::Wearer), w));
        int written = 0;
        if (!records.isEmpty() && !ws.writeAll(records, &written, &error)) {
            ctx.Err(QStringLiteral("veklink-cli: nothing imported: ") + error);
            return kExitFailed;
        }
        ctx.Out(QStringLiteral("Imported %1: %2 new, %3 changed, %4 unchanged")
                    .arg(QDir::toNativeSeparators(p.operand))
                    .arg(plan.added)
                    .arg(plan.changed.size() - plan.added)
                    .arg(plan.unchanged));
        return kExitOk;
    }
    if (p.json) {
        JsonOut list = JsonOut::Array();
        for (const Wearer& w : roster) {
            JsonOut o = JsonOut::Object();
            o.add(QStringLiteral("name"), JsonOut::String(w.name))
                .add(QStringLiteral("id"), JsonOut::String(w.id))
                .add(QStringLiteral("station"), JsonOut::String(w.station))
                .add(QStringLiteral("tagText"), JsonOut::String(w.tagText));
            list.append(o);
        }
        ctx.Out(list.toText());
        return kExitOk;
    }
    QList<QStringList> rows;
    for (const Wearer& w : roster)
        rows.append(
            {w.id, w.name, w.station.isEmpty() ? QStringLiteral("-") : w.station, w.tagText});
    PrintColumns(ctx,
                 {QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Station"),
                  QStringLiteral("Tag text")},
                 rows, {});
    return kExitOk;
}

}  // namespace

JsonOut RegisterEntryJson(const RegisterEntry& e)
{
    JsonOut o = JsonOut::Object();
    o.add(QStringLiteral("serial"), JsonOut::String(e.serial))
        .add(QStringLiteral("set"), TextOrNull(e.set))
        .add(QStringLiteral("station"), TextOrNull(e.station))
        .add(QStringLiteral("vehicle"), TextOrNull(e.vehicle))
        .add(QStringLiteral("cylinderSerial"), TextOrNull(e.cylinderSerial))
        .add(QStringLiteral("cylinderKind"),
             e.cylinderKind ? JsonOut::String(CylinderKindText(*e.cylinderKind)) : JsonOut::Null())
        .add(QStringLiteral("cylinderMade"),
             e.cylinderMade ? JsonOut::String(e.cylinderMade->text()) : JsonOut::Null())
        .add(QStringLiteral("cylinderTested"),
             e.cylinderTested ? JsonOut::String(e.cylinderTested->text()) : JsonOut::Null())
        .add(QStringLiteral("freeAirLitres"),
             e.freeAirLitres ? JsonOut::Int(*e.freeAirLitres) : JsonOut::Null())
        .add(QStringLiteral("notes"), TextOrNull(e.notes));
    return o;
}

QString RegisterEntryText(const RegisterEntry& e)
{
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("Serial #"), e.serial},
        {QStringLiteral("Set"), OrDash(e.set)},
        {QStringLiteral("Station"), OrDash(e.station)},
        {QStringLiteral("Vehicle"), OrDash(e.vehicle)},
        {QStringLiteral("Cylinder serial"), OrDash(e.cylinderSerial)},
        {QStringLiteral("Cylinder kind"),
         OrDash(e.cylinderKind, [](CylinderKind k) { return QString(CylinderKindText(k)); })},
        {QStringLiteral("Cylinder made"),
         OrDash(e.cylinderMade, [](const YearMonth& m) { return m.text(); })},
        {QStringLiteral("Cylinder tested"),
         OrDash(e.cylinderTested, [](const YearMonth& m) { return m.text(); })},
        {QStringLiteral("Free air"),
         OrDash(e.freeAirLitres, [](int l) { return QStringLiteral("%1 L").arg(l); })},
        {QStringLiteral("Notes"), OrDash(e.notes)},
    };
    qsizetype width = 0;
    for (const auto& f : fields)
        width = qMax(width, f.first.size() + 1);
    QStringList lines;
    for (const auto& [label, value] : fields)
        lines << QStringLiteral("%1 %2").arg(label + u':', -int(width)).arg(VisibleText(value));
    return lines.join(u'\n');
}

JsonOut ServiceRecordJson(const ServiceRecord& r)
{
    JsonOut checks = JsonOut::Array();
    for (const ServiceCheck& c : r.checks) {
        JsonOut o = JsonOut::Object();
        o.add(QStringLiteral("name"), JsonOut::String(c.name))
            .add(QStringLiteral("result"), JsonOut::String(ResultText(c.pass)))
            .add(QStringLiteral("value"),
                 c.value.isEmpty() ? JsonOut::Null() : JsonOut::String(c.value));
        checks.append(o);
    }
    JsonOut o = JsonOut::Object();
    o.add(QStringLiteral("id"), r.id > 0 ? JsonOut::Int(r.id) : JsonOut::Null())
        .add(QStringLiteral("serial"), JsonOut::String(r.serial))
        .add(QStringLiteral("date"), DateOrNull(r.date))
        .add(QStringLiteral("technician"), JsonOut::String(r.technician))
        .add(QStringLiteral("kind"), JsonOut::String(ServiceKindText(r.kind)))
        .add(QStringLiteral("result"), JsonOut::String(ResultText(r.pass)))
        .add(QStringLiteral("checks"), checks)
        .add(QStringLiteral("remarks"), JsonOut::String(r.remarks))
        .add(QStringLiteral("nextDue"), DateOrNull(r.nextDue));
    return o;
}

QString ServiceRecordText(const ServiceRecord& r)
{
    QStringList lines;
    lines << QStringLiteral("Service %1 of %2 on %3 by %4: %5, %6")
                 .arg(r.id > 0 ? QString::number(r.id) : QStringLiteral("(queued)"), r.serial,
                      Iso(r.date), VisibleText(r.technician), ServiceKindText(r.kind),
                      ResultText(r.pass));
    for (const ServiceCheck& c : r.checks)
        lines << QStringLiteral("  %1: %2%3")
                     .arg(VisibleText(c.name), ResultText(c.pass),
                          c.value.isEmpty() ? QString()
                                            : QStringLiteral(" (%1)").arg(VisibleText(c.value)));
    if (!r.remarks.isEmpty())
        lines << QStringLiteral("  Remarks: ") + VisibleText(r.remarks);
    lines << QStringLiteral("  Next due: ") + Iso(r.nextDue);
    if (!r.corrects.isEmpty())
        lines << QStringLiteral("  Corrects: ") + r.corrects;
    return lines.join(u'\n');
}

QList<DueItem> WorkshopDueItems(HistoryStore& store, CliContext& ctx, HistoryRecorder& recorder,
                                int withinDays, QString* error)
{
    WorkshopStore ws(store);
    DueRules rules = DueRulesOf(ctx.Settings());
    rules.serviceIntervalDays = recorder.config().serviceIntervalDays;
    const QList<DueFacts> facts = ws.dueFacts(error);
    if (!error->isEmpty())
        return {};
    return DueItems(facts, rules, ctx.clock->today(), withinDays);
}

QString WorkshopHelpText()
{
    QString text;
    for (std::span<const HistorySubcommand> table :
         {WorkshopSubcommands(), HistoryFileSubcommands()})
        for (const HistorySubcommand& c : table)
            text += QString::fromUtf8(c.help);
    return text;
}

QString ShownInstrument(HistoryStore& store, const QString& serialOrSet, QString* error)
{
    WorkshopStore ws(store);
    return ws.resolve(serialOrSet, error);
}

namespace {

// Who and when: "2026-11-02 09:14 Miller (mmiller@ws-3)".
QString Stamp(const QDateTime& utc, const QString& technician, const QString& login,
              const QString& host)
{
    QString who = VisibleText(technician);
    if (!login.isEmpty() || !host.isEmpty())
        who += QStringLiteral(" (%1@%2)").arg(VisibleText(login), VisibleText(host));
    return (utc.isValid() ? DisplayLocal(utc) : QStringLiteral("-")) + u' ' + who;
}

QString ChangeText(const RegisterChange& c)
{
    QStringList parts;
    const QJsonObject d = RegisterDetail(c.fields, c.cleared);
    for (const QString& name : RegisterFieldNames()) {
        if (!d.contains(name))
            continue;
        const QJsonValue v = d.value(name);
        parts << (v.isNull()     ? name + QStringLiteral(" cleared")
                  : v.isDouble() ? QStringLiteral("%1 %2").arg(name).arg(v.toInt())
                                 : QStringLiteral("%1 \"%2\"").arg(name, v.toString()));
    }
    return parts.join(QStringLiteral(", "));
}

struct WorkshopShow {
    RegisterEntry entry;
    QList<ServiceRecord> services;  // all, oldest first
    QList<RegisterChange> changes;
};

bool LoadShow(HistoryStore& store, const QString& serial, WorkshopShow* show, QString* error)
{
    WorkshopStore ws(store);
    error->clear();
    show->entry = ws.registerEntry(serial, error);
    if (error->isEmpty())
        show->services = ws.serviceRecords(serial, error);
    if (error->isEmpty())
        show->changes = ws.registerTrail(serial, error);
    return error->isEmpty();
}

}  // namespace

bool PrintWorkshopShow(CliContext& ctx, HistoryStore& store, const QString& serial, bool trail,
                       QString* error)
{
    WorkshopShow show;
    if (!LoadShow(store, serial, &show, error))
        return false;
    ctx.Out(QString());
    ctx.Out(QStringLiteral("Register:"));
    for (const QString& line : RegisterEntryText(show.entry).split(u'\n'))
        ctx.Out(QStringLiteral("  ") + line);
    const QList<ServiceRecord> standing = StandingServices(show.services);
    ctx.Out(QString());
    ctx.Out(QStringLiteral("Services (%1):").arg(standing.size()));
    for (const ServiceRecord& r : standing)
        for (const QString& line : ServiceRecordText(r).split(u'\n'))
            ctx.Out(QStringLiteral("  ") + line);
    if (!trail)
        return true;
    ctx.Out(QString());
    ctx.Out(QStringLiteral("Trail:"));
    struct Line {
        QDateTime when;
        QString text;
    };
    QList<Line> lines;
    for (const RegisterChange& c : show.changes)
        lines.append({c.timeUtc, QStringLiteral("  %1  register %2: %3")
                                     .arg(Stamp(c.timeUtc, c.technician, c.login, c.host), c.key,
                                          VisibleText(ChangeText(c)))});
    for (const ServiceRecord& r : show.services)
        lines.append(
            {r.recordedUtc,
             QStringLiteral("  %1  service %2 (%3): %4 %5 %6%7")
                 .arg(Stamp(r.recordedUtc, r.technician, r.login, r.host), QString::number(r.id),
                      r.key, Iso(r.date), ServiceKindText(r.kind), ResultText(r.pass),
                      r.corrects.isEmpty() ? QString()
                                           : QStringLiteral(", corrects ") + r.corrects)});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.when < b.when; });
    for (const Line& l : lines)
        ctx.Out(l.text);
    return true;
}

bool AddWorkshopJson(JsonOut& object, HistoryStore& store, const QString& serial, bool trail,
                     QString* error)
{
    WorkshopShow show;
    if (!LoadShow(store, serial, &show, error))
        return false;
    JsonOut services = JsonOut::Array();
    for (const ServiceRecord& r : StandingServices(show.services))
        services.append(ServiceRecordJson(r));
    object.add(QStringLiteral("register"), RegisterEntryJson(show.entry))
        .add(QStringLiteral("services"), services);
    if (!trail)
        return true;
    JsonOut list = JsonOut::Array();
    auto who = [](JsonOut& o, const QString& key, const QDateTime& utc, const QString& technician,
                  const QString& login, const QString& host) {
        o.add(QStringLiteral("key"), JsonOut::String(key))
            .add(QStringLiteral("timeUtc"), JsonOut::String(IsoUtc(utc, IsoPrecision::Seconds)))
            .add(QStringLiteral("technician"), JsonOut::String(technician))
            .add(QStringLiteral("login"), JsonOut::String(login))
            .add(QStringLiteral("host"), JsonOut::String(host));
    };
    for (const RegisterChange& c : show.changes) {
        JsonOut o = JsonOut::Object();
        o.add(QStringLiteral("record"), JsonOut::String(kRegisterKind));
        who(o, c.key, c.timeUtc, c.technician, c.login, c.host);
        o.add(QStringLiteral("changes"),
              JsonOut::FromJson(RegisterDetail(c.fields, c.cleared), RegisterFieldNames()));
        list.append(o);
    }
    for (const ServiceRecord& r : show.services) {
        JsonOut o = JsonOut::Object();
        o.add(QStringLiteral("record"), JsonOut::String(kServiceRecordKind));
        who(o, r.key, r.recordedUtc, r.technician, r.login, r.host);
        o.add(QStringLiteral("service"), ServiceRecordJson(r))
            .add(QStringLiteral("corrects"),
                 r.corrects.isEmpty() ? JsonOut::Null() : JsonOut::String(r.corrects));
        list.append(o);
    }
    object.add(QStringLiteral("trail"), list);
    return true;
}

std::span<const HistorySubcommand> WorkshopSubcommands()
{
    static const HistorySubcommand kCommands[] = {
        {"register", Register,
         "  register SERIAL|SET [--set TEXT] [--station TEXT] [--vehicle TEXT]\n"
         "           [--cylinder-serial TEXT] [--cylinder-kind KIND] [--cylinder-made YYYY-MM]\n"
         "           [--cylinder-tested YYYY-MM] [--free-air-litres N] [--notes TEXT] [--json]\n"
         "      records the changed fields of the set's register entry and prints the entry;\n"
         "      KIND: steel, aluminium, hoop-wrapped, composite; an empty TEXT clears a field\n"},
        {"service", Service,
         "  service SERIAL|SET --date YYYY-MM-DD [--kind KIND] [--check \"NAME=pass|fail[:VALUE]"
         "\"]...\n"
         "          [--result pass|fail] [--remarks TEXT] [--technician NAME]\n"
         "          [--next-due YYYY-MM-DD] [--corrects SERVICE_ID] [--json]\n"
         "      records a service (never in the future); KIND: annual, repair, after-use, other\n"},
        {"due", Due,
         "  due [--within DAYS] [--json | --csv OUT | --pdf OUT]\n"
         "      every service and cylinder test or life due within DAYS (30) and every overdue\n"},
        {"roster", Roster,
         "  roster [--json] | roster import FILE.csv\n"
         "      the wearer roster; the CSV has a header: name,id,station[,tag_name]\n"},
    };
    return kCommands;
}

}  // namespace vek
