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

// An invalid QDate stands for "no date" here, which JSON shows as null.
JsonOut DateOrNull(const QDate& date)
{
    return date.isValid() ? JsonOut::string(date.toString(Qt::ISODate)) : JsonOut::null();
}

QString Iso(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// The arguments of a subcommand: its one operand and its options with their values, in order.
struct Parsed {
    QString operand;
    // Kept as a list in the order given, repeats included. Service can so collect several --check
    // options, while for most others the caller's loop lets the last value win.
    QList<std::pair<QString, QString>> options;
    bool json = false;
    QString error;  // a usage error
};

// Splits the arguments without judging the values, which is left to each subcommand. operand says
// whether a bare argument is allowed at all; a second one is an error. Parsing stops at the first
// problem, so the caller must look at error before it uses the rest.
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
            // The next argument is the value whatever it looks like: "--notes --json" gives the
            // notes the text "--json" and does not turn JSON on.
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
    // The store is asked first, so a number it can resolve gives what the store knows. Only text
    // it finds nothing for goes on to the digit check below.
    const QString serial = ws.resolve(text, &error);
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        *rc = kExitFailed;
        return {};
    }
    if (!serial.isEmpty())
        return serial;
    // One to ten digits name an instrument that may be new, so "12345" is returned as it is.
    // Anything else, such as an unknown set "A12", ends in a usage error.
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
    // A queued record counts as success for the caller, but its message still goes to stderr. The
    // callers turn false into kExitFailed.
    const RecordOutcome outcome = recorder.record(record);
    if (outcome.written)
        return true;
    ctx.errLine(QStringLiteral("veklink-cli: ") + outcome.message);
    return outcome.queued;
}

// Works in three steps: check the options, compare them with the stored entry, and record only the
// difference. A call without options, or with values that are already stored, records nothing and
// simply prints the entry.
int Register(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    const QString command = QStringLiteral("history register");
    // The order matters: an option's position in this list is used as the index into
    // RegisterFieldNames(). A new option has to go in at the same place in both, or an empty value
    // would clear the wrong field.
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
            // Removing the name before adding it keeps each field in the list once, however often
            // its option is given empty.
            cleared.removeAll(field);
            cleared << field;
            continue;
        }
        // A later value takes back an earlier clearing: --station "" followed by --station North
        // sets North and clears nothing.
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
            // Only --cylinder-made and --cylinder-tested are left for this branch. They share the
            // parsing and differ in the field they fill.
            const std::optional<YearMonth> ym = YearMonth::parse(value);
            if (!ym)
                return CliUsageError(ctx, QStringLiteral("%1: %2 takes YYYY-MM, not %3")
                                              .arg(command, option, VisibleText(value)));
            (option == QLatin1String("--cylinder-made") ? given.cylinderMade
                                                        : given.cylinderTested) = ym;
        }
    }
    // Opened only now, so a mistyped value is told even when the history cannot be reached.
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    WorkshopStore ws(*store);
    int rc = kExitOk;
    const QString serial = Instrument(ctx, ws, command, p.operand, &rc);
    if (serial.isEmpty())
        return rc;
    QString error;
    // error is looked at after the comparison below. That part works on local values alone, and
    // nothing is recorded before the check.
    RegisterEntry current = ws.registerEntry(serial, &error);
    // Only what changes is recorded.
    RegisterEntry change;
    change.serial = serial;
    // Copies a value only when it was given and differs from the stored one. With North stored,
    // --station North leaves change.station empty, and --station South sets it.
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
    // Dresses the stored entry as a change, so that FoldRegister can lay the new change over it
    // further down.
    const RegisterChange asRecord{{}, {}, {}, {}, {}, current, {}};
    // A field is cleared only when it holds something.
    const QJsonObject now = RegisterDetail(current, {});
    // The names from RegisterFieldNames() are looked up as keys of the object RegisterDetail
    // makes, so the two have to use the same names.
    for (const QString& field : cleared)
        if (now.contains(field))
            clear << field;
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (!change.empty() || !clear.isEmpty()) {
        // Two different outcomes: a refusal means the values do not fit and is a usage error; a
        // filled error means the store could not answer and gives kExitFailed. Both have to be
        // ruled out before the record is made.
        if (const WorkshopRefusal refusal = ws.checkRegister(change, &error))
            return CliUsageError(ctx,
                                 command + QStringLiteral(": ") + VisibleText(refusal.message));
        if (!error.isEmpty()) {
            ctx.errLine(QStringLiteral("veklink-cli: ") + error);
            return kExitFailed;
        }
        if (!Record(ctx, recorder,
                    RegisterChangeRecord(recorder.newRecord(HistoryKind::Register), change, clear)))
            return kExitFailed;
        // The new entry is worked out here and not read back, so the printed result is right even
        // when the record was only queued and is not in the database yet.
        current =
            FoldRegister(serial, {asRecord, RegisterChange{{}, {}, {}, {}, {}, change, clear}});
    }
    ctx.outLine(p.json ? RegisterEntryJson(current).toText() : RegisterEntryText(current));
    return kExitOk;
}

