/*
 * Turns a message, its kind and a set of buttons into a request, then either hands that request to
 * a responder or shows it as a modal window. Both paths build it with MakeMessageRequest, so a
 * responder sees the same buttons, default and cancel marks as the dialog. The dialog's
 * constructor creates the icon, text and buttons from its request and calls buildLayout last,
 * which fixes every position once. Clicks, keys and the close box then end in done(), whose value
 * exec() returns and Messages casts back to a DialogResult.
 */
#include "ui/msgdialog.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include "ui/colors.h"
#include "ui/controls.h"

namespace vek {

// ---------------------------------------------------------------- rules

namespace {

// The bit is a shift count, not a mask: 3 stands for 1u << 3.
struct ButtonDef {
    int bit;
    const char* name;
    const char* caption;
    DialogResult result;
};

// Extra buttons first, then the standard ones, whatever the order of their bits.
constexpr ButtonDef kExtraButtons[] = {
    {6, "Ignore", "&Ignore", DialogResult::Ignore},
    {7, "All", "&Everything", DialogResult::All},
    {8, "NoToAll", "&Reject all", DialogResult::NoToAll},
    {9, "YesToAll", "&Accept all", DialogResult::YesToAll},
};
// The order here is the order on screen, so OK stands left of Yes although its bit is higher.
constexpr ButtonDef kStandardButtons[] = {
    {2, "OK", "&OK", DialogResult::Ok},           {0, "Yes", "&Yes", DialogResult::Yes},
    {1, "No", "&No", DialogResult::No},           {3, "Cancel", "&Cancel", DialogResult::Cancel},
    {5, "Retry", "&Repeat", DialogResult::Retry}, {4, "Abort", "&Cancel", DialogResult::Abort},
};

// A carriage return (alone or before a line feed) starts a new line.
QString NormaliseLineBreaks(QString text)
{
    // The pair must go first: replacing single carriage returns before it would turn one "\r\n"
    // into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Returns the upper-case letter after the first single ampersand, or a null QChar when there is
// none. "&Reject all" gives R; an ampersand at the very end is ignored because the loop needs a
// following character.
QChar AcceleratorOf(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (caption.at(i + 1) != u'&')
                return caption.at(i + 1).toUpper();
            // Steps over the second half of "&&", which would otherwise be taken for the start of
            // an accelerator.
            ++i;
        }
    }
    return QChar();
}

// Lays the text out at most maxWidth wide; returns the size it takes.
QSize LayoutText(QTextLayout& layout, const QString& text, const QFont& font, int maxWidth)
{
    QString t = NormaliseLineBreaks(text);
    // QTextLayout breaks lines at the Unicode line separator, not at a line feed.
    t.replace(u'\n', QChar::LineSeparator);
    layout.setText(t);
    layout.setFont(font);
    QTextOption option;
    // A word longer than the whole line is broken inside, so the text stays within maxWidth.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal width = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the height and natural width are read, since it decides
        // how much text the line takes.
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Keeps the widest line actually used, so a short message yields a narrow size instead of
        // maxWidth.
        width = qMax(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSize(qCeil(width), qCeil(y));
}

// The message: bold blue, word-wrapped, ampersands drawn as they are.
class InstructionText : public QWidget {
public:
    InstructionText(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
    {
        setObjectName(QStringLiteral("Instr"));
    }
    QString text() const { return text_; }
    // Measures with the widget's current font, so setFont() must come before this call.
    QSize measure(int maxWidth)
    {
        QTextLayout layout;
        return LayoutText(layout, text_, font(), maxWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Colors().selection);
        QTextLayout layout;
        LayoutText(layout, text_, font(), width());
        layout.draw(&p, QPointF(0, 0));
    }

private:
    QString text_;
};

}  // namespace

DialogResult MessageDialogRequest::defaultResult() const
{
    for (const auto& b : shown) {
        if (b.isDefault)
            return b.result;
    }
    return DialogResult::None;
}

DialogResult MessageDialogRequest::cancelResult() const
{
    for (const auto& b : shown) {
        if (b.isCancel)
            return b.result;
    }
    return DialogResult::None;
}

QStringList MessageDialogRequest::buttonNames() const
{
    QStringList names;
    for (const auto& b : shown)
        names << b.name;
    return names;
}

QString MessageCaption(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning: return QStringLiteral("0072: Warning");
    case DialogKind::Error: return QStringLiteral("0073: Error");
    case DialogKind::Information: return QStringLiteral("Information");
    case DialogKind::Confirmation: return QStringLiteral("Confirmation");
    default: break;
    }
    QString title = QGuiApplication::applicationDisplayName();
    return title;
}

QList<MessageButtonInfo> MessageButtons(DialogButtons set)
{
    // Masking comes before the test for empty, so a set holding only bit 12 also ends up as OK
    // alone.
    std::uint16_t buttons = std::uint16_t(set.toInt() & 0x03FF);
    if (buttons == 0)
        buttons = std::uint16_t(DialogButton::OK);
    QList<MessageButtonInfo> list;
    // Appends in table order, whatever the bit values: YesToAll with Yes (0x201) lists YesToAll
    // first, then Yes.
    auto add = [&](const ButtonDef& d) {
        if (buttons & (1u << d.bit))
            list.append({d.bit, QString::fromLatin1(d.name), QString::fromLatin1(d.caption),
                         d.result, false, false});
    };
    for (const auto& d : kExtraButtons)
        add(d);
    for (const auto& d : kStandardButtons)
        add(d);

    // The bits are tried in order of preference and the return leaves both loops, so one call
    // marks at most one button. If none of the bits is shown, nothing is marked.
    auto mark = [&](std::initializer_list<int> bits, bool MessageButtonInfo::*flag) {
        for (int bit : bits) {
            for (auto& b : list) {
                if (b.bit == bit) {
                    b.*flag = true;
                    return;
                }
            }
        }
    };
    // Yes with No (0x03) makes Yes the default and No the cancel button; OK alone becomes both. A
    // set of extra buttons only gets neither mark, and the result lookups then return None.
    mark({2, 0, 5}, &MessageButtonInfo::isDefault);  // OK, Yes, Retry
    mark({3, 1, 2}, &MessageButtonInfo::isCancel);   // Cancel, No, OK
    for (auto& b : list) {
        if (b.bit <= 5 && b.result == DialogResult::Cancel)
            b.isCancel = true;
    }
    return list;
}

MessageDialogRequest MakeMessageRequest(const QString& text, DialogKind kind, DialogButtons buttons,
                                        DialogButtons defaultButton)
{
    MessageDialogRequest r;
    r.text = text;
    r.kind = kind;
    r.buttons = buttons;
    r.caption = MessageCaption(kind);
    r.shown = MessageButtons(buttons);
    // The first shown button of the named ones takes the default from the usual rule.
    const auto named = std::find_if(
        r.shown.begin(), r.shown.end(),
        [&](const MessageButtonInfo& b) { return (defaultButton.toInt() & (1u << b.bit)) != 0; });
    // A named button that is not shown, or an empty defaultButton, leaves the usual default in
    // place. Otherwise the old mark is cleared first so that only one default remains: for Yes and
    // No with No named, Yes loses the mark and No is both default and cancel.
    if (named != r.shown.end()) {
        for (auto& b : r.shown)
            b.isDefault = false;
        named->isDefault = true;
    }
    return r;
}

// An empty content still leaves the second line break at the end of the text.
QString MessageClipboardText(const QString& caption, const QString& text, const QString& content)
{
    return caption + u'\n' + text + u'\n' + content;
}

DialogResult Messages::show(const QString& text, DialogKind kind, DialogButtons buttons) const
{
    if (responder_)
        return responder_(MakeMessageRequest(text, kind, buttons));
    MessageDialog dialog(text, kind, buttons);
    // The dialog has no parent here, so modality is set for the whole application instead of
    // relying on an owner window.
    dialog.setWindowModality(Qt::ApplicationModal);
    return DialogResult(dialog.exec());
}

DialogResult Messages::ask(const QString& text, DialogKind kind, DialogButtons buttons,
                           DialogButton defaultButton) const
{
    if (responder_)
        return responder_(MakeMessageRequest(text, kind, buttons, defaultButton));
    MessageDialog dialog(text, kind, buttons, nullptr, defaultButton);
    dialog.setWindowModality(Qt::ApplicationModal);
    return DialogResult(dialog.exec());
}

// ---------------------------------------------------------------- recorder

Messages MessageRecorder::messages()
{
    return Messages([this](const MessageDialogRequest& r) { return answer(r); });
}

DialogResult MessageRecorder::answer(const MessageDialogRequest& r)
{
    // The request is recorded before an answer is chosen, so it counts whichever branch answers. A
    // queued answer is returned as it is, without a check that a shown button has that result.
    requests_.append(r);
    if (!answers_.isEmpty())
        return answers_.takeFirst();
    const DialogResult def = r.defaultResult();
    // With an empty queue, a request showing only Ignore has neither default nor cancel button and
    // so gets Cancel.
    return def != DialogResult::None                ? def
           : r.cancelResult() != DialogResult::None ? r.cancelResult()
                                                    : DialogResult::Cancel;
}

void MessageRecorder::queueAnswer(DialogResult result)
{
    answers_.append(result);
}

QStringList MessageRecorder::texts() const
{
    QStringList list;
    for (const auto& r : requests_)
        list << r.text;
    return list;
}

// ---------------------------------------------------------------- dialog

MessageDialog::MessageDialog(const QString& text, DialogKind kind, DialogButtons buttons,
                             QWidget* parent, DialogButtons defaultButton)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      request_(MakeMessageRequest(text, kind, buttons, defaultButton))
{
    setWindowTitle(request_.caption);
    // Set before the children are made and before buildLayout, which derives its units and the
    // button widths from this font.
    setFont(QApplication::font("QMessageBox"));
    setAutoFillBackground(false);

    // SP_CustomBase serves as the "no icon" mark: for a kind outside the four, icon_ stays null
    // and buildLayout starts the text at the left margin.
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (kind) {
    case DialogKind::Warning: icon = QStyle::SP_MessageBoxWarning; break;
    case DialogKind::Error: icon = QStyle::SP_MessageBoxCritical; break;
    case DialogKind::Information: icon = QStyle::SP_MessageBoxInformation; break;
    case DialogKind::Confirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    default: break;
    }
    if (icon != QStyle::SP_CustomBase) {
        icon_ = new QLabel(this);
        icon_->setObjectName(QStringLiteral("Icon"));
        icon_->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(32, 32));
        icon_->setFixedSize(32, 32);
    }

