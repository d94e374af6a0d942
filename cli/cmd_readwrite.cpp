// veklink-cli read / write: "Read Settings" and "Write Settings" of the instrument window.
#include "cli/cmd_flowsupport.h"
#include "cli/jsonout.h"
#include "core/access.h"
#include "core/datetimeformat.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <functional>
#include <map>

namespace vek {

namespace {

// The text helpers return an empty string for a setting they have no words for. JSON gives null
// for it, where the text output shows "(none)" through Choice.
JsonOut TextOrNull(const QString& text)
{
    return text.isEmpty() ? JsonOut::null() : JsonOut::string(text);
}

// The plain-text twin of TextOrNull: a line such as "Cylinder Type: " is not left blank when the
// helper has no words for the value.
QString Choice(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("(none)") : text;
}

// What the instrument window shows after a read: text lines, or the JSON object with --json.
void PrintInstrument(CliContext& ctx, const InstrumentFlows& flows, bool json)
{
    // Without an identity the printing goes on with a default-constructed one, so a good read has
    // to come first. RunRead and RunWrite both return before this call when ReadAll fails.
    const InstrumentIdentity id = flows.identity().value_or(InstrumentIdentity{});
    const QString address = InstrumentIdText(flows.address());
    const QString serial = SerialText(id.serial);
    const QString firmware = FirmwareText(id.firmwareMajor, id.firmwareMinor);
    const QString type = Hex2(id.type);
    const InstrumentEntries& e = flows.entries();
    const InstrumentSettings& s = e.settings;
    if (json) {
        JsonOut radio = JsonOut::null();
        // Without a radio part the JSON still carries the key radioModule, with the value null, so
        // a script can test the value instead of the key. The text output leaves its three radio
        // lines out altogether.
        if (id.radio) {
            radio = JsonOut::object();
            const QString radioFirmware =
                FirmwareText(id.radio->firmwareMajor, id.radio->firmwareMinor);
            radio.add(QStringLiteral("serialId"), JsonOut::string(SerialText(id.radio->serial)))
                .add(QStringLiteral("firmware"), JsonOut::string(radioFirmware))
                .add(QStringLiteral("preferredBaseId"), JsonOut::string(Hex2(id.radio->baseId)));
        }
        JsonOut settings = JsonOut::object();
        settings.add(QStringLiteral("temperatureAlarm"), JsonOut::boolean(s.temperatureAlarm))
            .add(QStringLiteral("temperature"), JsonOut::integer(s.temperature))
            .add(QStringLiteral("cylinderType"), TextOrNull(CylinderText(s.cylinder)))
            .add(QStringLiteral("timeRemaining"), TextOrNull(TimeRemainingText(s.timeRemaining)))
            .add(QStringLiteral("regulatorLocation"), TextOrNull(LocationText(s.location)))
            .add(QStringLiteral("tagMemory"), TextOrNull(TagMemoryText(s.tagMemory)));
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("instrumentId"), JsonOut::string(address))
            .add(QStringLiteral("serialId"), JsonOut::string(serial))
            .add(QStringLiteral("firmware"), JsonOut::string(firmware))
            .add(QStringLiteral("type"), JsonOut::string(type))
            .add(QStringLiteral("date"), JsonOut::string(EntryDateText(e.date)))
            .add(QStringLiteral("time"), JsonOut::string(EntryTimeText(e.time, flows.identity())))
            .add(QStringLiteral("radioModule"), radio)
            .add(QStringLiteral("settings"), settings);
        // The return keeps the text lines below out of the output, so that --json prints the
        // object and nothing after it.
        ctx.outLine(o.toText());
        return;
    }
    ctx.outLine(QStringLiteral("Instr. ID: ") + address);
    ctx.outLine(QStringLiteral("Serial ID: ") + serial);
    ctx.outLine(QStringLiteral("Firmware: ") + firmware);
    ctx.outLine(QStringLiteral("Type: ") + type);
    ctx.outLine(QStringLiteral("Date: ") + EntryDateText(e.date));
    ctx.outLine(QStringLiteral("Time: ") + EntryTimeText(e.time, flows.identity()));
    if (id.radio) {
        ctx.outLine(QStringLiteral("Radiomodul serial ID: ") + SerialText(id.radio->serial));
        ctx.outLine(QStringLiteral("Radiomodul firmware version: ")
                    + FirmwareText(id.radio->firmwareMajor, id.radio->firmwareMinor));
        ctx.outLine(QStringLiteral("Prefered base ID: ") + Hex2(id.radio->baseId));
    }
    ctx.outLine(QStringLiteral("Temperature Alarm: ")
                + (s.temperatureAlarm ? QStringLiteral("on") : QStringLiteral("off")));
    ctx.outLine(QStringLiteral("Temperature: ") + QString::number(s.temperature));
    ctx.outLine(QStringLiteral("Cylinder Type: ") + Choice(CylinderText(s.cylinder)));
    ctx.outLine(QStringLiteral("Time Remaining Calculation: ")
                + Choice(TimeRemainingText(s.timeRemaining)));
    ctx.outLine(QStringLiteral("Location of regulator: ") + Choice(LocationText(s.location)));
    ctx.outLine(QStringLiteral("Duration of ID Tag Memory: ") + Choice(TagMemoryText(s.tagMemory)));
}

// The flow's own messages come first. The general communication error is printed only when there
// are none, so a failure is not silent. An operation the flow refused gives kExitUsage, any other
// failure kExitFailed.
int ReportFailure(CliContext& ctx, const FlowOutcome& outcome)
{
    PrintFlowMessages(ctx, outcome.messages);
    if (outcome.messages.isEmpty())
        PrintCommunicationError(ctx);
    return outcome.refused ? kExitUsage : kExitFailed;
}

// Reads the instrument as "Read Settings" does; prints the failure.
bool ReadAll(CliContext& ctx, InstrumentFlows& flows, int* rc)
{
    // finish() is called before either branch prints, so the messages do not run into the progress
    // display. *rc is set on failure only; after a good read it keeps the caller's value.
    CliProgress progress(ctx, flows);
    const FlowOutcome outcome = flows.readInstrument(true);
    progress.finish();
    if (!outcome.ok) {
        *rc = ReportFailure(ctx, outcome);
        return false;
    }
    PrintFlowMessages(ctx, outcome.messages);  // warnings of a good read
    return true;
}

// "--date" as yyyy-mm-dd or as the short date of this system with a four-digit year, and
// nothing more (not even a line end after it); an invalid date when it is neither. A two-digit
// year would be bent into some century, and old firmware folds it into another decade.
QDate ParseDateOption(const QString& value)
{
    // anchoredPattern makes the whole string match, which is what shuts out a trailing line end.
    static const QRegularExpression iso(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    // A value of this shape is settled here and does not go on to the local format. 2026-02-31 has
    // the shape but gives an invalid QDate, which ParseWriteOptions then tells as a date that does
    // not exist.
    if (iso.match(value).hasMatch())
        return QDate::fromString(value, Qt::ISODate);
    // Space around the value is refused before ParseShortDate sees it, so the result does not
    // depend on how that function treats it.
    if (value != value.trimmed())
        return QDate();
    return ParseShortDate(value, QLocale::system(), YearDigits::Four);
}

// Written as a date is written here (yyyy-mm-dd, or this system's short date with its
// separators), whatever the numbers: 31.02.2026 is then a date that does not exist.
bool HasDateShape(const QString& value)
{
    // Looser than the pattern in ParseDateOption: month and day may have one digit. 2026-2-31 is
    // therefore told as "is not a date" and not as a wrong way of writing one.
    static const QRegularExpression iso(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{1,2}-\\d{1,2}")));
    // The short date's letters become digits: four for the year, one or two for the rest.
    const QString format = ShortDateFormat();
    QString shape;
    // Each pass takes one run of equal characters. From dd.MM.yyyy come the runs dd, ".", MM, "."
    // and yyyy, and the shape \d{1,2}\.\d{1,2}\.\d{4}. Separators are escaped, since a bare dot in
    // the pattern would match any character.
    for (qsizetype i = 0; i < format.size();) {
        qsizetype j = i;
        while (j < format.size() && format.at(j) == format.at(i))
            ++j;
        const QString run = format.mid(i, j - i);
        if (!format.at(i).isLetter())
            shape += QRegularExpression::escape(run);
        else
            shape += format.at(i).toLower() == u'y' ? QStringLiteral("\\d{4}")
                                                    : QStringLiteral("\\d{1,2}");
        i = j;
    }
    const QRegularExpression local(QRegularExpression::anchoredPattern(shape));
    return iso.match(value).hasMatch() || local.match(value).hasMatch();
}

// An empty optional means that the option was not given; RunWrite then keeps the value it has just
// read from the instrument.
struct WriteOptions {
    bool pcTime = false;
    std::optional<QDate> date;
    std::optional<QTime> time;
    std::optional<bool> alarm;
    std::optional<int> temperature;
    std::optional<Cylinder> cylinder;
    std::optional<TimeRemaining> timeRemaining;
    std::optional<RegulatorLocation> location;
    std::optional<TagMemory> tagMemory;
    bool passwordStdin = false;
};

// The value is lowered before the lookup, so the keys in choices must be lower case or they cannot
// match. out is changed only when a key is found.
template <typename T>
bool Pick(const QString& value, const std::map<QString, T>& choices, std::optional<T>& out)
{
    const auto it = choices.find(value.toLower());
    if (it == choices.end())
        return false;
    out = it->second;
    return true;
}

// Returns the first problem, without the "write: " that RunWrite puts before it, or an empty
// string. After a problem o may be half filled and must not be used. When an option is repeated,
// the last value counts.
QString ParseWriteOptions(QStringList args, WriteOptions& o)
{
    // This option has to leave args first, because the loop below would refuse it as unexpected.
    o.passwordStdin = TakePasswordStdinOption(args);
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--pc-time")) {
            o.pcTime = true;
            continue;
        }
        // The name is checked before a value is taken, so an unknown option is reported as such
        // even when it stands last. A new option needs both an entry here and a branch below: with
        // the entry alone its value would be taken and dropped, since ok starts as true.
        static const QStringList withValue = {"--date",        "--time",      "--temperature-alarm",
                                              "--temperature", "--cylinder",  "--time-remaining",
                                              "--location",    "--tag-memory"};
        if (!withValue.contains(a))
            return QStringLiteral("unexpected argument ") + a;
        if (args.isEmpty())
            return a + QStringLiteral(" needs a value");
        const QString v = args.takeFirst();
        bool ok = true;
        if (a == QLatin1String("--date")) {
            // Checked here, before the old-firmware fold could bend it into the decade.
            const QDate date = ParseDateOption(v);
            if (!date.isValid() && HasDateShape(v))
                return QStringLiteral("%1 is not a date.").arg(v);
            if (!date.isValid())
                return QStringLiteral("--date takes a date as yyyy-mm-dd or %1, not \"%2\"")
                    .arg(ShortDateFormat().toLower(), v);
            if (!IsInstrumentDate(date))
                return QStringLiteral(
                           "--date: the instrument takes dates from 2000 to 2099 only (%1)")
                    .arg(v);
            o.date = date;
        } else if (a == QLatin1String("--time")) {
            const QTime time = ParseEntryTime(v, TimeText::Exact);
            if (!time.isValid())
                return QStringLiteral("--time takes hh:nn, 00:00 to 23:59, not \"%1\"").arg(v);
            o.time = time;
        } else if (a == QLatin1String("--temperature-alarm")) {
            ok = Pick<bool>(v, {{"on", true}, {"off", false}}, o.alarm);
        } else if (a == QLatin1String("--temperature")) {
            const int f = v.toInt(&ok);
            // Both ends are allowed: 120 and 180 pass, 119 does not. toInt clears ok for text such
            // as "150.5", and ok is tested first, so the 0 it returns is not taken for a
            // temperature.
            ok = ok && f >= 120 && f <= 180;
            if (!ok)
                return QStringLiteral(
                    "--temperature takes whole degrees Fahrenheit from 120 to 180");
            o.temperature = f;
        } else if (a == QLatin1String("--cylinder")) {
            ok = Pick<Cylinder>(v,
                                {{"4500", Cylinder::Psi4500},
                                 {"3000", Cylinder::Psi3000},
                                 {"2216", Cylinder::Psi2216}},
                                o.cylinder);
        } else if (a == QLatin1String("--time-remaining")) {
            ok = Pick<TimeRemaining>(
                v, {{"0psi", TimeRemaining::Psi0}, {"low-alarm", TimeRemaining::LowAlarm}},
                o.timeRemaining);
        } else if (a == QLatin1String("--location")) {
            ok = Pick<RegulatorLocation>(
                v, {{"mmr", RegulatorLocation::MMR}, {"bmr", RegulatorLocation::BMR}}, o.location);
        } else if (a == QLatin1String("--tag-memory")) {
            ok = Pick<TagMemory>(
                v, {{"delete-24h", TagMemory::Delete24h}, {"keep", TagMemory::Keep}}, o.tagMemory);
        }
        // Reached with ok false only from the Pick branches; the date, time and temperature
        // branches return their own message earlier.
        if (!ok)
            return QStringLiteral("invalid value \"%1\" for %2").arg(v, a);
    }
    // The combinations are checked after the loop because the options may come in any order.
    if (o.pcTime && (o.date || o.time))
        return QStringLiteral("--pc-time cannot go with --date or --time");
    if (o.time && !o.date)
        return QStringLiteral("--time needs --date (or --pc-time for the PC's date and time)");
    return {};
}

}  // namespace

