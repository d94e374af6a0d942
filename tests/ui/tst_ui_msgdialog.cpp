// The message dialog: buttons, results, keys, captions, icons, layout and the test hook.
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include "ui/controls.h"
#include "ui/msgdialog.h"

using namespace vek;

// The rules for buttons and captions are tested on plain requests, the window on real dialogs, and
// Messages with answers given by code. Results appear as numbers, mostly the ones of
// QDialog::result: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 8 All, 9 NoToAll, 10
// YesToAll, and 0 for none.
class TestMsgDialog : public QObject {
    Q_OBJECT
private slots:
    void buttonRules_data()
    {
        // The button set as its raw bits, so that rows can also hold combinations without a name.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("defaultResult");
        QTest::addColumn<int>("cancelResult");
        // 4 is the bit of OK. A lone OK is both the default and the cancel answer.
        QTest::newRow("OK") << 4 << QStringList{"OK"} << 1 << 1;
        // 3 is Yes plus No. Without a Cancel button, No takes its place.
        QTest::newRow("Yes No") << 3 << QStringList{"Yes", "No"} << 6 << 7;
        // A dialog without buttons could not be answered, so an empty set falls back to OK.
        QTest::newRow("empty set") << 0 << QStringList{"OK"} << 1 << 1;
        // Only the ten bits of 0x3FF stand for buttons. 0xFC00 has none of them and so counts as
        // empty.
        QTest::newRow("high bits only") << 0xFC00 << QStringList{"OK"} << 1 << 1;
        // The row order is fixed and does not follow the order in the expression. OK comes before
        // Yes as default, and a real Cancel goes before No as cancel answer.
        QTest::newRow("bit order ignored")
            << int(DialogButton::Abort | DialogButton::Retry | DialogButton::Cancel
                   | DialogButton::No | DialogButton::Yes | DialogButton::OK)
            << QStringList{"OK", "Yes", "No", "Cancel", "Retry", "Abort"} << 1 << 2;
        // The four extra buttons stand to the left of the common ones but do not take the default
        // from OK.
        QTest::newRow("all ten") << 0x3FF
                                 << QStringList{"Ignore", "All", "NoToAll", "YesToAll", "OK",
                                                "Yes",    "No",  "Cancel",  "Retry",    "Abort"}
                                 << 1 << 2;
        // Retry is the default when neither OK nor Yes is there. Abort does not serve as a cancel
        // answer, so that result is 0.
        QTest::newRow("Retry Abort") << int(DialogButton::Retry | DialogButton::Abort)
                                     << QStringList{"Retry", "Abort"} << 4 << 0;
        // No never becomes the default by itself, so this set has none unless the caller names
        // one.
        QTest::newRow("No Cancel") << int(DialogButton::No | DialogButton::Cancel)
                                   << QStringList{"No", "Cancel"} << 0 << 2;
        QTest::newRow("extra only") << int(DialogButton::Ignore) << QStringList{"Ignore"} << 0 << 0;
    }
    void buttonRules()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, names);
        QFETCH(int, defaultResult);
        QFETCH(int, cancelResult);
        // Building the request opens no window; the rules can be checked from its answers alone.
        const MessageDialogRequest r = MakeMessageRequest(
            QStringLiteral("x"), DialogKind::Information, DialogButtons::fromInt(buttons));
        QCOMPARE(r.buttonNames(), names);
        QCOMPARE(int(r.defaultResult()), defaultResult);
        QCOMPARE(int(r.cancelResult()), cancelResult);
    }

    void captions()
    {
        // The position in the array is the numeric value of the kind, so the order must follow
        // DialogKind.
        const QString titles[] = {"0072: Warning", "0073: Error", "Information", "Confirmation"};
        for (int kind = 0; kind < 4; ++kind)
            QCOMPARE(MessageCaption(DialogKind(kind)), titles[kind]);
        // 9 is outside the four known kinds, which leaves the display name of the application as
        // caption.
        QCOMPARE(MessageCaption(DialogKind(9)), QGuiApplication::applicationDisplayName());
        // Guards the line above, which would also pass if both names were empty.
        QVERIFY(!MessageCaption(DialogKind(9)).isEmpty());
    }

    void captionAndIconPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        // The standard icon of the style, or -1 where the dialog has to show none.
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << 0 << "0072: Warning" << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("error") << 1 << "0073: Error" << int(QStyle::SP_MessageBoxCritical);
        QTest::newRow("information") << 2 << "Information" << int(QStyle::SP_MessageBoxInformation);
        QTest::newRow("confirmation") << 3 << "Confirmation" << int(QStyle::SP_MessageBoxQuestion);
        // 4 is the first value past the known kinds.
        QTest::newRow("other") << 4 << QGuiApplication::applicationDisplayName() << -1;
    }
    void captionAndIconPerKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        MessageDialog dlg(QStringLiteral("Communication Error."), DialogKind(kind),
                          DialogButton::OK);
        QCOMPARE(dlg.windowTitle(), caption);
        if (icon < 0) {
            QVERIFY(!dlg.hasIcon());
            // Without an icon the text starts at the left margin.
            QVERIFY(dlg.instructionWidget()->x() < 32);
            // The checks below need the icon label, so the row without an icon ends here.
            return;
        }
        QVERIFY(dlg.hasIcon());
        QCOMPARE(dlg.iconLabel()->size(), QSize(32, 32));
        // The expected picture is taken from the style of the dialog itself, so the test holds
        // under any platform style.
        const QImage expected = dlg.style()
                                    ->standardIcon(QStyle::StandardPixmap(icon), nullptr, &dlg)
                                    .pixmap(32, 32)
                                    .toImage();
        // Compared as images, because QPixmap has no comparison of its content.
        QCOMPARE(dlg.iconLabel()->pixmap().toImage(), expected);
        QCOMPARE(dlg.instructionWidget()->y(), dlg.iconLabel()->y());
        QVERIFY(dlg.instructionWidget()->x() > dlg.iconLabel()->geometry().right());
    }

    void keys_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("result");
        QTest::newRow("OK Enter") << 4 << int(Qt::Key_Return) << 0 << 1;
        // The Enter key of the number pad has its own key code and sends a modifier, and still has
        // to press the default button.
        QTest::newRow("OK keypad Enter") << 4 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        // With a single OK button Escape means OK, so the caller gets 1 and not 2.
        QTest::newRow("OK Escape") << 4 << int(Qt::Key_Escape) << 0 << 1;
        // The marked letter works without Alt too, as nothing in the dialog takes text.
        QTest::newRow("OK letter O") << 4 << int(Qt::Key_O) << 0 << 1;
        QTest::newRow("OK Alt+O") << 4 << int(Qt::Key_O) << int(Qt::AltModifier) << 1;
        QTest::newRow("YesNo Enter") << 3 << int(Qt::Key_Return) << 0 << 6;
        QTest::newRow("YesNo Escape") << 3 << int(Qt::Key_Escape) << 0 << 7;
        QTest::newRow("YesNo N") << 3 << int(Qt::Key_N) << 0 << 7;
        QTest::newRow("YesNo Y") << 3 << int(Qt::Key_Y) << 0 << 6;
        // With a Cancel button present Escape gives 2, no longer the 7 of the plain Yes and No
        // set.
        QTest::newRow("YesNoCancel Escape")
            << int(DialogButton::Yes | DialogButton::No | DialogButton::Cancel)
            << int(Qt::Key_Escape) << 0 << 2;
        QTest::newRow("Retry R") << int(DialogButton::Retry | DialogButton::Cancel)
                                 << int(Qt::Key_R) << 0 << 4;
        QTest::newRow("Retry Enter")
            << int(DialogButton::Retry | DialogButton::Cancel) << int(Qt::Key_Return) << 0 << 4;
        // The request for this set has cancel result 0, yet the window still closes on Escape and
        // then reports 2. Callers can get a 2 without having offered Cancel.
        QTest::newRow("no cancel button Escape")
            << int(DialogButton::Retry | DialogButton::Abort) << int(Qt::Key_Escape) << 0 << 2;
    }
    void keys()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, result);
        MessageDialog dlg(QStringLiteral("Load new Data?"), DialogKind::Information,
                          DialogButtons::fromInt(buttons));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // focusWidget can be null, so the dialog itself takes the key in that case.
        QWidget* target = dlg.focusWidget() ? dlg.focusWidget() : &dlg;
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The key must have closed the dialog; a result is only meaningful after that.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), result);
    }

    void namedDefaultButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(DialogResult::No);
        // No is the cancel answer of this set anyway, so Escape and Enter agree here.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(DialogResult::No);
        // The named default only changes Enter. The letter still reaches the other button.
        QTest::newRow("Y") << int(Qt::Key_Y) << int(DialogResult::Yes);
        QTest::newRow("N") << int(Qt::Key_N) << int(DialogResult::No);
    }
    void namedDefaultButton()
    {
        // A question whose harmless answer is No: Enter answers No.
        QFETCH(int, key);
        QFETCH(int, result);
        // The last argument names the default. Without it Yes would be the default of this set.
        const MessageDialogRequest r =
            MakeMessageRequest(QStringLiteral("Clear?"), DialogKind::Confirmation,
                               DialogButton::Yes | DialogButton::No, DialogButton::No);
        QCOMPARE(r.buttonNames(), (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        QCOMPARE(r.defaultResult(), DialogResult::No);
        QCOMPARE(r.cancelResult(), DialogResult::No);
        // The dialog takes its parent before the default button, hence the nullptr in between.
        MessageDialog dlg(QStringLiteral("Clear?"), DialogKind::Confirmation,
                          DialogButton::Yes | DialogButton::No, nullptr, DialogButton::No);
        dlg.show();
        // Focus is only settled in an active window; exposure alone would not be enough for the
        // next check.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget(), dlg.buttonByResult(DialogResult::No));
        // The mark has to leave Yes altogether, or the dialog would show one default and answer
        // with another.
        QVERIFY(!dlg.buttonByResult(DialogResult::Yes)->isDefault());
        QTest::keyClick(dlg.focusWidget(), Qt::Key(key));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), result);
    }

    void defaultButtonHasFocusAndLeadsTabOrder()
    {
        MessageDialog dlg(QStringLiteral("Load new Data?"), DialogKind::Information,
                          DialogButton::Yes | DialogButton::No | DialogButton::Cancel);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget(), dlg.buttonByResult(DialogResult::Yes));
        QVERIFY(dlg.defaultButton()->isDefault());
        // Tab moves from the default button to its right neighbour, so the tab order follows the
        // row.
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
        QCOMPARE(dlg.focusWidget(), dlg.buttonByResult(DialogResult::No));
    }

    void everyButtonClickReturnsItsResult()
    {
        // Only used to count the buttons, so that the loop over ten results cannot miss an extra
        // one.
        MessageDialog probe(QStringLiteral("x"), DialogKind::Information,
                            DialogButtons::fromInt(0x3FF));
        QCOMPARE(probe.buttonWidgets().size(), 10);
        // Results in row order from left to right. The numbers do not rise with the position, so a
        // click handler that used the index would fail.
        const QList<int> expected{5, 8, 9, 10, 1, 6, 7, 2, 4, 3};
        // The captions differ from the button names, for example Everything for All. Cancel and
        // Abort even share one caption, so only the result, 2 or 3, tells them apart.
        const QStringList captions{"&Ignore", "&Everything", "&Reject all", "&Accept all",
                                   "&OK",     "&Yes",        "&No",         "&Cancel",
                                   "&Repeat", "&Cancel"};
        for (int i = 0; i < expected.size(); ++i) {
            // A click closes the dialog, so each button needs a new one.
            MessageDialog dlg(QStringLiteral("x"), DialogKind::Information,
                              DialogButtons::fromInt(0x3FF));
            dlg.show();
            // The button belongs to the dialog of this pass and must not be kept beyond it.
            Button* b = dlg.buttonWidgets().at(i);
            QCOMPARE(b->text(), captions.at(i));
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(dlg.result(), expected.at(i));
            QVERIFY(!dlg.isVisible());
        }
    }

    void closeBoxReturnsTwo_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::newRow("OK") << 4;
        QTest::newRow("Yes No") << 3;
    }
    void closeBoxReturnsTwo()
    {
        QFETCH(int, buttons);
        MessageDialog dlg(QStringLiteral("x"), DialogKind::Information,
                          DialogButtons::fromInt(buttons));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // close returns true only if the dialog accepted the request, which the Alt+F4 test turns
        // around.
        QVERIFY(dlg.close());
        // The close box always counts as 2 here, even where Escape gives something else: 1 for a
        // lone OK and 7 for Yes and No.
        QCOMPARE(dlg.result(), 2);
    }

    void altF4Ignored()
    {
        MessageDialog dlg(QStringLiteral("x"), DialogKind::Information, DialogButton::OK);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QWidget* target = dlg.focusWidget() ? dlg.focusWidget() : &dlg;
        // Only pressed, not released: the dialog has to know that the keys are down when the close
        // request comes.
        QTest::keyPress(target, Qt::Key_F4, Qt::AltModifier);
        // The window system turns Alt+F4 into a close request while the key is down.
        QVERIFY(!dlg.close());
        // Released at the end, so that no key stays pressed for the tests that follow.
        QTest::keyRelease(target, Qt::Key_F4, Qt::AltModifier);
        QVERIFY(dlg.isVisible());
        // 0 is the starting value, so no answer was recorded by the refused attempt.
        QCOMPARE(dlg.result(), 0);
    }

    void ctrlCCopiesCaptionAndText()
    {
        // Emptied first, so that text left over from elsewhere cannot make the test pass.
        QGuiApplication::clipboard()->clear();
        MessageDialog dlg(QStringLiteral("No data to write."), DialogKind::Information,
                          DialogButton::OK);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_C,
                        Qt::ControlModifier);
        QVERIFY(dlg.isVisible());
        // Caption and text each end with a line break, and the dialog stays open after the copy.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Information\nNo data to write.\n"));
    }

    void carriageReturnStartsNewLine()
    {
        MessageDialog one(QStringLiteral("Line one"), DialogKind::Information, DialogButton::OK);
        MessageDialog two(QStringLiteral("Line one\rLine two"), DialogKind::Information,
                          DialogButton::OK);
        MessageDialog crlf(QStringLiteral("Line one\r\nLine two"), DialogKind::Information,
                           DialogButton::OK);
        // The height of one line, the measure for the other two dialogs.
        const int h1 = one.instructionWidget()->height();
        // Two lines, with 2 pixels of slack for spacing that is not exactly double. The upper
        // bound below rules out a third line.
        QVERIFY(two.instructionWidget()->height() >= 2 * h1 - 2);
        QVERIFY(two.instructionWidget()->height() < 3 * h1);
        // A carriage return followed by a line feed is one break, not two.
        QCOMPARE(crlf.instructionWidget()->height(), two.instructionWidget()->height());
        // Only the text makes the window taller; margins and button row keep their height.
        QCOMPARE(two.height() - one.height(), two.instructionWidget()->height() - h1);
    }

    void longTextWrapsAtHalfScreen()
    {
        QString text;
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("Communication ");
        MessageDialog dlg(text, DialogKind::Information, DialogButton::OK);
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        // The limit is taken from the screen, so the test computes it instead of using a fixed
        // number.
        QCOMPARE(dlg.wrapWidth(), screenWidth / 2);
        QVERIFY(dlg.instructionWidget()->width() <= screenWidth / 2);
        // Lines break between words and leave a gap at the right, so the width may fall short of
        // the limit, but by less than 150 pixels.
        QVERIFY(dlg.instructionWidget()->width() > screenWidth / 2 - 150);
        // More than four lines high proves that the text was wrapped and not cut off at the limit.
        QVERIFY(dlg.instructionWidget()->height()
                > 4 * QFontMetrics(dlg.instructionWidget()->font()).height());
        QVERIFY(dlg.width() <= screenWidth);

        // One unbroken word wraps too, instead of widening the window.
        MessageDialog word(QString(400, u'W'), DialogKind::Information, DialogButton::OK);
        QVERIFY(word.instructionWidget()->width() <= screenWidth / 2);
        QVERIFY(word.width() <= screenWidth);
    }

    void buttonRowLayout()
    {
        // Three buttons are enough to check both gaps. Ignore is written last but stands first in
        // the row.
        MessageDialog dlg(QStringLiteral("x"), DialogKind::Confirmation,
                          DialogButton::Yes | DialogButton::No | DialogButton::Ignore);
        const QList<Button*> buttons = dlg.buttonWidgets();
        QCOMPARE(buttons.size(), 3);
        QVERIFY(dlg.width() >= 350);
        const QFontMetrics fm(dlg.font());
        // The average letter width of the font, taken over 52 letters. A horizontal unit is a
        // quarter of it, so distances grow with the font: at an average of 6 pixels, 10 units are
        // 15 pixels and 4 units are 6.
        const double avg = fm.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                           / 52.0;
        // Right-aligned, 10 horizontal units plus 4 pixels from the right border.
        QCOMPARE(dlg.width() - (buttons.last()->geometry().right() + 1), qRound(10 * avg / 4) + 4);
        for (int i = 0; i < buttons.size(); ++i) {
            // Short captions such as No do not make a button narrower than 60 pixels.
            QVERIFY(buttons[i]->width() >= 60);
            QCOMPARE(buttons[i]->y(), buttons[0]->y());
            if (i > 0)
                QCOMPARE(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1,
                         qRound(4 * avg / 4));
        }
        // The grey band starts above the buttons and reaches the bottom.
        QVERIFY(dlg.bandTop() < buttons[0]->y());
        QVERIFY(dlg.bandTop() > dlg.instructionWidget()->geometry().bottom());
        const QImage image = dlg.grab().toImage();
        // Column 2 lies left of text and buttons, so these three pixels show only the background:
        // white on top, grey at the bottom and a darker line where the band begins.
        QCOMPARE(QColor(image.pixel(2, 2)), QColor(255, 255, 255));
        QCOMPARE(QColor(image.pixel(2, image.height() - 2)), QColor(240, 240, 240));
        QCOMPARE(QColor(image.pixel(2, dlg.bandTop())), QColor(223, 223, 223));
    }

    void responderAnswersWithoutWindow()
    {
        // Declared before the messages object, because its responder writes into it by reference.
        MessageDialogRequest seen;
        // With a responder given, show hands it the finished request and returns its answer
        // instead of opening a window.
        const Messages messages([&](const MessageDialogRequest& r) {
            seen = r;
            return DialogResult::No;
        });
        QCOMPARE(int(messages.show(QStringLiteral("Load new Data?"), DialogKind::Information,
                                   DialogButton::Yes | DialogButton::No)),
                 7);
        // The request arrives complete, with the caption already derived from the kind, so a
        // responder can check what the user would have seen.
        QCOMPARE(seen.text, QStringLiteral("Load new Data?"));
        QCOMPARE(seen.caption, QStringLiteral("Information"));
        QCOMPARE(seen.kind, DialogKind::Information);
        QCOMPARE(seen.buttonNames(), (QStringList{"Yes", "No"}));
        QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
        // A question names its default button; a copy answers as the original.
        const Messages copy = messages;
        QCOMPARE(int(copy.ask(QStringLiteral("Clear?"), DialogKind::Confirmation,
                              DialogButton::Yes | DialogButton::No, DialogButton::No)),
                 7);
        // ask passes the named default on; show would have given Yes for the same buttons.
        QCOMPARE(seen.defaultResult(), DialogResult::No);
    }

    void recorderQueuesAndDefaults()
    {
        MessageRecorder recorder;
        // This object stays tied to the recorder that made it, however often it is used.
        const Messages messages = recorder.messages();
        // One answer for three questions: the first show uses it up, and the later ones get the
        // default result of their buttons.
        recorder.queueAnswer(DialogResult::No);
        QCOMPARE(int(messages.show(QStringLiteral("Load new Data?"), DialogKind::Information,
                                   DialogButton::Yes | DialogButton::No)),
                 7);
        // The same question again, now with an empty queue, so the answer is the default Yes, 6.
        QCOMPARE(int(messages.show(QStringLiteral("Load new Data?"), DialogKind::Information,
                                   DialogButton::Yes | DialogButton::No)),
                 6);
        QCOMPARE(int(messages.show(QStringLiteral("Communication Error."), DialogKind::Error,
                                   DialogButton::OK)),
                 1);
        // All three are counted, whether answered from the queue or by default.
        QCOMPARE(recorder.count(), 3);
        QCOMPARE(recorder.last().caption, QStringLiteral("0073: Error"));
        QCOMPARE(recorder.texts().first(), QStringLiteral("Load new Data?"));
        // Two recorders side by side each hear only their own windows.
        MessageRecorder other;
        // The temporary messages object is gone after this line, but what it showed stays
        // recorded.
        other.messages().show(QStringLiteral("other"), DialogKind::Information, DialogButton::OK);
        QCOMPARE(other.count(), 1);
        messages.show(QStringLiteral("again"), DialogKind::Information, DialogButton::OK);
        // Three from above plus this one. The window of the other recorder is not among them.
        QCOMPARE(recorder.count(), 4);
        QCOMPARE(other.count(), 1);
    }

    void showMessageDialogRunsModally()
    {
        int seenModal = 0;
        QString caption;
        // Has to be set before show, which does not return until the dialog is closed. The timer
        // fires inside the event loop that show runs and acts as the user there.
        QTimer::singleShot(0, this, [&] {
            auto* dlg = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            // Set only when a dialog was found. If none came up, the check after show reports it.
            seenModal = 1;
            caption = dlg->windowTitle();
            // Ends the dialog. Without this key show would wait forever.
            QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_Escape);
        });
        // Messages without a responder opens the real window.
        const int result =
            int(Messages().show(QStringLiteral("Load new Data?"), DialogKind::Information,
                                DialogButton::Yes | DialogButton::No));
        QCOMPARE(seenModal, 1);
        QCOMPARE(caption, QStringLiteral("Information"));
        // Escape on Yes and No gives No, the same 7 as in the key table, now through the whole
        // call.
        QCOMPARE(result, 7);
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MessageDialog*>(w));  // destroyed before returning
    }
};

// Creates a full QApplication before any slot runs. The dialogs need it, and so does the table
// that reads the display name.
QTEST_MAIN(TestMsgDialog)
#include "tst_ui_msgdialog.moc"
