/*
 * Follows the main window from construction to shutdown: settings and link are dealt with while it
 * is built, then tools are opened, switched and resized, the access level changes, and the window
 * closes, both at rest and during an exchange. Apart from the two start-up tests, windows come
 * from makeForm, which takes the tool factories, a temporary folder and a message recorder from
 * the members, so tools must be chosen before it is called. Stub tools count themselves and record
 * what the window tells them; none may be left after a test.
 */
#include "shellfixture.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/program.h"
#include "link/channel.h"
#include "link/d2xx_backend.h"
#include "protocol/exchange.h"
#include "shell/infodialog.h"
#include "shell/mainwindow.h"
#include "shell/passworddialog.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMenu>
#include <QMenuBar>
#include <memory>

using namespace vek;
using namespace vek::test;

// init and cleanup run around each test function and, where there are rows, around each row, so no
// row sees another's folder, messages or counters. makeForm is not a slot, so Qt Test does not run
// it as a test.
class TestShellMainForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startUp_data();
    void startUp();
    void namedSettingsFileUnreadable_data();
    void namedSettingsFileUnreadable();
    void logPanel_data();
    void logPanel();
    void toolSwitching();
    void changeUser();
    void layout_data();
    void layout();
    void busyToolKeepsWindowOpen();
    void closeDuringExchange();
    void keyboardAndTips();
    void infoAndExit();
    void renderWindows();

private:
    std::unique_ptr<MainWindow> makeForm(const QString& settingsLines,
                                         const QString& link = QStringLiteral("sim"));
    // Holds the settings file and the folders the window creates. Its contents are deleted with
    // it, so it is released only in cleanup, when a test's windows are gone.
    std::unique_ptr<QTemporaryDir> dir_;
    ToolFactories tools_;  // what makeForm hands to the window; none: placeholders
    std::unique_ptr<MessageRecorder> messages_;  // what makeForm's windows say
};

void TestShellMainForm::initTestCase()
{
    QVERIFY(InitPasswordHashing());
    QVERIFY(!Level1Hash().isEmpty());
}

// The stub's records are static and would carry over from one test to the next, so they are
// cleared here. The count of living stubs is left alone on purpose: cleanup checks it, and
// clearing it would hide a tool left behind.
void TestShellMainForm::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    tools_ = ToolFactories();
    messages_ = std::make_unique<MessageRecorder>();
    StubTool::closedKinds.clear();
    StubTool::created = 0;
}

// Runs after the test function has returned and its local windows are destroyed, so a count above
// 0 means that a tool outlived its window.
void TestShellMainForm::cleanup()
{
    QCOMPARE(StubTool::alive, 0);
    dir_.reset();
    messages_.reset();
}

// The members are read at the time of the call; changing tools_ afterwards has no effect on a
// window already built. The caller owns the window and has to let go of it before cleanup releases
// the recorder.
std::unique_ptr<MainWindow> TestShellMainForm::makeForm(const QString& settingsLines,
                                                        const QString& link)
{
    MainWindowOptions options(Folders::at(dir_->path()));
    options.iniPath = WriteIni(*dir_, settingsLines);
    // An empty link leaves the choice open, so that the settings file can decide.
    options.linkChoice = link.isEmpty() ? std::nullopt : ParseLinkChoice(link);
    options.tools = tools_;
    options.messages = messages_->messages();
    return std::make_unique<MainWindow>(options);
}

void TestShellMainForm::startUp_data()
{
    QTest::addColumn<QString>("link");         // --link; "nobox": a backend whose open fails
    QTest::addColumn<QString>("settingLink");  // the settings key Link
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("ready");
#ifdef Q_OS_WIN
    // The expected text names the library file of the platform, followed by a carriage return and
    // the shared advice, so the rows below hold on each system.
    const QString noLibrary =
        QStringLiteral("Error loading FTD2XX.DLL!\r") + QLatin1String(kLibraryMissingAdvice);
#else
    const QString noLibrary =
        QStringLiteral("Error loading libftd2xx.so!\r")  // the platform's own file
        + QLatin1String(kLibraryMissingAdvice);
#endif
    QTest::newRow("no library") << "d2xx" << QString() << QStringList{noLibrary} << false;
    QTest::newRow("no box") << "nobox" << QString() << QStringList{"Interface Box not found!"}
                            << false;
    QTest::newRow("simulator") << "sim" << QString() << QStringList{} << true;
    QTest::newRow("simulator from settings") << QString() << "Simulator" << QStringList{} << true;
    // The command line names a link that fails and the settings one that works. The message and
    // the false at the end show that the window does not fall back to the settings.
    QTest::newRow("command line wins") << "d2xx"
                                       << "Simulator" << QStringList{noLibrary} << false;
}