// The arguments are checked before the session is made, so a mistyped option does not touch the
// instrument.
int RunRead(const QStringList& args, CliContext& ctx)
{
    bool json = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--json"))
            json = true;
        else
            return CliUsageError(ctx, QStringLiteral("read: unexpected argument ") + a);
    }
    CliInstrumentSession session(ctx);
    int rc = kExitOk;
    // The || keeps ReadAll from running when the link did not open. Whichever of the two fails has
    // set rc.
    if (!session.open(&rc) || !ReadAll(ctx, session.flows(), &rc))
        return rc;
    PrintInstrument(ctx, session.flows(), json);
    return kExitOk;
}

// A write is read, change, write: the flow takes a complete set of entries, so the instrument is
// read first and only the given options are laid over the result.
int RunWrite(const QStringList& args, CliContext& ctx)
{
    QStringList rest = args;
    // --json is taken out here because ParseWriteOptions does not know it and would report it as
    // unexpected.
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    WriteOptions o;
    const QString error = ParseWriteOptions(rest, o);
    if (!error.isEmpty())
        return CliUsageError(ctx, QStringLiteral("write: ") + error);

    CliInstrumentSession session(ctx);
    // The temperature threshold and the cylinder type are changed at the full level only.
    int level = AccessBasic;
    // The level is asked for before session.open, so a refused password ends the command before
    // the instrument is read. The other options go through at AccessBasic without asking.
    if (o.temperature || o.cylinder) {
        const int access = RequireAccessLevel(ctx, session.settings(), AccessFull, o.passwordStdin);
        if (access != kExitOk)
            return access;
        level = AccessFull;
    }

    int rc = kExitOk;
    if (!session.open(&rc))
        return rc;
    InstrumentFlows& flows = session.flows();
    // The flows work with the level set here, so it has to be in place before writeSettings runs.
    flows.setAccessLevel(level);
    if (!ReadAll(ctx, flows, &rc))
        return rc;

    // A copy of what was read. With --date alone, for example, e.time stays the time from the
    // read, and every setting without an option goes back as it came.
    InstrumentEntries e = flows.entries();
    e.usePcClock = o.pcTime;
    if (o.date)
        e.date = *o.date;
    if (o.time)
        e.time = *o.time;
    InstrumentSettings& s = e.settings;
    if (o.alarm)
        s.temperatureAlarm = *o.alarm;
    if (o.temperature)
        s.temperature = *o.temperature;
    if (o.cylinder)
        s.cylinder = *o.cylinder;
    if (o.timeRemaining)
        s.timeRemaining = *o.timeRemaining;
    if (o.location)
        s.location = *o.location;
    if (o.tagMemory)
        s.tagMemory = *o.tagMemory;

    CliProgress progress(ctx, flows);
    const FlowOutcome outcome = flows.writeSettings(e);
    progress.finish();
    if (!outcome.ok)
        return ReportFailure(ctx, outcome);
    PrintFlowMessages(ctx, outcome.messages);
    // Prints the entries the flows hold after the write, not the local copy e.
    PrintInstrument(ctx, flows, json);
    return kExitOk;
}

}  // namespace vek