// The length check holds the text to the full ten characters of yyyy-MM-dd. Space around it is
// trimmed first, so " 2026-03-01 " is accepted; 2026-02-30 is not, since that day does not exist.
std::optional<QDate> IsoDateArg(const QString& text)
{
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() || text.trimmed().size() != 10)
        return std::nullopt;
    return d;
}

// Fills the record in layers: the options first, then defaults for what was left out, then the
// instrument and the store's own checks. Nothing is recorded until all of them have passed.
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
    // Empty until --result is given, so that "not said" can be told from "fail" when the outcome
    // is settled below.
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
            // Remembers that --date was among the options, since --next-due comes through the same
            // branch and must not count as the service's date.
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
            // Each --check adds one entry, where the other options replace an earlier value.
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
            // Only --corrects is left here, because ParseArgs lets no option through that is not
            // in the list above.
            r.corrects = value.trimmed();
        }
    }
    if (!dated)
        return CliUsageError(ctx, command + QStringLiteral(": --date YYYY-MM-DD is needed"));
    // A given --result outweighs the checks: --result pass stands even beside a failed check.
    // Without it the checks decide.
    r.pass = result.value_or(ServicePassed(r.checks));
    if (r.technician.isEmpty())
        r.technician = recorder.technician();
    // Has to come after the date and the result are settled, since the proposal is worked out from
    // both. A --next-due from the user is kept.
    if (!r.nextDue.isValid())
        r.nextDue = ProposedNextDue(r.date, r.pass, recorder.config().serviceIntervalDays);
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    WorkshopStore ws(*store);
    int rc = kExitOk;
    r.serial = Instrument(ctx, ws, command, p.operand, &rc);
    if (r.serial.isEmpty())
        return rc;
    QString error;
    // The check gets a pointer to r and can change it, so the record is built from r only after
    // this call.
    if (const WorkshopRefusal refusal = ws.checkService(&r, ctx.clock->today(), &error))
        return CliUsageError(ctx, command + QStringLiteral(": ") + VisibleText(refusal.message));
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    const HistoryRecord record =
        ServiceRecordRecord(recorder.newRecord(HistoryKind::ServiceRecord), r);
    if (!Record(ctx, recorder, record))
        return kExitFailed;
    // With its id when it is in the database; a queued record gets one when it is synced.
    const std::optional<ServiceRecord> stored = ws.serviceRecord(record.key, &error);
    ServiceRecord shown = stored.value_or(r);
    // The record was queued and has no row to read back. What was entered is shown instead, with
    // the key, time and computer taken from the record so that it can still be recognised.
    if (!stored) {
        shown.key = record.key;
        shown.recordedUtc = record.timeUtc;
        shown.host = record.host;
    }
    ctx.outLine(p.json ? ServiceRecordJson(shown).toText() : ServiceRecordText(shown));
    return kExitOk;
}

