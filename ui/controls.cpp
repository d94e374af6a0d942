/*
 * Paints the program's basic controls by hand with the palette from Colors(), while the Qt base
 * classes keep handling clicks, checked state and focus. Setters and hover events only store a
 * value and ask for a repaint; the next paintEvent() reads that state and draws everything anew.
 * Buttons and indicators take their face from FaceColor(), and radio buttons and check boxes also
 * share one painter and one size calculation. Captions are measured with the '&' of the mnemonic
 * removed, because it is not drawn as a character.
 */
#include "ui/controls.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionButton>

#include "ui/colors.h"

namespace vek {

namespace {

// Saves and restores the painter, so the caller's pen and brush survive.
void DrawFocusDots(QPainter& p, const QRect& r)
{
    QPen pen(Colors().border, 1, Qt::DotLine);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // drawRect() with a pen one pixel wide covers one pixel more than the given width and height.
    // A rectangle 20 wide is therefore drawn as 19 to stay inside; the frames below do the same.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

// Face of a hot / pressed / plain control, so buttons and indicators light up alike.
QColor FaceColor(bool enabled, bool down, bool hot, const QColor& plain)
{
    // The order of the tests sets the priority: disabled beats pressed, and pressed beats hot, so
    // a button held down under the mouse looks pressed.
    if (!enabled)
        return Colors().buttonFace;
    if (down)
        return Colors().buttonPressed;
    if (hot)
        return Colors().fieldFocused;
    return plain;
}

// Side of the radio or check mark box in pixels. Together with the gap it puts the caption at x =
// 18.
constexpr int kIndicator = 13;
constexpr int kIndicatorGap = 5;

}  // namespace

// ---------------------------------------------------------------- Button

Button::Button(QWidget* parent) : QAbstractButton(parent)
{
    // Takes focus by Tab and by click, whatever the platform style would choose for buttons.
    setFocusPolicy(Qt::StrongFocus);
    // Has Qt repaint the control when the mouse enters or leaves it.
    setAttribute(Qt::WA_Hover);
}

Button::Button(const QString& caption, QWidget* parent) : Button(parent)
{
    setText(caption);
}

// A button without text takes its size from the picture, so the layout has to be told as well.
void Button::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    updateGeometry();
    update();
}

// Changes only the look here: an enabled default button gets a second frame inside the first.
void Button::setDefault(bool on)
{
    default_ = on;
    update();
}

QSize Button::sizeHint() const
{
    // Six extra pixels leave the margin of three on each side that paintEvent() keeps around the
    // picture.
    if (!picture_.isNull() && text().isEmpty())
        return picture_.deviceIndependentSize().toSize() + QSize(6, 6);
    QString caption = text();
    caption.remove(u'&');
    const QFontMetrics fm(font());
    // A caption 40 pixels wide gives the minimum of 75, one of 100 gives 116.
    return QSize(qMax(75, fm.horizontalAdvance(caption) + 16), qMax(25, fm.height() + 8));
}

QSize Button::minimumSizeHint() const
{
    // Lets a layout squeeze the button far below its size hint; a picture is then scaled down to
    // fit.
    return QSize(16, 16);
}

void Button::enterEvent(QEnterEvent* event)
{
    hot_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event)
{
    hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool Button::event(QEvent* event)
{
    if (event->type() == QEvent::Shortcut && isEnabled()) {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        // Takes the focus before clicking, so a field being edited loses its focus before the
        // click handlers run. An ambiguous shortcut, shared by several controls, goes on to the
        // base class, which moves the focus without clicking.
        if (!shortcut->isAmbiguous()) {
            setFocus(Qt::ShortcutFocusReason);
            click();
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    // A checked button keeps the pressed colour, yet only one actually held down has its contents
    // shifted by a pixel further on.
    const QColor face = FaceColor(isEnabled(), isDown() || isChecked(), hot_, Colors().buttonFace);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, face.lighter(106));
    gradient.setColorAt(1, face.darker(104));
    p.fillRect(r, gradient);

    p.setPen(isEnabled() ? Colors().border : Colors().disabledText);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (default_ && isEnabled())
        p.drawRect(r.adjusted(1, 1, -2, -2));

    const int shift = isDown() ? 1 : 0;
    if (!picture_.isNull()) {
        const QRect area = r.adjusted(3, 3, -3, -3).translated(shift, shift);
        QPixmap pic = picture_;
        const QSize size = pic.deviceIndependentSize().toSize();
        // Pictures are only ever scaled down. The target is given in device pixels: for an area of
        // 20 by 20 at a ratio of 2 the picture becomes 40 by 40 pixels and stays sharp.
        if (size.width() > area.width() || size.height() > area.height())
            pic = pic.scaled(area.size() * pic.devicePixelRatio(), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
        const QSize shown = pic.deviceIndependentSize().toSize();
        const QPoint at =
            area.topLeft()
            + QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2);
        // Fades the picture of a disabled button; the opacity is set back before the caption is
        // drawn.
        if (!isEnabled()) {
            p.setOpacity(0.45);
        }
        p.drawPixmap(at, pic);
        p.setOpacity(1.0);
    }
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? Colors().text : Colors().disabledText);
        p.drawText(r.translated(shift, shift), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    if (hasFocus())
        DrawFocusDots(p, r.adjusted(3, 3, -3, -3));
}

// ---------------------------------------------------------------- GroupBox

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent)
{
    // Also sets the contents margins, so every group box starts with room for its caption.
    setCaptionBold(true);
}

GroupBox::GroupBox(const QString& caption, QWidget* parent) : GroupBox(parent)
{
    setTitle(caption);
}

void GroupBox::setCaptionBold(bool bold)
{
    // Stored first, because captionHeight() measures with this flag. A caption 15 pixels high
    // gives a top margin of 17, which keeps the contents clear of it.
    bold_ = bold;
    const int h = captionHeight();
    setContentsMargins(6, h + 2, 6, 6);
    update();
}

int GroupBox::captionHeight() const
{
    QFont f = font();
    f.setBold(bold_);
    return QFontMetrics(f).height();
}

void GroupBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f = font();
    f.setBold(bold_);
    const QFontMetrics fm(f);
    // The frame's top edge runs through the middle of the caption: with a height of 16 it lies at
    // y = 8.
    const int captionMid = fm.height() / 2;
    p.setPen(isEnabled() ? Colors().border : Colors().disabledText);
    p.drawRect(QRect(0, captionMid, width() - 1, height() - captionMid - 1));
    if (!title().isEmpty()) {
        QString caption = title();
        caption.remove(u'&');
        const QRect captionRect(8, 0, fm.horizontalAdvance(caption) + 8, fm.height());
        // Painted over the frame in the background colour, so the line is interrupted where the
        // caption stands. The rectangle leaves four pixels on each side of the text.
        p.fillRect(captionRect, palette().color(backgroundRole()));
        p.setFont(f);
        p.setPen(isEnabled() ? Colors().text : Colors().disabledText);
        p.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, title());
    }
}

