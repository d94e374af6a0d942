#pragma once
// The one way the program shows a message and asks its one question.
// A task-dialog-style modal window: white panel with icon and the message in bold blue,
// light grey strip with the buttons below.
#include <QDialog>
#include <QFlags>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;

namespace vek {

class Button;

// Kinds: each has its caption and icon.
enum class DialogKind : std::uint8_t { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };

// Buttons; a set of them shows each one whose bit is set. Bits 10 to 15 are ignored.
enum class DialogButton : std::uint16_t {
    Yes = 1u << 0,
    No = 1u << 1,
    OK = 1u << 2,
    Cancel = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    // extra buttons, left of the standard ones
    Ignore = 1u << 6,
    All = 1u << 7,
    NoToAll = 1u << 8,
    YesToAll = 1u << 9,
};
Q_DECLARE_FLAGS(DialogButtons, DialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogButtons)

// Results: what the pressed button answers (Cancel also for the close box).
enum class DialogResult : int {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
    All = 8,
    NoToAll = 9,
    YesToAll = 10,
};

// One button as shown, in left-to-right order.
struct MessageButtonInfo {
    int bit = 0;      // its bit in the button set
    QString name;     // control name: "OK", "Yes", "No", "Cancel", "Retry", "Abort", "Ignore", ...
    QString caption;  // with "&" before the accelerator letter
    DialogResult result = DialogResult::None;
    bool isDefault = false;  // Enter presses it; has the focus on opening
    bool isCancel = false;   // Escape presses it
};

// Everything a shown dialog would carry; handed to a responder instead of showing anything.
struct MessageDialogRequest {
    QString text;
    DialogKind kind = DialogKind::Warning;
    DialogButtons buttons;               // as passed
    QString caption;                     // window caption from the kind
    QList<MessageButtonInfo> shown;      // the buttons that would be shown, in order
    DialogResult defaultResult() const;  // result of the default button (None when none)
    DialogResult cancelResult() const;   // result of the first cancel button (None when none)
    QStringList buttonNames() const;     // "OK", "Yes", ... in order
};

// Answers a request in place of the dialog (tests): nothing is shown.
using MessageResponder = std::function<DialogResult(const MessageDialogRequest&)>;

// How a window shows its messages and asks its questions: the modal message dialog, or the
// answer of a responder with nothing shown. Whoever makes a window hands it one; a
// default-made one shows the dialog.
class Messages {
public:
    Messages() = default;
    explicit Messages(MessageResponder responder) : responder_(std::move(responder)) {}

    // Shows the message and returns the pressed button's result; Cancel for the close box.
    DialogResult show(const QString& text, DialogKind kind, DialogButtons buttons) const;
    // The same with the default button named by its bit: a question whose careless Enter would
    // do harm (erasing data) defaults to the harmless answer.
    DialogResult ask(const QString& text, DialogKind kind, DialogButtons buttons,
                     DialogButton defaultButton) const;

private:
    MessageResponder responder_;
};

// Records every request its messages() are asked and answers from a queue, or with the default
// button's result (the cancel result when there is no default) when the queue is empty. It
// must outlive the windows it was handed to.
class MessageRecorder {
public:
    MessageRecorder() = default;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    Messages messages();
    // Records the request and gives the queued or default answer.
    DialogResult answer(const MessageDialogRequest& request);
    void queueAnswer(DialogResult result);
    const QList<MessageDialogRequest>& requests() const { return requests_; }
    int count() const { return int(requests_.size()); }
    const MessageDialogRequest& last() const { return requests_.last(); }
    QStringList texts() const;
    void clear() { requests_.clear(); }

private:
    QList<MessageDialogRequest> requests_;
    QList<DialogResult> answers_;
};

// Pure rules, usable without a window.
QString MessageCaption(DialogKind kind);  // application title for other kinds
QList<MessageButtonInfo> MessageButtons(DialogButtons buttons);  // empty set gives OK alone
// defaultButton: the button Enter presses; none for the usual rule.
MessageDialogRequest MakeMessageRequest(const QString& text, DialogKind kind, DialogButtons buttons,
                                        DialogButtons defaultButton = {});
// The text Ctrl+C puts on the clipboard: caption, line break, message, line break, content.
QString MessageClipboardText(const QString& caption, const QString& text,
                             const QString& content = QString());

// The dialog window itself; Messages builds one, runs exec() and destroys it.
// Tests may build it, show() it, drive keys and clicks with QTest and read result().
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(const QString& text, DialogKind kind, DialogButtons buttons,
                  QWidget* parent = nullptr, DialogButtons defaultButton = {});
    ~MessageDialog() override;

    const MessageDialogRequest& request() const { return request_; }
    QList<Button*> buttonWidgets() const { return buttons_; }  // left to right
    Button* buttonByResult(DialogResult result) const;         // first button with that result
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
