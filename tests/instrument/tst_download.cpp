// The data memory download: block plans, log lines, files, and every failure rule.
#include "instrument/download.h"
#include "instrument/instrumentflows.h"
#include "protocol/frame.h"
#include "core/paths.h"
#include "tests/support/simrig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;
using vek::test::KnownInstrument;
using vek::test::PumpOnly;
using vek::test::SimRig;

namespace {

// Every simulated clock in these tests starts from this moment, so names and headers can be
// written out literally. File names and headers carry hours and minutes but not the 12 seconds:
// 15:30:12 gives "1530" in the name and "15:30" in the header.
const QDateTime kPcNow(QDate(2010, 9, 2), QTime(15, 30, 12));

// A file that can't be opened comes back as an empty array, the same as an empty file. Callers
// therefore compare the result with a known size or known bytes, so a missing file fails the
// comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Picks the per-block lines out of the whole communication log, keeping their order. The log line
// for a short answer begins with the same prefix, so the count equals the number of blocks only in
// a run without such answers.
QStringList PageLines(const QStringList& log)
{
    QStringList out;
    for (const QString& line : log)
        if (line.startsWith(QStringLiteral("StartPage:")))
            out << line;
    return out;
}

}  // namespace

// Each test function builds its own SimRig and InstrumentFlows, so faults, recorded requests, log
// and folders start fresh for each data row. Faults are switched on through the rig's box, either
// before a download or from a hook while it runs; the tests then check the outcome, the requests
// the box received and the files on disk together.
class TestDownload : public QObject {
    Q_OBJECT

private slots:

