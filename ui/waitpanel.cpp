// The wait panel and its copy animation, drawn by the program itself.
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>

#include "ui/colors.h"
#include "ui/controls.h"

namespace vek {

namespace {

// Draws the back with its raised edge first, then the lighter front over its lower part. The pen
// and brush of p stay changed afterwards.
void DrawFolder(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(Colors().border, 1));
    p.setBrush(QColor(226, 182, 70));
    QPainterPath back;
    back.moveTo(r.left(), r.top() + r.height() * 0.15);
    back.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.15);
    back.lineTo(r.left() + r.width() * 0.42, r.top());
    back.lineTo(r.right(), r.top());
    back.lineTo(r.right(), r.bottom());
    back.lineTo(r.left(), r.bottom());
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(250, 215, 110));
    // The front starts at 30 % of the height and is 70 % high, so it ends flush with the back.
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.3, r.width(), r.height() * 0.7));
}

void DrawSheet(QPainter& p, const QPointF& centre, qreal w, qreal h, qreal angle)
{
    p.save();
    // Moving the origin to the centre before rotating makes the sheet turn about its own middle;
    // save() and restore() keep this from the caller's later drawing.
    p.translate(centre);
    p.rotate(angle);
    p.setPen(QPen(Colors().border, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-w / 2, -h / 2, w, h));
    p.setPen(QPen(Colors().buttonShadow, 1));
    for (int i = 1; i <= 3; ++i) {
        // Dividing by 4.5 leaves a wider margin at the bottom: with h = 45 the lines lie at -12.5,
        // -2.5 and 7.5, and the sheet ends at 22.5.
        const qreal y = -h / 2 + i * h / 4.5;
        p.drawLine(QPointF(-w / 2 + 3, y), QPointF(w / 2 - 3, y));
    }
    p.restore();
}

}  // namespace

// ---------------------------------------------------------------- CopyAnimation

CopyAnimation::CopyAnimation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("Animate1"));
    timer_->setInterval(60);
    // Both ends are shown: with a stop frame of 20 the cycle is 0 to 20, 21 frames of 60 ms, about
    // 1.3 s.
    connect(timer_, &QTimer::timeout, this,
            [this] { setFrame(frame_ >= stopFrame_ ? 0 : frame_ + 1); });
}

void CopyAnimation::setActive(bool active)
{
    if (active) {
        timer_->start();
    } else {
        timer_->stop();
        // Stopping puts the sheet back at the left folder, so the next start begins the flight
        // anew.
        setFrame(0);
    }
}

bool CopyAnimation::isActive() const
{
    return timer_->isActive();
}

void CopyAnimation::setStopFrame(int frame)
{
    // At least 1, because paintEvent() divides by the stop frame.
    stopFrame_ = qMax(1, frame);
    if (frame_ > stopFrame_)
        setFrame(0);
}

void CopyAnimation::setFrame(int frame)
{
    // The limits keep the flight's fraction in paintEvent() between 0 and 1. update() only
    // schedules the repaint, so it needs a running event loop to show.
    frame_ = qBound(0, frame, stopFrame_);
    update();
}

QSize CopyAnimation::sizeHint() const
{
    return QSize(272, 60);
}

void CopyAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    // The smaller of the two limits wins, so the folders fit both low and narrow widgets. At the
    // hinted 272 x 60 it is min(54, 54.4) = 54, which makes folderH 43.2 and baseY 14.8.
    const qreal folderW = qMin<qreal>(h * 0.9, width() * 0.2);
    const qreal folderH = folderW * 0.8;
    const qreal baseY = h - folderH - 2;
    const QRectF from(width() * 0.08, baseY, folderW, folderH);
    const QRectF to(width() * 0.92 - folderW, baseY, folderW, folderH);
    DrawFolder(p, from);
    DrawFolder(p, to);
    // The sheet flies in an arc from the left folder to the right one, turning as it goes.
    const qreal t = qreal(frame_) / qreal(stopFrame_);
    const QPointF start(from.center().x(), from.top() + folderH * 0.2);
    const QPointF end(to.center().x(), to.top() + folderH * 0.2);
    const qreal x = start.x() + (end.x() - start.x()) * t;
    // 4t(1 - t) is a parabola: 0 at both folders and 1 halfway. At 272 x 60 the peak lift is 14.8
    // - 4 = 10.8 pixels.
    const qreal lift = 4.0 * t * (1.0 - t) * (baseY - 4);
    const QPointF centre(x, start.y() - lift);
    // The angle runs from -20 to 20 degrees and is 0 at the top of the arc. Drawn last, the sheet
    // passes in front of both folders.
    DrawSheet(p, centre, folderW * 0.42, folderW * 0.52, -20 + 40 * t);
}

// ---------------------------------------------------------------- WaitPanel