    auto* instr = new InstructionText(text, this);
    QFont f = font();
    f.setBold(true);
    f.setPointSize(11);
    // This font must be in place before buildLayout measures the message.
    instr->setFont(f);
    instr_ = instr;

    for (const auto& info : request_.shown) {
        auto* b = new Button(info.caption, this);
        b->setObjectName(info.name);
        // The result travels on the button itself; press() and buttonByResult() read it back from
        // there.
        b->setModalResult(int(info.result));
        b->setFocusPolicy(Qt::StrongFocus);
        if (info.isDefault) {
            default_ = b;
            b->setDefault(true);
        }
        if (info.isCancel && !cancel_)
            cancel_ = b;
        connect(b, &QAbstractButton::clicked, this, [this, b] { press(b); });
        buttons_.append(b);
    }
    // The default button is first in the tab order, then the others from left to right.
    QWidget* previous = default_;
    // With Yes, No, Cancel and No as default, the chain runs No, Yes, Cancel. Without a default,
    // previous starts as null and the first button opens the chain.
    for (Button* b : buttons_) {
        if (b == default_)
            continue;
        if (previous)
            setTabOrder(previous, b);
        previous = b;
    }
    // Must come last, since it measures and places the icon, the message and all the buttons.
    buildLayout();
}

MessageDialog::~MessageDialog() = default;

