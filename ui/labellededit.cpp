/*
 * Runs a single-line edit field with a caption label: in the styles other than Normal it filters
 * characters as they are typed and tidies the text when the field is left. The label is a sibling
 * of the field, not a child, so the field's events keep the two in step, and the shared flag
 * placing_ tells the field's own label changes from the window's. Calendar and offset box write
 * back through dropDownClosed and applyOffset. One visit lasts from the first focus until
 * leaveField, across popups and window switches.
 */
#include "ui/labellededit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionFrame>

#include "core/datetimeformat.h"
#include "ui/colors.h"
#include "ui/editpopups.h"
#include "ui/msgdialog.h"

namespace vek {

namespace {

QLocale EditLocale()
{
    return QLocale();
}

// Shows each typed character of a password field as the chosen character.
class PasswordCharStyle : public QProxyStyle {
public:
    // No base style is passed, so the hints not answered here come from the application's default
    // style.
    explicit PasswordCharStyle(QChar c) : c_(c) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return c_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar c_;
};

constexpr int kFrame = 3;  // outer pixel in the border colour, two in the background colour

}  // namespace

// ---------------------------------------------------------------- BoundLabel

BoundLabel::BoundLabel(LabelledEdit* owner) : QLabel(owner->parentWidget()), owner_(owner)
{
    setObjectName(QStringLiteral("cLabel"));
    setTextFormat(Qt::PlainText);
    // Taken over once here; later font changes of the field arrive through
    // LabelledEdit::changeEvent.
    setFont(owner->font());
}

void BoundLabel::setCaption(const QString& caption)
{
    setText(caption);
    // The 10 extra pixels hold the insets of paintEvent (4 left, 2 right) and some air: a caption
    // 50 pixels wide gives a label of 60. While placing_ is set, resizeEvent does not take this
    // for a resize by the window, which would end the automatic width.
    if (autoWidth_) {
        owner_->placing_ = true;
        resize(QFontMetrics(font()).horizontalAdvance(caption) + 10, height());
        owner_->placing_ = false;
    }
    owner_->placeLabel();
}

void BoundLabel::setLabelWidth(int width)
{
    // Ends the automatic width for good: later captions are drawn in this width, whatever their
    // length.
    autoWidth_ = false;
    owner_->placing_ = true;
    resize(width, height());
    owner_->placing_ = false;
    owner_->placeLabel();
}

void BoundLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (!owner_->placing_) {
        autoWidth_ = false;  // sized by the window: keep its width
        // placeLabel sets the geometry under placing_, so the resize event that this may cause
        // stops at the test above instead of going round again.
        owner_->placeLabel();
    }
}