// ---------------------------------------------------------------- radio and check

namespace {

// Must agree with the positions used in PaintIndicatorControl(). A caption 60 pixels wide needs 13
// + 5 + 60 + 4 = 82, and the height never falls below 17.
QSize IndicatorSizeHint(const QWidget* w, const QString& text)
{
    const QFontMetrics fm(w->font());
    QString caption = text;
    caption.remove(u'&');
    return QSize(kIndicator + kIndicatorGap + fm.horizontalAdvance(caption) + 4,
                 qMax(kIndicator + 4, fm.height() + 2));
}

// Indicator box and caption; `round` for radio buttons.
void PaintIndicatorControl(QAbstractButton* b, bool hot, bool round)
{
    QPainter p(b);
    p.setRenderHint(QPainter::Antialiasing);
    const int y = (b->height() - kIndicator) / 2;
    // The half pixel puts the antialiased outline on pixel centres, which keeps it crisp. In a
    // control 23 high, y is 5 and the box runs from 5.5 to 17.5, covering 13 rows.
    const QRectF box(0.5, y + 0.5, kIndicator - 1, kIndicator - 1);
    // Keyboard focus lights the indicator just as the mouse does.
    const QColor face =
        FaceColor(b->isEnabled(), b->isDown(), hot || b->hasFocus(), Colors().fieldNormal);
    p.setPen(b->isEnabled() ? Colors().border : Colors().disabledText);
    p.setBrush(face);
    if (round)
        p.drawEllipse(box);
    else
        p.drawRect(box);
    if (b->isChecked()) {
        const QColor mark = b->isEnabled() ? Colors().text : Colors().disabledText;
        if (round) {
            p.setPen(Qt::NoPen);
            p.setBrush(mark);
            p.drawEllipse(box.center(), 2.5, 2.5);
        } else {
            QPen pen(mark, 2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            QPainterPath path;
            // The tick goes down to the right and then up: with the box starting at 0.5, its
            // points lie at x = 3, 5.5 and 10.
            path.moveTo(box.left() + 2.5, box.center().y());
            path.lineTo(box.left() + 5, box.bottom() - 3);
            path.lineTo(box.right() - 2.5, box.top() + 3);
            p.drawPath(path);
        }
    }
    // Switched off again so that the dotted focus frame falls on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect textRect(kIndicator + kIndicatorGap, 0, b->width() - kIndicator - kIndicatorGap,
                         b->height());
    p.setPen(b->isEnabled() ? Colors().text : Colors().disabledText);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, b->text());
    if (b->hasFocus()) {
        QString caption = b->text();
        caption.remove(u'&');
        const QFontMetrics fm(b->font());
        // Surrounds the caption only, not the indicator, and is clipped to the control when the
        // caption is longer than the space.
        const QRect focus(textRect.left() - 2, (b->height() - fm.height()) / 2 - 1,
                          fm.horizontalAdvance(caption) + 4, fm.height() + 2);
        DrawFocusDots(p, focus.intersected(b->rect()));
    }
}

}  // namespace

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent)
{
    setAttribute(Qt::WA_Hover);
}
RadioButton::RadioButton(const QString& caption, QWidget* parent) : RadioButton(parent)
{
    setText(caption);
}
QSize RadioButton::sizeHint() const
{
    return IndicatorSizeHint(this, text());
}
void RadioButton::paintEvent(QPaintEvent*)
{
    PaintIndicatorControl(this, hot_, true);
}
void RadioButton::enterEvent(QEnterEvent* e)
{
    hot_ = true;
    update();
    QRadioButton::enterEvent(e);
}
void RadioButton::leaveEvent(QEvent* e)
{
    hot_ = false;
    update();
    QRadioButton::leaveEvent(e);
}
// The whole control reacts to a click, including the space after the caption. The base class would
// ask the platform style for the area, which knows nothing of the positions painted here.
bool RadioButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent)
{
    setAttribute(Qt::WA_Hover);
}
CheckBox::CheckBox(const QString& caption, QWidget* parent) : CheckBox(parent)
{
    setText(caption);
}
QSize CheckBox::sizeHint() const
{
    return IndicatorSizeHint(this, text());
}
void CheckBox::paintEvent(QPaintEvent*)
{
    PaintIndicatorControl(this, hot_, false);
}
void CheckBox::enterEvent(QEnterEvent* e)
{
    hot_ = true;
    update();
    QCheckBox::enterEvent(e);
}
void CheckBox::leaveEvent(QEvent* e)
{
    hot_ = false;
    update();
    QCheckBox::leaveEvent(e);
}
// As with the radio button, a click anywhere inside counts.
bool CheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