Button* MessageDialog::buttonByResult(DialogResult result) const
{
    for (Button* b : buttons_) {
        if (b->modalResult() == int(result))
            return b;
    }
    return nullptr;
}

QString MessageDialog::clipboardText() const
{
    return MessageClipboardText(request_.caption, request_.text, QString());
}

void MessageDialog::buildLayout()
{
    const QFontMetrics fm(font());
    // Sizes are given in dialog units: hu() takes quarters of the average letter width, vu()
    // eighths of the font height. With an average width of 6 and a height of 16, hu(8) is 12
    // pixels and vu(14) is 28.
    const double avgWidth =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        / 52.0;
    const double charHeight = fm.height();
    auto hu = [&](int n) { return qRound(n * avgWidth / 4.0); };
    auto vu = [&](int n) { return qRound(n * charHeight / 8.0); };

    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    wrapWidth_ = screenRect.width() / 2;

    const int top = vu(8);
    int textLeft = hu(8);
    if (icon_) {
        icon_->move(hu(8), top);
        textLeft += 32 + hu(10);
    }
    auto* instr = static_cast<InstructionText*>(instr_);
    const QSize textSize = instr->measure(wrapWidth_);
    instr->setGeometry(textLeft, top, qMax(textSize.width(), 1), qMax(textSize.height(), 1));
    const int blockRight = textLeft + textSize.width();
    // The lower end of text and icon; with a one-line message the icon usually reaches further
    // down.
    const int blockBottom = qMax(top + textSize.height(), icon_ ? top + 32 : 0);

    const int buttonTop = top + textSize.height() + vu(20);
    const int buttonHeight = vu(14);
    QList<int> widths;
    int rowWidth = 0;
    for (Button* b : buttons_) {
        QString caption = b->text();
        caption.remove(u'&');
        // The ampersand is left out of the measurement because it only marks the accelerator. A
        // caption 30 pixels wide would need 46, so the minimum of 60 applies.
        const int w = qMax(60, fm.horizontalAdvance(caption) + 16);
        widths.append(w);
        rowWidth += w;
    }
    rowWidth += hu(4) * qMax<qsizetype>(0, buttons_.size() - 1);

    const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    int clientWidth = qMax(rowWidth, blockRight - hu(8)) + 2 * hu(8);
    clientWidth = qMax(clientWidth, fm.horizontalAdvance(request_.caption) + 50);
    clientWidth = qMax(clientWidth, 350);
    // The screen limit comes after the minimums, so it wins over them when they conflict.
    clientWidth = qMin(clientWidth, screenRect.width() - 2 * qMax(edge, 2));

    // Right-aligns the row. For a client width of 350, hu(10) of 15 and two 60-pixel buttons with
    // a gap of 6, x is 350 - 19 - 126 = 205, and the last button ends 19 pixels before the edge.
    int x = clientWidth - (hu(10) + 4) - rowWidth;
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(x, buttonTop, widths[i], buttonHeight);
        x += widths[i] + hu(4);
    }
    // The strip starts a little above the buttons but never cuts into the message or icon. With
    // top 16, text height 18 and font height 16, buttonTop is 74 and blockBottom 48, so the band
    // begins at 64.
    bandTop_ = qMax(buttonTop - vu(5), blockBottom);
    const int clientHeight = buttonTop + buttonHeight + vu(8);
    setFixedSize(clientWidth, clientHeight);
    // The rectangle's own centre includes the screen's offset, so this also works on a secondary
    // screen.
    move(screenRect.center() - QPoint(clientWidth / 2, clientHeight / 2));
}

