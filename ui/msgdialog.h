#pragma once
// ShowMessageDialog: the one way the program shows a message and asks its one question.
// A task-dialog-style modal window: white panel with icon and the message in bold blue,
// light grey strip with the buttons below.
#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;

namespace vek {

class Button;

// Kinds.
enum TMsgDlgKind : std::uint8_t {
    mkWarning = 0,
    mkError = 1,
    mkInformation = 2,
    mkConfirmation = 3
};

// Button set bits (bit n set: the button is shown). Bits 10 to 15 are ignored.
enum TMsgDlgBtn : std::uint16_t {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    // extra buttons, left of the standard ones
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
};
constexpr std::uint16_t mbYesNo = mbYes | mbNo;  // 3

// Results.
enum TMsgDlgResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// One button as shown, in left-to-right order.
struct MessageButtonInfo {
    int bit = 0;      // its bit in the button set
    QString name;     // control name: "OK", "Yes", "No", "Cancel", "Retry", "Abort", "Ignore", ...
    QString caption;  // with "&" before the accelerator letter
    int result = 0;
    bool isDefault = false;  // Enter presses it; has the focus on opening
    bool isCancel = false;   // Escape presses it
};

// Everything a shown dialog would carry; handed to a responder instead of showing anything.
struct MessageDialogRequest {
    QString text;
    int kind = 0;
    std::uint16_t buttons = 0;        // as passed
    QString caption;                  // window caption from the kind
    QList<MessageButtonInfo> shown;   // the buttons that would be shown, in order
    int defaultResult() const;        // result of the default button (0 when none)
    int cancelResult() const;         // result of the first cancel button (0 when none)
    QStringList buttonNames() const;  // "OK", "Yes", ... in order
};

// Shows the message modally and returns the pressed button's result; 2 for the close box.
// The help context is accepted and ignored.
int ShowMessageDialog(const QString& text, std::uint8_t kind, std::uint16_t buttons,
                      std::int32_t helpContext = 0);
// The same with the default button named by its bit: a question whose careless Enter would do
// harm (erasing data) defaults to the harmless answer.
int AskMessageDialog(const QString& text, std::uint8_t kind, std::uint16_t buttons,
                     std::uint16_t defaultButton);

// Test seam: while a responder is installed, ShowMessageDialog shows nothing and
// returns the responder's result. Returns the previous responder; an empty one removes it.
using MessageResponder = std::function<int(const MessageDialogRequest&)>;
MessageResponder SetMessageResponder(MessageResponder responder);

// Installs a responder for its lifetime that records every request and answers from a queue,
// or with the default button's result (the cancel result when there is no default) when the
// queue is empty. Restores the previous responder when destroyed.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void queueAnswer(int result);
    const QList<MessageDialogRequest>& requests() const { return requests_; }
    int count() const { return int(requests_.size()); }
    const MessageDialogRequest& last() const { return requests_.last(); }
    QStringList texts() const;
    void clear() { requests_.clear(); }

private:
    QList<MessageDialogRequest> requests_;
    QList<int> answers_;
    MessageResponder previous_;
};

// Pure rules, usable without a window.
QString MessageCaption(int kind);  // application title for other kinds
QList<MessageButtonInfo> MessageButtons(std::uint16_t buttons);  // empty set gives OK alone
// defaultButton: the bit of the button Enter presses; 0 for the usual rule.
MessageDialogRequest MakeMessageRequest(const QString& text, int kind, std::uint16_t buttons,
                                        std::uint16_t defaultButton = 0);
// The text Ctrl+C puts on the clipboard: caption, line break, message, line break, content.
QString MessageClipboardText(const QString& caption, const QString& text,
                             const QString& content = QString());

// The dialog window itself; ShowMessageDialog builds one, runs exec() and destroys it.
// Tests may build it, show() it, drive keys and clicks with QTest and read result().
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(const QString& text, int kind, std::uint16_t buttons, QWidget* parent = nullptr,
                  std::uint16_t defaultButton = 0);
    ~MessageDialog() override;

    const MessageDialogRequest& request() const { return request_; }
    QList<Button*> buttonWidgets() const { return buttons_; }  // left to right
    Button* buttonByResult(int result) const;                  // first button with that result
    Button* defaultButton() const { return default_; }
    Button* cancelButton() const { return cancel_; }
    QWidget* instructionWidget() const { return instr_; }  // control name "Instr"
    QLabel* iconLabel() const { return icon_; }            // nullptr for kinds without icon
    bool hasIcon() const { return icon_ != nullptr; }
    QString clipboardText() const;
    // Message width limit in pixels (half the screen's width); tests may read it.
    int wrapWidth() const { return wrapWidth_; }
    int bandTop() const { return bandTop_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildLayout();
    void press(Button* button);

    MessageDialogRequest request_;
    QList<Button*> buttons_;
    Button* default_ = nullptr;
    Button* cancel_ = nullptr;
    QWidget* instr_ = nullptr;
    QLabel* icon_ = nullptr;
    int wrapWidth_ = 0;
    int bandTop_ = 0;
    bool altF4Down_ = false;
};

}  // namespace vek
