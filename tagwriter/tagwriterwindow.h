#pragma once
// The tag writer: reads the content of an ID tag through the interface box and writes a new
// one as a name, a team or truck, or a base station number. Docked into the main window.
#include "tagwriter/tagcontent.h"
#include "tagwriter/tagflows.h"
#include "ui/toolwindow.h"

class QCompleter;
class QLabel;
class QStandardItemModel;

namespace vek {

class HistoryRecording;

class Button;
class BevelLine;
class CopyAnimation;
class LabelledEdit;
class GroupBox;
class RadioButton;
class WaitPanel;

// A wearer of the roster as the tag writer offers it: picked by name, written as its tag text.
struct TagWearer {
    QString name;
    QString id;
    QString station;
    QString tagText;
};

class TagWriterWindow : public ToolWindow {
    Q_OBJECT
public:
    // Designed client area at 96 pixels per inch.
    static constexpr int kDesignClientWidth = 538;
    static constexpr int kDesignClientHeight = 186;

    // The channel comes from the main window and outlives this window.
    TagWriterWindow(ToolHost* host, Channel& channel, QWidget* parent = nullptr);
    ~TagWriterWindow() override;

    // What the window does when it opens and when its controls are used.
    void enableForLink();  // the tag buttons follow the box being ready
    void boxReadyChanged() override { enableForLink(); }
    // A read may be stopped when the program closes; a write runs to its end.
    bool canCancel() const override { return reading_; }
    void cancelWork() override;
    QString runningAction() const override { return running_; }
    void readTagClicked();
    void writeTagClicked();
    void nameChoiceClicked();
    void baseStationChoiceClicked();
    void tagDataExited();

    // The kind whose radio button is checked.
    TagKind checkedKind() const;

    GroupBox* dataGroup = nullptr;             // "Data"
    GroupBox* kindGroup = nullptr;             // "Type"
    RadioButton* nameChoice = nullptr;         // "Name"
    RadioButton* teamChoice = nullptr;         // "Team / Truck"
    RadioButton* baseStationChoice = nullptr;  // "Base station"
    LabelledEdit* tagDataEdit = nullptr;
    QLabel* tagLimitLabel = nullptr;     // "12/28": what the field holds of what a tag takes
    GroupBox* functionsGroup = nullptr;  // "Functions"
    Button* readTagButton = nullptr;
    BevelLine* separatorLine = nullptr;
    Button* writeTagButton = nullptr;
    WaitPanel* waitPanel = nullptr;
    // Where tag writes are remembered (none: nothing is); it outlives the window.
    void setRecorder(HistoryRecording* recorder) { recorder_ = recorder; }
    // The roster's wearers that the field offers for a name as it is typed; its host reads them
    // from the history (none: the field offers nothing).
    void setWearers(const QList<TagWearer>& wearers);
    QCompleter* wearerCompleter() const { return completer_; }
    QLabel* waitLabel() const;
    CopyAnimation* waitAnimation() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void readFlow();
    void writeFlow();
    void setFunctionsEnabled(bool enabled);
    void showWait(const QString& text, bool visible);
    // Every message of the window: information with an OK button.
    void showInformation(const QString& message) const;
    TagFailureNotice showFailure();
    void beginFlow(const QString& action);
    void endFlow();
    void showReadBack(const TagReadOutcome& read);
    // Checks the kind's radio button without running its click handler.
    void checkKind(TagKind kind);
    void runKindHandler(TagKind kind);
    void setTagDataMaxLength();
    void putTagText(const QString& text);
    void showTagLimit();
    // Wearers are offered for a name only, not for a team or a base station.
    void offerWearers();

    Channel& channel_;
    HistoryRecording* recorder_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStandardItemModel* wearers_ = nullptr;
    bool checkingFromCode_ = false;
    QString running_;  // the running flow's button caption
    bool reading_ = false;
    bool stopRequested_ = false;
};

// Makes the tag writer as the main window's "Tag Writer" tool.
ToolFactory TagWriterToolFactory();

}  // namespace vek
