// What the instrument flows tell the service history: each action with the instrument, the
// settings and the outcome, failures included. The data log file is written before its record.
#include "core/paths.h"
#include "history/historyrecorder.h"
#include "instrument/instrumentflows.h"
#include "datalog/datamemory.h"

#include <QFileInfo>
#include <QJsonObject>

namespace vek {

namespace {

// Turns the outcome of a read, write, service command or download into one history record and
// hands it to the recorder. The four record methods share a path: they clear historyNote_, leave
// early without a recorder or when the action did not run, fill a record from the outcome and
// identity_, and keep the message of what record() returns as the new note. The helpers before
// them only convert values. Each record method has to run after its action has finished, because
// it reads the members as the action left them.
QString DecimalFirmware(quint8 major, quint8 minor)
{
    // The two parts are BCD, one decimal digit per half byte: 0x12 and 0x05 become 12 and 5, so
    // the text is "12.5", with no leading zero.
    return QStringLiteral("%1.%2").arg(BcdToInt(major)).arg(BcdToInt(minor));
}

InstrumentFacts FactsOf(const std::optional<InstrumentIdentity>& identity)
{
    // Without an identity the facts stay empty, so a first read that got no answer still gives a
    // record, one that names no instrument.
    InstrumentFacts f;
    if (!identity)
        return f;
    f.serial = SerialText(identity->serial);
    f.type = identity->type;
    f.firmware = DecimalFirmware(identity->firmwareMajor, identity->firmwareMinor);
    if (identity->radio)
        f.radio = QStringLiteral("serial %1, firmware %2, base %3")
                      .arg(identity->radio->serial)
                      .arg(DecimalFirmware(identity->radio->firmwareMajor,
                                           identity->radio->firmwareMinor))
                      .arg(identity->radio->baseId);
    return f;
}

// A read's settings and a write's before, sent and after all come from here, so they carry the
// same keys and can be compared entry by entry.
QJsonObject SettingsJson(const InstrumentSettings& s)
{
    return QJsonObject{
        {QStringLiteral("temperatureAlarm"), s.temperatureAlarm},
        {QStringLiteral("temperatureF"), s.temperature},
        {QStringLiteral("cylinder"), CylinderText(s.cylinder)},
        {QStringLiteral("timeRemaining"), TimeRemainingText(s.timeRemaining)},
        {QStringLiteral("regulatorLocation"), LocationText(s.location)},
        {QStringLiteral("tagMemory"), TagMemoryText(s.tagMemory)},
    };
}

QString MessagesText(const QList<FlowMessage>& messages)
{
    QStringList texts;
    // Each text is copied first, because replace() changes the string it is called on. "A\rB" and
    // "C" become "A B C"; an empty list gives an empty string.
    for (const FlowMessage& m : messages)
        texts << QString(m.text).replace(u'\r', u' ');
    return texts.join(u' ');
}

HistoryAction ServiceAction(ServiceCommand command)
{
    switch (command) {
    case ServiceCommand::SelfTest: return HistoryAction::SelfTest;
    case ServiceCommand::Calibration: return HistoryAction::Calibration;
    case ServiceCommand::Reset: return HistoryAction::Reset;
    case ServiceCommand::ClearLog: return HistoryAction::ClearLog;
    }
    // Reached only by a value outside the cases; a ServiceCommand added without its own case would
    // be filed as a self test.
    return HistoryAction::SelfTest;
}

}  // namespace

void InstrumentFlows::recordRead(const FlowOutcome& outcome, bool withSettings)
{
    historyNote_.clear();
    if (!recorder_ || !outcome.ran)
        return;
    HistoryRecord r = recorder_->newRecord(HistoryKind::Read);
    r.instrument = FactsOf(identity_);
    r.ok = outcome.ok;
    r.message = outcome.ok ? ReadOutcomeText(InstrumentIdText(address_), outcome)
                           : MessagesText(outcome.messages);
    // Only a good settings page puts the instrument's values into entries_; after a failure they
    // are still what the form showed.
    if (outcome.ok && withSettings)
        r.detail.insert(QStringLiteral("settings"), SettingsJson(entries_.settings));
    if (identity_)
        r.detail.insert(QStringLiteral("clock"), ClockTimeText(*identity_));
    historyNote_ = recorder_->record(r).message;
}

void InstrumentFlows::recordWrite(const std::optional<InstrumentSettings>& before,
                                  const FlowOutcome& outcome)
{
    historyNote_.clear();
    if (!recorder_ || !outcome.ran)
        return;
    HistoryRecord r = recorder_->newRecord(HistoryKind::Write);
    r.instrument = FactsOf(identity_);
    r.ok = outcome.ok;
    r.message = outcome.ok ? WriteOutcomeText(InstrumentIdText(address_), outcome)
                           : MessagesText(outcome.messages);
    // before: read from this instrument ahead of the write; sent: the form's values that went
    // out; after: what the read-back found. Each only where the flow has it.
    if (before)
        r.detail.insert(QStringLiteral("before"), SettingsJson(*before));
    // A failed write is included: some settings may have reached the instrument before the request
    // that failed. A refusal stops ahead of the first request.
    if (!outcome.refused)
        r.detail.insert(QStringLiteral("sent"), SettingsJson(sentSettings_));
    if (outcome.ok)
        r.detail.insert(QStringLiteral("after"), SettingsJson(entries_.settings));
    if (!outcome.refused)
        r.detail.insert(
            QStringLiteral("clock"),
            (entries_.date ? entries_.date->toString(Qt::ISODate) : QStringLiteral("PC date"))
                + u' ' + entries_.time.toString(QStringLiteral("HH:mm")));
    historyNote_ = recorder_->record(r).message;
}

void InstrumentFlows::recordService(ServiceCommand command, const FlowOutcome& outcome)
{
    historyNote_.clear();
    if (!recorder_ || !outcome.ran)
        return;
    HistoryRecord r = recorder_->newRecord(HistoryKind::Service);
    r.action = HistoryActionText(ServiceAction(command));
    r.instrument = FactsOf(identity_);
    r.ok = outcome.ok;
    // Unlike the other records, a failure does not use the message list here: apart from ClearLog,
    // the service commands report no message, so the text would be empty.
    r.message = ServiceOutcomeText(command, InstrumentIdText(address_), outcome);
    historyNote_ = recorder_->record(r).message;
}

void InstrumentFlows::recordDownload(const DownloadOutcome& outcome)
{
    historyNote_.clear();
    if (!recorder_ || !outcome.ran || outcome.cancelled)
        return;
    HistoryRecord r = recorder_->newRecord(HistoryKind::Download);
    r.instrument = FactsOf(identity_);
    r.ok = outcome.ok;
    r.message = outcome.ok
                    ? QStringLiteral("Downloaded to %1").arg(QFileInfo(outcome.path).fileName())
                    : MessagesText(outcome.messages);
    // A failed download can have written a file too, so this asks for the file and not for ok;
    // complete then tells the two apart.
    if (outcome.fileWritten) {
        QString error;
        ReadRegularFile(outcome.path, kMaxDataMemoryFileSize, &r.bytes, &error);
        r.fileName = QFileInfo(outcome.path).fileName();
        r.complete = outcome.ok && !outcome.incomplete;
    }
    historyNote_ = recorder_->record(r).message;
}

}  // namespace vek
