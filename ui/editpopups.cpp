/*
 * Runs two short-lived input windows: a month calendar that hands a date to a callback, and a
 * frameless strip that collects a number and a unit letter. The calendar's outcome goes through
 * one latch, finished_: take() reports the chosen date, while hideEvent() and the destructor
 * report an empty one if nothing was reported before. The strip filters the keys of its line edit
 * and accepts the dialog on a unit letter; the caller then reads entry().
 */
#include "ui/editpopups.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/colors.h"
#include "ui/editrules.h"

namespace vek {

// ---------------------------------------------------------------- calendar

CalendarDropDown::CalendarDropDown(const QDate& shown, std::function<void(bool, const QDate&)> done,
                                   QWidget* parent)
    : QFrame(parent, Qt::Popup),
      calendar_(new QCalendarWidget(this)),
      title_(new QLabel(this)),
      done_(std::move(done))
{
    setObjectName(QStringLiteral("CalendarDropDown"));
    // Closing schedules deletion, so a pointer kept elsewhere goes stale once a date is taken or
    // the popup is dismissed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Colors().border);
    pal.setColor(QPalette::Window, Colors().buttonFace);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont small = font();
    small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    setFont(small);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    auto makeStep = [&](const QString& text, const QString& name, std::function<void()> step) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setAutoRaise(true);
        b->setFixedSize(18, 16);
        // Clicking a step button leaves the focus where it is, so arrow keys and Enter still go to
        // the calendar afterwards.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, std::move(step));
        return b;
    };
    bar->addWidget(
        makeStep(QStringLiteral("«"), QStringLiteral("PrevYear"), [this] { stepYears(-1); }));
    bar->addWidget(
        makeStep(QStringLiteral("‹"), QStringLiteral("PrevMonth"), [this] { stepMonths(-1); }));
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = small;
    bold.setBold(true);
    title_->setFont(bold);
    bar->addWidget(title_, 1);
    bar->addWidget(
        makeStep(QStringLiteral("›"), QStringLiteral("NextMonth"), [this] { stepMonths(1); }));
    bar->addWidget(
        makeStep(QStringLiteral("»"), QStringLiteral("NextYear"), [this] { stepYears(1); }));
    layout->addLayout(bar);

    calendar_->setNavigationBarVisible(false);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar_->setGridVisible(false);
    calendar_->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    calendar_->setSelectedDate(shown);
    calendar_->setCurrentPage(shown.year(), shown.month());
    layout->addWidget(calendar_, 1);
    connect(calendar_, &QCalendarWidget::clicked, this, &CalendarDropDown::take);
    // A double click can raise activated after clicked; take() ignores whichever comes second.
    connect(calendar_, &QCalendarWidget::activated, this, &CalendarDropDown::take);
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { updateTitle(); });
    // The page was set before the signal was connected, so the first title has to be written by
    // hand.
    updateTitle();
    calendar_->setFocus();
}

CalendarDropDown::~CalendarDropDown()
{
    // Covers deletion without a hide event reaching this class, for instance when the popup was
    // never shown; the base destructor can no longer call the override.
    if (!finished_ && done_)
        done_(false, QDate());
}

void CalendarDropDown::updateTitle()
{
    const QDate first(calendar_->yearShown(), calendar_->monthShown(), 1);
    title_->setText(QLocale().toString(first, QStringLiteral("MMM yyyy")));
}

void CalendarDropDown::take(const QDate& date)
{
    if (finished_)
        return;
    // Set before the callback and close(), because closing hides the popup and hideEvent() would
    // otherwise report a second, empty result.
    finished_ = true;
    if (done_)
        done_(true, date);
    close();
}

void CalendarDropDown::stepMonths(int months)
{
    // Counts from the selected date, not from the page shown. addMonths() clips to the month's
    // end: 31 January goes to 28 or 29 February, and a step back does not return to the 31st.
    const QDate d = calendar_->selectedDate().addMonths(months);
    calendar_->setSelectedDate(d);
    calendar_->setCurrentPage(d.year(), d.month());
}

void CalendarDropDown::stepYears(int years)
{
    const QDate d = calendar_->selectedDate().addYears(years);
    calendar_->setSelectedDate(d);
    calendar_->setCurrentPage(d.year(), d.month());
}

void CalendarDropDown::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        take(calendar_->selectedDate());
        return;
    }
    QFrame::keyPressEvent(event);
}

void CalendarDropDown::hideEvent(QHideEvent* event)
{
    // Escape, a click elsewhere or leaving the program: closed without a date.
    if (!finished_) {
        finished_ = true;
        if (done_)
            done_(false, QDate());
    }
    QFrame::hideEvent(event);
}

// ---------------------------------------------------------------- offset box

OffsetBox::OffsetBox(bool dateMode, QChar sign, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      dateMode_(dateMode),
      field_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("OffsetBox"));
    setModal(true);
    field_->setObjectName(QStringLiteral("OffsetEntry"));
    field_->setFrame(false);
    // Only a hint: it vanishes with the first digit and is not part of entry(), so the caller has
    // to remember the sign for the calculation.
    field_->setPlaceholderText(QString(sign));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Base, Colors().offsetBox);
    pal.setColor(QPalette::Text, Colors().offsetText);
    pal.setColor(QPalette::PlaceholderText, Colors().offsetText);
    field_->setPalette(pal);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    field_->installEventFilter(this);
    setFixedHeight(kHeight);
}

QString OffsetBox::entry() const
{
    return field_->text();
}

// Returning true swallows the key, false lets the line edit handle it. Enter and Tab are swallowed
// too, since their text is neither a digit nor a unit.
bool OffsetBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_ || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape: reject(); return true;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete: return false;
    default: break;
    }
    const QString text = key->text();
    if (text.size() != 1 || !OffsetKeyAccepted(dateMode_, text.at(0)))
        return true;  // only digits and the unit letters
    if (IsOffsetUnit(dateMode_, text.at(0))) {
        // The cursor may stand inside the number. With "14" and the cursor after the 1, typing d
        // still gives "14D", with the unit last as the offset calculation expects.
        field_->end(false);
        field_->insert(text.toUpper());
        accept();
        return true;
    }
    return false;
}

}  // namespace vek
