/*
 * Drives the shell's small windows with simulated keys and clicks: the password prompt, the info
 * window and the interface box chooser, and also checks the helper that fits a form to the screen.
 * The password hashes are computed once and shared through one settings object. In the tests that
 * expect a message, a recorder takes the place of message boxes, so the text can be compared and
 * an answer queued. The firmware tests send a request to a simulated box in a fixed order:
 * backend, channel, link start-up, dialog, click, link shutdown.
 */
#include "shellfixture.h"

#include "connect/sim_backend.h"
#include "core/settings.h"
#include "link/channel.h"
#include "shell/infodialog.h"
#include "shell/interfaceboxdialog.h"
#include "core/program.h"
#include "shell/passworddialog.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <memory>

using namespace vek;
using namespace vek::test;

// Qt Test runs the private slots in the order they are declared, with initTestCase before the
// rest. A slot ending in _data only builds rows; the slot of the same name without the ending then
// runs once per row. A failing QVERIFY or QCOMPARE returns from the function it stands in.
class TestShellDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordEntry_data();
    void passwordEntry();
    void chooseAccessLevel_data();
    void chooseAccessLevel();
    void passwordWindowLayout();
    void fitFormToScreen_data();
    void fitFormToScreen();
    void infoCaptionAndLayout();
    void captionsAsDesigned_data();
    void captionsAsDesigned();
    void firmwareVersion_data();
    void firmwareVersion();
    void firmwareVersionWithoutBox();
    void firmwareVersionClickedAgainWhileWaiting();
    void closingWhileTheVersionIsAsked_data();
    void closingWhileTheVersionIsAsked();
    void interfaceBoxChoice_data();
    void interfaceBoxChoice();
    void interfaceBoxEnterPressesOk_data();
    void interfaceBoxEnterPressesOk();
    void renderWindows();

private:
    // Only the two password hashes are filled in; everything else stays at its default. Several
    // tests hand it to a password window, so a test that changed it would affect the ones after
    // it.
    VekSettings settings_;
};

// Hashing has to be initialised before the hashes are asked for. A failure here makes Qt Test skip
// the other test functions, so a missing hash is reported once and not as a series of refused
// passwords.
void TestShellDialogs::initTestCase()
{
    QVERIFY(InitPasswordHashing());
    settings_.level1Hash = Level1Hash();
    settings_.level2Hash = Level2Hash();
    QVERIFY(!settings_.level1Hash.isEmpty() && !settings_.level2Hash.isEmpty());
}

// Fixes the rules for a match: the level 2 password is also taken in lower case, a trailing blank
// is not trimmed away, and an empty entry is refused like a wrong one.
void TestShellDialogs::passwordEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("level");  // -1: refused, the window stays open
    QTest::newRow("level 1") << kLevel1Password << 1;
    QTest::newRow("level 2 in lower case") << kLevel2Password.toLower() << 2;
    QTest::newRow("level 1 with trailing blank") << kLevel1Password + QStringLiteral(" ") << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("wrong") << QStringLiteral("LADDER") << -1;
}

// The window is shown with show() and not run as a modal loop, so the test keeps control and can
// read result and level straight after the Return key.
void TestShellDialogs::passwordEntry()
{
    QFETCH(QString, entry);
    QFETCH(int, level);
    MessageRecorder messages;
    PasswordDialog form(settings_, nullptr, messages.messages());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.passwordEdit->setFocus();
    QTest::keyClicks(form.passwordEdit, entry);
    QTest::keyClick(form.passwordEdit, Qt::Key_Return);
    // A refusal gives one message and changes nothing else: the window stays open, the text stays
    // and the level is still 0. An accepted entry gives no message.
    if (level < 0) {
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Invalid value for password.")});
        QCOMPARE(messages.last().kind, DialogKind::Information);
        QCOMPARE(messages.last().buttons, DialogButtons(DialogButton::OK));
        QVERIFY(form.isVisible());
        QCOMPARE(form.passwordEdit->text(), entry);  // left as typed
        QCOMPARE(form.level(), 0);
    } else {
        QCOMPARE(messages.count(), 0);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.level(), level);
    }
}