void BoundLabel::paintEvent(QPaintEvent*)
{
    // Draws everything itself without QLabel::paintEvent, so alignment or margins set on the label
    // have no effect.
    QPainter p(this);
    p.fillRect(rect(), Colors().buttonFace);
    p.setPen(Colors().border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A value display is disabled, yet its caption has to stay in the normal text colour.
    const bool readable = isEnabled() || (owner_ && owner_->valueDisplay_);
    p.setPen(readable ? Colors().text : Colors().disabledText);
    p.drawText(rect().adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---------------------------------------------------------------- LabelledEdit

LabelledEdit::LabelledEdit(QWidget* parent) : QLineEdit(parent)
{
    // paintEvent draws the frame, so the built-in one is off.
    setFrame(false);
    setAttribute(Qt::WA_Hover);
    label_ = new BoundLabel(this);
    // Without a parent the label would be a top-level window of its own. event() attaches and
    // shows it once the field gets a parent.
    if (!parent)
        label_->hide();
    updateMargins();
    applyColors();
    placeLabel();
}

LabelledEdit::~LabelledEdit()
{
    // The calendar is a child of the field, but its callback uses members of this class. It must
    // go while they still exist, not later in the QWidget destructor.
    delete dropDown_.data();
    // The label belongs to the field's parent, so the field has to remove it, or its owner_ would
    // dangle. If the parent has already deleted it, the QPointer is null and nothing happens.
    delete label_.data();
}

void LabelledEdit::setLabelCaption(const QString& caption)
{
    if (label_)
        label_->setCaption(caption);
}

void LabelledEdit::setLabelPosition(LabelPosition position)
{
    labelPosition_ = position;
    // isHidden() is asked rather than isVisible(): a field in a window not yet shown is not
    // hidden, so its label will appear together with it.
    if (label_)
        label_->setVisible(position != LabelPosition::Hide && !isHidden()
                           && label_->parentWidget());
    placeLabel();
}

void LabelledEdit::setLabelSpacing(int pixels)
{
    labelSpacing_ = pixels;
    placeLabel();
}

// Above and below, the label takes the field's width; left and right it keeps its own. For a field
// at (100, 50) of 121 x 19 with spacing 2, a label 60 wide goes to (38, 50) on the left and (223,
// 50) on the right, and one above starts at (100, 29).
void LabelledEdit::placeLabel()
{
    if (!label_ || labelPosition_ == LabelPosition::Hide)
        return;
    const QRect g = geometry();
    const int h = g.height();  // the label is as high as the field
    const int own = label_->width();
    QRect r;
    switch (labelPosition_) {
    case LabelPosition::Above:
        r = QRect(g.left(), g.top() - h - labelSpacing_, g.width(), h);
        break;
    case LabelPosition::Below:
        r = QRect(g.left(), g.top() + h + labelSpacing_, g.width(), h);
        break;
    case LabelPosition::Left:
        r = QRect(g.left() - own - labelSpacing_, g.top() + (h - h) / 2, own, h);
        break;
    case LabelPosition::Right:
        r = QRect(g.left() + g.width() + labelSpacing_, g.top() + (h - h) / 2, own, h);
        break;
    case LabelPosition::Hide: return;
    }
    if (label_->geometry() == r)
        return;
    placing_ = true;
    label_->setGeometry(r);
    placing_ = false;
}

void LabelledEdit::setEditStyle(const EditStyle& style)
{
    style_ = style;
    // The style decides whether there is a drop-down button, and so how much room the text has on
    // the right.
    updateMargins();
    update();
}

void LabelledEdit::setEditType(EditType type)
{
    EditStyle s = style_;
    s.type = type;
    setEditStyle(s);
}

void LabelledEdit::setKeyMask(const QString& mask)
{
    EditStyle s = style_;
    s.keyMask = mask;
    setEditStyle(s);
}

int LabelledEdit::integerValue() const
{
    return TextAsInteger(text());
}

QDate LabelledEdit::dateValue() const
{
    return TextAsDate(text(), EditLocale());
}

void LabelledEdit::setIntegerValue(int value)
{
    // A text set by the program does not emit changed() by itself, but if it happens while the
    // user is in the field, leaveField compares it with enterText_ like typed text.
    setText(QString::number(value));
}

void LabelledEdit::setPasswordChar(QChar c)
{
    passwordChar_ = c;
    if (c.isNull()) {
        setStyle(QApplication::style());
        setEchoMode(QLineEdit::Normal);
        return;
    }
    auto* proxy = new PasswordCharStyle(c);
    // setStyle does not take ownership, so the field is made the parent and the style is freed
    // with it.
    proxy->setParent(this);
    setStyle(proxy);
    setEchoMode(QLineEdit::Password);
}

// Disabled comes first, then focus. Hovering highlights the field only while the application is
// active, so a mouse passing over a background window changes nothing.
QColor LabelledEdit::backgroundColor() const
{
    if (!isEnabled())
        return Colors().buttonFace;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (hasFocus() || (hot_ && active))
        return Colors().fieldFocused;
    return Colors().fieldNormal;
}

void LabelledEdit::applyColors()
{
    QPalette pal = palette();
    const QColor bg = backgroundColor();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, bg);
    pal.setColor(QPalette::Text, Colors().text);
    // Has to follow the line above, which sets the text colour for all groups, the disabled one
    // included.
    pal.setColor(QPalette::Disabled, QPalette::Text,
                 valueDisplay_ ? Colors().text : Colors().disabledText);
    setPalette(pal);
    update();
}

void LabelledEdit::setValueDisplay(bool on)
{
    // Set before setEnabled, whose change event already runs applyColors and reads it. The
    // explicit applyColors below covers the case where the enabled state was right already and no
    // event comes.
    valueDisplay_ = on;
    setReadOnly(on);
    setEnabled(!on);
    applyColors();
    if (label_)
        label_->update();
}

void LabelledEdit::updateMargins()
{
    // The margin keeps the text off the button: 2 pixels on the right normally, 2 + 10 = 12 in a
    // date field.
    const int right = hasDropDownButton() ? kDropDownWidth : 0;
    setTextMargins(kFrame - 1, 0, kFrame - 1 + right, 0);
}

QSize LabelledEdit::sizeHint() const
{
    // A font 16 pixels high needs 16 + 2 * 3 = 22; small fonts stay at the design height of 19.
    const int h = qMax(kDesignHeight, QFontMetrics(font()).height() + 2 * kFrame);
    return QSize(121, h);
}

QSize LabelledEdit::minimumSizeHint() const
{
    return QSize(2 * kFrame + 8, kDesignHeight);
}

void LabelledEdit::setVisible(bool visible)
{
    // show() and hide() end up here too, so the label follows them as well.
    QLineEdit::setVisible(visible);
    if (label_ && label_->parentWidget())
        label_->setVisible(visible && labelPosition_ != LabelPosition::Hide);
}

void LabelledEdit::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLineEdit opens its own; two painters must not
        // be active on one widget. The frame and button come afterwards, so the text cannot cover
        // them.
        QPainter p(this);
        p.fillRect(rect(), backgroundColor());
    }
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setPen(Colors().border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasDropDownButton()) {
        // In a field 121 wide the button covers x = 110 to 119, beside the border pixel at 120.
        // Its outline falls on the field's border at the top, right and bottom. mousePressEvent
        // uses the same left edge and must change with it.
        const QRect button(width() - 1 - kDropDownWidth, 1, kDropDownWidth, height() - 2);
        p.fillRect(button, Colors().buttonFace);
        p.drawRect(button.adjusted(0, -1, 0, 0));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QPointF c = QRectF(button).center();
        p.drawPolygon(QPolygonF({QPointF(c.x() - 3, c.y() - 1.5), QPointF(c.x() + 3, c.y() - 1.5),
                                 QPointF(c.x(), c.y() + 1.5)}));
    }
}

void LabelledEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Sent first, so a receiver sees the text as it was before the key.
    emit keyPressed(this, key, mods);

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Never typed; the window's own key handler has seen it and its dialog may act on it.
        event->ignore();
        return;
    case Qt::Key_F3:
        if (canEdit())
            clear();
        event->accept();
        return;
    // Swallowed in every style, so these keys never reach the window from this field.
    case Qt::Key_F4:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (style_.type == EditType::Date)
            openDropDown();
        event->accept();
        return;
    case Qt::Key_Backspace: QLineEdit::keyPressEvent(event); return;
    default: break;
    }

    const QString typed = event->text();
    const bool printable = typed.size() == 1 && typed.at(0).isPrint()
                           && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Shortcuts such as paste also go this way and are not checked by FilterEditKey; what they
    // bring in is tidied when the field is left.
    if (!printable || style_.type == EditType::Normal || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    EditKeyState state;
    state.text = text();
    // insert() replaces the selection, so the rules need its start and not the cursor, which may
    // stand at its end. With "234" selected in "12345" the state is cursor 1, length 3.
    state.cursor = hasSelectedText() ? selectionStart() : cursorPosition();
    state.selectionLength = hasSelectedText() ? int(selectedText().size()) : 0;
    state.maxLength = maxLength();
    const EditKeyResult r = FilterEditKey(style_, state, typed.at(0), EditLocale());
    switch (r.action) {
    case EditKeyAction::Drop: return;
    case EditKeyAction::Insert: insert(r.insert); return;
    case EditKeyAction::SetToday: setText(FormatShortDate(clock_->today(), EditLocale())); return;
    case EditKeyAction::SetYesterday:
        setText(FormatShortDate(clock_->today().addDays(-1), EditLocale()));
        return;
    case EditKeyAction::SetNow:
        setText(CurrentTimeText(style_.keyMask, EditLocale(), *clock_));
        return;
    case EditKeyAction::OpenOffset: openOffsetBox(typed.at(0)); return;
    }
}

void LabelledEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    applyColors();
    if (entered_)
        return;  // back from the calendar, the offset box or another program: still inside
    // entered_ stays set until leaveField, so enterText_ is the text from the start of the visit
    // even after a calendar or another window had the focus.
    entered_ = true;
    enterText_ = text();
    selectAll();
}

void LabelledEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    applyColors();
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // The message and the signals of leaveField can move the focus again; leaving_ keeps that from
    // starting a second round.
    if (!leaving_)
        leaveField();
}

void LabelledEdit::leaveField()
{
    leaving_ = true;
    entered_ = false;
    QString tidy = text();
    bool ok = true;
    QString refusal;
    switch (style_.type) {
    case EditType::Numeric:
        ok = TidyNumericText(style_.keyMask, text(), &tidy, EditLocale());
        break;
    case EditType::Date:
        ok = TidyDateText(text(), &tidy, EditLocale());
        refusal = QStringLiteral("Invalid date format.");
        break;
    case EditType::Time:
        ok = TidyTimeText(style_.keyMask, text(), &tidy, EditLocale());
        refusal = QStringLiteral("Entered time is invalid");
        break;
    case EditType::Normal: break;
    }
    // setText clears the undo history and moves the cursor, so it is called only for a real
    // difference.
    if (ok && tidy != text())
        setText(tidy);
    if (!ok)
        messages_.show(refusal, DialogKind::Warning, DialogButton::OK);
    // Receivers of both signals see the tidied text, or the refused one unchanged; changed() is
    // sent for a refused text too if it differs from enterText_.
    emit editingLeft(this);
    if (text() != enterText_)
        emit changed(this);
    // Cleared before setFocus. As entered_ is false by now, the returning focus counts as a new
    // visit: focusInEvent remembers the refused text as enterText_ and selects it.
    leaving_ = false;
    if (!ok)
        setFocus(Qt::OtherFocusReason);  // the refused text stays for correction
}

