// The instrument window as the main window's tool: registered, docked, shown, busy with the
// menus off during a read on the simulated box, and destroyed when the tag writer is chosen.
#include "connect/sim_backend.h"
#include "core/paths.h"
#include "instrument/instrumentwindow.h"
#include "link/channel.h"
#include "connect/sim_backend.h"
#include "core/access.h"
#include "core/paths.h"
#include "shell/mainwindow.h"
#include "shell/passworddialog.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vek;

namespace {

// The main window as the program builds it on the simulated box, with its data folders and
// settings file in dir and its messages recorded.
MainWindowOptions DockedOptions(const QTemporaryDir& dir, MessageRecorder& messages)
{
    MainWindowOptions options(Folders::at(dir.path()));
    options.tools.instrument = InstrumentToolFactory(options.folders, TheSystemClock());
    options.iniPath = dir.filePath(QStringLiteral("veklink.ini"));
    options.messages = messages.messages();
    options.backendFactory = [] { return std::make_unique<SimBackend>(); };
    return options;
}

}  // namespace

class TestInstrumentWindowDocked : public QObject {
    Q_OBJECT

private slots:
    void cancelDownload();
    void connectAfterFailedStart();
    void closingDuringAnExchange_data();
    void closingDuringAnExchange();
    void dockedReadKeepsMenusOff()
    {
        QTemporaryDir dir;
        MessageRecorder messages;
        MainWindowOptions options = DockedOptions(dir, messages);
        {
            MainWindow main(options);
            main.show();
            QCOMPARE(messages.count(), 0);
            main.instrumentClicked();
            QPointer<InstrumentWindow> tool =
                qobject_cast<InstrumentWindow*>(main.instrumentTool());
            QVERIFY(tool);
            QCOMPARE(tool->parentWidget(), main.dockPanel);
            QCOMPARE(main.dockPanel->size(), QSize(InstrumentWindow::kDesignClientWidth + 5,
                                                   InstrumentWindow::kDesignClientHeight + 5));
            QVERIFY(tool->isVisible());
            QCOMPARE(tool->windowTitle(), QStringLiteral("VEK"));
            QVERIFY(tool->readSettingsButton->isEnabled());
            QVERIFY(!tool->writeSettingsButton->isEnabled());

            // While the read waits for the box, the menus are off and the wait panel is up.
            bool sawBusy = false, menusOffWhileBusy = true, waitShown = false;
            QTimer probe;
            connect(&probe, &QTimer::timeout, [&] {
                if (!tool || !tool->isBusy())
                    return;
                sawBusy = true;
                waitShown = waitShown || tool->waitPanel->isVisible();
                for (QMenu* menu : {main.fileMenu, main.optionsMenu, main.helpMenu})
                    menusOffWhileBusy = menusOffWhileBusy && !menu->menuAction()->isEnabled();
            });
            probe.start(20);
            QTest::mouseClick(tool->readSettingsButton, Qt::LeftButton);
            probe.stop();
            QVERIFY(sawBusy);
            QVERIFY(menusOffWhileBusy);
            QVERIFY(waitShown);
            QCOMPARE(messages.count(), 0);
            QCOMPARE(tool->addressEdit->text(), QStringLiteral("1A"));
            QVERIFY(tool->writeSettingsButton->isEnabled());
            for (QMenu* menu : {main.fileMenu, main.optionsMenu, main.helpMenu})
                QVERIFY(menu->menuAction()->isEnabled());

            main.grab().save(QDir::temp().filePath(QStringLiteral("veklink-main-instrument.png")));

            main.tagWriterClicked();
            QVERIFY(!tool);
            QVERIFY(!main.instrumentTool());
            main.close();
        }
    }