// The first row is accepted at once, so its finish value "none" is not looked at. The XXX rows go
// through one refusal first, to show that it has no effect on a later cancel, Escape or correct
// entry.
void TestShellDialogs::chooseAccessLevel_data()
{
    QTest::addColumn<QString>("first");   // typed, then Enter
    QTest::addColumn<QString>("finish");  // "cancel", "escape", "closebox", "enter"
    QTest::addColumn<QString>("second");  // typed before finish "enter"
    QTest::addColumn<int>("level");
    QTest::newRow("level 2") << kLevel2Password << "none" << QString() << 2;
    QTest::newRow("wrong then cancel") << QStringLiteral("XXX") << "cancel" << QString() << 0;
    QTest::newRow("wrong then escape") << QStringLiteral("XXX") << "escape" << QString() << 0;
    QTest::newRow("close box") << QString() << "closebox" << QString() << 0;
    QTest::newRow("wrong then level 1") << QStringLiteral("XXX") << "enter" << kLevel1Password << 1;
}

// ChooseAccessLevel returns only when its modal window has closed, so the steps are handed to
// WhenModal beforehand and run from inside that call. Leaving by Cancel, Escape or the close box
// gives level 0.
void TestShellDialogs::chooseAccessLevel()
{
    QFETCH(QString, first);
    QFETCH(QString, finish);
    QFETCH(QString, second);
    QFETCH(int, level);
    MessageRecorder messages;
    // Shows that the window really came up. Without it, a call that returned 0 and opened nothing
    // would pass the close box row.
    bool seen = false;
    WhenModal<PasswordDialog>([&](PasswordDialog* form) {
        seen = true;
        if (!first.isEmpty()) {
            QTest::keyClicks(form->passwordEdit, first);
            QTest::keyClick(form->passwordEdit, Qt::Key_Return);
        }
        // An accepted first entry has already closed the window, so there is nothing left to
        // finish.
        if (!form->isVisible())
            return;
        if (finish == QLatin1String("cancel")) {
            QTest::mouseClick(form->cancelButton, Qt::LeftButton);
        } else if (finish == QLatin1String("escape")) {
            QTest::keyClick(form->passwordEdit, Qt::Key_Escape);
        } else if (finish == QLatin1String("closebox")) {
            form->close();
        } else if (finish == QLatin1String("enter")) {
            // A refused entry stays in the field. Typing on without clearing it would give XXX
            // followed by the level 1 password, which is refused again.
            form->passwordEdit->clear();
            QTest::keyClicks(form->passwordEdit, second);
            QTest::mouseClick(form->okButton, Qt::LeftButton);
        }
    });
    const int chosen = ChooseAccessLevel(settings_, nullptr, messages.messages());
    QVERIFY(seen);
    QCOMPARE(chosen, level);
    // One message per refused Enter: the XXX rows expect 1 even if the second entry is accepted.
    // The close box row types nothing and presses no Enter, so it expects 0, as does the row
    // accepted at once.
    QCOMPARE(messages.count(), first == QLatin1String("XXX") ? 1 : 0);
}

