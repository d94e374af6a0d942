/*
 * Reads an instrument's identity and settings, writes settings with a read-back, sends service
 * commands, and turns the outcomes into status texts. The flows that reach the instrument first
 * test busy_, then hold a BusyScope while their requests go one by one through runVekCommand. A
 * read stores the identity and address that later commands use, and fills image_ with the settings
 * page, from which entries_ is updated. A write checks the clock before it sends anything, and
 * ends with the same runRead that a plain read uses. The outcome structs carry success, refusal,
 * cancellation and messages to the text functions at the end.
 */
#include "instrument/instrumentflows.h"

#include "core/datetimeformat.h"
#include "core/log.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "instrument/download.h"
#include "link/channel.h"

namespace vek {

namespace {

// Counts requests, the first one included.
constexpr int kSettingsPageAttempts = 5;

// Takes ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Seconds are dropped because the set-time command carries only hour and minute: 14:35:48 becomes
// 14:35.
QTime PcTime(const Clock& clock)
{
    const QTime now = clock.now().time();
    return QTime(now.hour(), now.minute());
}

// Why the instrument cannot take this clock, quoting it as entered; empty when it can. The range
// is checked on the date as entered: folded first, 2100 would pass as 2020.
QString ClockRefusal(const QDate& date, const QString& dateText, const QTime& time,
                     const QString& timeText)
{
    // The date is judged before the time, so when both are wrong only the date is named.
    if (!date.isValid())
        return QStringLiteral("\"%1\" is no valid date.").arg(dateText);
    if (!IsInstrumentDate(date))
        return QStringLiteral("The instrument takes dates from 2000 to 2099 only (%1).")
            .arg(dateText);
    if (!time.isValid())
        return QStringLiteral("\"%1\" is no valid time; enter it as hh:nn.").arg(timeText);
    return QString();
}

FlowMessage Error(const QString& text)
{
    return FlowMessage{MessageKind::Error, text};
}

}  // namespace

// The year travels as two digits counted from 2000, so this range maps to 0 to 99.
bool IsInstrumentDate(const QDate& date)
{
    return date.isValid() && date.year() >= 2000 && date.year() <= 2099;
}

// Returns an invalid QTime for text it does not accept. Seconds must be digits but are then
// dropped, so "12:30:45" as a field gives 12:30.
QTime ParseEntryTime(const QString& text, TimeText form)
{
    // Characters 1-2 and 4-5 two-digit numbers between separators; the field may add seconds.
    auto isSeparator = [form](QChar c) {
        // Exact form takes a colon only; a field also takes other punctuation or symbols, so
        // "12.30" passes there.
        return form == TimeText::Exact ? c == QLatin1Char(':') : (c.isPunct() || c.isSymbol());
    };
    const bool seconds = form == TimeText::Field && text.size() == 8;
    // The length test must come first: it keeps the index reads behind it inside the text.
    if ((text.size() != 5 && !seconds) || !IsDigit(text[0]) || !IsDigit(text[1])
        || !isSeparator(text[2]) || !IsDigit(text[3]) || !IsDigit(text[4]))
        return QTime();
    // Both separators must be the same character: "12:30:45" passes, "12:30.45" does not.
    if (seconds && (text[5] != text[2] || !IsDigit(text[6]) || !IsDigit(text[7])))
        return QTime();
    const int hour = text.mid(0, 2).toInt();
    const int minute = text.mid(3, 2).toInt();
    return hour <= 23 && minute <= 59 ? QTime(hour, minute) : QTime();
}

InstrumentFlows::InstrumentFlows(Channel& channel, Folders folders, const Clock& clock)
    : channel_(channel), folders_(std::move(folders)), clock_(clock)
{
}

InstrumentFlows::~InstrumentFlows() = default;

void InstrumentFlows::setHooks(Hooks hooks)
{
    hooks_ = std::move(hooks);
}

// Only the step down from another level withdraws the permission; setting level 0 again keeps what
// a read has earned.
void InstrumentFlows::setAccessLevel(int level)
{
    // Down to level 0 the write waits for a read made at that level.
    if (level == 0 && level_ != 0)
        writeEnabledByRead_ = false;
    level_ = level;
}

bool InstrumentFlows::writeSettingsAllowed() const
{
    return level_ != 0 || writeEnabledByRead_;
}

// Stored as given; runDownload caps it through DownloadPageCount when it is used.
void InstrumentFlows::setPageCount(int pages)
{
    pageCount_ = pages;
}

// The address is kept apart from the identity because a write resets the address while the
// identity stays.
void InstrumentFlows::setIdentity(const InstrumentIdentity& identity)
{
    identity_ = identity;
    address_ = identity.address;
}

// Lets the retry loops for the settings page and the paged download give up early.
bool InstrumentFlows::deviceGone() const
{
    return channel_.deviceGone();
}

void InstrumentFlows::pump()
{
    if (hooks_.pumpMessages)
        hooks_.pumpMessages();
}

void InstrumentFlows::waitCursor(bool on)
{
    if (hooks_.setWaitCursor)
        hooks_.setWaitCursor(on);
}

// Fills rec, sends it and logs the exchange whether or not it succeeded. The same rec then holds
// the answer, so callers must use its payload before they reuse it. With report set, a failure
// also adds the communication error to the outcome.
bool InstrumentFlows::runVekCommand(ExchangeRecord& rec, quint8 addr, quint8 code, quint8 par1,
                                    quint8 par2, quint8 par3, bool report, FlowOutcome& outcome)
{
    rec.address = addr;
    rec.command = code;
    rec.param1 = par1;
    rec.param2 = par2;
    rec.param3 = par3;
    SendVekRequest(channel_, rec);
    LogExchange(channel_.log(), rec);
    // Failed requests count too: progress follows requests made, not requests answered well.
    stepDone();
    // Callers return straight after a reported failure, so the wait cursor is taken back here.
    // With report off, that is left to the caller.
    if (!rec.ok && report) {
        waitCursor(false);
        pump();
        outcome.messages << Error(QString::fromLatin1(kCommunicationError));
    }
    return rec.ok;
}

FlowOutcome InstrumentFlows::readInstrument(bool withSettings)
{
    if (busy_)
        return {};
    BusyScope busy(*this);
    if (withSettings)
        startSteps(2);  // identity and settings page; the radio module adds one when there
    // A read changes nothing on the module: it may be stopped between read calls.
    channel_.setWatchers({}, [this] { return cancelled(); });
    FlowOutcome out = runRead(withSettings);
    // Left on the channel, the cancel callback could also stop later exchanges, such as the
    // commands of a write, which sets no watcher of its own.
    channel_.setWatchers({}, {});
    recordRead(out, withSettings);
    return out;
}

// Called after any failed read step; without a cancel request the outcome passes through
// unchanged, messages included.
FlowOutcome& InstrumentFlows::stopRead(FlowOutcome& out)
{
    // Stopped on request: the failed request's message would only confuse.
    if (cancelled()) {
        out.cancelled = true;
        out.ok = false;
        out.messages.clear();
        channel_.logLine(QStringLiteral("Cancelled."));
    }
    return out;
}

void InstrumentFlows::startSteps(int total)
{
    stepsDone_ = 0;
    stepsTotal_ = total;
    // Step 0 is reported at once, before the first request. The -1 means no time estimate.
    if (hooks_.progress)
        hooks_.progress(FlowProgress{false, 0, total, 0, -1});
}

void InstrumentFlows::stepDone()
{
    // Without an announced total there is nothing to count against, so no progress is reported.
    if (stepsTotal_ <= 0)
        return;
    ++stepsDone_;
    // The total is an estimate and grows when passed: a third step of 2 is shown as 3 of 3.
    stepsTotal_ = qMax(stepsTotal_, stepsDone_);
    if (hooks_.progress)
        hooks_.progress(FlowProgress{false, stepsDone_, stepsTotal_, 0, -1});
}

// Asks for the identity, then the radio module if the firmware has one, then the settings page if
// wanted. Also serves the write's read-back and the identity check before a download, so busy
// state and step count are the caller's job.
FlowOutcome InstrumentFlows::runRead(bool withSettings)
{
    FlowOutcome out;
    out.ran = true;
    // Withdrawn until this read succeeds, so a failed read at level 0 leaves writing blocked.
    if (level_ == 0)
        writeEnabledByRead_ = false;
    waitCursor(true);
    pump();

    ExchangeRecord rec;
    // Sent to address 0 rather than the stored address; the answer supplies the address for the
    // requests after it.
    if (!runVekCommand(rec, 0, CmdReadInstrumentData, 0, 0, 0, true, out)) {
        // Nothing answered: the next module on the box may be another instrument.
        lastReadSettings_.reset();
        return stopRead(out);
    }

    InstrumentIdentity identity = DecodeInstrumentData(rec.payload.left(rec.payloadLength));
    // Settings of another serial number must not serve as the "before" values when the next write
    // is recorded.
    if (SerialText(identity.serial) != lastReadSerial_)
        lastReadSettings_.reset();
    // The module read before stays until this instrument's module answers.
    if (identity_)
        identity.radio = identity_->radio;
    // Stored before the radio request, so that identity and address stay known even if that
    // request fails.
    identity_ = identity;
    address_ = identity.address;
    out.clipboardText = SerialClipboardText(identity.serial);

    if (HasRadioModule(identity.firmwareMajor, identity.firmwareMinor)) {
        if (stepsTotal_ > 0)
            ++stepsTotal_;
        // A failure here ends the whole read: the settings page is not asked for, and the radio
        // data carried over above stays.
        if (!runVekCommand(rec, instrumentAddress(), CmdReadRadioModule, 0, 0, 0, true, out))
            return stopRead(out);
        identity_->radio = DecodeRadioModuleData(rec.payload.left(rec.payloadLength));
    } else {
        // This firmware has no radio module, so the data carried over from the earlier identity is
        // dropped.
        identity_->radio.reset();
    }

    // Bytes that form no date leave the date entry as it was.
    if (identity_->storedDate())
        entries_.date = identity_->shownDate(clock_.today());
    entries_.time = identity_->storedTime();

    out.ok = true;
    if (withSettings) {
        const bool pageOk = readSettingsPage(out);
        if (pageOk && level_ == 0)
            writeEnabledByRead_ = true;
        // A failed page leaves the settings as shown: emptied fields would be written back
        // unseen (the threshold is hidden below level 2).
        if (pageOk) {
            applySettingsPage();
            // Taken after the merge, so fields that a short page did not reach keep their earlier
            // values in this snapshot as well.
            lastReadSettings_ = entries_.settings;
            lastReadSerial_ = SerialText(identity.serial);
        }
        // Replaces the success set above: with settings asked for, a good identity alone is not
        // enough.
        out.ok = pageOk;
        if (!pageOk)
            stopRead(out);
    } else if (level_ == 0) {
        // When no settings were asked for, the identity alone is enough to allow writing at level
        // 0.
        writeEnabledByRead_ = true;
    }
    waitCursor(false);
    pump();
    return out;
}

// Asks for data memory with start 0 and count 0, and on success leaves the answer in image_ for
// applySettingsPage. A failed dump file only adds a warning; the read still counts as good.
bool InstrumentFlows::readSettingsPage(FlowOutcome& outcome)
{
    image_.clear();
    ExchangeRecord rec;
    bool ok = false;
    // A cancel or a vanished device ends the retries, since further requests would be pointless.
    for (int attempt = 0; attempt < kSettingsPageAttempts && !ok && !deviceGone() && !cancelled();
         ++attempt) {
        if (attempt > 0 && stepsTotal_ > 0)
            ++stepsTotal_;  // a retry is one more request
        // Unreported, so that five failures give one message below instead of five.
        ok = runVekCommand(rec, instrumentAddress(), CmdReadDataMemory, 0, 0, 0, false, outcome);
    }
    if (!ok) {
        waitCursor(false);
        pump();
        outcome.messages << Error(QString::fromLatin1(kCommunicationError));
        return false;
    }
    // The download builds its file in this same buffer, so neither can rely on its content after
    // the other has run.
    image_ = rec.payload.left(rec.payloadLength);
    // With a count of 0 the line ends at "AnzRead:" with no page numbers.
    channel_.logLine(PageReadLogLine(0, 0));
    QString error;
    const QString dump = EepromDumpPath(folders_);
    if (!WriteFileAtomically(dump, image_, &error)) {
        // The read itself worked; the dump is only a copy for service staff.
        outcome.messages << FlowMessage{
            MessageKind::Warning,
            QStringLiteral("The settings page was not saved. %1.").arg(error)};
    }
    return true;
}

// Merges field by field, so a page that ends early leaves the remaining settings as they were.
void InstrumentFlows::applySettingsPage()
{
    InstrumentSettings& settings = entries_.settings;
    // A byte at offset 10 needs a page of at least 11 bytes, hence greater than and not equal.
    const auto has = [this](int offset) { return image_.size() > offset; };
    const InstrumentSettings s = DecodeSettingsPage(image_);
    if (has(kOffsetTemperatureAlarm)) {
        settings.temperatureAlarm = s.temperatureAlarm;
        // Kept within the limits a write uses: 100 becomes 120, 200 becomes 180.
        settings.temperature = qBound(120, s.temperature, 180);
    }
    if (has(kOffsetCylinderType))
        settings.cylinder = s.cylinder;
    if (has(kOffsetTimeRemaining))
        settings.timeRemaining = s.timeRemaining;
    if (has(kOffsetRegulatorLocation))
        settings.location = s.location;
    if (has(kOffsetTagMemory))
        settings.tagMemory = s.tagMemory;
}

FlowOutcome InstrumentFlows::writeSettings(const InstrumentEntries& entries)
{
    return startWrite(entries, nullptr);
}

// Here the clock comes from the typed text in fields instead of the date and time in entries.
FlowOutcome InstrumentFlows::writeSettings(const InstrumentEntries& entries,
                                           const ClockFields& fields)
{
    return startWrite(entries, &fields);
}

FlowOutcome InstrumentFlows::startWrite(const InstrumentEntries& entries, const ClockFields* fields)
{
    if (busy_)
        return {};
    BusyScope busy(*this);
    entries_ = entries;
    // Zero is a set address, not a missing one, so tests like !address_ still pass. The read-back
    // stores the instrument's own address again.
    address_ = 0;
    startSteps(7 + 2);  // seven settings, then the read-back
    // Copied before the write, because the read-back inside runWrite replaces both remembered
    // values.
    std::optional<InstrumentSettings> before = lastReadSettings_;
    const QString beforeSerial = lastReadSerial_;
    FlowOutcome out = runWrite(fields);
    // Settings read from another instrument than the one the read-back found are not its
    // "before".
    if (identity_ && SerialText(identity_->serial) != beforeSerial)
        before.reset();
    recordWrite(before, out);
    return out;
}

// Checks the clock, sends seven commands, then reads everything back. The first failed command
// ends it; commands already accepted are not undone.
FlowOutcome InstrumentFlows::runWrite(const ClockFields* fields)
{
    FlowOutcome out;
    out.ran = true;
    InstrumentEntries& e = entries_;
    const bool noDate = fields ? fields->date.isEmpty() : !e.date.has_value();
    // Limited before the copy to sentSettings_, so the copy holds the temperature that really goes
    // out.
    e.settings.temperature = qBound(120, e.settings.temperature, 180);
    sentSettings_ = e.settings;
    waitCursor(true);
    pump();

    // Check date and time before anything is sent, so that a refusal leaves the instrument as it
    // was.
    QString refusal;
    // A missing date takes the time from the PC as well, even if a time was entered.
    if (noDate || e.usePcClock) {
        e.date = clock_.today();
        e.time = PcTime(clock_);
    } else if (fields) {
        const QDate typed = ParseShortDate(fields->date);
        // An invalid date is stored as none; the refusal below still quotes the text as typed.
        e.date = typed.isValid() ? std::optional<QDate>(typed) : std::nullopt;
        e.time = ParseEntryTime(fields->time, TimeText::Field);
        refusal = ClockRefusal(typed, fields->date, e.time, fields->time);
    } else {
        refusal =
            ClockRefusal(*e.date, EntryDateText(e.date), e.time, EntryTimeText(e.time, identity_));
    }
    if (!refusal.isEmpty()) {
        waitCursor(false);
        pump();
        out.refused = true;
        out.messages << Error(refusal);
        return out;
    }
    // Has a value by now: a missing date was filled from the PC clock, and an invalid one was
    // refused above.
    QDate date = *e.date;
    const int hour = e.time.hour(), minute = e.time.minute();
    // Without a read the firmware counts as the oldest, which folds the date.
    const bool oldFirmware = identity_.value_or(InstrumentIdentity{}).oldFirmware();
    // Only the local copy is folded; e.date keeps the full date.
    if (oldFirmware)
        date = FoldDecadeDate(date);

    const quint8 addr = instrumentAddress();
    ExchangeRecord rec;
    // Without folding, 9 March 2025 goes out as the BCD bytes 0x09, 0x03 and 0x25.
    if (!runVekCommand(rec, addr, CmdSetDate, IntToBcd(date.day()), IntToBcd(date.month()),
                       IntToBcd(date.year() - 2000), true, out))
        return out;
    channel_.logLine(QStringLiteral("OUT ") + BoolToText(rec.sent) + QStringLiteral(" : ")
                     + rec.outText);
    const struct {
        quint8 code, par1, par2;
    } steps[] = {
        {CmdSetTime, IntToBcd(hour), IntToBcd(minute)},
        {CmdSetCylinderType, CylinderCode(e.settings.cylinder), 0},
        {CmdSetRegulatorLocation, LocationCode(e.settings.location), 0},
        {CmdSetTemperatureAlarm,
         TemperatureAlarmRaw(e.settings.temperatureAlarm, e.settings.temperature), 0},
        {CmdSetTimeRemaining, TimeRemainingCode(e.settings.timeRemaining), 0},
        {CmdSetTagMemory, TagMemoryCode(e.settings.tagMemory), 0},
    };
    // Sent in table order; after a failure the remaining settings and the read-back are skipped.
    for (const auto& step : steps) {
        if (!runVekCommand(rec, addr, step.code, step.par1, step.par2, 0, true, out))
            return out;
    }

    // Refreshes the entries from what the instrument now holds. All seven commands have succeeded
    // by this point, so the result depends on this read alone.
    FlowOutcome back = runRead(true);
    out.ok = back.ok;
    out.messages += back.messages;
    out.clipboardText = back.clipboardText;
    waitCursor(false);
    pump();
    return out;
}

// Needs an address from an earlier read or setIdentity; without one, or while busy, nothing is
// sent and a default outcome comes back.
FlowOutcome InstrumentFlows::runServiceCommand(ServiceCommand command)
{
    if (busy_ || !address_)
        return {};
    BusyScope busy(*this);
    FlowOutcome out;
    out.ran = true;
    quint8 code = CmdSelfTest, par1 = 0;
    bool report = false;
    switch (command) {
    case ServiceCommand::SelfTest: code = CmdSelfTest; break;
    case ServiceCommand::Calibration: code = CmdStartCalibration; break;
    case ServiceCommand::Reset:
        code = CmdResetInstrument;
        par1 = 1;
        break;
    case ServiceCommand::ClearLog:
        code = CmdClearLogData;
        report = true;
        break;
    }
    ExchangeRecord rec;
    out.ok = runVekCommand(rec, instrumentAddress(), code, par1, 0, 0, report, out);
    // Kept apart from ok: an answer that is not ok is shown as "refused", no answer as "failed".
    out.answered = rec.received;
    recordService(command, out);
    return out;
}

QString ServiceOutcomeText(ServiceCommand command, const QString& address,
                           const FlowOutcome& outcome)
{
    QString name;
    switch (command) {
    case ServiceCommand::SelfTest: name = QStringLiteral("Selftest"); break;
    case ServiceCommand::Calibration: name = QStringLiteral("Start Calibration"); break;
    case ServiceCommand::Reset: name = QStringLiteral("Reset"); break;
    case ServiceCommand::ClearLog: name = QStringLiteral("Clear Log Data Memory"); break;
    }
    if (outcome.ok)
        return QStringLiteral("%1 sent to %2: acknowledged").arg(name, address);
    if (outcome.answered)
        return QStringLiteral("%1 sent to %2: refused").arg(name, address);
    return QStringLiteral("%1 failed: no answer").arg(name);
}

// Falls back to a name made from the address while no serial number is known.
QString OutcomeInstrumentName(const std::optional<InstrumentIdentity>& identity,
                              std::optional<quint8> address)
{
    return identity ? SerialText(identity->serial) : InstrumentIdText(address);
}

QString ReadOutcomeText(const QString& instrument, const FlowOutcome& outcome)
{
    // Tested first because a stopped read also has ok false and would otherwise be shown as
    // failed.
    if (outcome.cancelled)
        return QStringLiteral("Read Settings stopped");
    return outcome.ok ? QStringLiteral("Read Settings of %1: done").arg(instrument)
                      : QStringLiteral("Read Settings failed: ")
                            + QString::fromLatin1(kCommunicationError);
}

QString WriteOutcomeText(const QString& instrument, const FlowOutcome& outcome)
{
    // Only a refusal promises that nothing was sent; a failed write may have changed some settings
    // already.
    if (outcome.refused)
        return QStringLiteral("Write Settings refused: nothing was sent");
    return outcome.ok ? QStringLiteral("Write Settings to %1: done").arg(instrument)
                      : QStringLiteral("Write Settings failed: ")
                            + QString::fromLatin1(kCommunicationError);
}

QString DownloadOutcomeText(const DownloadOutcome& outcome)
{
    if (outcome.cancelled)
        return QStringLiteral("Download cancelled");
    // Keeps the part after the last slash: "C:/data/a.bin" gives "a.bin".
    const QString file = outcome.path.section(QLatin1Char('/'), -1);
    if (outcome.ok)
        return QStringLiteral("Downloaded %1 to %2")
            .arg(CountText(outcome.memoryBytes, QStringLiteral("byte"), QStringLiteral("bytes")),
                 file);
    if (outcome.placeRefused)
        return QStringLiteral("Download not started: the file cannot be saved");
    // The request failed but its partial answer was saved; keptPath below covers a file that could
    // not be written at its own place.
    if (outcome.incomplete)
        return QStringLiteral("Download failed; what arrived is in %1").arg(file);
    if (!outcome.keptPath.isEmpty())
        return QStringLiteral("Download not saved; what arrived is in %1")
            .arg(outcome.keptPath.section(QLatin1Char('/'), -1));
    return QStringLiteral("Download failed: ") + QString::fromLatin1(kCommunicationError);
}

QString ProgressStepText(const FlowProgress& progress)
{
    return (progress.download ? QStringLiteral("Page %1 of %2") : QStringLiteral("Step %1 of %2"))
        .arg(progress.done)
        .arg(progress.total);
}

// Negative means unknown and gives no text; 59 gives "about 59 s left", 125 gives "about 2 min 05
// s left".
QString TimeLeftText(int seconds)
{
    if (seconds < 0)
        return QString();
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(seconds);
    return QStringLiteral("about %1 min %2 s left")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TimeLeftText(const FlowProgress& progress)
{
    // Reads and writes count steps without a time estimate, and a finished download has no time
    // left to show.
    if (!progress.download || progress.done >= progress.total)
        return QString();
    return TimeLeftText(progress.secondsLeft);
}

// Gives, for example, "Page 12 of 256, about 2 min 05 s left", or just "Step 3 of 9" when there is
// no time to show.
QString ProgressDetailText(const FlowProgress& progress)
{
    const QString left = TimeLeftText(progress);
    return left.isEmpty() ? ProgressStepText(progress)
                          : ProgressStepText(progress) + QStringLiteral(", ") + left;
}

}  // namespace vek