// The last two rows differ only in whether the file was named: a missing file is an error if the
// user asked for it and passes without a word if it is just the default.
void TestShellMainForm::namedSettingsFileUnreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("named");  // given with --ini
    QTest::addColumn<QString>("message");
    QTest::newRow("named folder") << "folder" << true << "is a folder";
    QTest::newRow("named missing file") << "missing" << true << "does not exist";
    QTest::newRow("named binary file") << "binary" << true << "holds bytes";
    QTest::newRow("default file missing") << "missing" << false << "";
}

void TestShellMainForm::namedSettingsFileUnreadable()
{
    QFETCH(QString, kind);
    QFETCH(bool, named);
    QFETCH(QString, message);
    // Built by hand and not by makeForm, which would write a readable settings file first. In the
    // missing rows nothing is created at this path.
    MainWindowOptions options(Folders::at(dir_->path()));
    options.iniPath = dir_->filePath(QStringLiteral("named.ini"));
    options.iniNamed = named;
    options.linkChoice = ParseLinkChoice(QStringLiteral("sim"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(options.iniPath));
    } else if (kind == QLatin1String("binary")) {
        QFile f(options.iniPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given because the text holds zero bytes: 10 + 1 for the section line, 9 +
        // 1 for the version line and two zeros make 23. Without it the array would end at the
        // first zero, after 21 bytes, and the file would be plain text.
        f.write(QByteArray("[Settings]\nVersion=2\n\0\0", 23));
    }
    QList<MessageDialogRequest> shown;
    options.messages = Messages([&](const MessageDialogRequest& r) {
        shown.append(r);
        return DialogResult::Ok;
    });
    auto form = std::make_unique<MainWindow>(options);
    if (message.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        // Said once, as an error, naming the file; the program starts on the defaults.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, DialogKind::Error);
        QVERIFY2(shown[0].text.contains(message), qPrintable(shown[0].text));
        QVERIFY(shown[0].text.contains(QDir::toNativeSeparators(options.iniPath)));
        QVERIFY(shown[0].text.contains(QStringLiteral("default settings")));
    }
    // Version=2 turns this setting on, as the log panel test shows. False here means that nothing
    // was taken from the readable part of the binary file either.
    QCOMPARE(form->settings().chartWithoutTemperature, false);
    QVERIFY(!form->logPanel->isVisible());
    QVERIFY(form->linkChannel().boxReady());
}

void TestShellMainForm::startUp()
{
    QFETCH(QString, link);
    QFETCH(QString, settingLink);
    QFETCH(QStringList, messages);
    QFETCH(bool, ready);
    // The d2xx rows expect the library to be missing. Where it can be loaded their message would
    // not appear, so the row is skipped instead of failing.
    if (link == QLatin1String("d2xx")) {
        QLibrary real(D2xxBackend::defaultLibraryName());
        if (real.load()) {
            real.unload();
            QSKIP("an FTDI D2XX library is installed on this machine");
        }
    }

    QStringList shown;
    bool mainWindowVisibleAtMessage = false;
    MainWindowOptions options(Folders::at(dir_->path()));
    options.messages = Messages([&](const MessageDialogRequest& r) {
        shown.append(r.text);
        // A message of another kind or with other buttons adds an extra entry, so the comparison
        // of the list fails. QCOMPARE cannot be used in here, as it returns without a value and
        // this function has to return an answer.
        if (r.kind != DialogKind::Information || r.buttons != DialogButton::OK)
            shown.append(QStringLiteral("<wrong kind>"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<MainWindow*>(w) && w->isVisible())
                mainWindowVisibleAtMessage = true;
        return DialogResult::Ok;
    });
    options.iniPath =
        WriteIni(*dir_, settingLink.isEmpty() ? QString() : QStringLiteral("Link=") + settingLink);
    // Filled in by the factory, which the window calls while it is being built. The backend
    // belongs to the window's link afterwards, so the pointer may be used only while the window
    // exists.
    NoBoxBackend* nobox = nullptr;
    if (link == QLatin1String("nobox")) {
        options.backendFactory = [&nobox]() {
            auto b = std::make_unique<NoBoxBackend>();
            nobox = b.get();
            return std::unique_ptr<LinkBackend>(std::move(b));
        };
    } else {
        options.linkChoice = link.isEmpty() ? std::nullopt : ParseLinkChoice(link);
    }
    auto form = std::make_unique<MainWindow>(options);

    QCOMPARE(shown, messages);
    QVERIFY(!mainWindowVisibleAtMessage);  // the link's messages come before the window
    // The backend is opened once; a failed open is not tried again.
    if (nobox)
        QCOMPARE(nobox->opens, 1);
    Channel& channel = form->linkChannel();
    QCOMPARE(channel.boxReady(), ready);
    QCOMPARE(channel.isOpen(), ready);
    QCOMPARE(form->accessLevel(), 0);
    QCOMPARE(form->windowTitle(), QStringLiteral("Korvel Veltra.solutions VekLink"));
    QCOMPARE(form->settings().chartWithoutTemperature, false);
    // The temporary folder held only the settings file, so these two were created by the window at
    // start-up.
    QVERIFY(QDir(dir_->filePath(QStringLiteral("Work"))).exists());
    QVERIFY(QDir(dir_->filePath(QStringLiteral("DataLog"))).exists());

    // The program goes on: both tools open without a box.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(form->toolButtonPanel->isVisible());
    QVERIFY(!form->dockPanel->isVisible());
    QTest::mouseClick(form->instrumentButton, Qt::LeftButton);
    // No tool factories were given, so the window falls back to its placeholder tools.
    QVERIFY(qobject_cast<PlaceholderTool*>(form->instrumentTool()));
    form->tagWriterAction->trigger();
    QVERIFY(qobject_cast<PlaceholderTool*>(form->tagWriterTool()));

    form->close();
    QVERIFY(form->isShutDown());
    // The window is closed but not destroyed, since form still owns it, so the reference to its
    // channel can be read.
    QVERIFY(!channel.boxReady());
    QVERIFY(!channel.isOpen());
}

// The panel is switched on by True in any letter case and by 1; yes and 2 count as off. The last
// row also sets Version=2, to show that one key is read independently of the other.
void TestShellMainForm::logPanel_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("visible");
    QTest::newRow("no key") << QString() << false;
    QTest::newRow("True") << "Debug=True" << true;
    QTest::newRow("tRuE") << "Debug=tRuE" << true;
    QTest::newRow("1") << "Debug=1" << true;
    QTest::newRow("yes") << "Debug=yes" << false;
    QTest::newRow("2") << "Debug=2\nVersion=2" << false;
}

void TestShellMainForm::logPanel()
{
    QFETCH(QString, settings);
    QFETCH(bool, visible);
    auto form = makeForm(settings);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QCOMPARE(form->logPanel->isVisible(), visible);
    QCOMPARE(form->logPanel->height(), visible ? MainWindow::kLogPanelHeight : 0);
    // Holds for the hidden panel too: with height 0 it sits at y = client height, and bottom() is
    // y + 0 - 1.
    QCOMPARE(form->logPanel->geometry().bottom(), form->clientArea()->height() - 1);
    QCOMPARE(form->logTitle->text(), QStringLiteral("Log"));
    Channel& channel = form->linkChannel();
    // The channel has a log target only when the panel is shown. Without one the two lines below
    // are dropped, and the view stays empty.
    QCOMPARE(bool(channel.log()), visible);
    channel.logLine(QStringLiteral("first line"));
    channel.logLine(QStringLiteral("USB IN --> $10$02"));
    if (visible) {
        QCOMPARE(form->logView->lines(),
                 (QStringList{QStringLiteral("first line"), QStringLiteral("USB IN --> $10$02")}));
    } else {
        QVERIFY(form->logView->toPlainText().isEmpty());
    }
    QCOMPARE(form->settings().chartWithoutTemperature,
             settings.contains(QLatin1String("Version=2")));
    // Closed, the window takes its panel off the channel.
    form->exitAction->trigger();
    QVERIFY(!channel.log());
}

// Goes from the instrument window to the tag writer and back, checking at each step which window
// exists, how large the dock is and what is left in the log.
void TestShellMainForm::toolSwitching()
{
    tools_ = StubTools();
    auto form = makeForm(QStringLiteral("Debug=True"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QTest::mouseClick(form->instrumentButton, Qt::LeftButton);
    // QPointer becomes null when the window is destroyed, which is how the switch is checked
    // further down. A plain pointer would be left dangling.
    QPointer<ToolWindow> instrument = form->instrumentTool();
    QVERIFY(instrument);
    QVERIFY(instrument->isVisible());
    QCOMPARE(instrument->parentWidget(), form->dockPanel);
    QCOMPARE(instrument->geometry(), QRect(QPoint(0, 0), form->dockPanel->size()));
    // The dock is 5 larger each way than the tool's own size, 600 x 400 here, and the tool is then
    // stretched to fill it.
    QCOMPARE(form->dockPanel->size(), QSize(605, 405));  // client + 5
    QVERIFY(form->dockPanel->isVisible());
    QVERIFY(!form->toolButtonPanel->isVisible());
    // Marks this very window: the text has to be gone once the tool has been closed and opened
    // anew. The cast holds because every tool in this test is a stub.
    static_cast<StubTool*>(instrument.data())->typed->setText(QStringLiteral("typed"));

    // The same tool again: nothing changes, the log included.
    form->linkChannel().logLine(QStringLiteral("kept"));
    form->instrumentAction->trigger();
    QCOMPARE(form->instrumentTool(), instrument.data());
    QCOMPARE(form->logView->lines(), QStringList{QStringLiteral("kept")});
    QCOMPARE(StubTool::created, 1);

    // The other tool: log cleared, instrument window closed and destroyed.
    form->tagWriterAction->trigger();
    // Already null when trigger() returns, so the old tool is destroyed within the switch and not
    // left for the event loop.
    QVERIFY(instrument.isNull());
    QCOMPARE(StubTool::closedKinds, QList<ToolKind>{ToolKind::Instrument});
    QVERIFY(form->tagWriterTool());
    QCOMPARE(form->instrumentTool(), nullptr);
    QVERIFY(form->logView->toPlainText().isEmpty());
    QCOMPARE(form->dockPanel->size(), QSize(505, 305));
    QCOMPARE(StubTool::alive, 1);
    QVERIFY(!form->toolButtonPanel->isVisible());

    // And back: a fresh instrument window, nothing typed survives.
    form->linkChannel().logLine(QStringLiteral("tag writer line"));
    form->instrumentAction->trigger();
    auto* fresh = static_cast<StubTool*>(form->instrumentTool());
    QVERIFY(fresh);
    QVERIFY(fresh->typed->text().isEmpty());
    QCOMPARE(form->tagWriterTool(), nullptr);
    QVERIFY(form->logView->toPlainText().isEmpty());
    QCOMPARE(StubTool::alive, 1);

    form->exitAction->trigger();
    QVERIFY(form->isShutDown());
    QCOMPARE(StubTool::alive, 0);
    // The last entry comes from the exit: closing the main window closes the open tool as well.
    QCOMPARE(StubTool::closedKinds,
             (QList<ToolKind>{ToolKind::Instrument, ToolKind::TagWriter, ToolKind::Instrument}));
}

// Follows the access level into the tools by two routes: a tool gets it when it is created, and an
// open instrument window is told of each later change.
void TestShellMainForm::changeUser()
{
    tools_ = StubTools();
    MessageRecorder& messages = *messages_;
    messages.clear();
    auto form = makeForm(QString());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // Prepares the reply to the next password window and has to be called before each trigger,
    // which blocks until that window closes. A null string stands for Cancel. The entry is copied
    // into the inner function because that runs after this one has returned.
    auto answer = [](const QString& entry) {
        WhenModal<PasswordDialog>([entry](PasswordDialog* pwd) {
            if (entry.isNull()) {
                QTest::mouseClick(pwd->cancelButton, Qt::LeftButton);
                return;
            }
            QTest::keyClicks(pwd->passwordEdit, entry);
            QTest::keyClick(pwd->passwordEdit, Qt::Key_Return);
        });
    };

    // No tool open: the level is only stored, and a new instrument window takes it over.
    answer(kLevel2Password);
    form->changeUserAction->trigger();
    QCOMPARE(form->accessLevel(), 2);
    form->instrumentAction->trigger();
    auto* first = static_cast<StubTool*>(form->instrumentTool());
    QCOMPARE(first->levelAtCreation, 2);

    // Cancel lowers the level to 0 and hands it to the open instrument window at once.
    answer(QString());
    form->changeUserAction->trigger();
    QCOMPARE(form->accessLevel(), 0);
    // Holds only the 0: the level 2 given at creation is not applied a second time.
    QCOMPARE(first->applied, QList<int>{0});

    answer(kLevel1Password);
    form->changeUserAction->trigger();
    QCOMPARE(form->accessLevel(), 1);
    QCOMPARE(first->applied, (QList<int>{0, 1}));

    // The level survives tool changes; the tag writer is not told.
    form->tagWriterAction->trigger();
    answer(kLevel2Password);
    form->changeUserAction->trigger();
    QCOMPARE(form->accessLevel(), 2);
    QVERIFY(static_cast<StubTool*>(form->tagWriterTool())->applied.isEmpty());
    form->instrumentAction->trigger();
    // The change was made while the tag writer was open. The new instrument window still starts
    // with 2, so the level is kept by the main window and not by the tool.
    QCOMPARE(static_cast<StubTool*>(form->instrumentTool())->levelAtCreation, 2);
    // Neither Cancel nor a correct password brings up a message.
    QCOMPARE(messages.count(), 0);
}

// Even and odd sizes both occur because centring halves the free space and drops the remainder.
// The small size checks that the window grows when a tool needs more room than it has.
void TestShellMainForm::layout_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("no log, even") << false << QSize(1200, 900);
    QTest::newRow("log, odd") << true << QSize(1101, 877);
    QTest::newRow("log, small") << true << QSize(700, 500);
}

void TestShellMainForm::layout()
{
    QFETCH(bool, debug);
    QFETCH(QSize, windowSize);
    tools_ = StubTools(QSize(601, 401));
    auto form = makeForm(debug ? QStringLiteral("Debug=1") : QString());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(windowSize);
    // The window system may apply a new size later, so the test waits for it; the events still
    // queued are then processed before positions are read.
    QTRY_COMPARE(form->size(), windowSize);
    QCoreApplication::processEvents();

    QWidget* client = form->clientArea();
    const int cw = client->width();
    const int ch = client->height();
    const int log = debug ? MainWindow::kLogPanelHeight : 0;
    QCOMPARE(form->logPanel->geometry(), QRect(0, ch - log, cw, log));
    // Picture buttons centred in the area above the log panel.
    QCOMPARE(form->toolButtonPanel->size(), QSize(643, 319));
    // The log height comes off before halving. With a client width of 1200, x is (1200 - 643) / 2
    // = 278. qMax keeps the panel at 0 when the area is smaller than the panel.
    QCOMPARE(form->toolButtonPanel->pos(),
             QPoint(qMax(0, (cw - 643) / 2), qMax(0, (ch - 319 - log) / 2)));
    QCOMPARE(form->instrumentButton->geometry(), QRect(42, 30, 255, 255));
    QCOMPARE(form->tagWriterButton->geometry(), QRect(348, 30, 255, 255));

    // Opening: placed from the tool's undocked size; the client area grows to hold the tool
    // above the log panel, and the tool never starts above or left of the client area.
    form->instrumentAction->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(form->dockPanel->size(), QSize(606, 406));
    // The width comes from the button panel: 643 is more than the 601 + 10 the tool needs. The
    // height is the tool's 401 + 10 plus the log panel.
    QCOMPARE(client->minimumSize(), QSize(643, 401 + 10 + log));
    const int cw1 = client->width();
    const int ch1 = client->height();
    QVERIFY(ch1 >= 401 + 10 + log);
    // On opening, the tool's own 601 x 401 is used, on resizing the dock's 606 x 406, each with 10
    // added. At a client width of 1200 that is (1200 - 611) / 2 = 294 against (1200 - 616) / 2 =
    // 292, so the two formulas must not be merged.
    QCOMPARE(form->dockPanel->pos(),
             QPoint(qMax(0, (cw1 - (601 + 10)) / 2), qMax(0, (ch1 - (401 + 10) - log) / 2)));
    // Resizing: placed from the panel the tool fills; the window keeps the client area's minimum.
    const QSize bigger = windowSize + QSize(37, 23);
    form->resize(bigger);
    // The window may refuse the requested size if opening the tool has raised its minimum, so the
    // larger of the two is expected in each direction.
    QTRY_COMPARE(form->size(), bigger.expandedTo(form->minimumSize()));
    QCoreApplication::processEvents();
    const int cw2 = client->width();
    const int ch2 = client->height();
    QVERIFY(ch2 >= 401 + 10 + log);
    QCOMPARE(form->dockPanel->pos(),
             QPoint(qMax(0, (cw2 - (606 + 10)) / 2), qMax(0, (ch2 - (406 + 10) - log) / 2)));
    QVERIFY(form->dockPanel->y() >= 0);
    // The tightest case is the minimum height, where 411 is left above the log: y is max(0, (411 -
    // 416) / 2) = 0 and the dock ends at 405, still clear of the log panel.
    QVERIFY(form->dockPanel->geometry().bottom() < ch2 - log);
    QCOMPARE(form->logPanel->geometry(), QRect(0, ch2 - log, cw2, log));
    QCOMPARE(form->instrumentTool()->size(), QSize(606, 406));
}

// While a tool is busy, a close is refused but remembered, and it is carried out when the tool has
// finished. Until then the link has to stay open, because the running action may still need it.
void TestShellMainForm::busyToolKeepsWindowOpen()
{
    tools_ = StubTools();
    auto form = makeForm(QString());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->instrumentAction->trigger();
    auto* tool = static_cast<StubTool*>(form->instrumentTool());

    tool->setBusy(true);
    // The menus are locked as long as the tool is busy, so no other tool or password window can be
    // opened meanwhile.
    QVERIFY(!form->fileMenu->menuAction()->isEnabled());
    QVERIFY(!form->optionsMenu->menuAction()->isEnabled());
    QVERIFY(!form->helpMenu->menuAction()->isEnabled());
    MessageRecorder& messages = *messages_;
    messages.clear();
    // close() returns false when the window refuses to close. The second call is refused as well
    // but must not repeat the message.
    QVERIFY(!form->close());
    QVERIFY(!form->close());  // said once
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("VekLink closes when the running action has finished.")});
    QVERIFY(form->isVisible());
    QVERIFY(form->closePending());
    QVERIFY(!form->isShutDown());
    QVERIFY(form->linkChannel().isOpen());

    tool->setBusy(false);
    QVERIFY(form->fileMenu->menuAction()->isEnabled());
    QVERIFY(form->helpMenu->menuAction()->isEnabled());
    // The remembered close need not have happened when setBusy returns, so the test lets the event
    // loop run until it has.
    QTRY_VERIFY(form->isShutDown());
    QVERIFY(!form->isVisible());
    QVERIFY(!form->linkChannel().isOpen());
}