void TestShellDialogs::passwordWindowLayout()
{
    PasswordDialog form(settings_);
    QCOMPARE(form.windowTitle(), QStringLiteral("Password"));
    // The inner size is the designed one less 8 across and 27 down for frame and caption: 409 - 8
    // = 401 and 103 - 27 = 76.
    QCOMPARE(form.size(), QSize(401, 76));  // 409 x 103 designed, at 96 dpi
    // The numbers depend on each other. The caption starts at 12 and is 120 wide, so it ends where
    // the field begins, at 132. The field ends at 132 + 259 = 391, and so does the Cancel button
    // with 264 + 127. Moving one of them means moving its partner.
    QCOMPARE(form.passwordEdit->geometry(), QRect(132, 10, 259, 19));
    QCOMPARE(form.passwordEdit->captionLabel()->geometry(), QRect(12, 10, 120, 19));
    QCOMPARE(form.passwordEdit->captionLabel()->caption(), QStringLiteral("Password"));
    QCOMPARE(form.okButton->geometry(), QRect(12, 42, 127, 25));
    QCOMPARE(form.cancelButton->geometry(), QRect(264, 42, 127, 25));
    QCOMPARE(form.okButton->text(), QStringLiteral("OK"));
    QCOMPARE(form.cancelButton->text(), QStringLiteral("Cancel"));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Typed characters are not shown as typed.
    QTest::keyClicks(form.passwordEdit, QStringLiteral("ABC"));
    QVERIFY(!form.passwordEdit->displayText().contains(QStringLiteral("ABC")));
}

// Sizes are scaled as (n * dpi + 48) / 96 in integer division, where 48 is half the divisor and
// rounds to the nearest pixel. With a frame, n is the size less 8 x 27, so 120 dpi gives (401 *
// 120 + 48) / 96 = 501 and (76 * 120 + 48) / 96 = 95.
void TestShellDialogs::fitFormToScreen_data()
{
    QTest::addColumn<bool>("frameless");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QSize>("expectedMinimum");
    // At 96 dpi the scaling changes nothing, (401 * 96 + 48) / 96 = 401, so this row shows the
    // removal of frame and caption alone. A minimum of 0 means no limit and stays 0; it must not
    // become 0 - 8.
    QTest::newRow("96 dpi") << false << 96 << QSize(0, 0) << QSize(401, 76) << QSize(0, 0);
    QTest::newRow("120 dpi sizeable")
        << false << 120 << QSize(0, 0) << QSize(501, 95) << QSize(0, 0);
    // (292*120+48)/96 = 365, (73*120+48)/96 = 91
    QTest::newRow("120 dpi with limits")
        << false << 120 << QSize(300, 100) << QSize(501, 95) << QSize(365, 91);
    // No frame, no caption: the whole stored size is scaled: (409*120+48)/96, (103*120+48)/96.
    QTest::newRow("120 dpi frameless")
        << true << 120 << QSize(0, 0) << QSize(511, 129) << QSize(0, 0);
}