// ---------------------------------------------------------------- Panel, Label, BevelLine

Panel::Panel(QWidget* parent)
    : QFrame(parent), color_(Colors().buttonFace), captionColor_(Colors().text)
{
}

void Panel::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void Panel::setBevel(Bevel bevel)
{
    bevel_ = bevel;
    update();
}

void Panel::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void Panel::setCaptionColor(const QColor& color)
{
    captionColor_ = color;
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, color_);
    const QColor light(255, 255, 255);
    const QColor dark = Colors().buttonShadow;
    switch (bevel_) {
    case Bevel::None: break;
    case Bevel::Frame:
        p.setPen(Colors().border);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        break;
    case Bevel::Raised:
    case Bevel::Lowered: {
        // Light along the top and left with dark along the bottom and right looks raised; lowered
        // swaps the two.
        const bool raised = bevel_ == Bevel::Raised;
        p.setPen(raised ? light : dark);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn second, so the top right and bottom left corners, which both pairs share, take
        // this colour.
        p.setPen(raised ? dark : light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        break;
    }
    }
    // Drawn last, over the background and the bevel.
    if (!caption_.isEmpty()) {
        p.setPen(captionColor_);
        p.drawText(r, Qt::AlignCenter, caption_);
    }
}

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    // Otherwise QLabel would guess the format, and a caption that looks like markup would be
    // rendered instead of shown literally.
    setTextFormat(Qt::PlainText);
}

BevelLine::BevelLine(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation)
{
}

QSize BevelLine::sizeHint() const
{
    // Two pixels thick, one for the dark line and one for the light; the length of 50 is only a
    // hint for the layout.
    return orientation_ == Qt::Horizontal ? QSize(50, 2) : QSize(2, 50);
}

void BevelLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (orientation_ == Qt::Horizontal) {
        // Centres the pair of lines: a height of 2 uses rows 0 and 1, a height of 10 uses rows 4
        // and 5.
        const int y = height() / 2 - 1;
        p.setPen(Colors().buttonShadow);
        p.drawLine(0, y, width() - 1, y);
        p.setPen(Qt::white);
        p.drawLine(0, y + 1, width() - 1, y + 1);
    } else {
        const int x = width() / 2 - 1;
        p.setPen(Colors().buttonShadow);
        p.drawLine(x, 0, x, height() - 1);
        p.setPen(Qt::white);
        p.drawLine(x + 1, 0, x + 1, height() - 1);
    }
}

}  // namespace vek
