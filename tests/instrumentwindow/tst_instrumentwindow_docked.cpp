// The instrument window as the main window's tool: registered, docked, shown, busy with the
// menus off during a read on the simulated box, and destroyed when the tag writer is chosen.
#include "connect/sim_backend.h"
#include "core/paths.h"
#include "instrument/instrumentwindow.h"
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
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vek;

// Drives the instrument window through a real main window: one test follows a read and the switch
// to another tool, the other changes the access level while the tool stays docked. Both first
// point the data root at a temporary directory and register the tool, then build the main window
// with a simulated backend. The data root and the tool factory are shared by the whole process, so
// each test resets them at its end, after the main window has been destroyed.
class TestInstrumentWindowDocked : public QObject {
    Q_OBJECT

private slots:
    void dockedReadKeepsMenusOff()
    {
        QTemporaryDir dir;
        SetDataRootOverride(dir.path());
        RegisterInstrumentTool();
        MessageRecorder messages;
        MainWindowOptions options;
        options.iniPath = dir.filePath(QStringLiteral("veklink.ini"));
        options.backendFactory = [] { return std::make_unique<SimBackend>(); };
        {
            // The inner block ends the main window's life before the factory and data root are
            // reset below, and before the temporary directory is removed.
            MainWindow main(options);
            main.show();
            QCOMPARE(messages.count(), 0);
            main.VekLink1Click();
            // A QPointer turns null when its object is destroyed, which is how the end of this
            // test sees that the tool has gone.
            QPointer<InstrumentWindow> tool = qobject_cast<InstrumentWindow*>(main.instrumentTool());
            QVERIFY(tool);
            QCOMPARE(tool->parentWidget(), main.DockPanel);
            QCOMPARE(main.DockPanel->size(), QSize(InstrumentWindow::kDesignClientWidth + 5,
                                                   InstrumentWindow::kDesignClientHeight + 5));
            QVERIFY(tool->isVisible());
            QCOMPARE(tool->windowTitle(), QStringLiteral("VEK"));
            QVERIFY(tool->ReadVEKBtn->isEnabled());
            // There is nothing to write back until a read has succeeded; the same button is
            // checked again after the read.
            QVERIFY(!tool->WriteSettingsBtn->isEnabled());

            // While the read waits for the box, the menus are off and the wait panel is up.
            bool sawBusy = false, menusOffWhileBusy = true, waitShown = false;
            QTimer probe;
            // Only notes what it sees, because a failing QVERIFY in here would leave just the
            // lambda and not the test. menusOffWhileBusy starts true and can only fall to false,
            // so it means nothing unless sawBusy is set as well.
            connect(&probe, &QTimer::timeout, [&] {
                if (!tool || !tool->IsBusy())
                    return;
                sawBusy = true;
                waitShown = waitShown || tool->waitPanel->isVisible();
                for (QMenu* menu : {main.File1, main.Options1, main.Help1})
                    menusOffWhileBusy = menusOffWhileBusy && !menu->menuAction()->isEnabled();
            });
            probe.start(20);
            // The click returns only when the read is over. The probe fires from the events
            // handled during that wait, so it has to be started before the click and can be
            // stopped right after it.
            QTest::mouseClick(tool->ReadVEKBtn, Qt::LeftButton);
            probe.stop();
            QVERIFY(sawBusy);
            QVERIFY(menusOffWhileBusy);
            QVERIFY(waitShown);
            QCOMPARE(messages.count(), 0);
            QCOMPARE(tool->iID->text(), QStringLiteral("1A"));
            QVERIFY(tool->WriteSettingsBtn->isEnabled());
            for (QMenu* menu : {main.File1, main.Options1, main.Help1})
                QVERIFY(menu->menuAction()->isEnabled());

            main.grab().save(QDir::temp().filePath(QStringLiteral("veklink-main-instrument.png")));

            // Choosing the other tool must destroy the docked one at once, not merely hide it:
            // both the QPointer and the main window's own pointer are null straight afterwards.
            main.agWriter1Click();
            QVERIFY(!tool);
            QVERIFY(!main.instrumentTool());
            main.close();
        }
        SetToolFactory(ToolKind::Instrument, {});
        SetDataRootOverride(QString());
    }

    // Each row names the level to end on and whether writing is then allowed, given that a read
    // was made beforehand.
    void changeUserAppliesAtOnce_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("writeEnabled");
        QTest::newRow("basic") << 0 << false;   // down from 2: the read made before no longer counts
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
        SetDataRootOverride(dir.path());
        RegisterInstrumentTool();
        MessageRecorder messages;
        MainWindowOptions options;
        options.iniPath = dir.filePath(QStringLiteral("veklink.ini"));
        // The password hashes must be on disk, and the file closed, before the main window is
        // built from these options.
        QFile ini(options.iniPath);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[Access]\nLevel1=" + HashPassword(QStringLiteral("ONE"), HashStrength::Minimum)
                   + "\nLevel2=" + HashPassword(QStringLiteral("TWO"), HashStrength::Minimum) + "\n")
                      .toLatin1());
        ini.close();
        options.backendFactory = [] { return std::make_unique<SimBackend>(); };
        {
            MainWindow main(options);
            main.resize(900, 620);
            main.show();
            main.VekLink1Click();
            QPointer<InstrumentWindow> tool = qobject_cast<InstrumentWindow*>(main.instrumentTool());
            QVERIFY(tool);
            QTest::mouseClick(tool->ReadVEKBtn, Qt::LeftButton);
            QVERIFY(tool->WriteSettingsBtn->isEnabled());

            // Answers the password window with a password, or cancels it.
            const auto changeUser = [&](const QString& password) {
                // ChangeUser1Click blocks in the modal password window, so the answer is queued
                // first and runs from that window's event loop. An empty password stands for
                // pressing the cancel button.
                QTimer::singleShot(0, [password] {
                    auto* pwd = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
                    if (!pwd)
                        return;
                    if (password.isEmpty()) {
                        pwd->CButton2->click();
                        return;
                    }
                    pwd->PWD->setText(password);
                    pwd->CButton1->click();
                });
                main.ChangeUser1Click();
            };
            // Every row climbs to level 2 first, so that "basic" and "extended" test a step down.
            // Level 1 then enters "ONE", level 0 cancels the window, which drops the access to 0,
            // and level 2 needs no second change.
            changeUser(QStringLiteral("TWO"));
            QCOMPARE(tool->AccessLevel(), 2);
            if (level != 2)
                changeUser(level == 1 ? QStringLiteral("ONE") : QString());
            QCOMPARE(tool->AccessLevel(), level);
            QCOMPARE(tool->WriteSettingsBtn->isEnabled(), writeEnabled);
            // isVisible() is true only if all parents are shown too, so these checks rely on the
            // main window having been shown above.
            QCOMPARE(tool->TempL->isVisible(), level == 2);
            QCOMPARE(tool->ClearLogBtn->isVisible(), level == 2);
            QCOMPARE(tool->CylinderGroup->isEnabled(), level == 2);
            // The tool lies wholly inside the client area, below the menu bar.
            QVERIFY(main.DockPanel->y() >= 0);
            QCOMPARE(messages.count(), 0);

            const QString shots = qEnvironmentVariable("VEK_SHOTS");
            if (!shots.isEmpty())
                QVERIFY(main.grab().save(shots + QStringLiteral("/instrument-level%1.png").arg(level)));
            main.close();
        }
        SetToolFactory(ToolKind::Instrument, {});
        SetDataRootOverride(QString());
    }
};

QTEST_MAIN(TestInstrumentWindowDocked)
#include "tst_instrumentwindow_docked.moc"