void TestShellDialogs::fitFormToScreen()
{
    QFETCH(bool, frameless);
    QFETCH(int, dpi);
    QFETCH(QSize, minimum);
    QFETCH(QSize, expected);
    QFETCH(QSize, expectedMinimum);
    // The window flags decide which size is scaled: with a frame 401 x 76, without one the full
    // 409 x 103.
    QWidget w(nullptr, frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
    w.setWindowTitle(QStringLiteral("x"));
    // Set before the resize. The largest minimum used, 300 x 100, is below 409 x 103, so Qt does
    // not enlarge the window and each row starts from the same size.
    w.setMinimumSize(minimum);
    w.resize(409, 103);
    FitToScreen(&w, dpi);
    QCOMPARE(w.size(), expected);
    QCOMPARE(w.minimumSize(), expectedMinimum);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit, so it has to come through unscaled.
    QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TestShellDialogs::infoCaptionAndLayout()
{
    // This test program carries version 10.2.0.7.
    Channel noBox(nullptr);
    InfoDialog info(noBox);
    QCOMPARE(info.windowTitle(), QStringLiteral("Info Version: 10.02 Build 07"));
    QCOMPARE(info.size(), QSize(621, 307));
    QCOMPARE(info.versionButton->geometry(), QRect(390, 282, 211, 19));
    QCOMPARE(info.versionButton->text(), QStringLiteral("Firmware version"));
    QVERIFY(info.versionButton->font().bold());
    QCOMPARE(info.headerPanel->height(), 67);
    QCOMPARE(info.headerPanel->width(), info.width());
    // QRect::bottom() is top + height - 1, so bottom() + 1 is the first row below the tool bar and
    // the panel follows without a gap.
    QCOMPARE(info.headerPanel->y(), info.toolBar->geometry().bottom() + 1);
    QCOMPARE(info.closeAction->toolTip(), QStringLiteral("Close window"));

    VersionResource none;  // a program file without version information
    // Without version numbers the fixed parts of the caption stay, blanks included, and the
    // numbers are left out instead of being shown as 0.
    QCOMPARE(InfoDialog::captionFor(none), QStringLiteral("Info Version: . Build "));

    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    info.closeAction->trigger();
    QVERIFY(!info.isVisible());
}

void TestShellDialogs::captionsAsDesigned_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("warning") << "message 0"
                             << "0072: Warning";
    QTest::newRow("error") << "message 1"
                           << "0073: Error";
    QTest::newRow("information") << "message 2"
                                 << "Information";
    QTest::newRow("confirmation") << "message 3"
                                  << "Confirmation";
    // 9 lies outside the four kinds of the rows above; such a number has to give the plain caption
    // VekLink.
    QTest::newRow("other kind") << "message 9"
                                << "VekLink";
    QTest::newRow("password") << "password"
                              << "Password";
    QTest::newRow("info") << "info"
                          << "Info Version: 10.02 Build 07";
}

void TestShellDialogs::captionsAsDesigned()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    // The application's name is shared by the whole test program and is overwritten below, so it
    // is kept here to be put back.
    const QString savedName = QCoreApplication::applicationName();
    SetProgramIdentity();
    Channel noBox(nullptr);
    std::unique_ptr<QWidget> w;
    // The number after the eight characters of "message " is cast to the kind, so "message 3"
    // builds a window of DialogKind(3).
    if (window.startsWith(QStringLiteral("message ")))
        w = std::make_unique<MessageDialog>(QStringLiteral("Text"),
                                            DialogKind(window.mid(8).toInt()), DialogButton::OK);
    else if (window == QStringLiteral("password"))
        w = std::make_unique<PasswordDialog>(settings_);
    else
        w = std::make_unique<InfoDialog>(noBox);
    QCOMPARE(w->windowTitle(), caption);
    // A window system appends the application's display name to every caption that lacks it,
    // but only one that was set: with none set the display name follows the application's name.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    // Read while the name is "probe", and compared only after the old name is back: a failing
    // QCOMPARE returns at once and would leave "probe" to the tests that follow.
    const QString displayName = QGuiApplication::applicationDisplayName();
    QCoreApplication::setApplicationName(savedName);
    QCOMPARE(displayName, QStringLiteral("probe"));
}

// Minor and build are written one after the other with no separator: 1, 2, 3 reads 1.23 and 2, 10,
// 0 reads 2.100.
void TestShellDialogs::firmwareVersion_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("1 2 3") << 1 << 2 << 3 << true << "Version: 1.23";
    QTest::newRow("0 9 9") << 0 << 9 << 9 << true << "Version: 0.99";
    QTest::newRow("2 10 0") << 2 << 10 << 0 << true << "Version: 2.100";
    QTest::newRow("box silent") << 1 << 2 << 3 << false << "Error reading Version";
}

