#pragma once
// The instrument window: identity, clock and settings of the module read through the interface
// box, edited and written back, the service buttons and "Show Data Memory". The requests and
// their rules live in InstrumentFlows; this window only moves texts between the flows' fields
// and its controls and shows the messages the flows hand back.
#include "instrument/instrumentflows.h"
#include "ui/toolwindow.h"

#include <QString>
#include <functional>

class QFileDialog;
class QSlider;

namespace vek {

class TCButton;
class TCCheckBox;
class TCEdit;
class TCGroupBox;
class TCRadioButton;
class TCWaitPanel;

// Puts the instrument window into the main window's tool registry.
void RegisterInstrumentTool();

// "Show Data Memory" answered with No asks for a data log file: by default the window's open-file
// dialog; tests put their own picker here. Returns the previous one; empty restores the dialog.
using DataLogPicker = std::function<QString(QWidget* parent, const QString& folder, const QString& filter)>;
DataLogPicker SetDataLogPicker(DataLogPicker picker);
// Opening the viewer on a data log file: by default a modal TEEpromDataViewForm; tests may watch
// instead. Returns the previous one; empty restores the viewer.
using DataLogViewer = std::function<void(QWidget* parent, const QString& path, const QString& serialText)>;
DataLogViewer SetDataLogViewer(DataLogViewer viewer);

class TVEKLinkMainForm : public ToolWindow {
    Q_OBJECT
public:
    static constexpr int kDesignClientWidth = 620;
    static constexpr int kDesignClientHeight = 409;
    static constexpr const char* kDataLogFilter = "VEK DataLog|*.DataLog";

    explicit TVEKLinkMainForm(ToolHost* host, QWidget* parent = nullptr);
    ~TVEKLinkMainForm() override;

    void ApplyAccessLevel(int level) override;
    int AccessLevel() const { return flows_.accessLevel(); }
    int PageCount() const { return flows_.pageCount(); }
    // The coupling of track bar and Temperature field (cleared while the field sets the bar).
    bool Coupled() const { return coupling_; }
    InstrumentFlows& Flows() { return flows_; }

    // Event handlers, named after control and event.
    void ReadVEKBtnClick();
    void WriteSettingsBtnClick();
    void SelfTestBtnClick();
    void CalibrationBtnClick();
    void ResetBtnClick();
    void ClearLogBtnClick();
    void ShowDataBtnClick();
    void TempLChanged();
    void TempLKeyDown(int key);
    void tempTrackChange(int position);
    void ShowWait(const QString& text, bool show);

    // "VEK"
    TCGroupBox* CGroupBox1 = nullptr;
    TCEdit* iID = nullptr;
    TCEdit* d1 = nullptr;
    TCEdit* d2 = nullptr;
    TCEdit* d3 = nullptr;
    TCEdit* d4 = nullptr;
    TCEdit* d5 = nullptr;
    TCEdit* d6 = nullptr;
    TCEdit* d7 = nullptr;
    TCEdit* d8 = nullptr;
    TCEdit* SerialID = nullptr;
    TCEdit* d9 = nullptr;
    TCEdit* d10 = nullptr;
    TCEdit* d11 = nullptr;
    TCEdit* rm1 = nullptr;
    TCEdit* rm2 = nullptr;
    TCEdit* rm3 = nullptr;
    // "Instrument Time"
    TCGroupBox* TimeGroup = nullptr;
    TCEdit* iDate = nullptr;
    TCEdit* iTime = nullptr;
    TCCheckBox* UsePCDate = nullptr;
    // "Cylinder Type"
    TCGroupBox* CylinderGroup = nullptr;
    TCRadioButton* ps1 = nullptr;
    TCRadioButton* ps2 = nullptr;
    TCRadioButton* ps3 = nullptr;
    // "Set Time Remaining Calculation"
    TCGroupBox* SetTeimeGroup = nullptr;
    TCRadioButton* tr1 = nullptr;
    TCRadioButton* tr2 = nullptr;
    // "Temperature Alarm"
    TCGroupBox* AlarmGroup = nullptr;
    TCCheckBox* taBox = nullptr;
    TCEdit* TempL = nullptr;
    QSlider* tempTrack = nullptr;
    // "Duration of ID Tag Memory"
    TCGroupBox* TimeNameBox = nullptr;
    TCRadioButton* tn1 = nullptr;
    TCRadioButton* tn2 = nullptr;
    // "Location of regulator" (never shown)
    TCGroupBox* CGroupBox5 = nullptr;
    TCRadioButton* lr1 = nullptr;
    TCRadioButton* lr2 = nullptr;
    // "Functions"
    TCGroupBox* CGroupBox13 = nullptr;
    TCButton* ReadVEKBtn = nullptr;
    TCButton* WriteSettingsBtn = nullptr;
    TCButton* SelfTestBtn = nullptr;
    TCButton* CalibrationBtn = nullptr;
    TCButton* ResetBtn = nullptr;
    TCButton* ClearLogBtn = nullptr;
    TCButton* ShowDataBtn = nullptr;

    TCWaitPanel* WaitPanel = nullptr;
    QFileDialog* OpenDialog1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();       // vekform_layout.cpp
    void FormCreate();
    void FormShow();
    void FormClose();

    // The editable controls into the flows' fields before an action, and everything back after.
    void ControlsToFields();
    void FieldsToControls();
    void SetTrackPosition(int position);
    // After a read at level 0 "Write Settings" follows its outcome.
    void UpdateWriteSettingsAfterRead();
    void ShowMessages(const QList<FlowMessage>& messages);
    void PutOnClipboard(const QString& text);
    void RunService(ServiceCommand command);
    QString PickDataLogFile();
    void OpenViewer(const QString& path);
    void SetWaitCursor(bool on);

    InstrumentFlows flows_;
    QMetaObject::Connection trackHandler_;
    bool coupling_ = false;
    bool formShown_ = false;
    bool waitCursor_ = false;
};

}  // namespace vek
