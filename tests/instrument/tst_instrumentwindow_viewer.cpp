// "Show Data Memory" opening the real viewer window modally and freeing it afterwards.
#include "core/paths.h"
#include "tests/instrument/windowrig.h"
#include "ui/msgdialog.h"
#include "viewer/datamemoryviewer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QtTest>

using namespace vek;
using namespace vek::test;

class TestInstrumentWindowViewer : public QObject {
    Q_OBJECT

private slots:
    void showDataOpensTheViewerWindow()
    {
        SimRig rig;
        Window w(rig, 0);
        MessageRecorder& messages = w.messages;
        w->readSettingsClicked();
        QString serialShown, fileShown;
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* viewer = qobject_cast<DataMemoryViewer*>(top);
                if (viewer && viewer->isVisible() && !seen) {
                    seen = true;
                    serialShown = viewer->serialLabel->text();
                    fileShown = viewer->fileName();
                    viewer->close();
                }
            }
        });
        poll.start(10);
        messages.queueAnswer(DialogResult::Yes);
        w->showDataClicked();
        poll.stop();
        QVERIFY(seen);
        QCOMPARE(
            fileShown,
            QDir(rig.folders.dataLog()).filePath(QStringLiteral("12345_20140310_0805.DataLog")));
        QVERIFY(serialShown.contains(QStringLiteral("12345")));
        // Freed when it closed.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<DataMemoryViewer*>(top));
    }
};

QTEST_MAIN(TestInstrumentWindowViewer)
#include "tst_instrumentwindow_viewer.moc"