void TestShellDialogs::firmwareVersion()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, build);
    QFETCH(bool, answer);
    QFETCH(QString, message);

    // Backend and channel get the same clock. It is declared before them and so destroyed after
    // them, which keeps their pointer to it valid to the end.
    VirtualClock clock;
    auto backend = std::make_unique<SimBackend>(&clock);
    // The channel takes ownership below, but the move does not relocate the object, so this
    // pointer can be used for as long as the channel holds the backend.
    SimBackend* sim = backend.get();
    sim->box().state().boxFwMajor = quint8(major);
    sim->box().state().boxFwMinor = quint8(minor);
    sim->box().state().boxFwBuild = quint8(build);
    // Set before start-up. The silent row still expects the link to come up ready, so the missing
    // answer shows only when the version is asked for.
    sim->box().faults().noAnswer = !answer;
    Channel channel(std::move(backend), &clock);
    QVERIFY(LinkStartUp(channel).boxReady);
    QVERIFY(channel.boxReady());

    MessageRecorder messages;
    InfoDialog info(channel, nullptr, messages.messages());
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    QTest::mouseClick(info.versionButton, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(messages.last().kind, DialogKind::Information);
    QCOMPARE(messages.last().buttons, DialogButtons(DialogButton::OK));
    // Also 1 in the silent row: the button does not repeat a request that got no answer, and
    // start-up adds nothing to the list. The byte at index 4 of the request is the command letter.
    QCOMPARE(sim->box().requestsSeen().size(), 1);
    QCOMPARE(quint8(sim->box().requestsSeen().first().at(4)), quint8('V'));
    LinkShutdown(channel);
}

// A click while the link has not been started has to end quietly, with no message and nothing sent
// to the box.
void TestShellDialogs::firmwareVersionWithoutBox()
{
    VirtualClock clock;
    auto backend = std::make_unique<SimBackend>(&clock);
    SimBackend* sim = backend.get();
    Channel channel(std::move(backend), &clock);
    // Never started: the box is not ready.

    MessageRecorder messages;
    InfoDialog info(channel, nullptr, messages.messages());
    info.show();
    QTest::mouseClick(info.versionButton, Qt::LeftButton);
    QCOMPARE(messages.count(), 0);
    QVERIFY(sim->box().requestsSeen().isEmpty());
}

// The channel lets clicks through while it waits for the answer; a second click then must not
// start a second request inside the first.
void TestShellDialogs::firmwareVersionClickedAgainWhileWaiting()
{
    VirtualClock clock;
    auto backend = std::make_unique<SimBackend>(&clock);
    SimBackend* sim = backend.get();
    Channel channel(std::move(backend), &clock);
    QVERIFY(LinkStartUp(channel).boxReady);

    MessageRecorder messages;
    InfoDialog info(channel, nullptr, messages.messages());
    info.show();
    int pumped = 0;
    // The pump is called while the channel waits for the answer. Only its first call clicks,
    // because the counter is past 0 from then on.
    channel.setEventPump([&] {
        if (pumped++ == 0)
            QTest::mouseClick(info.versionButton, Qt::LeftButton);
    });
    QTest::mouseClick(info.versionButton, Qt::LeftButton);
    // Shows that the second click took place; without it the single message below would prove
    // nothing.
    QVERIFY(pumped > 0);
    // This test sets no version on the box, so 1.23 is what the simulator reports by itself.
    QCOMPARE(messages.texts(), QStringList{"Version: 1.23"});
    QCOMPARE(sim->box().requestsSeen().size(), 1);
    // The version can be asked for again once the first request is over.
    QVERIFY(info.versionButton->isEnabled());
    LinkShutdown(channel);
}

void TestShellDialogs::closingWhileTheVersionIsAsked_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("stop") << int(DialogResult::Yes);
    QTest::newRow("go on") << int(DialogResult::No);
}

// Closing the info window while the box is asked: Yes stops the request (no message follows)
// and closes; No lets the answer come and keeps the window.
void TestShellDialogs::closingWhileTheVersionIsAsked()
{
    QFETCH(int, answer);
    VirtualClock clock;
    auto backend = std::make_unique<SimBackend>(&clock);
    Channel channel(std::move(backend), &clock);
    QVERIFY(LinkStartUp(channel).boxReady);
    MessageRecorder messages;
    InfoDialog info(channel, nullptr, messages.messages());
    info.show();
    int pumped = 0;
    channel.setEventPump([&] {
        if (pumped++ == 0) {
            // Queued before close(), because the question is asked inside that call and the
            // recorder must already hold the answer.
            messages.queueAnswer(DialogResult(answer));
            info.close();
        }
    });
    QTest::mouseClick(info.versionButton, Qt::LeftButton);
    const QString question = QStringLiteral("Firmware version is running. Stop it and close?");
    if (DialogResult(answer) == DialogResult::Yes) {
        QCOMPARE(messages.texts(), QStringList{question});
        QVERIFY(!info.isVisible());
    } else {
        // The question comes up during the wait, so it stands before the version in the list.
        QCOMPARE(messages.texts(), (QStringList{question, QStringLiteral("Version: 1.23")}));
        QVERIFY(info.isVisible());
    }
    LinkShutdown(channel);
}

