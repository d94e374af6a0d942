// The labelled edit field as a widget: typing, leaving, offsets, refusals, changed(), label.
#include <QtTest>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>

#include "core/datetimeformat.h"
#include "ui/labellededit.h"
#include "ui/msgdialog.h"

using namespace vek;

namespace {

// A window with the field under test and a second field to move the focus to.
struct Fixture {
    // The window owns both fields as children. The signal lambdas capture this, so a Fixture has
    // to stay where it was built and must not be copied or moved.
    QWidget window;
    LabelledEdit* edit;
    LabelledEdit* other;
    // Signals in the order they came, as "exit:" or "changed:" plus the text the field held at
    // that moment. Tests compare the whole list, so both the order and the absence of a signal are
    // checked.
    QStringList events;

    explicit Fixture(EditType type, const QString& mask = QString())
    {
        window.resize(400, 200);
        edit = new LabelledEdit(&window);
        edit->setGeometry(150, 20, 120, 19);
        edit->setLabelCaption(QStringLiteral("Date"));
        // Only the type and the mask are set; the other members of the style keep their defaults.
        EditStyle s;
        s.type = type;
        s.keyMask = mask;
        edit->setEditStyle(s);
        other = new LabelledEdit(&window);
        other->setGeometry(150, 80, 120, 19);
        // Both connections are made before the window is shown, so nothing the field reports from
        // its first focus onwards is missed.
        QObject::connect(edit, &LabelledEdit::editingLeft,
                         [this] { events << "exit:" + edit->text(); });
        QObject::connect(edit, &LabelledEdit::changed,
                         [this] { events << "changed:" + edit->text(); });
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus needs an active window. If activation does not come, the test only prints
        // a warning and goes on, so a focus check that fails later may have its cause here.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        edit->setFocus();
    }
    // Moves the focus to the second field, which makes the first one check and tidy its text and
    // report. All of that is done by the time this returns: callers compare text and events
    // straight afterwards, without running the event loop.
    void leave()
    {
        // After a modal box the window system gives the window back its activation.
        QApplication::setActiveWindow(&window);
        other->setFocus();
    }
};

}  // namespace