    void changeUserAppliesAtOnce_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("writeEnabled");
        QTest::newRow("basic") << 0 << false;  // down from 2: the read made before no longer counts
        QTest::newRow("extended") << 1 << true;
        QTest::newRow("full") << 2 << true;
    }

    // "Change User" through the password window while the tool is docked; the pictures are kept
    // for a look by eye when VEK_SHOTS names a folder.
    void changeUserAppliesAtOnce()
    {
        QFETCH(int, level);
        QFETCH(bool, writeEnabled);
        QTemporaryDir dir;
        MessageRecorder messages;
        MainWindowOptions options = DockedOptions(dir, messages);
        QFile ini(options.iniPath);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[Access]\nLevel1=" + HashPassword(QStringLiteral("ONE"), HashStrength::Minimum)
                   + "\nLevel2=" + HashPassword(QStringLiteral("TWO"), HashStrength::Minimum)
                   + "\n")
                      .toLatin1());
        ini.close();
        {
            MainWindow main(options);
            main.resize(900, 620);
            main.show();
            main.instrumentClicked();
            QPointer<InstrumentWindow> tool =
                qobject_cast<InstrumentWindow*>(main.instrumentTool());
            QVERIFY(tool);
            QTest::mouseClick(tool->readSettingsButton, Qt::LeftButton);
            QVERIFY(tool->writeSettingsButton->isEnabled());

            // Answers the password window with a password, or cancels it.
            const auto changeUser = [&](const QString& password) {
                QTimer::singleShot(0, [password] {
                    auto* pwd = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
                    if (!pwd)
                        return;
                    if (password.isEmpty()) {
                        pwd->cancelButton->click();
                        return;
                    }
                    pwd->passwordEdit->setText(password);
                    pwd->okButton->click();
                });
                main.changeUserClicked();
            };
            changeUser(QStringLiteral("TWO"));
            QCOMPARE(tool->accessLevel(), 2);
            if (level != 2)
                changeUser(level == 1 ? QStringLiteral("ONE") : QString());
            QCOMPARE(tool->accessLevel(), level);
            QCOMPARE(tool->writeSettingsButton->isEnabled(), writeEnabled);
            QCOMPARE(tool->temperatureEdit->isVisible(), level == 2);
            QCOMPARE(tool->clearLogButton->isVisible(), level == 2);
            QCOMPARE(tool->cylinderGroup->isEnabled(), level == 2);
            // The tool lies wholly inside the client area, below the menu bar.
            QVERIFY(main.dockPanel->y() >= 0);
            QCOMPARE(messages.count(), 0);

            const QString shots = qEnvironmentVariable("VEK_SHOTS");
            if (!shots.isEmpty())
                QVERIFY(
                    main.grab().save(shots + QStringLiteral("/instrument-level%1.png").arg(level)));
            main.close();
        }
    }
};