// The link in use comes in three forms: one that is not among the offers, one that is, and the
// short name sim, which has to be resolved to Simulator. The typed port has a blank on either side
// and is expected trimmed, with Serial: put in front.
void TestShellDialogs::interfaceBoxChoice_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("inUseLabel");
    QTest::newRow("pseudo-terminal in use") << "Serial:/dev/pts/7"
                                            << ""
                                            << "Serial:/dev/pts/7"
                                            << "Serial /dev/pts/7 (in use)";
    QTest::newRow("listed link in use") << "Simulator"
                                        << ""
                                        << "Simulator"
                                        << "Simulator (no hardware) (in use)";
    QTest::newRow("short name in use") << "sim"
                                       << ""
                                       << "Simulator"
                                       << "Simulator (no hardware) (in use)";
    QTest::newRow("typed port") << "Simulator"
                                << " /dev/ttyS4 "
                                << "Serial:/dev/ttyS4"
                                << "Simulator (no hardware) (in use)";
    QTest::newRow("nothing in use, nothing chosen") << ""
                                                    << ""
                                                    << ""
                                                    << "";
}

// "Interface Box…" lists the link in use even where the system lists no such port, takes a
// typed port, and keeps OK off until something is chosen.
void TestShellDialogs::interfaceBoxChoice()
{
    QFETCH(QString, current);
    QFETCH(QString, typed);
    QFETCH(QString, choice);
    QFETCH(QString, inUseLabel);
    const QList<LinkOffer> offers{
        {QStringLiteral("Serial"), QStringLiteral("Serial: the port that reports the box")},
        {QStringLiteral("Serial:/dev/ttyUSB0"), QStringLiteral("Serial /dev/ttyUSB0")},
        {QStringLiteral("Simulator"), QStringLiteral("Simulator (no hardware)")}};
    InterfaceBoxDialog dialog(offers, current);
    QStringList labels;
    for (int i = 0; i < dialog.linkList->count(); ++i)
        labels << dialog.linkList->item(i)->text();
    if (inUseLabel.isEmpty())
        QVERIFY(!labels.join(QString()).contains(QStringLiteral("(in use)")));
    else
        QVERIFY2(labels.contains(inUseLabel), qPrintable(labels.join(u'|')));
    // The list taking the focus chooses nothing.
    dialog.show();
    // A widget in an inactive window does not report hasFocus(), so the window has to be active
    // before the focus is tested.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.linkList->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(dialog.linkList->hasFocus());
    // A link in use counts as already chosen, so OK is on from the start in those rows.
    QCOMPARE(dialog.okButton->isEnabled(), !inUseLabel.isEmpty());
    // An empty text sends no keys, and the choice is then still the link in use, or nothing if
    // there is none.
    QTest::keyClicks(dialog.portEdit, typed);
    QCOMPARE(dialog.choice(), choice);
    QCOMPARE(dialog.okButton->isEnabled(), !choice.isEmpty());
    // Picking a row afterwards takes the row, not the typed port.
    dialog.linkList->setCurrentRow(int(labels.indexOf(QStringLiteral("Serial /dev/ttyUSB0"))));
    QCOMPARE(dialog.choice(), QStringLiteral("Serial:/dev/ttyUSB0"));
    // Picking a row empties the field, so list and field cannot hold two different choices.
    QVERIFY(dialog.portEdit->text().isEmpty());
    QVERIFY(dialog.okButton->isEnabled());
}

