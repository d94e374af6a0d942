// Start-up when the library search finds no D2XX library.
#include "connect/factory.h"
#include "link/channel.h"
#include "link/d2xx_backend.h"

#include <QtTest>

using namespace vek;

// Starts a channel on the D2XX backend where the library is absent, and checks that the failure
// comes back as one user message plus one detail line. The same channel must then refuse to open
// and write nothing.
class TestD2xxMissing : public QObject {
    Q_OBJECT
private slots:
    void startUpWithoutLibrary()
    {
        // Probes with the backend's own default name. Where that library loads, start-up would not
        // give the messages expected below, so the test skips instead of failing.
        QLibrary installed(D2xxBackend::defaultLibraryName());
        if (installed.load()) {
            installed.unload();
            QSKIP("a D2XX library is installed on this machine");
        }
        Channel channel(CreateLinkBackend({LinkKind::D2xx, QString()}));
        const LinkStartResult result = LinkStartUp(channel);
        QVERIFY(!result.boxReady);
        QVERIFY(!channel.boxReady());
#if defined(Q_OS_WIN)
        QCOMPARE(result.messages,
                 QStringList{"Error loading FTD2XX.DLL!\r" + QString(kLibraryMissingAdvice)});
#else
        QCOMPARE(result.messages,
                 QStringList{"Error loading libftd2xx.so!\rInstall FTDI's D2XX library or use "
                             "--link serial."});
#endif
        // The loader's own words go to the log.
        QCOMPARE(result.details.size(), 1);
        QVERIFY2(result.details.first().contains("ftd2xx"), qPrintable(result.details.first()));
        QVERIFY(!channel.openBox(2048, 2048, 9600, kBoxDescription));  // nothing loaded
        // The result is the number of bytes written, so 0 means nothing was sent.
        QCOMPARE(channel.write("\x10\x02"), 0);
        LinkShutdown(channel);
    }
};

QTEST_GUILESS_MAIN(TestD2xxMissing)
#include "tst_d2xx_missing.moc"