// One list of due items in four forms: PDF, CSV, JSON or a table. The options are checked before
// the store is opened.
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
            // 0 is allowed and sets the limit at today; the upper end is 36500 days. toInt clears
            // ok for anything that is not a whole number, so "30d" is refused and not read as 30.
            if (!ok || within < 0 || within > 36500)
                return CliUsageError(ctx, QStringLiteral("%1: --within takes a number of days, "
                                                         "not %2")
                                              .arg(command, VisibleText(value)));
        } else {
            (option == QLatin1String("--csv") ? csvPath : pdfPath) = value;
        }
    }
    // Adds up the forms that were asked for: --json with --csv gives 2 and is refused, none gives
    // 0 and leads to the table.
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
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (!pdfPath.isEmpty())
        return WriteDueListPdf(items, today, within, pdfPath, ctx);
    if (!csvPath.isEmpty())
        return SaveListCsv(ctx, csvPath, DueListCsv(items),
                           QStringLiteral("%1 due items").arg(items.size()));
    if (p.json) {
        JsonOut list = JsonOut::array();
        for (const DueItem& i : items) {
            // set and due are null when there is nothing to say; the table shows "-" and "now" for
            // the same cases.
            JsonOut o = JsonOut::object();
            o.add(QStringLiteral("serial"), JsonOut::string(i.serial))
                .add(QStringLiteral("set"),
                     i.set.isEmpty() ? JsonOut::null() : JsonOut::string(i.set))
                .add(QStringLiteral("what"), JsonOut::string(DueWhatText(i.what)))
                .add(QStringLiteral("due"), i.due ? DateOrNull(*i.due) : JsonOut::null())
                .add(QStringLiteral("status"), JsonOut::string(DueStatusText(i.status)))
                .add(QStringLiteral("reason"), JsonOut::string(i.reason));
            list.append(o);
        }
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("today"), DateOrNull(today))
            .add(QStringLiteral("within"), JsonOut::integer(within))
            .add(QStringLiteral("items"), list);
        ctx.outLine(o.toText());
        return kExitOk;
    }
    if (items.isEmpty()) {
        ctx.outLine(QStringLiteral("Nothing is due within %1 days.").arg(within));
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

// Lists the roster, or with the word import in front merges a CSV file into it. Both ways read the
// stored roster first; the import needs it to tell new wearers from changed ones.
int Roster(const QStringList& argsIn, CliContext& ctx, HistoryRecorder& recorder)
{
    QStringList args = argsIn;
    const bool import = !args.isEmpty() && args.first() == QLatin1String("import");
    if (import)
        args.removeFirst();
    const QString command =
        import ? QStringLiteral("history roster import") : QStringLiteral("history roster");
    // The operand is allowed for an import only, so "history roster names.csv" without the word
    // import is refused instead of listing the roster as if the file had been read.
    const Parsed p = ParseArgs(command, args, {}, import);
    if (!p.error.isEmpty())
        return CliUsageError(ctx, p.error);
    if (import && p.operand.isEmpty())
        return CliUsageError(ctx, command + QStringLiteral(": no CSV file given"));
    QList<Wearer> wearers;
    if (import) {
        QByteArray bytes;
        QString error;
        // Files are read up to 16 * 1024 * 1024 = 16,777,216 bytes.
        if (!ReadRegularFile(p.operand, 16 * 1024 * 1024, &bytes, &error)) {
            ctx.errLine(QStringLiteral("veklink-cli: ") + error);
            return kExitInput;
        }
        const RosterParse parse = ParseRoster(bytes);
        // One bad row stops the whole import, before the store is opened. All the errors found are
        // listed, so the file can be put right in one go.
        if (!parse.ok()) {
            ctx.errLine(QStringLiteral("veklink-cli: %1: nothing imported; fix these rows:")
                            .arg(QDir::toNativeSeparators(p.operand)));
            for (const QString& e : parse.errors)
                ctx.errLine(QStringLiteral("  ") + VisibleText(e));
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
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    if (import) {
        // Compares the file with the stored roster, so that only wearers who are new or differ get
        // a record. Importing the same file again should then count them as unchanged.
        const RosterImport plan = PlanRosterImport(roster, wearers);
        QList<HistoryRecord> records;
        for (const Wearer& w : plan.changed)
            records.append(WearerRecord(recorder.newRecord(HistoryKind::Wearer), w));
        int written = 0;
        // The records go to the store in a single call, which is left out when there are none: a
        // file that changes nothing is a success with its counts printed.
        if (!records.isEmpty() && !ws.writeAll(records, &written, &error)) {
            ctx.errLine(QStringLiteral("veklink-cli: nothing imported: ") + error);
            return kExitFailed;
        }
        // plan.changed holds the new wearers too, so they are subtracted: five entries of which
        // two are new print as "2 new, 3 changed".
        ctx.outLine(QStringLiteral("Imported %1: %2 new, %3 changed, %4 unchanged")
                        .arg(QDir::toNativeSeparators(p.operand))
                        .arg(plan.added)
                        .arg(plan.changed.size() - plan.added)
                        .arg(plan.unchanged));
        return kExitOk;
    }
    if (p.json) {
        JsonOut list = JsonOut::array();
        for (const Wearer& w : roster) {
            JsonOut o = JsonOut::object();
            o.add(QStringLiteral("name"), JsonOut::string(w.name))
                .add(QStringLiteral("id"), JsonOut::string(w.id))
                .add(QStringLiteral("station"), JsonOut::string(w.station))
                .add(QStringLiteral("tagText"), JsonOut::string(w.tagText));
            list.append(o);
        }
        ctx.outLine(list.toText());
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

// error must point to a string that is empty on entry: it is read without a null check, and text
// already in it would be taken for a failure of the query. An empty list alone means that nothing
// is due.
QList<DueItem> WorkshopDueItems(HistoryStore& store, CliContext& ctx, HistoryRecorder& recorder,
                                int withinDays, QString* error)
{
    WorkshopStore ws(store);
    // The rules come from the settings, but the service interval is replaced by the recorder's.
    // Service proposes its next date from the same value, so the list and the proposals agree.
    DueRules rules = DueRulesOf(ctx.settings());
    rules.serviceIntervalDays = recorder.config().serviceIntervalDays;
    const QList<DueFacts> facts = ws.dueFacts(error);
    if (!error->isEmpty())
        return {};
    return DueItems(facts, rules, ctx.clock->today(), withinDays);
}

// Joins the help texts of both tables in their order, so a subcommand added to either one shows up
// without a change here.
QString WorkshopHelpText()
{
    QString text;
    for (std::span<const HistorySubcommand> table :
         {WorkshopSubcommands(), HistoryFileSubcommands()})
        for (const HistorySubcommand& c : table)
            text += QString::fromUtf8(c.help);
    return text;
}

// The table pairs each name with its function and help text. It is static because the span only
// points at it; a local array would be gone when the caller reads it.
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