void TestShellDialogs::interfaceBoxEnterPressesOk_data()
{
    QTest::addColumn<QString>("where");  // where the focus is and what was chosen there
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("typed port, Enter in the field") << "port"
                                                    << "Serial:/dev/ttyS4" << true;
    QTest::newRow("row picked, Enter in the list") << "list"
                                                   << "Serial:/dev/ttyUSB0" << true;
    QTest::newRow("nothing chosen, Enter in the list") << "nothing"
                                                       << "" << false;
    QTest::newRow("Enter on Cancel") << "cancel"
                                     << "Serial:/dev/ttyUSB0" << false;
}

// Enter presses OK wherever the choice was made, as a dialog's default button; on Cancel it
// presses Cancel, and with nothing chosen it chooses nothing.
void TestShellDialogs::interfaceBoxEnterPressesOk()
{
    QFETCH(QString, where);
    QFETCH(QString, choice);
    QFETCH(bool, accepted);
    const QList<LinkOffer> offers{
        {QStringLiteral("Serial:/dev/ttyUSB0"), QStringLiteral("Serial /dev/ttyUSB0")},
        {QStringLiteral("Simulator"), QStringLiteral("Simulator (no hardware)")}};
    InterfaceBoxDialog dialog(offers, QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The widget that receives the key. It stays the list unless the row is about the port field
    // or the Cancel button.
    QWidget* target = dialog.linkList;
    if (where == QLatin1String("port")) {
        dialog.portEdit->setFocus();
        QTest::keyClicks(dialog.portEdit, QStringLiteral("/dev/ttyS4"));
        target = dialog.portEdit;
    } else if (where != QLatin1String("nothing")) {
        dialog.linkList->setFocus();
        QTest::keyClick(dialog.linkList, Qt::Key_Home);
        dialog.linkList->setCurrentRow(0);
        if (where == QLatin1String("cancel")) {
            dialog.cancelButton->setFocus();
            target = dialog.cancelButton;
        }
    } else {
        dialog.linkList->setFocus();
    }
    QCOMPARE(dialog.choice(), choice);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // -1 is neither Accepted (1) nor Rejected (0), so a result left from the first key cannot
        // pass for that of the second. show() is needed again because the first key closes the
        // window in the rows that accept or cancel.
        dialog.setResult(-1);
        dialog.show();
        // Key_Enter is the key on the numeric keypad and arrives with the keypad modifier;
        // Key_Return is the main one. Both have to act alike.
        QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (accepted) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
        } else if (where == QLatin1String("cancel")) {
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        } else {
            // OK is off while nothing is chosen, so the key leaves result and window as they were.
            QCOMPARE(dialog.result(), -1);
            QVERIFY(dialog.isVisible());
        }
    }
}

void TestShellDialogs::renderWindows()
{
    // Pictures for looking at the layout: only when a folder is named.
    const QString dir = qEnvironmentVariable("VEK_SHELL_RENDER_DIR");
    // The folder has to exist already: saving a picture does not create it, and a failed save
    // fails the test.
    if (dir.isEmpty())
        QSKIP("VEK_SHELL_RENDER_DIR not set");
    PasswordDialog pwd(settings_);
    pwd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pwd));
    // Typed so that the picture shows how the field hides its text.
    QTest::keyClicks(pwd.passwordEdit, QStringLiteral("SECRET"));
    QVERIFY(pwd.grab().save(dir + QStringLiteral("/password.png")));
    Channel noBox(nullptr);
    InfoDialog info(noBox);
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    QVERIFY(info.grab().save(dir + QStringLiteral("/info.png")));
}

// Supplies main() with a QApplication and runs the class. The .moc include after it is needed
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestShellDialogs)
#include "tst_shell_dialogs.moc"
