#pragma once
// The calendar drop-down and the offset box of LabelledEdit (internal to the UI library).
#include <QDate>
#include <QDialog>
#include <QFrame>
#include <functional>

class QCalendarWidget;
class QLabel;
class QLineEdit;

namespace vek {

// Borderless 180 x 156 calendar; calls `done` once with (taken, date) when it closes.
class CalendarDropDown : public QFrame {
    Q_OBJECT
public:
    CalendarDropDown(const QDate& shown, std::function<void(bool, const QDate&)> done,
                     QWidget* parent = nullptr);
    ~CalendarDropDown() override;
    QCalendarWidget* calendar() const { return calendar_; }
    void take(const QDate& date);
    void stepMonths(int months);
    void stepYears(int years);
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 156;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTitle();
    QCalendarWidget* calendar_;
    QLabel* title_;
    std::function<void(bool, const QDate&)> done_;
    bool finished_ = false;
};

// Borderless green entry strip; accepts digits and the unit letters, closes on a unit letter.
class OffsetBox : public QDialog {
    Q_OBJECT
public:
    OffsetBox(bool dateMode, QChar sign, QWidget* parent = nullptr);
    QString entry() const;  // e.g. "14D" once a unit letter closed it
    QLineEdit* entryField() const { return field_; }
    static constexpr int kHeight = 21;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dateMode_;
    QLineEdit* field_;
};

}  // namespace vek
