#pragma once
// The instrument window: identity, clock and settings of the module read through the interface
// box, edited and written back, the service buttons and "Show Data Memory". The requests and
// their rules live in InstrumentFlows; this window only shows what the flows know in its
// controls, hands the technician's entries to them and shows the messages they hand back.
#include "core/settings.h"
#include "instrument/instrumentflows.h"
#include "ui/toolwindow.h"
#include "datalog/datamemory.h"

#include <QString>
#include <functional>

class QFileDialog;
class QSlider;

namespace vek {

class Button;
class CheckBox;
class LabelledEdit;
class GroupBox;
class RadioButton;
class WaitPanel;

// Makes the instrument window as the main window's "VekLink" tool; the clock outlives the tools.
ToolFactory InstrumentToolFactory(const Folders& folders, const Clock& clock);

// Test seams of "Show Data Memory": answered with No it asks for a data log file through the
// window's open-file dialog, and it opens the viewer modally on the file. Tests put their own
// picker and viewer on a window; empty functions restore the dialog and the viewer.
using DataLogPicker =
    std::function<QString(QWidget* parent, const QString& folder, const QString& filter)>;
using DataLogViewer = std::function<void(QWidget* parent, const DataLogToShow& log)>;

class InstrumentWindow : public ToolWindow {
    Q_OBJECT
public:
    static constexpr int kDesignClientWidth = 620;
    static constexpr int kDesignClientHeight = 409;
    static constexpr const char* kDataLogFilter = "VEK DataLog|*.DataLog";

    // The channel and the settings come from the main window; the channel outlives the window.
    // folders: where downloads go and the data log picker starts; clock: today and the PC's
    // time (it outlives the window).
    InstrumentWindow(ToolHost* host, Channel& channel, const VekSettings& settings,
                     const Folders& folders, const Clock& clock, QWidget* parent = nullptr);
    ~InstrumentWindow() override;

    void applyAccessLevel(int level) override;
    // Reads and downloads may be stopped; a write or a service command runs to its end.
    bool canCancel() const override { return stoppable_; }
    void cancelWork() override;
    QString runningAction() const override { return running_; }
    void boxReadyChanged() override { enableForLink(); }
    int accessLevel() const { return flows_.accessLevel(); }
    int pageCount() const { return flows_.pageCount(); }
    // The coupling of track bar and Temperature field (cleared while the field sets the bar).
    bool coupled() const { return coupling_; }
    InstrumentFlows& flows() { return flows_; }
    void setDataLogPicker(DataLogPicker picker) { picker_ = std::move(picker); }
    void setDataLogViewer(DataLogViewer viewer) { viewer_ = std::move(viewer); }

    // What the controls do: the buttons, the Temperature field and its track bar.
    void readSettingsClicked();
    void writeSettingsClicked();
    void selfTestClicked();
    void calibrationClicked();
    void resetClicked();
    void clearLogClicked();
    void showDataClicked();
    void temperatureEdited();
    void temperatureKeyDown(int key);
    void temperatureSliderMoved(int position);
    void showWait(const QString& text, bool show);

    // "VEK"
    GroupBox* identityGroup = nullptr;
    LabelledEdit* addressEdit = nullptr;  // "Instr. ID"
    LabelledEdit* hourEdit = nullptr;
    LabelledEdit* minuteEdit = nullptr;
    LabelledEdit* dayEdit = nullptr;
    LabelledEdit* monthEdit = nullptr;
    LabelledEdit* yearEdit = nullptr;
    LabelledEdit* serialEdit = nullptr;
    LabelledEdit* firmwareMajorEdit = nullptr;  // "FF 1"
    LabelledEdit* firmwareMinorEdit = nullptr;  // "FF 2"
    LabelledEdit* typeEdit = nullptr;
    LabelledEdit* radioSerialEdit = nullptr;
    LabelledEdit* radioFirmwareEdit = nullptr;
    LabelledEdit* baseIdEdit = nullptr;  // "Prefered base ID"
    // "Instrument Time"
    GroupBox* clockGroup = nullptr;
    LabelledEdit* dateEdit = nullptr;
    LabelledEdit* timeEdit = nullptr;
    CheckBox* usePcClockCheck = nullptr;
    // "Cylinder Type"
    GroupBox* cylinderGroup = nullptr;
    RadioButton* cylinder4500Radio = nullptr;
    RadioButton* cylinder3000Radio = nullptr;
    RadioButton* cylinder2216Radio = nullptr;
    // "Set Time Remaining Calculation"
    GroupBox* timeRemainingGroup = nullptr;
    RadioButton* timeRemaining0PsiRadio = nullptr;
    RadioButton* timeRemainingLowAlarmRadio = nullptr;
    // "Temperature Alarm"
    GroupBox* alarmGroup = nullptr;
    CheckBox* temperatureAlarmCheck = nullptr;
    LabelledEdit* temperatureEdit = nullptr;
    QSlider* temperatureSlider = nullptr;  // the track bar, 120 to 180 in steps of 10
    // "Duration of ID Tag Memory"
    GroupBox* tagMemoryGroup = nullptr;
    RadioButton* tagDeleteRadio = nullptr;
    RadioButton* tagKeepRadio = nullptr;
    // "Location of regulator" (never shown)
    GroupBox* locationGroup = nullptr;
    RadioButton* locationMmrRadio = nullptr;
    RadioButton* locationBmrRadio = nullptr;
    // "Functions"
    GroupBox* functionsGroup = nullptr;
    Button* readSettingsButton = nullptr;
    Button* writeSettingsButton = nullptr;
    Button* selfTestButton = nullptr;
    Button* calibrationButton = nullptr;
    Button* resetButton = nullptr;
    Button* clearLogButton = nullptr;
    Button* showDataButton = nullptr;

    WaitPanel* waitPanel = nullptr;
    QFileDialog* openDialog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();  // instrumentwindow_layout.cpp
    void initialState();   // sized, level and page count from the host and settings
    void enableForLink();  // the instrument buttons follow the box being ready

    // What the technician may change, for the flows before an action; after it, everything the
    // flows know back into the controls.
    InstrumentEntries entriesFromControls() const;
    // The flows' instrument and entries into the controls; a refused write leaves the clock
    // fields as typed.
    void showInstrument(bool withClock = true);
    void setTrackPosition(int position);
    // After a read at level 0 "Write Settings" follows its outcome.
    void updateWriteSettingsAfterRead();
    void showMessages(const QList<FlowMessage>& messages);
    void putOnClipboard(const QString& text);
    void runService(ServiceCommand command, const QString& caption);
    // Busy with the action of this caption; stoppable: a read or a download.
    void beginAction(const QString& caption, bool stoppable);
    void endAction();
    QString pickDataLogFile();
    void openViewer(const QString& path);
    void setWaitCursor(bool on);
    void showProgress(const FlowProgress& progress);

    VekSettings settings_;
    InstrumentFlows flows_;
    DataLogPicker picker_;
    DataLogViewer viewer_;
    QMetaObject::Connection trackHandler_;
    bool coupling_ = false;
    bool shownOnce_ = false;
    bool waitCursor_ = false;
    bool downloading_ = false;
    bool stoppable_ = false;
    QString running_;
};

}  // namespace vek
