/*
 * Turns clicks in the instrument window into calls on InstrumentFlows and shows what comes back. A
 * read or write marks the window busy, takes the controls into an InstrumentEntries, waits for
 * flows_ to return, refills the controls from the flows' identity and entries, reports to the host
 * and shows the messages. Meanwhile the flows' hooks call back here to pump events, switch the
 * hourglass and move the wait panel, so the action slots can be entered in the middle of an action
 * and test isBusy first. A data log, downloaded or picked, is checked before the viewer opens it.
 */
#include "instrument/instrumentwindow.h"

#include "core/datetimeformat.h"
#include "core/paths.h"
#include "core/program.h"
#include "core/settings.h"
#include "link/channel.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"
#include "viewer/datamemoryviewer.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QShowEvent>
#include <QSlider>

namespace vek {

namespace {

// Error leaves the switch by break, so it shares the final return with a value outside the enum:
// what is not known shows as an error.
DialogKind ToDialogKind(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning: return DialogKind::Warning;
    case MessageKind::Information: return DialogKind::Information;
    case MessageKind::Error: break;
    }
    return DialogKind::Error;
}

// One choice of a group, or none of them: the buttons are exclusive, so clearing them all needs
// the exclusivity lifted for a moment.
void CheckOnly(std::initializer_list<RadioButton*> group, RadioButton* chosen)
{
    // The chosen button is skipped here and checked last, once the others are exclusive again. A
    // null choice leaves the whole group clear, which entriesFromControls reads back as the
    // setting's None.
    for (RadioButton* button : group) {
        if (button == chosen)
            continue;
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    if (chosen)
        chosen->setChecked(true);
}

}  // namespace

// The factory keeps its own copy of the folders but only a reference to the clock, so the clock
// must outlive both the factory and the windows it makes.
ToolFactory InstrumentToolFactory(const Folders& folders, const Clock& clock)
{
    return [folders, &clock](ToolHost& host, Channel& channel,
                             const VekSettings& settings) -> ToolWindow* {
        return new InstrumentWindow(&host, channel, settings, folders, clock);
    };
}

InstrumentWindow::InstrumentWindow(ToolHost* host, Channel& channel, const VekSettings& settings,
                                   const Folders& folders, const Clock& clock, QWidget* parent)
    : ToolWindow(host, parent), settings_(settings), flows_(channel, folders, clock)
{
    setObjectName(QStringLiteral("instrumentWindow"));
    setWindowTitle(QStringLiteral("VEK"));
    // The controls must exist before the lines below use them: findChildren reaches only the edits
    // already built, and one added later would be left without the window's messenger.
    buildControls();
    dateEdit->setClock(clock);
    timeEdit->setClock(clock);
    for (LabelledEdit* edit : findChildren<LabelledEdit*>())
        edit->setMessages(messenger());
    InstrumentFlows::Hooks hooks;
    // Pumping lets clicks through while a flow is still running. That is how a press on the cancel
    // button gets to cancelWork, and why a second action has to be turned away by its busy test.
    hooks.pumpMessages = [] { QCoreApplication::processEvents(); };
    hooks.setWaitCursor = [this](bool on) { setWaitCursor(on); };
    hooks.showMessages = [this](const QList<FlowMessage>& messages) {
        // Remembers whether the panel was up, because the next line takes it down to clear the way
        // for the dialogs. It comes back only if it was there before, so an action without a panel
        // does not gain one.
        const bool waiting = !waitPanel->isHidden();
        showWait(QStringLiteral("Reading Data..."), false);
        showMessages(messages);
        if (waiting)
            showWait(QStringLiteral("Reading Data..."), true);
    };
    hooks.progress = [this](const FlowProgress& progress) { showProgress(progress); };
    flows_.setHooks(std::move(hooks));
    connect(waitPanel, &WaitPanel::cancelRequested, this, &InstrumentWindow::cancelWork);
    initialState();
}

// Progress counts only while the panel is up. An action that never showed it, such as a service
// command, drops the report here.
void InstrumentWindow::showProgress(const FlowProgress& progress)
{
    if (waitPanel->isHidden())
        return;
    waitPanel->setProgress(progress.percent(), ProgressDetailText(progress));
}

// Only raises a flag: the flows stop after their current read call, and the action's own slot then
// cleans up. A write or service command is not stoppable, so the request is ignored, as is a
// second one while the first is pending.
void InstrumentWindow::cancelWork()
{
    if (!stoppable_ || flows_.cancelRequested())
        return;
    flows_.requestCancel();
    // The button and the "Cancelling..." text belong to a download; a settings read takes the
    // request without any change to the panel.
    if (!downloading_)
        return;
    waitPanel->cancelButton()->setEnabled(false);
    waitPanel->label()->setText(QStringLiteral("Cancelling..."));
}

// Pairs with endAction, which every path must reach after this call, early returns included.
// Otherwise the window stays busy and its action slots refuse further clicks.
void InstrumentWindow::beginAction(const QString& caption, bool stoppable)
{
    running_ = caption;
    stoppable_ = stoppable;
    setBusy(true);
}

void InstrumentWindow::endAction()
{
    running_.clear();
    stoppable_ = false;
    setBusy(false);
}

// The override cursor belongs to the whole application and would stay an hourglass after this
// window has gone.
InstrumentWindow::~InstrumentWindow()
{
    setWaitCursor(false);
}

// Runs last in the constructor, since it works on the finished controls and the flows. The level
// starts at 0 and then takes the host's, or stays 0 without a host.
void InstrumentWindow::initialState()
{
    setBusy(false);
    flows_.setAccessLevel(0);
    // Designed outer size: the client area with a sizeable frame and a caption bar.
    resize(kDesignClientWidth + 8, kDesignClientHeight + 8 + 19);
    FitToScreen(this);
    applyAccessLevel(host() ? host()->accessLevel() : 0);
    flows_.setPageCount(settings_.readPageCount);
    // From here on a move of the slider may write the temperature field.
    coupling_ = true;
}

void InstrumentWindow::showEvent(QShowEvent* event)
{
    ToolWindow::showEvent(event);
    // Only the first show: a window coming back from being minimised keeps its buttons.
    if (!shownOnce_ && !event->spontaneous()) {
        shownOnce_ = true;
        enableForLink();
    }
}

// The starting state of the buttons. At level 0 "Write Settings" starts disabled without asking
// the flows, so calling this again after a good read would take away the button that read had
// enabled.
void InstrumentWindow::enableForLink()
{
    const bool ready = flows_.channel().boxReady();
    for (Button* button :
         {readSettingsButton, selfTestButton, calibrationButton, resetButton, clearLogButton})
        button->setEnabled(ready);
    writeSettingsButton->setEnabled(ready && flows_.accessLevel() != 0);
    // Works without a box too, because a stored data log file can be opened instead of a download.
    showDataButton->setEnabled(true);
}

void InstrumentWindow::closeEvent(QCloseEvent* event)
{
    // The image buffer belongs to the flows, which go with the window right after it closed.
    setWaitCursor(false);
    ToolWindow::closeEvent(event);
}

// Level 2 shows everything. Level 1 hides the temperature field and slider, the service buttons
// and the use of the cylinder group, but still writes without a read. Level 0 also disables the
// temperature controls and needs a good read before a write.
void InstrumentWindow::applyAccessLevel(int level)
{
    flows_.setAccessLevel(level);
    writeSettingsButton->setVisible(true);
    // The flows store any level, but one outside 0 to 2 leaves the controls as they were, apart
    // from the write button being visible.
    if (level < 0 || level > 2)
        return;
    alarmGroup->setVisible(true);
    temperatureAlarmCheck->setEnabled(true);
    temperatureEdit->setVisible(level == 2);
    temperatureSlider->setVisible(level == 2);
    temperatureEdit->setEnabled(level != 0);
    temperatureSlider->setEnabled(level != 0);
    cylinderGroup->setVisible(true);
    cylinderGroup->setEnabled(level == 2);
    for (Button* button : {selfTestButton, calibrationButton, resetButton, clearLogButton})
        button->setVisible(level == 2);
    // A new level takes effect at once: 1 and 2 may write without a read, 0 needs one.
    writeSettingsButton->setEnabled(flows_.channel().boxReady() && flows_.writeSettingsAllowed());
}

// ---------------------------------------------------------------- fields and controls

InstrumentEntries InstrumentWindow::entriesFromControls() const
{
    // The controls are taken as they stand, hidden ones included, so a level that does not show
    // the temperature still passes on its value.
    InstrumentEntries e;
    const QDate date =
        ParseShortDate(dateEdit->text(), QLocale::system(), YearDigits::TwoOrFour, flows_.clock());
    // A date that does not parse leaves the entry without one, which the entries define as the
    // PC's date and time. A write therefore also gets the typed text, so that it can tell a
    // mistyped date from an empty field.
    if (date.isValid())
        e.date = date;
    e.time = ParseEntryTime(timeEdit->text(), TimeText::Field);
    e.usePcClock = usePcClockCheck->isChecked();
    InstrumentSettings& s = e.settings;
    s.temperatureAlarm = temperatureAlarmCheck->isChecked();
    s.temperature = TemperatureFromText(temperatureEdit->text());
    // With no button of a group checked, the setting becomes None instead of falling back to a
    // default. The three groups below follow the same rule.
    s.cylinder = cylinder4500Radio->isChecked()   ? Cylinder::Psi4500
                 : cylinder3000Radio->isChecked() ? Cylinder::Psi3000
                 : cylinder2216Radio->isChecked() ? Cylinder::Psi2216
                                                  : Cylinder::None;
    s.timeRemaining = timeRemaining0PsiRadio->isChecked()       ? TimeRemaining::Psi0
                      : timeRemainingLowAlarmRadio->isChecked() ? TimeRemaining::LowAlarm
                                                                : TimeRemaining::None;
    s.tagMemory = tagDeleteRadio->isChecked() ? TagMemory::Delete24h
                  : tagKeepRadio->isChecked() ? TagMemory::Keep
                                              : TagMemory::None;
    s.location = locationMmrRadio->isChecked()   ? RegulatorLocation::MMR
                 : locationBmrRadio->isChecked() ? RegulatorLocation::BMR
                                                 : RegulatorLocation::None;
    return e;
}

// Fills the controls from the flows' state, whether the action succeeded or not. Without withClock
// the date and time fields keep what was typed.
void InstrumentWindow::showInstrument(bool withClock)
{
    addressEdit->setText(InstrumentIdText(flows_.address()));
    // Before the first identity answer the identity fields stay untouched. The address above is
    // shown in any case, empty while unknown.
    if (const std::optional<InstrumentIdentity>& id = flows_.identity()) {
        hourEdit->setText(Hex2(id->hour));
        minuteEdit->setText(Hex2(id->minute));
        dayEdit->setText(Hex2(id->day));
        monthEdit->setText(Hex2(id->month));
        yearEdit->setText(Hex2(id->year));
        serialEdit->setText(SerialText(id->serial));
        firmwareMajorEdit->setText(Hex2(id->firmwareMajor));
        firmwareMinorEdit->setText(Hex2(id->firmwareMinor));
        typeEdit->setText(Hex2(id->type));
        if (id->radio) {
            radioSerialEdit->setText(SerialText(id->radio->serial));
            radioFirmwareEdit->setText(
                FirmwareText(id->radio->firmwareMajor, id->radio->firmwareMinor));
            baseIdEdit->setText(Hex2(id->radio->baseId));
        }
        // An instrument without a radio module hides these three fields. Their old text is not
        // cleared, but it is replaced before they show again.
        for (LabelledEdit* radio : {radioSerialEdit, radioFirmwareEdit, baseIdEdit})
            radio->setVisible(id->radio.has_value());
    }

    const InstrumentEntries& e = flows_.entries();
    if (withClock) {
        dateEdit->setText(EntryDateText(e.date));
        timeEdit->setText(EntryTimeText(e.time, flows_.identity()));
    }
    usePcClockCheck->setChecked(e.usePcClock);
    const InstrumentSettings& s = e.settings;
    temperatureAlarmCheck->setChecked(s.temperatureAlarm);
    // The number goes through the same rule as typed text, so field and slider agree: 160 shows as
    // "160" with the slider at position 4, since 120 + 10 * 4 = 160.
    const TemperatureEntry temperature = TemperatureEntryFor(QString::number(s.temperature));
    temperatureEdit->setText(temperature.text);
    setTrackPosition(temperature.trackPosition);

    CheckOnly({cylinder4500Radio, cylinder3000Radio, cylinder2216Radio},
              s.cylinder == Cylinder::Psi4500   ? cylinder4500Radio
              : s.cylinder == Cylinder::Psi3000 ? cylinder3000Radio
              : s.cylinder == Cylinder::Psi2216 ? cylinder2216Radio
                                                : nullptr);
    CheckOnly({timeRemaining0PsiRadio, timeRemainingLowAlarmRadio},
              s.timeRemaining == TimeRemaining::Psi0       ? timeRemaining0PsiRadio
              : s.timeRemaining == TimeRemaining::LowAlarm ? timeRemainingLowAlarmRadio
                                                           : nullptr);
    CheckOnly({tagDeleteRadio, tagKeepRadio}, s.tagMemory == TagMemory::Delete24h ? tagDeleteRadio
                                              : s.tagMemory == TagMemory::Keep    ? tagKeepRadio
                                                                                  : nullptr);
    CheckOnly({locationMmrRadio, locationBmrRadio},
              s.location == RegulatorLocation::MMR   ? locationMmrRadio
              : s.location == RegulatorLocation::BMR ? locationBmrRadio
                                                     : nullptr);
}

// The slider knows only steps of 10, the field any whole degree. For 163 the position is 5, the
// first one reaching the value; if its valueChanged got through to the field, the typed 163 would
// turn into 170.
void InstrumentWindow::setTrackPosition(int position)
{
    // The field sets the bar: the bar must not write the field back.
    coupling_ = false;
    QObject::disconnect(trackHandler_);
    temperatureSlider->setValue(position);
    // The new connection must be kept in trackHandler_, or the next call could not disconnect it.
    trackHandler_ = connect(temperatureSlider, &QSlider::valueChanged, this,
                            &InstrumentWindow::temperatureSliderMoved);
    coupling_ = true;
}

// Only level 0 ties the button to a read. At the other levels it keeps the state applyAccessLevel
// or enableForLink gave it.
void InstrumentWindow::updateWriteSettingsAfterRead()
{
    if (flows_.accessLevel() == 0)
        writeSettingsButton->setEnabled(flows_.writeSettingsAllowed());
}

// The hourglass goes first, even for an empty list, so that the dialogs are answered with a normal
// pointer.
void InstrumentWindow::showMessages(const QList<FlowMessage>& messages)
{
    setWaitCursor(false);
    for (const FlowMessage& message : messages)
        messenger().show(message.text, ToDialogKind(message.kind), DialogButton::OK);
}

// An empty text means no good identity answer came; what the user had on the clipboard then stays.
void InstrumentWindow::putOnClipboard(const QString& text)
{
    if (text.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// waitCursor_ remembers whether this window has an entry on the cursor stack, so
// restoreOverrideCursor never pops one set by other code. Without a QApplication there is no
// cursor to set and the call does nothing.
void InstrumentWindow::setWaitCursor(bool on)
{
    // The flows may ask twice in a row; the cursor stack gets one entry at most.
    if (on == waitCursor_ || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    waitCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void InstrumentWindow::showWait(const QString& text, bool show)
{
    // Every wait but a hidden one shows its progress: room for the bar, and the button for a
    // download.
    if (show && waitPanel->isHidden())
        waitPanel->centerInParent(WaitPanel::progressPanelSize());
    // Comes after the centring above, which happens only when a hidden panel appears; a panel
    // already up stays where it is.
    waitPanel->showWait(text, show);
    if (show)
        waitPanel->setCancellable(downloading_);
}

// ---------------------------------------------------------------- actions

void InstrumentWindow::readSettingsClicked()
{
    if (isBusy())
        return;
    beginAction(QStringLiteral("Read Settings"), true);
    showWait(QStringLiteral("Reading Data..."), true);
    // The controls go into the flows before the read. showInstrument refills the form from the
    // flows' entries afterwards, so a read that fails would otherwise put older values over what
    // was typed.
    flows_.setEntries(entriesFromControls());
    const FlowOutcome out = flows_.readInstrument(true);
    showInstrument();
    // out.ran is false when the flows refused to start; then there is no new permission to apply
    // and no outcome for the host.
    if (out.ran)
        updateWriteSettingsAfterRead();
    if (out.ran && host())
        host()->reportOutcome(
            ReadOutcomeText(OutcomeInstrumentName(flows_.identity(), flows_.address()), out));
    putOnClipboard(out.clipboardText);
    showMessages(out.messages);
    showWait(QStringLiteral("Reading Data..."), false);
    // Stays last: the window remains busy until the messages have been answered.
    endAction();
}

void InstrumentWindow::writeSettingsClicked()
{
    if (isBusy())
        return;
    // At levels 1 and 2 the button works before any read: one click would write the form's
    // defaults over the module's settings. Ask, and let Enter mean No.
    if (!flows_.holdsReadSettings()
        && messenger().ask(QStringLiteral("The form holds no settings read from the instrument. "
                                          "Write these settings to it anyway?"),
                           DialogKind::Confirmation, DialogButton::Yes | DialogButton::No,
                           DialogButton::No)
               != DialogResult::Yes)
        return;
    beginAction(QStringLiteral("Write Settings"), false);
    showWait(QStringLiteral("Writing Data..."), true);
    // The clock goes along twice, parsed in the entries and as typed in ClockFields, because a
    // refusal quotes the typed text.
    const FlowOutcome out = flows_.writeSettings(entriesFromControls(),
                                                 ClockFields{dateEdit->text(), timeEdit->text()});
    // After a refusal the date and time fields keep the rejected text, so the user can correct it
    // instead of typing it again.
    showInstrument(!out.refused);
    if (out.ran)
        updateWriteSettingsAfterRead();
    if (out.ran && host())
        host()->reportOutcome(
            WriteOutcomeText(OutcomeInstrumentName(flows_.identity(), flows_.address()), out));
    putOnClipboard(out.clipboardText);
    showMessages(out.messages);
    showWait(QStringLiteral("Writing Data..."), false);
    endAction();
}

// Shared by the four service buttons. It shows no wait panel and does not refill the form, as a
// service command brings back no settings.
void InstrumentWindow::runService(ServiceCommand command, const QString& caption)
{
    if (!flows_.address() || isBusy())
        return;
    beginAction(caption, false);
    // Named before the command runs, so the outcome speaks of the instrument the command was meant
    // for.
    const QString address = OutcomeInstrumentName(flows_.identity(), flows_.address());
    const FlowOutcome out = flows_.runServiceCommand(command);
    // The three silent commands leave their outcome here at least.
    if (out.ran && host())
        host()->reportOutcome(ServiceOutcomeText(command, address, out));
    showMessages(out.messages);
    endAction();
}

void InstrumentWindow::selfTestClicked()
{
    runService(ServiceCommand::SelfTest, selfTestButton->text());
}
void InstrumentWindow::calibrationClicked()
{
    runService(ServiceCommand::Calibration, calibrationButton->text());
}
void InstrumentWindow::resetClicked()
{
    runService(ServiceCommand::Reset, resetButton->text());
}
void InstrumentWindow::clearLogClicked()
{
    // The same test runService makes, made early so that no question is asked about a command that
    // would not be sent.
    if (!flows_.address() || isBusy())
        return;
    // The memory may hold the only record of an incident: ask, and let Enter mean No.
    const QString question = QStringLiteral(
                                 "Clear the data memory of instrument %1? Sessions that "
                                 "were not downloaded are lost.")
                                 .arg(InstrumentIdText(flows_.address()));
    if (messenger().ask(question, DialogKind::Confirmation, DialogButton::Yes | DialogButton::No,
                        DialogButton::No)
        == DialogResult::Yes)
        runService(ServiceCommand::ClearLog, clearLogButton->text());
}

void InstrumentWindow::showDataClicked()
{
    if (isBusy())
        return;
    // Three ways out: Yes downloads from the instrument, while No, or any other answer than Yes,
    // goes on to pick an existing file.
    const DialogResult answer =
        messenger().show(QStringLiteral("Load new Data?"), DialogKind::Information,
                         DialogButton::Yes | DialogButton::No);
    QString path;
    // Stays true for a picked file, so only a failed download keeps the viewer from opening.
    bool success = true;
    QList<FlowMessage> messages;
    if (answer == DialogResult::Yes) {
        if (!flows_.address()) {
            // The flows answer with the "No Instr. ID." message and send nothing.
            showMessages(flows_.loadNewData().messages);
            return;
        }
        beginAction(QStringLiteral("A download"), true);
        // Must be set before showWait, which reads it to decide whether the panel offers the
        // cancel button.
        downloading_ = true;
        showWait(QStringLiteral("Reading Data..."), true);
        waitPanel->setProgress(0, QString());
        flows_.setEntries(entriesFromControls());
        const DownloadOutcome out = flows_.loadNewData();
        // The identity's answer puts the serial on the clipboard, as after "Read Settings".
        putOnClipboard(out.clipboardText);
        showInstrument();
        updateWriteSettingsAfterRead();
        downloading_ = false;
        showWait(QString(), false);
        messages = out.messages;
        success = out.ok;
        path = out.path;
        if (out.ran && host())
            host()->reportOutcome(DownloadOutcomeText(out));
        // Depends on fileWritten and not on ok: a failed download may still leave a file with the
        // bytes that arrived, and the host is told of it although the viewer stays closed.
        if (out.fileWritten && host())
            host()->dataLogWritten(out.path);
        if (out.cancelled) {
            // Nothing was written and nothing opens; the log already says "Cancelled.".
            endAction();
            return;
        }
    } else {
        path = pickDataLogFile();
    }
    // The panel is already down and the window free again before the messages are shown, unlike
    // after a read or write.
    endAction();
    showMessages(messages);
    if (!success)
        return;
    // A cancelled dialog leaves no path, and nothing more happens.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // An empty answer means the file can be shown; otherwise the text gives the reason and goes
    // into the message.
    const QString problem = DataLogFileProblem(path);
    if (!problem.isEmpty()) {
        messenger().show(QStringLiteral("%1 is not a data log file: %2")
                             .arg(QDir::toNativeSeparators(path), problem),
                         DialogKind::Error, DialogButton::OK);
        return;
    }
    openViewer(path);
}

// A picker_, when set, replaces the dialog and gets the same folder and filter. Either way an
// empty path means that nothing was chosen.
QString InstrumentWindow::pickDataLogFile()
{
    const QString folder = flows_.folders().dataLog() + QLatin1Char('/');
    const QString filter = QString::fromLatin1(kDataLogFilter);
    if (picker_)
        return picker_(this, folder, filter);
    openDialog->setDirectory(folder);
    openDialog->selectFile(QString());
    if (openDialog->exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    return openDialog->selectedFiles().value(0);
}

void InstrumentWindow::openViewer(const QString& path)
{
    const std::optional<InstrumentIdentity>& id = flows_.identity();
    // The log carries the serial of the instrument last read, or an empty one when none was read
    // yet.
    const DataLogToShow log{path, id ? SerialText(id->serial) : QString(), {}, {}};
    if (viewer_) {
        viewer_(this, log);
        return;
    }
    // A top-level window of its own, not a child of this one; freed as soon as it closes.
    auto* form =
        new DataMemoryViewer(settings_, flows_.folders(), flows_.clock(), nullptr, messenger());
    form->setDataLog(log);
    // The viewer has no parent to free it, so it is deleted here, once showModal has returned.
    form->showModal();
    delete form;
}

// ---------------------------------------------------------------- temperature

void InstrumentWindow::temperatureSliderMoved(int position)
{
    if (coupling_)
        temperatureEdit->setText(QString::number(TemperatureForTrackPosition(position)));
}

// Puts the typed text in order and moves the slider to match. A typed 200 is held at 180 and gives
// position 6; 163 stays 163 and gives position 5.
void InstrumentWindow::temperatureEdited()
{
    const TemperatureEntry entry = TemperatureEntryFor(temperatureEdit->text());
    temperatureEdit->setText(entry.text);
    setTrackPosition(entry.trackPosition);
}

void InstrumentWindow::temperatureKeyDown(int key)
{
    // Qt reports the main key as Return and the one on the number pad as Enter; both finish the
    // entry.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        temperatureEdited();
}

}  // namespace vek