    // The memory has 256 pages, so a plan needs 256 / pages blocks, rounded up. With 7 pages, 36
    // full blocks cover 0 to 251 and a 37th starts at 252 with the remaining 4. 128 divides
    // evenly, so its last block is a full one.
    void blockPlans_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("lastStart");
        QTest::addColumn<int>("lastCount");
        QTest::newRow("7") << 7 << 37 << 252 << 4;
        QTest::newRow("5") << 5 << 52 << 255 << 1;
        QTest::newRow("1") << 1 << 256 << 255 << 1;
        QTest::newRow("255") << 255 << 2 << 255 << 1;
        QTest::newRow("128") << 128 << 2 << 128 << 128;
    }
    void blockPlans()
    {
        QFETCH(int, pages);
        QFETCH(int, blocks);
        QFETCH(int, lastStart);
        QFETCH(int, lastCount);
        const QList<PageBlock> plan = PagedDownloadPlan(pages);
        QCOMPARE(plan.size(), blocks);
        // The size check above returns from the test on a mismatch, so last() is not reached with
        // an empty plan. The extra parentheses are needed because the preprocessor would otherwise
        // take the comma inside the braces as separating macro arguments.
        QCOMPARE(plan.last(), (PageBlock{lastStart, lastCount}));
        // Every page from 0 to 255 exactly once, in order.
        int next = 0;
        for (const PageBlock& b : plan) {
            QCOMPARE(b.start, next);
            // Tracks the first page not yet covered. For 7 pages it stands at 252 before the last
            // block and 256 after it; a gap or an overlap shows up as a start that differs from
            // it.
            next += b.count;
        }
        QCOMPARE(next, 256);

        // The same plan goes over the line, each block logged with its pages.
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, pages);
        const DownloadOutcome out = flows.downloadDataMemory();
        QVERIFY(out.ok);
        // Without faults no block is asked twice, so the number of requests equals the number of
        // blocks and request i can be compared with block i below.
        QCOMPARE(rig.requests().size(), blocks);
        for (int i = 0; i < blocks; ++i)
            QCOMPARE(rig.requests().at(i), BuildModuleRequest(0x1A, 0x02, quint8(plan[i].start),
                                                              quint8(plan[i].count), 0));
        const QStringList lines = PageLines(rig.log);
        QCOMPARE(lines.size(), blocks);
        QCOMPARE(lines.last(), PageReadLogLine(lastStart, lastCount));
        // The file holds the image once, also for 255 pages, whose first block the module answers
        // with all 256 pages.
        QCOMPARE(ReadAll(out.path).mid(kUploadHeaderSize), rig.state().image);
    }

    // The page list is written with a comma before each number, the first included, so a count of
    // 0 ends right after the colon. The numbers are absolute pages: start 252 with count 4 lists
    // 252 to 255, not 0 to 3.
    void pageLogLine()
    {
        QCOMPARE(PageReadLogLine(0, 7),
                 QStringLiteral("StartPage:0  Pagecount:7  AnzRead:,0,1,2,3,4,5,6"));
        QCOMPARE(PageReadLogLine(252, 4),
                 QStringLiteral("StartPage:252  Pagecount:4  AnzRead:,252,253,254,255"));
        QCOMPARE(PageReadLogLine(0, 0), QStringLiteral("StartPage:0  Pagecount:0  AnzRead:"));
    }

    void oneRequestFileAndHeader()
    {
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        // A page count of 0 selects the download with one single request instead of a block plan.
        KnownInstrument(flows, 0);
        const DownloadOutcome out = flows.downloadDataMemory();
        QVERIFY(out.ok);
        // The single request starts at page 0 with 0xFF in the count byte, which cannot hold 256.
        // The module still answers with the whole image: 256 pages of 32 bytes, the 8192 bytes
        // checked below.
        QCOMPARE(rig.requests(), QList<QByteArray>{BuildModuleRequest(0x1A, 0x02, 0, 0xFF, 0)});
        QCOMPARE(
            out.path,
            QDir(rig.folders.dataLog()).filePath(QStringLiteral("12345_20100902_1530.DataLog")));
        const QByteArray file = ReadAll(out.path);
        QCOMPARE(file.size(), kUploadHeaderSize + 8192);
        QCOMPARE(file.mid(kUploadHeaderSize), rig.state().image);
        // The image kept in memory includes the upload header, so it equals the file byte for byte
        // and not just the memory contents.
        QCOMPARE(flows.image(), file);

        const QByteArray date = FormatShortDate(kPcNow.date()).toLatin1();
        // Starting from zeros makes the comparison cover the padding too: bytes behind a short
        // text have to be zero. The texts sit 21 bytes apart (0, 21, 42, 63), each a length byte
        // followed by room for 20 characters.
        QByteArray header(kUploadHeaderSize, '\0');
        header.replace(0, 4, QByteArray("\x03-1-"));
        // The replaced length equals the inserted length, one length byte plus the text. With any
        // other length the header would grow or shrink and the fields behind it would move.
        header.replace(21, 1 + date.size(), char(date.size()) + date);
        // The literal is split because a hex escape takes in all hex digits that follow it;
        // written in one piece, the 1 and 5 of the time would become part of the escape. The
        // serial number below needs the same split, while "\x03-1-" does not, since a dash ends
        // the escape.
        header.replace(42, 6,
                       QByteArray("\x05"
                                  "15:30"));
        header.replace(63, 6,
                       QByteArray("\x05"
                                  "12345"));
        QCOMPARE(file.left(kUploadHeaderSize), header);
    }

    void headerCutsLongTexts()
    {
        // The text has 24 characters, four more than a field holds. The length byte has to give
        // the cut length, 20, because a reader going by 24 would run past the end of the field.
        const QByteArray h = BuildUploadHeader(QStringLiteral("123456789012345678901234"), kPcNow);
        QCOMPARE(h.size(), kUploadHeaderSize);
        QCOMPARE(int(h.at(63)), 20);
        QCOMPARE(h.mid(64, 20), QByteArray("12345678901234567890"));
    }

    // The two faults differ in what is left to save. A wrong checksum still delivers all 8192
    // bytes, which are kept although the download counts as failed; without an answer the file
    // consists of the header alone.
    void oneRequestFailureStillWritesFile_data()
    {
        QTest::addColumn<bool>("badCrc");
        QTest::addColumn<int>("payloadBytes");
        QTest::addColumn<QString>("outPath");  // empty: the data log file of this minute
        QTest::newRow("CRC mismatch: page data kept") << true << 8192 << QString();
        QTest::newRow("no answer: header only") << false << 0 << QString();
        QTest::newRow("no answer, named file") << false << 0 << QStringLiteral("memory.bin");
    }
    void oneRequestFailureStillWritesFile()
    {
        QFETCH(bool, badCrc);
        QFETCH(int, payloadBytes);
        QFETCH(QString, outPath);
        QTemporaryDir dir;
        SimRig rig(false, kPcNow);
        // A good file of the same name is already there, from a download earlier this minute.
        const QString target = outPath.isEmpty()
                                   ? DataLogFilePath(rig.folders, QStringLiteral("12345"), kPcNow)
                                   : dir.filePath(outPath);
        // The filler byte marks this file as the earlier one, so the comparison after the failed
        // download shows that not a single byte of it was replaced.
        const QByteArray good = QByteArray("\x03-1-") + QByteArray(8272, '\x5A');
        QVERIFY(WriteFileAtomically(target, good));
        rig.box().faults().corruptCrc = badCrc;
        rig.box().faults().noAnswer = !badCrc;
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, 0);
        const DownloadOutcome out =
            flows.downloadDataMemory(outPath.isEmpty() ? QString() : target);
        QVERIFY(!out.ok);
        QVERIFY(!out.saveFailed);
        QVERIFY(out.fileWritten);
        QVERIFY(out.incomplete);
        QCOMPARE(ReadAll(target), good);
        // The incomplete file gets a name of its own so that the good one survives. In the data
        // log folder the mark goes before the extension, while a path given by the caller gets it
        // appended whole: memory.bin becomes memory.bin.incomplete.
        QCOMPARE(out.path,
                 outPath.isEmpty()
                     ? QDir(rig.folders.dataLog())
                           .filePath(QStringLiteral("12345_20100902_1530_incomplete.DataLog"))
                     : target + QStringLiteral(".incomplete"));
        // The message names the file; the one request reports nothing else itself.
        QCOMPARE(out.messages,
                 (QList<FlowMessage>{
                     {MessageKind::Information,
                      QStringLiteral("What arrived was saved as an incomplete data log file: ")
                          + QDir::toNativeSeparators(out.path)}}));
        const QByteArray file = ReadAll(out.path);
        QCOMPARE(file.size(), kUploadHeaderSize + payloadBytes);
        QCOMPARE(file.left(4), QByteArray("\x03-1-"));

        // A complete download still replaces the file of the same name.
        rig.box().faults().corruptCrc = false;
        rig.box().faults().noAnswer = false;
        const DownloadOutcome again =
            flows.downloadDataMemory(outPath.isEmpty() ? QString() : target);
        QVERIFY(again.ok);
        QVERIFY(!again.incomplete);
        QCOMPARE(again.path, target);
        QCOMPARE(ReadAll(target).mid(kUploadHeaderSize), rig.state().image);
        QVERIFY(again.messages.isEmpty());
    }

    // Failures are added up over the whole paged download and not per block: the fifth one ends
    // it, wherever it falls. 2 + 3 fails although neither block failed five times, and 0 + 4
    // passes although all four hit the same block.
    void pagedFailureCount_data()
    {
        QTest::addColumn<int>("inBlocks");
        QTest::addColumn<int>("inFinal");
        QTest::addColumn<bool>("ok");
        QTest::newRow("2 + 3: fifth failure ends it") << 2 << 3 << false;
        QTest::newRow("2 + 2: tolerated") << 2 << 2 << true;
        QTest::newRow("5 in the blocks") << 5 << 0 << false;
        QTest::newRow("0 + 4") << 0 << 4 << true;
    }
    void pagedFailureCount()
    {
        QFETCH(int, inBlocks);
        QFETCH(int, inFinal);
        QFETCH(bool, ok);
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, 128);  // block 0..127, then the final block 128..255
        // The hook runs before every request: make the first ones of each block fail.
        int pumps = 0;
        flows.setHooks(PumpOnly([&] {
            ++pumps;
            if (pumps == 1)
                rig.box().faults().failNextRequests = inBlocks;
            else if (pumps == inBlocks + 2)  // first try of the final block
                rig.box().faults().failNextRequests = inFinal;
        }));
        const DownloadOutcome out = flows.downloadDataMemory();
        QCOMPARE(out.ok, ok);
        if (ok) {
            // Each failure costs one extra request on top of the two blocks: 2 + 2 failures make 6
            // requests.
            QCOMPARE(rig.requests().size(), inBlocks + inFinal + 2);
            QCOMPARE(ReadAll(out.path).size(), kUploadHeaderSize + 8192);
            QVERIFY(out.messages.isEmpty());
        } else {
            // Five failed requests, plus the one that completed the first block if it got through.
            // For 2 + 3 that is fail, fail, answer, fail, fail, fail: 6 requests. With 5 failures
            // in the first block the final block is never asked, so 5.
            QCOMPARE(rig.requests().size(), 5 + (inBlocks < 5 ? 1 : 0));
            // Unlike the single request, a paged download that fails leaves no file at all, not
            // even one marked as incomplete.
            QVERIFY(!out.fileWritten);
            QVERIFY(QDir(rig.folders.dataLog()).entryList(QDir::Files).isEmpty());
            QCOMPARE(out.messages, (QList<FlowMessage>{{MessageKind::Error, kCommunicationError}}));
        }
    }

    // A checked answer with fewer pages than asked would shift every later page of the file.
    void shortAnswersAreNoDownload()
    {
        SimRig rig(false, kPcNow);
        rig.box().faults().shortDataMemory = true;
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, 7);
        const DownloadOutcome paged = flows.downloadDataMemory();
        QVERIFY(!paged.ok);
        QVERIFY(!paged.fileWritten);
        // A short answer counts as a failure like a missing one, so the same limit of five
        // applies.
        QCOMPARE(rig.requests().size(), 5);  // the first block, asked five times
        QCOMPARE(paged.messages, (QList<FlowMessage>{{MessageKind::Error, kCommunicationError}}));
        // Seven pages of 32 bytes make 224; the simulated answer is one page short, 6 * 32 = 192.
        QVERIFY(rig.log.contains(
            QStringLiteral("StartPage:0  Pagecount:7  short answer: 192 of 224 bytes")));
        QVERIFY(QDir(rig.folders.dataLog()).entryList(QDir::Files).isEmpty());

        // The same fault with the single request ends differently: there is no retry, and what
        // arrived, 8192 - 32 bytes, is saved under the incomplete name.
        KnownInstrument(flows, 0);
        const DownloadOutcome whole = flows.downloadDataMemory();
        QVERIFY(!whole.ok);
        QVERIFY(whole.incomplete);
        QCOMPARE(ReadAll(whole.path).size(), kUploadHeaderSize + 8192 - 32);
        QVERIFY(whole.path.endsWith(QStringLiteral("_incomplete.DataLog")));

        // One short answer in a paged download is asked again and the file comes out whole.
        rig.box().faults().shortDataMemory = false;
        KnownInstrument(flows, 128);
        int pumps = 0;
        // The comparison is evaluated before the assignment, so the fault is on for the first
        // request and switched off again before the second, which repeats the same block.
        flows.setHooks(PumpOnly([&] { rig.box().faults().shortDataMemory = ++pumps == 1; }));
        const DownloadOutcome retried = flows.downloadDataMemory();
        QVERIFY(retried.ok);
        QCOMPARE(ReadAll(retried.path).mid(kUploadHeaderSize), rig.state().image);
    }

    // Pulled out during the download: the request in flight fails at once and is not asked again.
    void vanishedBoxStopsRetries()
    {
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, 7);
        int pumps = 0;
        quint32 unpluggedAt = 0;
        qsizetype requestsAtUnplug = 0;
        flows.setHooks(PumpOnly([&] {
            // The hook runs before the request goes out, so two blocks have been answered when the
            // box disappears and the third request is the one that fails. Tick count and request
            // count are recorded here to show that neither moves afterwards.
            if (++pumps == 3) {
                rig.box().faults().boxUnplugged = true;
                unpluggedAt = rig.clock.tickMs();
                requestsAtUnplug = rig.requests().size();
            }
        }));
        const DownloadOutcome out = flows.downloadDataMemory();
        QVERIFY2(!rig.clock.spun(), rig.clock.spunMessage());
        QVERIFY(!out.ok);
        // The outcome counts the attempt that failed, while the rig lists what reached the box, so
        // the two numbers differ by one.
        QCOMPARE(out.requests, 3);
        QCOMPARE(rig.requests().size(), requestsAtUnplug);  // the third never reached the box
        QCOMPARE(rig.clock.tickMs(), unpluggedAt);          // no drain, no waiting for an answer
        QVERIFY(!out.fileWritten);
        QCOMPARE(out.messages, (QList<FlowMessage>{{MessageKind::Error, kCommunicationError}}));
        // One failed write and one empty read in the log mean that the failure was handled once.
        // The closing $ in the second pattern leaves out reads that did return bytes.
        QCOMPARE(rig.log.filter(QRegularExpression("^OUT FALSE : ")).size(), 1);
        QCOMPARE(rig.log.filter(QRegularExpression("^USB IN --> $")).size(), 1);
    }

    void pageCountAbove255()
    {
        bool limited = false;
        QCOMPARE(DownloadPageCount(300, &limited), 255);
        QVERIFY(limited);
        // The same variable is passed again while it still holds true, so this also checks that
        // the function clears the flag when no limit applies. 255 is the largest count that is
        // left as it is.
        QCOMPARE(DownloadPageCount(255, &limited), 255);
        QVERIFY(!limited);
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, 1000);
        const DownloadOutcome out = flows.downloadDataMemory();
        QVERIFY(out.ok);
        QVERIFY(out.pageCountLimited);
        // 1000 is cut to 255, which gives the blocks 0 to 254 and 255 alone, hence two requests.
        QCOMPARE(rig.requests().size(), 2);
    }

    // Where the file cannot go is found before the first request: nothing is sent, and the
    // message names the place.
    void badPlaceSendsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");  // the path the message names, in the test folder
        QTest::newRow("DataLog is a file") << "datalog file"
                                           << "DataLog";
        QTest::newRow("--out in a missing folder") << "missing folder"
                                                   << "gone";
        QTest::newRow("--out is a link to nothing") << "dangling link"
                                                    << "link.DataLog";
        QTest::newRow("--out is a folder") << "folder"
                                           << "folder.DataLog";
    }
    void badPlaceSendsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        SimRig rig(false, kPcNow);
        QString out;  // empty: the data log folder
        if (kind == QLatin1String("datalog file")) {
            // The folder has to go first, because a file cannot be created under a name that a
            // folder holds. The QFile closes at the end of this branch and leaves an empty file in
            // its place.
            QDir(rig.folders.dataLog()).removeRecursively();
            QFile blocker(rig.folders.dataLog());  // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("missing folder")) {
            out = rig.dir.filePath(QStringLiteral("gone/memory.DataLog"));
        } else if (kind == QLatin1String("dangling link")) {
            out = rig.dir.filePath(QStringLiteral("link.DataLog"));
            // The link exists but its target lies in a folder that does not. The message is
            // expected to name the link, which is the path the caller gave.
            QVERIFY(QFile::link(rig.dir.filePath(QStringLiteral("nowhere/x.DataLog")), out));
        } else {
            out = rig.dir.filePath(QStringLiteral("folder.DataLog"));
            QVERIFY(QDir().mkpath(out));
        }
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, 7);
        // Both entry points must refuse. loadNewData would normally begin by reading the identity,
        // so the empty request list below shows that the place is checked even before that.
        for (int run = 0; run < 2; ++run) {
            const DownloadOutcome o =
                run == 0 ? flows.downloadDataMemory(out)
                         : flows.loadNewData(InstrumentFlows::UnknownInstrument::ReadFirst, out);
            QVERIFY(!o.ok);
            QVERIFY(o.placeRefused);
            QVERIFY(!o.fileWritten);
            QCOMPARE(o.messages.size(), 1);
            // The closing quote directly behind the path makes sure the message names exactly this
            // place. For the missing folder that is "gone" itself, and a message naming the file
            // inside it would not match.
            QVERIFY2(o.messages[0].text.contains(QDir::toNativeSeparators(rig.dir.filePath(named))
                                                 + u'"'),
                     qPrintable(o.messages[0].text));
        }
        QVERIFY(rig.requests().isEmpty());
        QCOMPARE(QDir(rig.folders.work()).entryList(QDir::Files), QStringList());
    }

    // The place was sound at the start but the file still cannot be written at the end: what
    // arrived is kept in the Work folder, and the message names it.
    void writeFailsAtTheEnd_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("named");  // --out, or the data log folder
        QTest::newRow("one request, data log folder") << 0 << false;
        QTest::newRow("paged, --out") << 7 << true;
    }
    void writeFailsAtTheEnd()
    {
        QFETCH(int, pages);
        QFETCH(bool, named);
        SimRig rig(false, kPcNow);
        const QString folder =
            named ? rig.dir.filePath(QStringLiteral("out")) : rig.folders.dataLog();
        QVERIFY(QDir().mkpath(folder));
        const QString target = named
                                   ? QDir(folder).filePath(QStringLiteral("memory.DataLog"))
                                   : DataLogFilePath(rig.folders, QStringLiteral("12345"), kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        KnownInstrument(flows, pages);
        // Once the first request is out, the folder goes and a file takes its name.
        rig.onRead = [&] {
            // The first request having gone out means that the check of the place has already
            // passed. The isDir test makes the swap happen once: afterwards a file holds the name,
            // and later reads leave it alone.
            if (rig.requests().size() == 1 && QFileInfo(folder).isDir()) {
                QDir(folder).removeRecursively();
                QFile blocker(folder);
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            }
        };
        const DownloadOutcome out = flows.downloadDataMemory(named ? target : QString());
        QVERIFY(!out.ok);
        QVERIFY(out.saveFailed);
        QVERIFY(!out.fileWritten);
        // The rescued file keeps the file name of the target and changes just the folder.
        const QString kept = QDir(rig.folders.work()).filePath(QFileInfo(target).fileName());
        QCOMPARE(out.keptPath, kept);
        // The transfer itself succeeded, so the kept file holds the complete image. The outcome is
        // still not ok, because the file is not where it was asked for.
        QCOMPARE(ReadAll(kept).mid(kUploadHeaderSize), rig.state().image);
        QCOMPARE(out.messages.size(), 1);
        QVERIFY2(out.messages[0].text.contains(QDir::toNativeSeparators(target)),
                 qPrintable(out.messages[0].text));
        QVERIFY2(out.messages[0].text.endsWith(QStringLiteral(" What arrived was kept as %1.")
                                                   .arg(QDir::toNativeSeparators(kept))),
                 qPrintable(out.messages[0].text));
    }

    // Runs three cases on one InstrumentFlows object: no known instrument, a failing paged
    // download, and a failing single request. Identity, page count, hooks and faults carry over
    // from one case to the next, so the order matters and each case resets what it must not
    // inherit.
    void loadNewData()
    {
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        DownloadOutcome out = flows.loadNewData();
        QCOMPARE(out.messages,
                 (QList<FlowMessage>{
                     {MessageKind::Information,
                      QStringLiteral("No Instr. ID.\rPlease execute \"Read Settings\"")}}));
        QVERIFY(rig.requests().isEmpty());

        // Paged download that fails: once from the download, once from "Show Data Memory".
        InstrumentIdentity known;
        known.address = 0x1A;
        flows.setIdentity(known);
        flows.setPageCount(7);
        // Requests are recorded even when they get no answer, so once three are listed the fault
        // stays on. The identity read and two more requests are answered, and the rest of the
        // paged download runs into its failure limit.
        flows.setHooks(PumpOnly([&] { rig.box().faults().noAnswer = rig.requests().size() >= 3; }));
        out = flows.loadNewData();
        QVERIFY(!out.ok);
        QCOMPARE(rig.requests().value(0), BuildModuleRequest(0, 0x01, 0, 0, 0));  // identity first
        QCOMPARE(out.messages, (QList<FlowMessage>{{MessageKind::Error, kCommunicationError},
                                                   {MessageKind::Error, kCommunicationError}}));

        // One request that fails: the error first, then where what arrived was kept.
        flows.setPageCount(0);
        // The hook has to go before the fault is cleared. More than three requests are already
        // recorded, so it would switch noAnswer back on before the next one.
        flows.setHooks({});
        rig.box().faults().noAnswer = false;
        rig.box().faults().corruptCrc = true;
        out = flows.loadNewData();
        QVERIFY(!out.ok);
        QVERIFY(out.incomplete);
        // Guards the index below, which takes the last message but one. The number of messages is
        // left open; what is fixed is that the error comes directly before the note about the
        // saved file.
        QVERIFY(out.messages.size() >= 2);
        QCOMPARE(out.messages.at(out.messages.size() - 2),
                 (FlowMessage{MessageKind::Error, kCommunicationError}));
        QVERIFY(out.messages.last().text.endsWith(QStringLiteral("_incomplete.DataLog")));
    }

    // The command line's download asks the instrument itself; without an answer nothing follows.
    void loadNewDataReadsFirst()
    {
        SimRig rig(false, kPcNow);
        rig.box().faults().noAnswer = true;
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        DownloadOutcome out = flows.loadNewData(InstrumentFlows::UnknownInstrument::ReadFirst);
        QVERIFY(!out.ok);
        QVERIFY(!out.fileWritten);
        // The identity read is sent once and not repeated, and its failure ends the call before
        // any page is requested. No file is written either, unlike a data request that fails.
        QCOMPARE(rig.requests(), QList<QByteArray>{BuildModuleRequest(0, 0x01, 0, 0, 0)});
        QCOMPARE(out.messages, (QList<FlowMessage>{{MessageKind::Error, kCommunicationError}}));

        rig.box().faults().noAnswer = false;
        const QString target = rig.dir.filePath(QStringLiteral("memory.DataLog"));
        // The same object is used again, so the failed identity read must not leave anything
        // behind that blocks a later attempt.
        out = flows.loadNewData(InstrumentFlows::UnknownInstrument::ReadFirst, target);
        QVERIFY(out.ok);
        QCOMPARE(out.path, target);
        QCOMPARE(ReadAll(target).mid(kUploadHeaderSize), rig.state().image);
    }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