WaitPanel::WaitPanel(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      anim_(new CopyAnimation(this)),
      bar_(new QProgressBar(this)),
      detail_(new QLabel(this)),
      cancel_(new Button(QStringLiteral("Cancel"), this)),
      escape_(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    bar_->setObjectName(QStringLiteral("WaitProgress"));
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    bar_->hide();
    detail_->setObjectName(QStringLiteral("WaitDetail"));
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setAttribute(Qt::WA_TranslucentBackground);
    detail_->hide();
    cancel_->setObjectName(QStringLiteral("WaitCancel"));
    cancel_->hide();
    connect(cancel_, &Button::clicked, this, &WaitPanel::cancelRequested);
    // Escape wherever the focus is in the program's window, while the button is offered.
    escape_->setContext(Qt::ApplicationShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] {
        // setCancellable() can enable the shortcut while the panel itself is hidden; isVisible()
        // is then false and Escape does nothing here.
        if (cancel_->isVisible() && cancel_->isEnabled())
            emit cancelRequested();
    });
    setObjectName(QStringLiteral("WaitPanel"));
    label_->setObjectName(QStringLiteral("Waitlabel"));
    label_->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPixelSize(15);
    f.setBold(true);
    label_->setFont(f);
    label_->setAttribute(Qt::WA_TranslucentBackground);
    // The shadow is part of the widget, so the widget is larger than the visible panel by the
    // shadow's offset.
    resize(300 + kShadowDx, 120 + kShadowDy);
    hide();  // hidden until showWait
}

QString WaitPanel::text() const
{
    return label_->text();
}

// panelSize is the panel without its shadow, and only that part is centred: 300 wide in a parent
// of 800 gives x = 250. The position is not updated when the parent changes size; call this again
// then.
void WaitPanel::centerInParent(QSize panelSize)
{
    const QSize full = panelSize + QSize(kShadowDx, kShadowDy);
    resize(full);
    if (QWidget* p = parentWidget())
        move((p->width() - panelSize.width()) / 2, (p->height() - panelSize.height()) / 2);
}

// A negative percent hides both the bar and the detail line, while 0 shows an empty bar. The
// detail line also stays hidden when it has no text.
void WaitPanel::setProgress(int percent, const QString& detail)
{
    const bool on = percent >= 0;
    bar_->setVisible(on);
    detail_->setVisible(on && !detail.isEmpty());
    // A progress bar ignores values outside its range, so 130 is cut to 100 instead of leaving the
    // old value standing.
    if (on)
        bar_->setValue(qMin(percent, 100));
    detail_->setText(detail);
}

// Button and Escape are switched together, so the key works only while the button is offered.
void WaitPanel::setCancellable(bool on)
{
    cancel_->setVisible(on);
    cancel_->setEnabled(on);
    escape_->setEnabled(on);
}

void WaitPanel::showWait(const QString& text, bool visible)
{
    if (!visible) {
        // Hiding resets progress and cancelling, so the next wait starts plain. Showing leaves
        // both alone, so they may be set before or after it.
        setProgress(-1, QString());
        setCancellable(false);
    }
    setVisible(visible);
    label_->setText(text);
    raise();
    // Lets the panel appear before the caller goes on with work that may hold up the event loop.
    // Other pending events run here too, so slots may be called before showWait() returns.
    QApplication::processEvents();
    anim_->setActive(visible);
    QApplication::processEvents();
}

void WaitPanel::resizeEvent(QResizeEvent*)
{
    // The panel without its shadow, computed as in paintEvent(); the two must stay in step.
    const QRect panel(0, 0, width() - kShadowDx, height() - kShadowDy);
    const int labelHeight = QFontMetrics(label_->font()).height() + 12;
    label_->setGeometry(panel.left() + 4, panel.top() + 6, panel.width() - 8, labelHeight);
    // QRect::bottom() is the last row inside the rectangle, so adding 4 leaves a gap of 3 pixels.
    const int animTop = label_->geometry().bottom() + 4;
    // Room for the animation at its designed height; below it the progress rows and the button.
    const int animBottom = qMin(panel.bottom() - 6, animTop + 60);
    anim_->setGeometry(panel.left() + 8, animTop, panel.width() - 16, animBottom - animTop);
    const int rowHeight = QFontMetrics(detail_->font()).height() + 4;
    // The progress rows hang below the animation, while the button is placed from the bottom edge
    // up. A panel showing both must be high enough to keep them apart.
    bar_->setGeometry(panel.left() + 16, animBottom + 6, panel.width() - 32, 18);
    detail_->setGeometry(panel.left() + 4, bar_->geometry().bottom() + 3, panel.width() - 8,
                         rowHeight);
    const QSize button(88, 25);
    cancel_->setGeometry(panel.left() + (panel.width() - button.width()) / 2,
                         panel.bottom() - button.height() - 8, button.width(), button.height());
}

void WaitPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect panel(0, 0, width() - kShadowDx, height() - kShadowDy);
    // Painted first; the panel then covers all of it but the offset strip.
    p.fillRect(panel.translated(kShadowDx, kShadowDy), Colors().buttonShadow);
    p.fillRect(panel, Colors().buttonFace);
    p.setPen(Colors().border);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // reduced by 1 to stay on the panel.
    p.drawRect(panel.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    // White lines just inside the top and left border make the panel look raised.
    p.drawLine(panel.left() + 1, panel.top() + 1, panel.right() - 1, panel.top() + 1);
    p.drawLine(panel.left() + 1, panel.top() + 1, panel.left() + 1, panel.bottom() - 1);
}

void ShowWait(WaitPanel* panel, const QString& text, bool visible)
{
    // Without a panel this does nothing, so callers need no check of their own.
    if (panel)
        panel->showWait(text, visible);
}

}  // namespace vek