void TestShellMainForm::closeDuringExchange()
{
    tools_ = StubTools();
    auto form = makeForm(QStringLiteral("Debug=True"), QStringLiteral("sim"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(form->linkChannel().boxReady());
    form->instrumentAction->trigger();
    QPointer<ToolWindow> tool = form->instrumentTool();

    // The close arrives while the channel lets window messages through during the exchange.
    MessageRecorder& messages = *messages_;
    messages.clear();
    // The request below is sent by the test itself and not by the tool, so the tool has to be
    // marked busy by hand for the close to be put off.
    tool->setBusy(true);
    // A timer of 0 fires only when events are processed. The next place for that is the wait
    // inside SendBoxRequest, so the close arrives in the middle of the exchange.
    QTimer::singleShot(0, form.get(), &MainWindow::close);
    ExchangeRecord rec;
    rec.command = 'V';
    rec.dataLength = 0;
    const bool ok = SendBoxRequest(form->linkChannel(), rec);
    // The exchange has to complete with a good answer although a close came in. Shutting the link
    // down at once would have cut it off.
    QVERIFY(ok);
    QVERIFY(rec.ok);
    QVERIFY(form->closePending());
    QVERIFY(form->isVisible());
    QVERIFY(tool);
    QVERIFY(form->logView->toPlainText().contains(QStringLiteral("USB IN --> ")));
    tool->setBusy(false);
    QTRY_VERIFY(form->isShutDown());
    // The pointer was set at the start, so null means that the tool was destroyed together with
    // the shutdown.
    QVERIFY(tool.isNull());
    QVERIFY(!form->linkChannel().isOpen());
}

// Menus with underlined letters and F10, the picture buttons named by their tips, the status
// bar's fields named by theirs; the last outcome goes with the tool that reported it.
void TestShellMainForm::keyboardAndTips()
{
    tools_ = StubTools();
    auto form = makeForm(QString());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->fileMenu->title(), QStringLiteral("&File"));
    QCOMPARE(form->optionsMenu->title(), QStringLiteral("&Options"));
    QCOMPARE(form->helpMenu->title(), QStringLiteral("&Help"));
    // Each menu's letters are its own.
    for (QMenu* menu : {form->fileMenu, form->optionsMenu, form->helpMenu}) {
        QStringList letters;
        for (QAction* a : menu->actions()) {
            // Position of the mark before the underlined letter, or -1 if there is none. It is
            // tested only after separators and hidden entries are skipped, since those need no
            // letter.
            const qsizetype amp = a->text().indexOf(u'&');
            if (a->isSeparator() || !a->isVisible())
                continue;
            QVERIFY2(amp >= 0, qPrintable(a->text()));
            letters << a->text().mid(amp + 1, 1).toLower();
        }
        // A set drops duplicates, so two entries with the same letter make it smaller than the
        // list: f, s, f gives 2 against 3.
        QCOMPARE(QSet<QString>(letters.cbegin(), letters.cend()).size(), letters.size());
    }
    QCOMPARE(form->instrumentButton->toolTip(), QStringLiteral("VekLink"));
    QCOMPARE(form->tagWriterButton->toolTip(), QStringLiteral("Tag Writer"));
    QCOMPARE(form->outcomeLabel->toolTip(), QStringLiteral("Last action"));
    QCOMPARE(form->linkLabel->toolTip(), QStringLiteral("Link"));
    QCOMPARE(form->accessLabel->toolTip(), QStringLiteral("Access level"));

    // The window has to be active for the key press and the menu's reaction to it.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F10);
    QCOMPARE(form->mainMenu->activeAction(), form->fileMenu->menuAction());
    // Closes the menu that F10 may have opened, so that it does not hold the keyboard during the
    // steps below.
    form->fileMenu->close();

    form->instrumentAction->trigger();
    form->reportOutcome(QStringLiteral("Read Settings of 12345: done"));
    form->tagWriterAction->trigger();
    QVERIFY(form->outcomeLabel->text().isEmpty());
    form->close();
}

void TestShellMainForm::infoAndExit()
{
    auto form = makeForm(QString());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QString caption;
    bool modal = false;
    // Set up before the trigger, because the info window is modal and the trigger returns only
    // when it has closed. If it did not appear, the caption would stay empty and the check below
    // would fail.
    WhenModal<InfoDialog>([&](InfoDialog* info) {
        caption = info->windowTitle();
        modal = info->isModal();
        info->closeAction->trigger();
    });
    form->infoAction->trigger();
    QVERIFY(caption.startsWith(QStringLiteral("Info Version: ")));
    QVERIFY(modal);
    // The info window is destroyed when it closes.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<InfoDialog*>(w));

    form->exitAction->trigger();
    QVERIFY(form->isShutDown());
    QVERIFY(!form->isVisible());
}

void TestShellMainForm::renderWindows()
{
    const QString dir = qEnvironmentVariable("VEK_SHELL_RENDER_DIR");
    if (dir.isEmpty())
        QSKIP("VEK_SHELL_RENDER_DIR not set");
    // init has cleared the tool factories, so the pictures show the placeholder tools. The first
    // window has the log panel and the second does not, which gives both layouts.
    auto form = makeForm(QStringLiteral("Debug=True"));
    form->resize(1100, 800);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->linkChannel().logLine(
        QStringLiteral("USB IN --> $10$02$01$05$56$00$01$02$03$00$00$10$03"));
    QVERIFY(form->grab().save(dir + QStringLiteral("/main_notool_log.png")));
    form->instrumentAction->trigger();
    // Lets the pending layout and paint work of the new tool finish before the picture is taken.
    QCoreApplication::processEvents();
    QVERIFY(form->grab().save(dir + QStringLiteral("/main_tool_log.png")));

    auto plain = makeForm(QString());
    plain->resize(1100, 800);
    plain->show();
    QVERIFY(QTest::qWaitForWindowExposed(plain.get()));
    QVERIFY(plain->grab().save(dir + QStringLiteral("/main_notool.png")));
    plain->tagWriterAction->trigger();
    QCoreApplication::processEvents();
    QVERIFY(plain->grab().save(dir + QStringLiteral("/main_tagwriter.png")));
}

// Makes this a test program of its own, with its own main() and application object.
QTEST_MAIN(TestShellMainForm)
#include "tst_shell_mainform.moc"
