// The window program's history thread: the window goes on turning while the database is a server
// that takes no connection (a listening socket nobody answers on), the status bar says "History:
// saving…" and then the outcome, and closing the program leaves what was not written in the queue.
#include "app/historysetup.h"
#include "connect/sim_backend.h"
#include "core/paths.h"
#include "historyfixture.h"
#include "history/historywindow.h"
#include "history/historyworker.h"
#include "instrument/instrumentwindow.h"
#include "shell/mainwindow.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vek;
using namespace vek::test;

namespace {

// A PostgreSQL address on which nothing ever answers: the socket listens, the system completes
// each connection into its queue, and nobody takes it from there. The client waits for the
// server's first word until its time-out.
struct SilentServer {
    int fd = -1;
    quint16 port = 0;
    ~SilentServer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool start()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::listen(fd, 16) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return false;
        port = ntohs(a.sin_port);
        return true;
    }
    QString address() const
    {
        return QStringLiteral("postgresql://127.0.0.1:%1/veklink?user=veklink").arg(port);
    }
};

// How long the event loop went without turning: a timer ticks every few milliseconds and the
// largest gap between two ticks is kept.
struct LoopMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 largest = 0;
    LoopMeter()
    {
        timer.setInterval(5);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            largest = qMax(largest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

HistoryRecord ReadRecord(HistoryWorker& worker, const QString& serial)
{
    HistoryRecord r = worker.newRecord(HistoryKind::Read);
    r.instrument.serial = serial;
    return r;
}

QStringList QueuedKeys(const QString& path)
{
    QStringList keys;
    for (const HistoryRecord& r : HistoryQueue(path).load())
        keys << r.key;
    return keys;
}

}  // namespace

class HistoryThreadTest : public QObject {
    Q_OBJECT

    QString statusOf(MainWindow& form)
    {
        auto* label = form.findChild<QLabel*>(QStringLiteral("StatusHistory"));
        return label && label->isVisibleTo(&form) ? label->text() : QString();
    }

private slots:
    void windowTurnsWhileTheServerNeverAnswers()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            QSKIP("the Qt PostgreSQL driver (libqt6sql6-psql) is not installed");
        SilentServer silent;
        QVERIFY(silent.start());
        QTemporaryDir dir;
        HistoryConfig config;
        config.address = ParseHistoryAddress(silent.address());
        config.queuePath = dir.filePath(QStringLiteral("queue.jsonl"));
        HistoryWorker worker(config);

        // The main window as the program builds it, on the simulated box.
        MessageRecorder messages;
        MainWindowOptions options(Folders::at(dir.filePath(QStringLiteral("data"))));
        options.tools.instrument = InstrumentToolFactory(options.folders, TheSystemClock());
        options.iniPath = dir.filePath(QStringLiteral("veklink.ini"));
        WriteBytes(options.iniPath, "[Settings]\n");
        options.messages = messages.messages();
        options.backendFactory = [] { return std::make_unique<SimBackend>(); };
        SetUpHistory(worker, options, TheSystemClock());
        QStringList shown;
        connect(&worker, &HistoryWorker::statusChanged,
                [&shown](const QString& text) { shown << text; });
        MainWindow form(options);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SyncHistoryAtStart(worker);
        form.updateHistoryStatus();

        form.instrumentClicked();
        auto* tool = qobject_cast<InstrumentWindow*>(form.instrumentTool());
        QVERIFY(tool);
        QTest::mouseClick(tool->readSettingsButton, Qt::LeftButton);
        // The read is over and its record has not reached the server: the flow did not wait.
        QVERIFY(!tool->isBusy());
        QVERIFY(tool->flows().identity());
        QCOMPARE(worker.recordsInFlight(), 1);
        QCOMPARE(statusOf(form), QStringLiteral("History: saving\u2026"));

        form.historyClicked();
        auto* history = qobject_cast<HistoryWindow*>(form.historyTool());
        QVERIFY(history);
        QVERIFY(history->isWaiting());

        // From here on the window records, syncs and asks while the thread waits on the server.
        LoopMeter meter;
        worker.record(ReadRecord(worker, QStringLiteral("4711")));
        QTest::mouseClick(history->syncButton, Qt::LeftButton);
        QVERIFY(history->isBusy());
        history->searchSessions();
        form.updateHistoryStatus();
        QTRY_VERIFY_WITH_TIMEOUT(
            worker.recordsInFlight() == 0 && !history->isBusy() && !history->isWaiting(), 180000);
        meter.timer.stop();
        // Waiting on the server would stop the loop for the connect time-out (seconds). Idle, the
        // largest gap is about 16 ms, with both cores busy elsewhere about 90 ms: the bound leaves
        // room for a loaded test machine's scheduling, not for a wait.
        QVERIFY2(
            meter.largest < 250,
            qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(meter.largest)));

        // Both records wait in the queue; the status bar said so after "saving…".
        QCOMPARE(HistoryQueue(config.queuePath).count(), 2);
        QVERIFY(shown.contains(QStringLiteral("History: saving\u2026")));
        QTRY_VERIFY_WITH_TIMEOUT(
            statusOf(form).startsWith(QLatin1String("History: last record waits in the queue")),
            60000);
        QVERIFY2(
            messages.count() >= 1 && messages.last().text.startsWith(QLatin1String("Synced 0")),
            qPrintable(messages.count() ? messages.last().text : QString()));
        QVERIFY2(history->stateLabel->text().contains(QLatin1String("cannot be opened")),
                 qPrintable(history->stateLabel->text()));
    }

    // Closing waits a bounded time for the records handed over: what the thread wrote is in the
    // database, what it could not write in time is in the queue file, and a record made after the
    // close goes straight to the queue.
    void closingLeavesTheRestInTheQueue_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("server that never answers") << true << 300;
        QTest::newRow("SQLite file") << false << 120000;
    }
    void closingLeavesTheRestInTheQueue()
    {
        QFETCH(bool, silent);
        QFETCH(int, waitMs);
        if (silent && !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            QSKIP("the Qt PostgreSQL driver (libqt6sql6-psql) is not installed");
        SilentServer server;
        QVERIFY(server.start());
        QTemporaryDir dir;
        HistoryConfig config;
        config.address = ParseHistoryAddress(
            silent ? server.address() : dir.filePath(QStringLiteral("History.sqlite")));
        config.queuePath = dir.filePath(QStringLiteral("queue.jsonl"));
        QStringList keys;
        {
            HistoryWorker worker(config);
            for (const QString& serial :
                 {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")}) {
                const HistoryRecord r = ReadRecord(worker, serial);
                keys << r.key;
                QVERIFY(worker.record(r).pending);
            }
            QCOMPARE(worker.finish(waitMs), !silent);
            QCOMPARE(QueuedKeys(config.queuePath), silent ? keys : QStringList());

            const HistoryRecord late = ReadRecord(worker, QStringLiteral("14"));
            QVERIFY(worker.record(late).queued);
            QVERIFY(QueuedKeys(config.queuePath).contains(late.key));
        }
        if (silent)
            return;
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(config.address, &error), qPrintable(error));
        HistoryStore store(db);
        for (const QString& serial :
             {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")})
            QVERIFY(store.instrument(serial, &error));
    }
};

QTEST_MAIN(HistoryThreadTest)
#include "tst_historythread.moc"