void MessageDialog::press(Button* button)
{
    if (button)
        done(button->modalResult());
}

bool MessageDialog::event(QEvent* event)
{
    // Focus is given when the window is shown, so it opens on the default button.
    if (event->type() == QEvent::Show && default_)
        default_->setFocus(Qt::OtherFocusReason);
    // Accepting the override makes Qt deliver Alt+F4 as an ordinary key press, which keyPressEvent
    // then handles, instead of matching it as a shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier)) {
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

void MessageDialog::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so that keypad keys pass the exact modifier comparisons below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_F4 && (mods & Qt::AltModifier)) {
        altF4Down_ = true;  // the window stays open
        event->accept();
        return;
    }
    if (key == Qt::Key_C && mods == Qt::ControlModifier) {
        QApplication::beep();
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(clipboardText());
        event->accept();
        return;
    }
    // Enter is consumed even when there is no default button, so it then does nothing.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & ~Qt::KeypadModifier) == 0) {
        if (default_)
            press(default_);
        event->accept();
        return;
    }
    // Escape always closes the dialog: without a cancel button it gives the same result as the
    // close box.
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (cancel_)
            press(cancel_);
        else
            done(int(DialogResult::Cancel));
        event->accept();
        return;
    }
    QChar letter;
    // Letters come from the key code, so they don't depend on case or on the text Alt produces;
    // other keys use the first character they type.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        letter = QChar(u'A' + (key - Qt::Key_A));
    else if (!event->text().isEmpty())
        letter = event->text().at(0).toUpper();
    // A plain letter works like Alt or Shift with that letter, but combinations such as Ctrl or
    // Alt+Shift do not.
    if ((mods == Qt::NoModifier || mods == Qt::AltModifier || mods == Qt::ShiftModifier)
        && !letter.isNull()) {
        for (Button* b : buttons_) {
            // The first match from the left wins: when Cancel and Abort are both shown, both
            // captions give C and Cancel is pressed.
            if (AcceleratorOf(b->text()) == letter) {
                press(b);
                event->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);  // Tab and the rest; not QDialog's own Enter/Escape
}

void MessageDialog::keyReleaseEvent(QKeyEvent* event)
{
    // Only releasing F4 lifts the block on closing; releasing Alt first leaves it in place.
    if (event->key() == Qt::Key_F4)
        altF4Down_ = false;
    QDialog::keyReleaseEvent(event);
}

void MessageDialog::closeEvent(QCloseEvent* event)
{
    // Refuses a close request that arrives while the F4 of Alt+F4 is still held down.
    if (altF4Down_) {
        event->ignore();
        return;
    }
    // The close box answers 2, even without a button of that result.
    done(int(DialogResult::Cancel));
    event->accept();
}

void MessageDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Colors().window);
    // Painted over the window colour, from bandTop_ to the bottom; the separator line is drawn
    // last so the fill does not cover it.
    p.fillRect(QRect(0, bandTop_, width(), height() - bandTop_), Colors().dialogBand);
    p.setPen(Colors().dialogBandLine);
    p.drawLine(0, bandTop_, width(), bandTop_);
}

}  // namespace vek
