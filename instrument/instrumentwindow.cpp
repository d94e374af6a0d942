#include "instrument/instrumentwindow.h"

#include "codec/datalogfile.h"
#include "core/paths.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/textroutines.h"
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

DataLogPicker& Picker()
{
    static DataLogPicker picker;
    return picker;
}

DataLogViewer& Viewer()
{
    static DataLogViewer viewer;
    return viewer;
}

// One choice of a group, or none of them: the buttons are exclusive, so clearing them all needs
// the exclusivity lifted for a moment.
void CheckOnly(std::initializer_list<RadioButton*> group, RadioButton* chosen)
{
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

void RegisterInstrumentTool()
{
    SetToolFactory(ToolKind::Instrument,
                   [](ToolHost& host, Channel& channel, const VekSettings& settings) -> ToolWindow* {
                       return new InstrumentWindow(&host, channel, settings);
                   });
}

DataLogPicker SetDataLogPicker(DataLogPicker picker)
{
    DataLogPicker previous = std::move(Picker());
    Picker() = std::move(picker);
    return previous;
}

DataLogViewer SetDataLogViewer(DataLogViewer viewer)
{
    DataLogViewer previous = std::move(Viewer());
    Viewer() = std::move(viewer);
    return previous;
}

InstrumentWindow::InstrumentWindow(ToolHost* host, Channel& channel, const VekSettings& settings,
                                   QWidget* parent)
    : ToolWindow(host, parent), settings_(settings), flows_(channel)
{
    setObjectName(QStringLiteral("VEKLinkMainForm"));
    setWindowTitle(QStringLiteral("VEK"));
    BuildControls();
    InstrumentFlows::Hooks hooks;
    hooks.pumpMessages = [] { QCoreApplication::processEvents(); };
    hooks.setWaitCursor = [this](bool on) { SetWaitCursor(on); };
    hooks.showMessages = [this](const QList<FlowMessage>& messages) {
        const bool waiting = !waitPanel->isHidden();
        ShowWait(QStringLiteral("Reading Data..."), false);
        ShowMessages(messages);
        if (waiting)
            ShowWait(QStringLiteral("Reading Data..."), true);
    };
    hooks.progress = [this](const FlowProgress& progress) { ShowProgress(progress); };
    flows_.setHooks(std::move(hooks));
    connect(waitPanel, &WaitPanel::cancelRequested, this, &InstrumentWindow::CancelWork);
    FormCreate();
}

QString TimeLeftText(int seconds)
{
    if (seconds < 0)
        return QString();
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(seconds);
    return QStringLiteral("about %1 min %2 s left").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressDetailText(const FlowProgress& progress)
{
    if (!progress.download)
        return QStringLiteral("Step %1 of %2").arg(progress.done).arg(progress.total);
    QString text = QStringLiteral("Page %1 of %2").arg(progress.done).arg(progress.total);
    const QString left = TimeLeftText(progress.done < progress.total ? progress.secondsLeft : -1);
    return left.isEmpty() ? text : text + QStringLiteral(", ") + left;
}

void InstrumentWindow::ShowProgress(const FlowProgress& progress)
{
    if (waitPanel->isHidden())
        return;
    waitPanel->setProgress(progress.percent(), ProgressDetailText(progress));
}

void InstrumentWindow::CancelWork()
{
    if (!downloading_ || flows_.cancelRequested())
        return;
    flows_.requestCancel();
    waitPanel->cancelButton()->setEnabled(false);
    waitPanel->label()->setText(QStringLiteral("Cancelling..."));
}

InstrumentWindow::~InstrumentWindow()
{
    SetWaitCursor(false);
}

void InstrumentWindow::FormCreate()
{
    SetBusy(false);
    flows_.setAccessLevel(0);
    // Designed outer size: the client area with a sizeable frame and a caption bar.
    resize(kDesignClientWidth + 8, kDesignClientHeight + 8 + 19);
    FitFormToScreen(this);
    ApplyAccessLevel(Host() ? Host()->AccessLevel() : 0);
    flows_.setPageCount(settings_.readPageCount);
    coupling_ = true;
}

void InstrumentWindow::showEvent(QShowEvent* event)
{
    ToolWindow::showEvent(event);
    // Only the first show: a window coming back from being minimised keeps its buttons.
    if (!formShown_ && !event->spontaneous()) {
        formShown_ = true;
        FormShow();
    }
}

void InstrumentWindow::FormShow()
{
    const bool ready = flows_.channel().boxReady();
    for (Button* button : {ReadVEKBtn, SelfTestBtn, CalibrationBtn, ResetBtn, ClearLogBtn})
        button->setEnabled(ready);
    WriteSettingsBtn->setEnabled(ready && flows_.accessLevel() != 0);
    ShowDataBtn->setEnabled(true);
}

void InstrumentWindow::closeEvent(QCloseEvent* event)
{
    FormClose();
    ToolWindow::closeEvent(event);
}

void InstrumentWindow::FormClose()
{
    // The image buffer belongs to the flows, which go with the window right after it closed.
    SetWaitCursor(false);
}

void InstrumentWindow::ApplyAccessLevel(int level)
{
    flows_.setAccessLevel(level);
    WriteSettingsBtn->setVisible(true);
    if (level < 0 || level > 2)
        return;
    AlarmGroup->setVisible(true);
    taBox->setEnabled(true);
    TempL->setVisible(level == 2);
    tempTrack->setVisible(level == 2);
    TempL->setEnabled(level != 0);
    tempTrack->setEnabled(level != 0);
    CylinderGroup->setVisible(true);
    CylinderGroup->setEnabled(level == 2);
    for (Button* button : {SelfTestBtn, CalibrationBtn, ResetBtn, ClearLogBtn})
        button->setVisible(level == 2);
    // A new level takes effect at once: 1 and 2 may write without a read, 0 needs one.
    WriteSettingsBtn->setEnabled(flows_.channel().boxReady() && flows_.writeSettingsAllowed());
}

// ---------------------------------------------------------------- fields and controls

void InstrumentWindow::ControlsToFields()
{
    InstrumentFields& f = flows_.fields();
    f.iDate = iDate->text();
    f.iTime = iTime->text();
    f.UsePCDate = UsePCDate->isChecked();
    f.taBox = taBox->isChecked();
    f.TempL = TempL->text();
    f.tempTrack = tempTrack->value();
    f.cylinder = ps1->isChecked()   ? Cylinder::Psi4500
                 : ps2->isChecked() ? Cylinder::Psi3000
                 : ps3->isChecked() ? Cylinder::Psi2216
                                    : Cylinder::None;
    f.timeRemaining = tr1->isChecked()   ? TimeRemaining::Psi0
                      : tr2->isChecked() ? TimeRemaining::LowAlarm
                                         : TimeRemaining::None;
    f.tagMemory = tn1->isChecked()   ? TagMemory::Delete24h
                  : tn2->isChecked() ? TagMemory::Keep
                                     : TagMemory::None;
    f.location = lr1->isChecked()   ? RegulatorLocation::MMR
                 : lr2->isChecked() ? RegulatorLocation::BMR
                                    : RegulatorLocation::None;
}

void InstrumentWindow::FieldsToControls()
{
    const InstrumentFields& f = flows_.fields();
    iID->setText(f.iID);
    d1->setText(f.d1);
    d2->setText(f.d2);
    d3->setText(f.d3);
    d4->setText(f.d4);
    d5->setText(f.d5);
    d6->setText(f.d6);
    d7->setText(f.d7);
    d8->setText(f.d8);
    d9->setText(f.d9);
    d10->setText(f.d10);
    d11->setText(f.d11);
    SerialID->setText(f.SerialID);
    rm1->setText(f.rm1);
    rm2->setText(f.rm2);
    rm3->setText(f.rm3);
    for (LabelledEdit* radio : {rm1, rm2, rm3})
        radio->setVisible(f.radioVisible);

    iDate->setText(f.iDate);
    iTime->setText(f.iTime);
    UsePCDate->setChecked(f.UsePCDate);
    taBox->setChecked(f.taBox);
    TempL->setText(f.TempL);
    SetTrackPosition(f.tempTrack);

    CheckOnly({ps1, ps2, ps3}, f.cylinder == Cylinder::Psi4500   ? ps1
                               : f.cylinder == Cylinder::Psi3000 ? ps2
                               : f.cylinder == Cylinder::Psi2216 ? ps3
                                                                 : nullptr);
    CheckOnly({tr1, tr2}, f.timeRemaining == TimeRemaining::Psi0       ? tr1
                          : f.timeRemaining == TimeRemaining::LowAlarm ? tr2
                                                                       : nullptr);
    CheckOnly({tn1, tn2}, f.tagMemory == TagMemory::Delete24h ? tn1
                          : f.tagMemory == TagMemory::Keep    ? tn2
                                                              : nullptr);
    CheckOnly({lr1, lr2}, f.location == RegulatorLocation::MMR   ? lr1
                          : f.location == RegulatorLocation::BMR ? lr2
                                                                 : nullptr);
}

void InstrumentWindow::SetTrackPosition(int position)
{
    // The field sets the bar: the bar must not write the field back.
    coupling_ = false;
    QObject::disconnect(trackHandler_);
    tempTrack->setValue(position);
    trackHandler_ = connect(tempTrack, &QSlider::valueChanged, this, &InstrumentWindow::tempTrackChange);
    coupling_ = true;
}

void InstrumentWindow::UpdateWriteSettingsAfterRead()
{
    if (flows_.accessLevel() == 0)
        WriteSettingsBtn->setEnabled(flows_.writeSettingsAllowed());
}

void InstrumentWindow::ShowMessages(const QList<FlowMessage>& messages)
{
    SetWaitCursor(false);
    for (const FlowMessage& message : messages)
        ShowMessageDialog(message.text, std::uint8_t(message.kind), mbOK);
}

void InstrumentWindow::PutOnClipboard(const QString& text)
{
    if (text.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void InstrumentWindow::SetWaitCursor(bool on)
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

void InstrumentWindow::ShowWait(const QString& text, bool show)
{
    // Every wait but a hidden one shows its progress: room for the bar, and the button for a download.
    if (show && waitPanel->isHidden())
        waitPanel->centerInParent(WaitPanel::progressPanelSize());
    waitPanel->ShowWait(text, show);
    if (show)
        waitPanel->setCancellable(downloading_);
}

// ---------------------------------------------------------------- actions

void InstrumentWindow::ReadVEKBtnClick()
{
    if (IsBusy())
        return;
    SetBusy(true);
    ShowWait(QStringLiteral("Reading Data..."), true);
    ControlsToFields();
    const FlowOutcome out = flows_.ReadInstrument(true);
    FieldsToControls();
    if (out.ran)
        UpdateWriteSettingsAfterRead();
    if (out.ran && Host())
        Host()->ReportOutcome(ReadOutcomeText(iID->text(), out));
    PutOnClipboard(out.clipboardText);
    ShowMessages(out.messages);
    ShowWait(QStringLiteral("Reading Data..."), false);
    SetBusy(false);
}

void InstrumentWindow::WriteSettingsBtnClick()
{
    if (IsBusy())
        return;
    iID->setText(QStringLiteral("0"));
    SetBusy(true);
    ShowWait(QStringLiteral("Writing Data..."), true);
    ControlsToFields();
    const FlowOutcome out = flows_.WriteSettings();
    FieldsToControls();
    if (out.ran)
        UpdateWriteSettingsAfterRead();
    if (out.ran && Host())
        Host()->ReportOutcome(WriteOutcomeText(iID->text(), out));
    PutOnClipboard(out.clipboardText);
    ShowMessages(out.messages);
    ShowWait(QStringLiteral("Writing Data..."), false);
    SetBusy(false);
}

void InstrumentWindow::RunService(ServiceCommand command)
{
    if (iID->text().isEmpty() || IsBusy())
        return;
    SetBusy(true);
    const QString address = iID->text();
    const FlowOutcome out = flows_.RunServiceCommand(command);
    // The three silent commands leave their outcome here at least.
    if (out.ran && Host())
        Host()->ReportOutcome(ServiceOutcomeText(command, address, out));
    ShowMessages(out.messages);
    SetBusy(false);
}

void InstrumentWindow::SelfTestBtnClick() { RunService(ServiceCommand::SelfTest); }
void InstrumentWindow::CalibrationBtnClick() { RunService(ServiceCommand::Calibration); }
void InstrumentWindow::ResetBtnClick() { RunService(ServiceCommand::Reset); }
void InstrumentWindow::ClearLogBtnClick()
{
    if (iID->text().isEmpty() || IsBusy())
        return;
    // The memory may hold the only record of an incident: ask, and let Enter mean No.
    const QString question = QStringLiteral("Clear the data memory of instrument %1? Sessions that "
                                            "were not downloaded are lost.")
                                 .arg(iID->text());
    if (AskMessageDialog(question, mkConfirmation, mbYesNo, mbNo) == mrYes)
        RunService(ServiceCommand::ClearLog);
}

void InstrumentWindow::ShowDataBtnClick()
{
    if (IsBusy())
        return;
    const int answer = ShowMessageDialog(QStringLiteral("Load new Data?"), mkInformation, mbYesNo);
    QString path;
    bool success = true;
    QList<FlowMessage> messages;
    if (answer == mrYes) {
        if (iID->text().isEmpty()) {
            // The flows answer with the "No Instr. ID." message and send nothing.
            ShowMessages(flows_.LoadNewData().messages);
            return;
        }
        SetBusy(true);
        downloading_ = true;
        ShowWait(QStringLiteral("Reading Data..."), true);
        waitPanel->setProgress(0, QString());
        ControlsToFields();
        // The identity read fills the hidden serial bytes only when its first answer came; that
        // answer puts the serial on the clipboard, as after "Read Settings".
        InstrumentFields& f = flows_.fields();
        const QString serialByte = f.d6;
        f.d6.clear();
        const DownloadOutcome out = flows_.LoadNewData();
        if (f.d6.isEmpty())
            f.d6 = serialByte;
        else
            PutOnClipboard(PadText(f.SerialID, QStringLiteral("0"), 8, PadSide::Left));
        FieldsToControls();
        UpdateWriteSettingsAfterRead();
        downloading_ = false;
        ShowWait(QString(), false);
        messages = out.messages;
        success = out.ok;
        path = out.path;
        if (out.ran && Host())
            Host()->ReportOutcome(DownloadOutcomeText(out, qMax<qint64>(0, flows_.image().size() - kUploadHeaderSize)));
        if (out.cancelled) {
            // Nothing was written and nothing opens; the log already says "Cancelled.".
            SetBusy(false);
            return;
        }
    } else {
        path = PickDataLogFile();
    }
    SetBusy(false);
    ShowMessages(messages);
    if (!success)
        return;
    // A cancelled dialog leaves no path, and nothing more happens.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        OpenViewer(path);
}

QString InstrumentWindow::PickDataLogFile()
{
    const QString folder = DataLogFolder() + QLatin1Char('/');
    const QString filter = QString::fromLatin1(kDataLogFilter);
    if (Picker())
        return Picker()(this, folder, filter);
    OpenDialog1->setDirectory(folder);
    OpenDialog1->selectFile(QString());
    if (OpenDialog1->exec() != QDialog::Accepted)
        return QString();
    return OpenDialog1->selectedFiles().value(0);
}

void InstrumentWindow::OpenViewer(const QString& path)
{
    const QString serial = SerialID->text();
    if (Viewer()) {
        Viewer()(this, path, serial);
        return;
    }
    // Owned by the application, like the original window; freed as soon as it closes.
    auto* form = new DataMemoryViewer(settings_, nullptr);
    if (form->lSerial)
        form->lSerial->setText(serial);
    for (QLabel* label : {form->lIdentifier, form->lUploadTime, form->lCumPressure, form->LCumTime}) {
        if (label)
            label->clear();
    }
    form->SetFileName(path);
    form->ShowModal();
    delete form;
}

// ---------------------------------------------------------------- temperature

void InstrumentWindow::tempTrackChange(int position)
{
    if (coupling_)
        TempL->setText(QString::number(TemperatureForTrackPosition(position)));
}

void InstrumentWindow::TempLChanged()
{
    InstrumentFields& f = flows_.fields();
    f.TempL = TempL->text();
    flows_.TempLChanged();
    TempL->setText(f.TempL);
    SetTrackPosition(f.tempTrack);
}

void InstrumentWindow::TempLKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        TempLChanged();
}

}  // namespace vek