void LabelledEdit::mousePressEvent(QMouseEvent* event)
{
    if (hasDropDownButton() && event->button() == Qt::LeftButton
        && event->position().x() >= width() - 1 - kDropDownWidth) {
        // The focus comes first so that focusInEvent remembers the text before the calendar can
        // replace it.
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        openDropDown();
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void LabelledEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (canEdit() && style_.type == EditType::Date) {
        setText(FormatShortDate(clock_->today(), EditLocale()));
        event->accept();
        return;
    }
    if (canEdit() && style_.type == EditType::Time) {
        setText(CurrentTimeText(style_.keyMask, EditLocale(), *clock_));
        event->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

bool LabelledEdit::openDropDown()
{
    // dropDown_ is a QPointer and turns null when the calendar is destroyed; until then no second
    // one opens.
    if (style_.type != EditType::Date || !canEdit() || dropDown_)
        return false;
    // The timer is valid only after a cancel. A click 50 ms after it just returns the focus and
    // uses up the block, so the next click opens the calendar.
    if (lastDropDownCancel_.isValid() && lastDropDownCancel_.elapsed() < 200) {
        // The click that cancelled the calendar must not open it again at once.
        lastDropDownCancel_.invalidate();
        setFocus(Qt::OtherFocusReason);
        return false;
    }
    QDate shown = dateValue();
    if (!shown.isValid())
        shown = clock_->today();
    auto* popup = new CalendarDropDown(
        shown, [this](bool taken, const QDate& date) { dropDownClosed(taken, date); }, this);
    popup->move(mapToGlobal(QPoint(0, height())));
    dropDown_ = popup;
    popup->show();
    return true;
}

void LabelledEdit::dropDownClosed(bool taken, const QDate& date)
{
    if (taken && date.isValid()) {
        setText(FormatShortDate(date, EditLocale()));
        // After a date was taken there is no cancelling click to hold back, so the calendar may be
        // opened again at once.
        lastDropDownCancel_.invalidate();
        setFocus(Qt::OtherFocusReason);
    } else {
        lastDropDownCancel_.start();
    }
}

void LabelledEdit::openOffsetBox(QChar sign)
{
    if (!canEdit() || (style_.type != EditType::Date && style_.type != EditType::Time)
        || offsetBox_)
        return;
    OffsetBox box(style_.type == EditType::Date, sign, this);
    const QPoint at = mapToGlobal(contentsRect().topLeft()) - QPoint(2, 2);
    box.setGeometry(at.x(), at.y(), qMax(20, width() - 2), OffsetBox::kHeight);
    // exec() runs its own event loop, in which offsetBoxWidget() can hand out the box and a second
    // call is turned away above. The box lives on the stack, so its entry is read before this
    // method returns.
    offsetBox_ = &box;
    const int result = box.exec();
    offsetBox_ = nullptr;
    if (result == QDialog::Accepted)
        applyOffset(sign, box.entry());
    setFocus(Qt::OtherFocusReason);
}

void LabelledEdit::applyOffset(QChar sign, const QString& entry)
{
    OffsetResult r;
    if (style_.type == EditType::Date)
        r = ApplyDateOffset(text(), sign, entry, EditLocale(), *clock_);
    else if (style_.type == EditType::Time)
        r = ApplyTimeOffset(text(), sign, entry, EditLocale(), *clock_);
    else
        return;
    // With BadUnit neither branch runs: the text stays and no message appears.
    if (r.outcome == OffsetOutcome::Applied)
        setText(r.text);
    else if (r.outcome == OffsetOutcome::TooHigh)
        messages_.show(QStringLiteral("Entered value is too high"), DialogKind::Information,
                       DialogButton::OK);
}

void LabelledEdit::moveEvent(QMoveEvent* event)
{
    // Qt moves only children along with a widget, so the sibling label has to be placed again by
    // hand.
    QLineEdit::moveEvent(event);
    placeLabel();
}

void LabelledEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeLabel();
}

void LabelledEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        if (label_)
            label_->setEnabled(isEnabled());
        applyColors();
        break;
    case QEvent::FontChange:
        if (label_)
            label_->setFont(font());
        break;
    // The hover colour depends on the application being active. The palette change that
    // applyColors causes comes back to this method as another event type and ends in the default
    // branch, so there is no loop.
    case QEvent::ActivationChange: applyColors(); break;
    default: break;
    }
}

void LabelledEdit::enterEvent(QEnterEvent* event)
{
    hot_ = true;
    applyColors();
    QLineEdit::enterEvent(event);
}

void LabelledEdit::leaveEvent(QEvent* event)
{
    hot_ = false;
    applyColors();
    QLineEdit::leaveEvent(event);
}

bool LabelledEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && label_) {
        // setParent hides a widget, so the visibility has to be set again afterwards. A field that
        // lost its parent keeps its label hidden.
        label_->setParent(parentWidget());
        label_->setVisible(parentWidget() && !isHidden() && labelPosition_ != LabelPosition::Hide);
        placeLabel();
    }
    return QLineEdit::event(event);
}

}  // namespace vek