// Each private slot is one test with its own fields. A slot named with _data fills the table for
// the slot of the same name, which then runs once for each row.
class TestCEdit : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. The expected texts depend on it: dates as 15.03.2024 and a
    // comma as the decimal sign, as in 7,00.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // "typed" is the text while the field still has the focus, "afterLeaving" the text once the
    // focus has moved on. The enum travels as int, which needs no metatype declaration, and the
    // column names must match those fetched in typingRules().
    void typingRules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("afterLeaving");
        QTest::newRow("date 15032024") << int(EditType::Date) << ""
                                       << "15032024"
                                       << "15.03.2024"
                                       << "15.03.2024";
        // The mask 999 has room for three digits, so the 4 of 1804 is dropped.
        QTest::newRow("numeric 999") << int(EditType::Numeric) << "999"
                                     << "1804"
                                     << "180"
                                     << "180";
        // This mask takes no minus sign: the key is ignored and raises no message.
        QTest::newRow("numeric minus") << int(EditType::Numeric) << "999"
                                       << "1-"
                                       << "1"
                                       << "1";
        // The decimals are filled up only on leaving: 7 stays 7 during typing and then becomes
        // 7,00 for the two places after the comma.
        QTest::newRow("numeric decimals") << int(EditType::Numeric) << "99,99"
                                          << "7"
                                          << "7"
                                          << "7,00";
        // The eight digits fill the mask, so neither the x nor the 9 after it gets in.
        QTest::newRow("numeric 8 digits") << int(EditType::Numeric) << "99999999"
                                          << "12345678x9"
                                          << "12345678"
                                          << "12345678";
        // Without a mask the colon appears during typing, and the seconds are added only on
        // leaving: 2345 gives 23:45, then 23:45:00.
        QTest::newRow("time 2345") << int(EditType::Time) << ""
                                   << "2345"
                                   << "23:45"
                                   << "23:45:00";
        // With seconds in the mask the typed text is already complete, so leaving changes nothing.
        QTest::newRow("time seconds") << int(EditType::Time) << "99:99:99"
                                      << "070809"
                                      << "07:08:09"
                                      << "07:08:09";
    }
    void typingRules()
    {
        QFETCH(int, type);
        QFETCH(QString, mask);
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QString, afterLeaving);
        MessageRecorder messages;
        // The type is cast back from the int of the table. The recorder goes in right after this,
        // before the first key, so a message from typing or from leaving would be counted.
        Fixture f(EditType(type), mask);
        f.edit->setMessages(messages.messages());
        QTest::keyClicks(f.edit, keys);
        QCOMPARE(f.edit->text(), typed);
        f.leave();
        QCOMPARE(f.edit->text(), afterLeaving);
        // Keys that do not fit are dropped silently; none of these rows may end in a message box.
        QCOMPARE(messages.count(), 0);
    }

    void letters()
    {
        // A fixed time makes the expected texts independent of the day the test runs. 1 March of a
        // leap year is chosen so that one day back lands on 29 February.
        const FixedClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)));
        Fixture date(EditType::Date);
        date.edit->setClock(clock);
        QTest::keyClick(date.edit, Qt::Key_T);
        QCOMPARE(date.edit->text(), QStringLiteral("01.03.2024"));
        QTest::keyClick(date.edit, Qt::Key_Y);
        QCOMPARE(date.edit->text(), QStringLiteral("29.02.2024"));
        // A letter without a meaning for a date field leaves the text as it is.
        QTest::keyClick(date.edit, Qt::Key_Q);
        QCOMPARE(date.edit->text(), QStringLiteral("29.02.2024"));
        Fixture time(EditType::Time);
        time.edit->setClock(clock);
        QTest::keyClick(time.edit, Qt::Key_N);
        // N enters hours and minutes only; the 7 seconds of the clock do not show.
        QCOMPARE(time.edit->text(), QStringLiteral("09:05"));
        // A double click on a time field that already holds this time leaves the text alone.
        QTest::mouseDClick(time.edit, Qt::LeftButton);
        QCOMPARE(time.edit->text(), QStringLiteral("09:05"));
        date.edit->clear();
        // The click goes to x 20, well away from the drop-down button at the right edge. On the
        // emptied date field it enters the clock's date.
        QTest::mouseDClick(date.edit, Qt::LeftButton, {}, QPoint(20, 9));
        QCOMPARE(date.edit->text(), QStringLiteral("01.03.2024"));
    }

    void offsetBox_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("signKey");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        // Crosses the end of the year: 25 + 14 = 39, less the 31 days of December, gives 8
        // January.
        QTest::newRow("+14D") << int(EditType::Date) << "25.12.2023" << int(Qt::Key_Plus) << "14D"
                              << "08.01.2024";
        // 31 February does not exist, so the day is cut back to the last of the month, the 29th in
        // 2024.
        QTest::newRow("-1M") << int(EditType::Date) << "31.03.2024" << int(Qt::Key_Minus) << "1M"
                             << "29.02.2024";
        // The x, the S and the minus are ignored in a date field, which leaves 14D and the same
        // result as the first row.
        QTest::newRow("letters dropped")
            << int(EditType::Date) << "25.12.2023" << int(Qt::Key_Plus) << "1x4S-D"
            << "08.01.2024";
        // M means months for a date but minutes for a time. 23:45 plus 30 minutes passes midnight
        // and starts again at 00:15.
        QTest::newRow("+30M") << int(EditType::Time) << "23:45" << int(Qt::Key_Plus) << "30M"
                              << "00:15:00";
        // S adds hours, not seconds: 23:45 plus two hours wraps to 01:45. The entry is typed with
        // a small s, which is accepted too.
        QTest::newRow("+2S") << int(EditType::Time) << "23:45" << int(Qt::Key_Plus) << "2s"
                             << "01:45:00";
    }
    void offsetBox()
    {
        QFETCH(int, type);
        QFETCH(QString, start);
        QFETCH(int, signKey);
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        // The braces matter: with round brackets, Fixture f(EditType(type)) would declare a
        // function with a parameter named type instead of an object.
        Fixture f{EditType(type)};
        f.edit->setText(start);
        bool seen = false;
        // The sign key opens the box and does not return until the box has closed, so the typing
        // has to be queued beforehand. The timer fires in the event loop that runs while the box
        // is open.
        QTimer::singleShot(0, this, [&] {
            QWidget* box = f.edit->offsetBoxWidget();
            // Without a box, seen stays false and the check after the key press reports it.
            if (!box)
                return;
            seen = true;
            QCOMPARE(box->height(), 21);
            // For the field of 120 pixels this gives a box 118 wide.
            QCOMPARE(box->width(), f.edit->width() - 2);
            // The entry is found by its object name, so that name must stay set. No Return is
            // sent: the closing letter D, M or S ends the entry and closes the box.
            QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("OffsetEntry")), entry);
        });
        QTest::keyClick(f.edit, Qt::Key(signKey));
        QVERIFY(seen);
        QVERIFY(!f.edit->offsetBoxWidget());
        QCOMPARE(f.edit->text(), expected);
        // Asks the window for its focus widget, so this also holds when the window has not got its
        // activation back yet.
        QCOMPARE(f.window.focusWidget(), f.edit);
        // The box's change is a change of the field: the text on entry is kept across it.
        f.leave();
        QVERIFY(!f.events.isEmpty());
        QCOMPARE(f.events.last(), "changed:" + expected);
    }

    void offsetBoxEscapeAndTooHigh()
    {
        Fixture f(EditType::Date);
        f.edit->setText(QStringLiteral("25.12.2023"));
        QTimer::singleShot(0, this, [&] {
            // "14" has no unit letter yet, so the box is still open when Escape arrives and
            // discards it.
            QLineEdit* e = f.edit->offsetBoxWidget()->findChild<QLineEdit*>();
            QTest::keyClicks(e, QStringLiteral("14"));
            QTest::keyClick(e, Qt::Key_Escape);
        });
        QTest::keyClick(f.edit, Qt::Key_Plus);
        QCOMPARE(f.edit->text(), QStringLiteral("25.12.2023"));

        // The second half calls applyOffset() directly, without a box. The recorder takes the
        // place of the real message box, which would wait for a click.
        MessageRecorder messages;
        f.edit->setMessages(messages.messages());
        // 3651 days is over the limit. The offset is refused as a whole, with one message, and the
        // date is not moved part of the way.
        f.edit->applyOffset(u'+', QStringLiteral("3651D"));
        QCOMPARE(f.edit->text(), QStringLiteral("25.12.2023"));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().text, QStringLiteral("Entered value is too high"));
        QCOMPARE(messages.last().kind, DialogKind::Information);
        QCOMPARE(messages.last().buttons, DialogButtons(DialogButton::OK));
    }

    void refusalKeepsFocus_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Neither day 32 nor month 13 exists; in the time row both hour and minute are out of
        // range.
        QTest::newRow("date") << int(EditType::Date) << "32.13.2024"
                              << "Invalid date format.";
        QTest::newRow("time") << int(EditType::Time) << "25:61"
                              << "Entered time is invalid";
    }
    void refusalKeepsFocus()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, message);
        MessageRecorder messages;
        Fixture f{EditType(type)};
        f.edit->setMessages(messages.messages());
        f.edit->setText(text);
        f.leave();
        // Exactly one message: bringing the focus back to the field must not start a second check
        // of the same bad text.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().text, message);
        QCOMPARE(messages.last().kind, DialogKind::Warning);
        QCOMPARE(messages.last().buttons, DialogButtons(DialogButton::OK));
        // The refused text is kept as typed, so the user can correct it instead of starting again.
        QCOMPARE(f.edit->text(), text);
        QVERIFY(f.edit->hasFocus());
        // The text did change, so changed() still comes, after editingLeft().
        QCOMPARE(f.events, (QStringList{"exit:" + text, "changed:" + text}));
    }

    void onChangedOnlyOnRealChange()
    {
        Fixture f(EditType::Normal);
        f.edit->setText(QStringLiteral("abc"));
        // This first round only makes "abc" the text the next entry starts from; its events are
        // thrown away.
        f.leave();
        f.events.clear();
        f.edit->setFocus();
        // Entering the field selects all of its text. End removes the selection, so that the d is
        // appended and Backspace takes it away again: abc, abcd, abc.
        QTest::keyClick(f.edit, Qt::Key_End);
        QTest::keyClicks(f.edit, QStringLiteral("d"));
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        f.leave();
        // The text on leaving is compared with the text on entry, not key by key, so edits that
        // cancel out give no changed().
        QCOMPARE(f.events, QStringList{"exit:abc"});
        f.edit->setFocus();
        QTest::keyClicks(f.edit, QStringLiteral("x"));  // all selected on entry: replaced
        f.leave();
        QCOMPARE(f.events, (QStringList{"exit:abc", "exit:x", "changed:x"}));
    }

    void tidyingDoesNotCountAsChange()
    {
        Fixture f(EditType::Date);
        // Leaving with this text makes the tidy form the starting point for the second entry.
        f.edit->setText(QStringLiteral("01.03.2024"));
        f.leave();
        f.events.clear();
        f.edit->setFocus();
        f.edit->setText(QStringLiteral("1.3.2024"));
        f.leave();
        QCOMPARE(f.edit->text(), QStringLiteral("01.03.2024"));
        // On leaving, 1.3.2024 is tidied to 01.03.2024 before the signal is sent and before the
        // comparison with the text on entry, so only the leaving is reported.
        QCOMPARE(f.events, QStringList{"exit:01.03.2024"});
    }

    void keys()
    {
        Fixture f(EditType::Normal);
        QList<int> seen;
        connect(f.edit, &LabelledEdit::keyPressed, this,
                [&](LabelledEdit*, int key, Qt::KeyboardModifiers) { seen << key; });
        f.edit->setText(QStringLiteral("abc"));
        // Return is passed on through keyPressed() and does not alter the text.
        QTest::keyClick(f.edit, Qt::Key_Return);
        QCOMPARE(seen, QList<int>{Qt::Key_Return});
        QCOMPARE(f.edit->text(), QStringLiteral("abc"));
        // F3 empties the field, unless it is read-only, as the second half checks.
        QTest::keyClick(f.edit, Qt::Key_F3);
        QCOMPARE(f.edit->text(), QString());
        f.edit->setText(QStringLiteral("abc"));
        f.edit->setReadOnly(true);
        QTest::keyClick(f.edit, Qt::Key_F3);
        QCOMPARE(f.edit->text(), QStringLiteral("abc"));
    }

    void calendarDropDown()
    {
        Fixture f(EditType::Date);
        f.edit->setText(QStringLiteral("15.03.2024"));
        // Unlike the offset box, the calendar does not block: the key press returns while the
        // popup is open, so it can be driven directly from here.
        QTest::keyClick(f.edit, Qt::Key_F4);
        auto* popup = f.edit->dropDownWidget();
        QVERIFY(popup);
        QCOMPARE(popup->size(), QSize(180, 156));
        // Just below the field's left edge (the platform may add its frame margin).
        const QPoint below = f.edit->mapToGlobal(QPoint(0, f.edit->height()));
        // Horizontal and vertical deviation are added together and may come to 4 pixels at most.
        QVERIFY((popup->geometry().topLeft() - below).manhattanLength() <= 4);
        auto* calendar = popup->findChild<QCalendarWidget*>();
        QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 15));
        // This only moves the selection inside the calendar. The field takes the date over when
        // Return is pressed.
        calendar->setSelectedDate(QDate(2024, 4, 2));
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(f.edit->text(), QStringLiteral("02.04.2024"));
        // The popup may go away only once events have been processed, so this polls instead of
        // checking once. The popup pointer must not be used after this point.
        QTRY_VERIFY(!f.edit->dropDownWidget());
        f.leave();
        // Return in the calendar ends neither the visit nor the comparison with the text on entry:
        // both signals come on leaving the field.
        QCOMPARE(f.events, (QStringList{"exit:02.04.2024", "changed:02.04.2024"}));
        f.edit->setFocus();

        // Escape closes without change; other styles open nothing.
        QTest::keyClick(f.edit, Qt::Key_Down);
        QVERIFY(f.edit->dropDownWidget());
        QTest::keyClick(f.edit->dropDownWidget(), Qt::Key_Escape);
        QCOMPARE(f.edit->text(), QStringLiteral("02.04.2024"));
        Fixture n(EditType::Numeric, QStringLiteral("999"));
        QTest::keyClick(n.edit, Qt::Key_F4);
        QVERIFY(!n.edit->dropDownWidget());
    }

    void labelPlacement_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QRect>("expected");
        // Field at 150, 60, 100 x 19; label 80 wide.
        QTest::newRow("above") << int(LabelPosition::Above) << 0 << QRect(150, 41, 100, 19);
        // The label ends where the field begins, less the spacing: 60 - 19 - 3 = 38. Above and
        // below it takes the field's width of 100, not its own 80.
        QTest::newRow("above spaced") << int(LabelPosition::Above) << 3 << QRect(150, 38, 100, 19);
        // 60 + 19 + 2 = 81.
        QTest::newRow("below") << int(LabelPosition::Below) << 2 << QRect(150, 81, 100, 19);
        // At the sides the label keeps its own width and takes the field's height; its left edge
        // is 150 - 80 = 70, and a spacing of 4 moves it to 66.
        QTest::newRow("left") << int(LabelPosition::Left) << 0 << QRect(70, 60, 80, 19);
        QTest::newRow("left spaced") << int(LabelPosition::Left) << 4 << QRect(66, 60, 80, 19);
        // 150 + 100 + 5 = 255.
        QTest::newRow("right") << int(LabelPosition::Right) << 5 << QRect(255, 60, 80, 19);
    }
    void labelPlacement()
    {
        QFETCH(int, position);
        QFETCH(int, spacing);
        QFETCH(QRect, expected);
        QWidget window;
        // Declared after the window, so it is destroyed first and takes itself off the window's
        // list of children. The other way round the window would delete an object on the stack.
        LabelledEdit edit(&window);
        edit.captionLabel()->setLabelWidth(80);
        edit.setLabelCaption(QStringLiteral("Instr. ID"));
        edit.setLabelPosition(LabelPosition(position));
        edit.setLabelSpacing(spacing);
        edit.setGeometry(150, 60, 100, 19);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The label is a sibling of the field, not its child. That is why the expected rectangles
        // are in window coordinates and why the label has to be moved along separately.
        QCOMPARE(edit.captionLabel()->parentWidget(), &window);
        QCOMPARE(edit.captionLabel()->geometry(), expected);
        // It moves with the field.
        edit.move(160, 70);
        QCOMPARE(edit.captionLabel()->geometry(), expected.translated(10, 10));
    }

    void labelFollowsField()
    {
        QWidget window;
        auto* edit = new LabelledEdit(&window);
        edit->setLabelCaption(QStringLiteral("Serial ID"));
        window.show();
        // As a sibling, the label does not inherit the field's visibility or enabled state. Both
        // have to be passed on, which the steps from here on check one by one.
        QVERIFY(edit->captionLabel()->isVisible());
        edit->hide();
        QVERIFY(!edit->captionLabel()->isVisible());
        edit->show();
        QVERIFY(edit->captionLabel()->isVisible());
        edit->setEnabled(false);
        QVERIFY(!edit->captionLabel()->isEnabled());
        edit->setLabelPosition(LabelPosition::Hide);
        QVERIFY(!edit->captionLabel()->isVisible());
        // A field created without a parent brings its label along when it gets one.
        LabelledEdit* late = new LabelledEdit;
        late->setParent(&window);
        QCOMPARE(late->captionLabel()->parentWidget(), &window);
        delete late;
    }

    void coloursAndFrame()
    {
        Fixture f(EditType::Date);
        // The field with the focus has its own background; the second field shows the normal one.
        QCOMPARE(f.edit->backgroundColor(), QColor(255, 248, 179));
        QCOMPARE(f.other->backgroundColor(), QColor(239, 233, 224));
        // Column 0 in row 5 is the frame, and columns 1 and 2 are already background, so the frame
        // is one pixel wide. The positions hold for a device pixel ratio of 1.
        QImage img = f.other->grab().toImage();
        QCOMPARE(QColor(img.pixel(0, 5)), QColor(77, 77, 57));
        QCOMPARE(QColor(img.pixel(1, 5)), QColor(239, 233, 224));
        QCOMPARE(QColor(img.pixel(2, 5)), QColor(239, 233, 224));
        // The drop-down button: button face with a black triangle in its middle.
        img = f.edit->grab().toImage();
        // Left edge of the button: its width plus one pixel of frame, counted back from the right
        // edge of the field.
        const int bx = f.edit->width() - 1 - LabelledEdit::kDropDownWidth;
        QCOMPARE(QColor(img.pixel(bx + 2, 3)), QColor(240, 240, 240));
        QCOMPARE(QColor(img.pixel(bx + LabelledEdit::kDropDownWidth / 2, f.edit->height() / 2)),
                 QColor(0, 0, 0));
        f.other->setEnabled(false);
        QCOMPARE(f.other->backgroundColor(), QColor(240, 240, 240));
    }

    void values()
    {
        LabelledEdit edit;
        edit.setIntegerValue(-42);
        QCOMPARE(edit.text(), QStringLiteral("-42"));
        QCOMPARE(edit.integerValue(), -42);
        edit.setText(QStringLiteral("4x"));
        // The whole text has to be a number: 4x gives 0, not 4.
        QCOMPARE(edit.integerValue(), 0);
        edit.setText(QStringLiteral("15.03.2024"));
        // The date is read from the text although the field was never given the date style.
        QCOMPARE(edit.dateValue(), QDate(2024, 3, 15));
        edit.setEditType(EditType::Numeric);
        QCOMPARE(edit.text(), QStringLiteral("15.03.2024"));  // style change leaves the text
    }
};

// Supplies main() with an application object. The moc file is included below it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCEdit)
#include "tst_ui_cedit.moc"