// A paged download cancelled from the wait panel leaves no file and opens no viewer; the next
// download works; closing the main window during a download asks first.
void TestInstrumentWindowDocked::cancelDownload()
{
    QTemporaryDir dir;
    CreateWorkFolders(Folders::at(dir.path()));
    QStringList viewed;
    MessageRecorder messages;
    MainWindowOptions options = DockedOptions(dir, messages);
    QFile ini(options.iniPath);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nDebug=1\nReadPageCount=7\n");
    ini.close();
    const auto dataLogEntries = [&options] {
        return QDir(options.folders.dataLog())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    {
        MainWindow main(options);
        main.resize(900, 700);
        main.show();
        main.instrumentClicked();
        QPointer<InstrumentWindow> tool = qobject_cast<InstrumentWindow*>(main.instrumentTool());
        QVERIFY(tool);
        tool->setDataLogViewer([&](QWidget*, const DataLogToShow& log) { viewed << log.path; });
        tool->readSettingsClicked();
        QCOMPARE(tool->addressEdit->text(), QStringLiteral("1A"));
        QCOMPARE(tool->pageCount(), 7);

        // Cancel once the bar has moved; the panel shows bar, time left and the button meanwhile.
        bool cancelShown = false;
        int percentAtCancel = -1;
        QString detailAtCancel;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            WaitPanel* panel = tool ? tool->waitPanel : nullptr;
            if (!panel || !panel->isVisible() || percentAtCancel >= 0
                || panel->progressBar()->value() < 5)
                return;
            cancelShown = panel->cancelButton()->isVisible() && panel->cancelButton()->isEnabled();
            percentAtCancel = panel->progressBar()->value();
            detailAtCancel = panel->detailLabel()->text();
            const QString shots = qEnvironmentVariable("VEK_SHOTS");
            if (!shots.isEmpty())
                main.grab().save(shots + QStringLiteral("/wait-panel-progress.png"));
            QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        });
        probe.start(20);
        messages.queueAnswer(DialogResult::Yes);  // "Load new Data?"
        tool->showDataClicked();
        probe.stop();
        QVERIFY(cancelShown);
        QVERIFY(percentAtCancel >= 5 && percentAtCancel < 100);
        QVERIFY2(detailAtCancel.startsWith(QStringLiteral("Page "))
                     && detailAtCancel.contains(QStringLiteral(" left")),
                 qPrintable(detailAtCancel));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Load new Data?")});
        QVERIFY(viewed.isEmpty());
        QCOMPARE(dataLogEntries(), QStringList());
        QVERIFY(!tool->isBusy());
        QVERIFY(tool->waitPanel->isHidden());
        QVERIFY(main.logView->toPlainText().split('\n').contains(QStringLiteral("Cancelled.")));
        for (QMenu* menu : {main.fileMenu, main.optionsMenu, main.helpMenu})
            QVERIFY(menu->menuAction()->isEnabled());

        // The next download works (in one request, to be quick) and opens the viewer.
        tool->flows().setPageCount(0);
        messages.queueAnswer(DialogResult::Yes);
        tool->showDataClicked();
        QCOMPARE(viewed.size(), 1);
        QCOMPARE(dataLogEntries(), QStringList{QFileInfo(viewed.first()).fileName()});
        QVERIFY(QFile::remove(viewed.first()));
        viewed.clear();

        // Closing during a download asks; No goes on, Yes cancels and closes.
        tool->flows().setPageCount(7);
        messages.clear();
        int stage = 0;
        bool openAfterNo = false;
        QObject::disconnect(&probe, nullptr, nullptr, nullptr);
        connect(&probe, &QTimer::timeout, [&] {
            if (!tool || !tool->isBusy() || tool->waitPanel->progressBar()->value() < 3)
                return;
            if (stage == 0) {
                stage = 1;
                messages.queueAnswer(DialogResult::No);
                main.close();
                openAfterNo = main.isVisible() && !main.isShutDown() && !main.closePending();
            } else if (stage == 1 && tool->waitPanel->progressBar()->value() >= 8) {
                stage = 2;
                messages.queueAnswer(DialogResult::Yes);
                main.close();
            }
        });
        probe.start(20);
        messages.queueAnswer(DialogResult::Yes);  // "Load new Data?"
        tool->showDataClicked();
        probe.stop();
        QCOMPARE(stage, 2);
        QVERIFY(openAfterNo);
        QCOMPARE(messages.texts(),
                 (QStringList{QStringLiteral("Load new Data?"),
                              QStringLiteral("A download is running. Stop it and close?"),
                              QStringLiteral("A download is running. Stop it and close?")}));
        QTRY_VERIFY(main.isShutDown());
        QVERIFY(viewed.isEmpty());
        QCOMPARE(dataLogEntries(), QStringList());
    }
}

namespace {
// The box not plugged in yet: the simulated box that does not open.
struct UnpluggedSim : SimBackend {
    bool open(int, int, int, const QString&) override { return false; }
};
}  // namespace

