// The instrument window as the main window's tool: registered, docked, shown, busy with the
// menus off during a read on the simulated box, and destroyed when the tag writer is chosen.
#include "connect/sim_backend.h"
#include "core/paths.h"
#include "instrument/vekform.h"
#include "shell/mainform.h"
#include "ui/cedit.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vek;

class TestInstrumentWindowDocked : public QObject {
    Q_OBJECT

private slots:
    void dockedReadKeepsMenusOff()
    {
        QTemporaryDir dir;
        SetDataRootOverride(dir.path());
        RegisterInstrumentTool();
        MessageRecorder messages;
        MainFormOptions options;
        options.iniPath = dir.filePath(QStringLiteral("veklink.ini"));
        options.backendFactory = [] { return std::make_unique<SimBackend>(); };
        {
            TMainForm main(options);
            main.show();
            QCOMPARE(messages.count(), 0);
            main.VekLink1Click();
            QPointer<TVEKLinkMainForm> tool = qobject_cast<TVEKLinkMainForm*>(main.InstrumentWindow());
            QVERIFY(tool);
            QCOMPARE(tool->parentWidget(), main.DockPanel);
            QCOMPARE(main.DockPanel->size(), QSize(TVEKLinkMainForm::kDesignClientWidth + 5,
                                                   TVEKLinkMainForm::kDesignClientHeight + 5));
            QVERIFY(tool->isVisible());
            QCOMPARE(tool->windowTitle(), QStringLiteral("VEK"));
            QVERIFY(tool->ReadVEKBtn->isEnabled());
            QVERIFY(!tool->WriteSettingsBtn->isEnabled());

            // While the read waits for the box, the menus are off and the wait panel is up.
            bool sawBusy = false, menusOffWhileBusy = true, waitShown = false;
            QTimer probe;
            connect(&probe, &QTimer::timeout, [&] {
                if (!tool || !tool->IsBusy())
                    return;
                sawBusy = true;
                waitShown = waitShown || tool->WaitPanel->isVisible();
                for (QMenu* menu : {main.File1, main.Options1, main.Help1})
                    menusOffWhileBusy = menusOffWhileBusy && !menu->menuAction()->isEnabled();
            });
            probe.start(20);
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

            main.agWriter1Click();
            QVERIFY(!tool);
            QVERIFY(!main.InstrumentWindow());
            main.close();
        }
        SetToolFactory(ToolKind::Instrument, {});
        SetDataRootOverride(QString());
    }
};

QTEST_MAIN(TestInstrumentWindowDocked)
#include "tst_instrumentwindow_docked.moc"
