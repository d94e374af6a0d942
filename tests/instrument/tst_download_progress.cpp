// Progress and cancelling of long flows on the simulated box, paced at the wire's rate on a
// virtual clock: the bar moves while an answer arrives, ends at 100 % exactly with the last
// answer, and a cancelled download leaves nothing behind.
#include "instrument/instrumentflows.h"
#include "protocol/frame.h"
#include "tests/support/simrig.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

Q_DECLARE_METATYPE(vek::FlowProgress)

using namespace vek;
using vek::test::KnownInstrument;
using vek::test::SimRig;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30));

// Everything in the data log folder, hidden and temporary files included.
QStringList DataLogEntries(const SimRig& rig)
{
    return QDir(rig.folders.dataLog())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

class TestDownloadProgress : public QObject {
    Q_OBJECT

private slots:

    void progressEndsAtHundred_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("requests");
        QTest::newRow("one request") << 0 << 1;
        QTest::newRow("7 pages a request") << 7 << 37;
    }
    void progressEndsAtHundred()
    {
        QFETCH(int, pages);
        QFETCH(int, requests);
        SimRig rig(true, kNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, pages);
        QList<FlowProgress> seen;
        InstrumentFlows::Hooks hooks;
        hooks.progress = [&](const FlowProgress& p) { seen << p; };
        flows.setHooks(hooks);

        const DownloadOutcome out = flows.downloadDataMemory();
        QVERIFY(out.ok);
        QCOMPARE(out.requests, requests);
        QVERIFY(QFileInfo(out.path).isFile());
        QVERIFY(!seen.isEmpty());
        // The last report, and only it, is 100 %: 256 of 256 pages, nothing left.
        QCOMPARE(seen.last().percent(), 100);
        QCOMPARE(seen.last().done, 256);
        QCOMPARE(seen.last().total, 256);
        QCOMPARE(seen.last().bytes, qint64(8192));
        QCOMPARE(seen.last().secondsLeft, 0);
        int movesBeforeEnd = 0;
        for (int i = 0; i + 1 < seen.size(); ++i) {
            QVERIFY(seen[i].download);
            QVERIFY2(seen[i].percent() < 100, qPrintable(QString::number(i)));
            QVERIFY(seen[i].done <= seen[i + 1].done);
            QVERIFY(seen[i].secondsLeft > 0);
            movesBeforeEnd += seen[i].done > 0 ? 1 : 0;
        }
        // Even the single 8 KiB answer moves the bar while it arrives.
        QVERIFY2(movesBeforeEnd >= 10, qPrintable(QString::number(movesBeforeEnd)));
    }

    // The estimate follows the wire: 8 KiB at 9600 baud is some 9 s, plus the pauses of 37
    // requests.
    void timeLeftFromTheWireRate()
    {
        SimRig rig(true, kNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, 7);
        QList<FlowProgress> seen;
        InstrumentFlows::Hooks hooks;
        hooks.progress = [&](const FlowProgress& p) { seen << p; };
        flows.setHooks(hooks);
        const quint32 start = rig.clock.tickMs();
        QVERIFY(flows.downloadDataMemory().ok);
        const int tookSeconds = int((rig.clock.tickMs() - start) / 1000);
        // Half-way the estimate is within a third of what the rest really took.
        for (const FlowProgress& p : seen) {
            if (p.done >= 128) {
                const int rest = tookSeconds / 2;
                QVERIFY2(qAbs(p.secondsLeft - rest) <= rest / 3 + 1,
                         qPrintable(QStringLiteral("%1 s left said, about %2 s took")
                                        .arg(p.secondsLeft)
                                        .arg(rest)));
                break;
            }
        }
    }

    void cancelLeavesNothing_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("cancelAtPage");
        QTest::addColumn<int>("blocksAsked");  // -1: wherever the read call under way was
        QTest::newRow("paged, after a few blocks") << 7 << 50 << -1;
        QTest::newRow("paged, at the first bytes") << 7 << 0 << -1;
        // Page 14 is reached only by the report at the end of the second block, between reads.
        QTest::newRow("paged, between two blocks") << 7 << 14 << 2;
        QTest::newRow("one request, mid-answer") << 0 << 100 << -1;
    }
    void cancelLeavesNothing()
    {
        QFETCH(int, pages);
        QFETCH(int, cancelAtPage);
        QFETCH(int, blocksAsked);
        SimRig rig(true, kNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, pages);
        int reportsAfterCancel = 0;
        bool armed = true;  // the first download only
        InstrumentFlows::Hooks hooks;
        hooks.progress = [&](const FlowProgress& p) {
            if (flows.cancelRequested()) {
                ++reportsAfterCancel;
            } else if (armed && p.bytes > 0 && p.done >= cancelAtPage) {
                armed = false;
                flows.requestCancel();
            }
        };
        flows.setHooks(hooks);

        const DownloadOutcome out = flows.downloadDataMemory();
        QVERIFY(out.cancelled);
        QVERIFY(!out.ok);
        QVERIFY(!out.fileWritten);
        QVERIFY(out.messages.isEmpty());  // nothing to tell but the log line
        QCOMPARE(DataLogEntries(rig), QStringList());
        QVERIFY(flows.image().isEmpty());
        QVERIFY(rig.log.contains(QStringLiteral("Cancelled.")));
        QVERIFY(out.requests < (pages == 0 ? 2 : 37));
        QVERIFY(reportsAfterCancel <= 1);  // stops after the read call under way
        if (blocksAsked >= 0) {
            // The box saw the completed blocks and nothing after them.
            QList<QByteArray> asked;
            for (int b = 0; b < blocksAsked; ++b)
                asked << BuildModuleRequest(0x1A, 0x02, quint8(b * pages), quint8(pages), 0);
            QCOMPARE(rig.requests(), asked);
            QCOMPARE(out.requests, blocksAsked);
        }
        // The log names every request that went out, and no other.
        QCOMPARE(rig.log.filter(QRegularExpression(QStringLiteral("^OUT "))).size(),
                 rig.requests().size());
        QVERIFY(rig.log.filter(QRegularExpression(QStringLiteral("^OUT FALSE"))).isEmpty());

        // The next download starts afresh and works.
        const int before = int(rig.requests().size());
        const DownloadOutcome again = flows.downloadDataMemory();
        QVERIFY(again.ok);
        QVERIFY(!again.cancelled);
        QCOMPARE(QFileInfo(again.path).size(), qint64(84 + 8192));
        QCOMPARE(DataLogEntries(rig), QStringList{QFileInfo(again.path).fileName()});
        QCOMPARE(int(rig.requests().size()) - before, pages == 0 ? 1 : 37);
    }

    // "Read Settings" and "Write Settings" count their requests; the count ends where it should.
    void stepCounts()
    {
        SimRig rig(false, kNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        flows.setAccessLevel(2);
        QList<FlowProgress> seen;
        InstrumentFlows::Hooks hooks;
        hooks.progress = [&](const FlowProgress& p) { seen << p; };
        flows.setHooks(hooks);
        QVERIFY(flows.readInstrument(true).ok);
        // The simulated module has a radio module: identity, radio module, settings page.
        QCOMPARE(seen.first(), (FlowProgress{false, 0, 2, 0, -1}));
        QCOMPARE(seen.last(), (FlowProgress{false, 3, 3, 0, -1}));
        seen.clear();
        QVERIFY(flows.writeSettings(flows.entries()).ok);
        QCOMPARE(seen.last().done, 7 + 3);
        QCOMPARE(seen.last().percent(), 100);
        for (int i = 0; i + 1 < seen.size(); ++i)
            QVERIFY(seen[i].percent() < 100);
    }

    // The words the wait panel and veklink-cli's progress line share: the time left only while a
    // download has pages to go and an estimate.
    void progressWords_data()
    {
        QTest::addColumn<FlowProgress>("progress");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("left");
        QTest::newRow("step") << FlowProgress{false, 3, 9, 0, 40} << "Step 3 of 9"
                              << "";
        QTest::newRow("no estimate") << FlowProgress{true, 1, 256, 32, -1} << "Page 1 of 256"
                                     << "";
        QTest::newRow("seconds") << FlowProgress{true, 120, 256, 3840, 12}
                                 << "Page 120 of 256, about 12 s left"
                                 << "about 12 s left";
        QTest::newRow("minutes") << FlowProgress{true, 2, 256, 64, 65}
                                 << "Page 2 of 256, about 1 min 05 s left"
                                 << "about 1 min 05 s left";
        QTest::newRow("last page") << FlowProgress{true, 256, 256, 8192, 0} << "Page 256 of 256"
                                   << "";
    }

    void progressWords()
    {
        QFETCH(FlowProgress, progress);
        QFETCH(QString, detail);
        QFETCH(QString, left);
        QCOMPARE(ProgressDetailText(progress), detail);
        QCOMPARE(TimeLeftText(progress), left);
    }
};

QTEST_GUILESS_MAIN(TestDownloadProgress)
#include "tst_download_progress.moc"