// A box plugged in after start-up: "Connect to Interface Box" makes "Read Settings" usable, and
// the status bar names link, level and the last outcome.
void TestInstrumentWindowDocked::connectAfterFailedStart()
{
    QTemporaryDir dir;
    MessageRecorder messages;
    MainWindowOptions options = DockedOptions(dir, messages);
    int starts = 0;
    options.backendFactory = [&starts]() -> std::unique_ptr<LinkBackend> {
        if (starts++ == 0)
            return std::make_unique<UnpluggedSim>();
        return std::make_unique<SimBackend>();
    };
    {
        MainWindow main(options);
        main.resize(900, 700);
        main.show();
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Interface Box not found!")});
        QCOMPARE(main.linkLabel->text(), QStringLiteral("No interface box"));
        QCOMPARE(main.accessLabel->text(), QStringLiteral("Basic"));
        main.instrumentClicked();
        QPointer<InstrumentWindow> tool = qobject_cast<InstrumentWindow*>(main.instrumentTool());
        QVERIFY(tool);
        QVERIFY(!tool->readSettingsButton->isEnabled());

        QVERIFY(main.connectBoxAction);
        main.connectBoxAction->trigger();
        QCOMPARE(starts, 2);
        QCOMPARE(messages.count(), 1);  // nothing more to say
        QVERIFY(main.linkChannel().boxReady());
        QCOMPARE(main.linkLabel->text(), QStringLiteral("Simulator"));
        QVERIFY(tool->readSettingsButton->isEnabled());
        QTest::mouseClick(tool->readSettingsButton, Qt::LeftButton);
        QCOMPARE(tool->addressEdit->text(), QStringLiteral("1A"));
        QCOMPARE(main.outcomeLabel->text(), QStringLiteral("Read Settings of 12345: done"));

        // A silent service command leaves its outcome in the status bar.
        tool->applyAccessLevel(2);
        QTest::mouseClick(tool->selfTestButton, Qt::LeftButton);
        QCOMPARE(main.outcomeLabel->text(), QStringLiteral("Selftest sent to 12345: acknowledged"));
        const QString shots = qEnvironmentVariable("VEK_SHOTS");
        if (!shots.isEmpty())
            QVERIFY(main.grab().save(shots + QStringLiteral("/status-bar-selftest.png")));

        // The box goes away: the link field says so, the failed read is the last outcome, until
        // "Connect to Interface Box" finds a box again.
        auto* sim = dynamic_cast<SimBackend*>(&main.linkChannel().backend());
        QVERIFY(sim);
        sim->box().faults().boxUnplugged = true;
        messages.clear();
        QTest::mouseClick(tool->readSettingsButton, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Communication Error.")});
        QCOMPARE(main.linkLabel->text(), QStringLiteral("Interface box lost: Simulator"));
        QCOMPARE(main.outcomeLabel->text(),
                 QStringLiteral("Read Settings failed: Communication Error."));
        main.connectBoxAction->trigger();
        QCOMPARE(main.linkLabel->text(), QStringLiteral("Simulator"));
        main.close();
    }
}

void TestInstrumentWindowDocked::closingDuringAnExchange_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("finished");  // the action ran to its end
    const QString read = QStringLiteral("Read Settings is running. Stop it and close?");
    QTest::newRow("read, stopped")
        << "readSettingsButton" << int(DialogResult::Yes) << read << true << false;
    QTest::newRow("read, kept") << "readSettingsButton" << int(DialogResult::No) << read << false
                                << true;
    QTest::newRow("write") << "writeSettingsButton" << int(DialogResult::Ok)
                           << "VekLink closes when Write Settings has finished." << true << true;
    QTest::newRow("selftest") << "selfTestButton" << int(DialogResult::Ok)
                              << "VekLink closes when Selftest has finished." << true << true;
}

// Closing the main window while a tool talks to the box: a read is stopped on request, a write
// or a service command runs to its end first; either way the window then closes by itself.
void TestInstrumentWindowDocked::closingDuringAnExchange()
{
    QFETCH(QString, button);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    QFETCH(bool, finished);
    QTemporaryDir dir;
    CreateWorkFolders(Folders::at(dir.path()));
    MessageRecorder messages;
    MainWindowOptions options = DockedOptions(dir, messages);
    {
        MainWindow main(options);
        main.show();
        main.instrumentClicked();
        QPointer<InstrumentWindow> tool = qobject_cast<InstrumentWindow*>(main.instrumentTool());
        QVERIFY(tool);
        tool->applyAccessLevel(2);
        QTest::mouseClick(tool->readSettingsButton, Qt::LeftButton);
        QCOMPARE(tool->addressEdit->text(), QStringLiteral("1A"));
        messages.clear();

        bool asked = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            if (asked || !tool || !tool->isBusy())
                return;
            asked = true;
            messages.queueAnswer(DialogResult(answer));
            main.close();
        });
        probe.start(20);
        QTest::mouseClick(tool->findChild<QAbstractButton*>(button), Qt::LeftButton);
        probe.stop();
        QVERIFY(asked);
        // Nothing but the question or the notice: a stopped read says no "Communication Error.".
        QCOMPARE(messages.texts(), QStringList{message});
        if (closes) {
            QTRY_VERIFY(main.isShutDown());
        } else {
            QTest::qWait(50);
            QVERIFY(!main.isShutDown() && main.isVisible());
        }
        QCOMPARE(main.outcomeLabel->text().endsWith(QStringLiteral("stopped")), !finished);
        main.close();
    }
}

QTEST_MAIN(TestInstrumentWindowDocked)
#include "tst_instrumentwindow_docked.moc"
