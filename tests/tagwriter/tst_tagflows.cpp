// The tag writer's flows against the simulated box: payloads, read-back, refusals, log lines.
#include "history/historyrecorder.h"
#include "history/historytext.h"
#include "protocol/frame.h"
#include "tagwriter/tagflows.h"
#include "tagwriter/taghistory.h"
#include "tests/support/simrig.h"
#include "tests/tagwriter/tagbytes.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;
using vek::test::BasePayload;
using vek::test::SimRig;
using vek::test::Tag;

namespace {

}  // namespace

// Runs the read and write flows through a `SimRig` and checks three things against each other: the
// outcome returned, the requests the box received and the log lines. The tests build their own
// rig, set the tag or a fault in it first, and then call `WriteTagFlow` or `ReadTagFlow` on its
// channel. A write that is not refused is followed by a read-back, whose result sits inside the
// write's outcome. One test passes such outcomes on to a history recorder. Tag kinds travel
// through the tables as `int` and are cast back.
class TestTagFlows : public QObject {
    Q_OBJECT

private slots:
    void writeSendsPayloadThenReadsBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("shown");
        QTest::newRow("team, three letters")
            << int(TagKind::Team) << "T12" << QByteArray("P:T12") << "T12";
        QTest::newRow("name as typed")
            << int(TagKind::Name) << "anna b" << QByteArray("N:anna b") << "anna b";
        QTest::newRow("base 1") << int(TagKind::Base) << "00000001" << BasePayload(0, 0, 1)
                                << "00000001";
        QTest::newRow("base max") << int(TagKind::Base) << "16777215"
                                  << BasePayload(0xFF, 0xFF, 0xFF) << "16777215";
        // 02101264 is 0x201010. These bytes are a space and control codes, which the trimming used
        // for names would remove, so the row checks that a Base-ID is decoded from the untouched
        // bytes.
        QTest::newRow("base with 0x20 and 0x10 bytes")
            << int(TagKind::Base) << "02101264" << BasePayload(0x20, 0x10, 0x10) << "02101264";
    }
    void writeSendsPayloadThenReadsBack()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QByteArray, payload);
        QFETCH(QString, shown);
        SimRig rig;
        rig.state().tag = Tag("N:OLD");
        const TagWriteOutcome out = WriteTagFlow(*rig.channel, TagKind(kind), text);
        QVERIFY(!out.refused);
        QVERIFY(out.ok);
        QVERIFY(out.messages.isEmpty());
        QCOMPARE(out.payload, payload);
        QCOMPARE(rig.requests(),
                 (QList<QByteArray>{BuildBoxRequest('W', payload), BuildBoxRequest('R', {})}));
        QVERIFY(out.readBack.ok);
        QCOMPARE(int(out.readBack.kind), kind);
        QCOMPARE(out.readBack.text, shown);
        // Two exchange logs: the write's and the read-back's.
        QCOMPARE(rig.log.size(), 10);
        // An exchange fills five log lines with the outgoing frame second, so the write's is at
        // index 1 and the read-back's at 5 + 1 = 6.
        QCOMPARE(rig.log[1],
                 QStringLiteral("OUT TRUE : ") + BytesToHexText(BuildBoxRequest('W', payload)));
        // Written out byte by byte, unlike the check above, so that a changed frame format cannot
        // pass by changing both sides alike. $52 is the letter R.
        QCOMPARE(rig.log[6], QStringLiteral("OUT TRUE : $10$02$01$01$52$00$00$10$03"));
    }

    void refusalsSendNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << int(TagKind::Name) << ""
                                    << "No data to write.";
        QTest::newRow("empty base") << int(TagKind::Base) << ""
                                    << "No data to write.";
        QTest::newRow("seven digits") << int(TagKind::Base) << "1234567" << kTagBaseIdDigitsText();
        QTest::newRow("nine digits") << int(TagKind::Base) << "123456789" << kTagBaseIdDigitsText();
    }
    void refusalsSendNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, message);
        SimRig rig;
        const TagWriteOutcome out = WriteTagFlow(*rig.channel, TagKind(kind), text);
        QVERIFY(out.refused);
        QCOMPARE(out.messages, QStringList{message});
        QVERIFY(rig.requests().isEmpty());
        // An empty log shows that the text is checked before an exchange begins, not that a
        // request was tried and failed.
        QVERIFY(rig.log.isEmpty());
    }

    void baseIdOutsideThreeBytesIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("16777216") << "16777216";
        QTest::newRow("99999999") << "99999999";
        // Eight characters long, so it gets past the length rule and has to be caught by the range
        // check.
        QTest::newRow("minus") << "-0000001";
    }
    void baseIdOutsideThreeBytesIsRefused()
    {
        QFETCH(QString, text);
        SimRig rig;
        const TagWriteOutcome out = WriteTagFlow(*rig.channel, TagKind::Base, text);
        QVERIFY(out.refused);
        QCOMPARE(out.messages.size(), 1);
        // The upper limit appears in the range message and not in the one about eight numbers, so
        // this tells the two refusals apart.
        QVERIFY(out.messages[0].contains(QStringLiteral("16777215")));
        QVERIFY(rig.requests().isEmpty());
    }

    void readDecodes_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("N: and spaces")
            << Tag("N:                            ") << int(TagKind::Name) << "";
        QTest::newRow("no prefix") << Tag("  HELLO WORLD  ") << int(TagKind::Name) << "HELLO WORLD";
        QTest::newRow("team") << Tag("P:ENGINE 7") << int(TagKind::Team) << "ENGINE 7";
        QTest::newRow("base with zero bytes")
            << BasePayload(0, 0, 0).left(30) << int(TagKind::Base) << "00000000";
        // Thirty zero bytes are a successful read of an empty name, not a failure.
        QTest::newRow("empty tag") << Tag("") << int(TagKind::Name) << "";
    }
    void readDecodes()
    {
        QFETCH(QByteArray, tag);
        QFETCH(int, kind);
        QFETCH(QString, text);
        SimRig rig;
        rig.state().tag = tag;
        const TagReadOutcome out = ReadTagFlow(*rig.channel);
        QVERIFY(out.ok);
        QCOMPARE(int(out.kind), kind);
        QCOMPARE(out.text, text);
        QCOMPARE(out.raw, tag);
        // One exchange writes five lines, the last of them empty. Lines with data from the box are
        // checked by their start alone.
        QCOMPARE(rig.log.size(), 5);
        QVERIFY(rig.log[0].startsWith(QStringLiteral("USB IN --> $10$02$01")));
        QCOMPARE(rig.log[1], QStringLiteral("OUT TRUE : $10$02$01$01$52$00$00$10$03"));
        QVERIFY(rig.log[2].startsWith(QStringLiteral("IN  TRUE : $10$02$01")));
        QVERIFY(rig.log[3].startsWith(QStringLiteral("PL  TRUE : ")));
        QCOMPARE(rig.log[4], QString());
    }

    void failuresAreTold()
    {
        SimRig rig;
        rig.box().faults().noAnswer = true;
        TagReadOutcome read = ReadTagFlow(*rig.channel);
        QVERIFY(!read.ok);
        QCOMPARE(read.messages, QStringList{kTagReadError});
        QCOMPARE(read.kind, TagKind::Name);
        QCOMPARE(read.text, QString());
        QCOMPARE(rig.log[2], QStringLiteral("IN  FALSE : "));

        // A failed write still reads the tag back.
        rig.box().faults().noAnswer = false;
        // Fails the W request alone, so the R that follows is answered.
        rig.box().faults().failNextRequests = 1;
        rig.state().tag = Tag("N:KEPT");
        const TagWriteOutcome write =
            WriteTagFlow(*rig.channel, TagKind::Name, QStringLiteral("NEW"));
        QVERIFY(!write.ok);
        // KEPT differs from NEW, yet no mismatch is reported: after a failed write the write error
        // is the only message.
        QCOMPARE(write.messages, QStringList{kTagWriteError});
        QVERIFY(write.readBack.ok);
        QCOMPARE(write.readBack.text, QStringLiteral("KEPT"));
    }

    // A tag belongs to no instrument: its reads and writes, with their outcome, reach the time
    // line of the instrument on the bench; one before any instrument stands alone.
    void tagsAreFiledUnderTheInstrumentOnTheBench()
    {
        // Declared before the recorder so that it is destroyed after it; the database and queue
        // files lie in this folder.
        QTemporaryDir dir;
        HistoryConfig config;
        config.address = ParseHistoryAddress(dir.filePath(QStringLiteral("History.sqlite")));
        config.queuePath = dir.filePath(QStringLiteral("queue.jsonl"));
        HistoryRecorder recorder(config);
        SimRig rig;
        rig.state().tag = Tag("N:FIRST");
        // An empty return value is the success case. No instrument has been recorded yet, so this
        // read gets none and is looked up separately at the end.
        QCOMPARE(RecordTagRead(&recorder, ReadTagFlow(*rig.channel)), QString());
        // Recording a read with a serial number puts instrument 4711 on the bench; the tag entries
        // from here on belong to it.
        HistoryRecord read = recorder.newRecord(HistoryKind::Read);
        read.instrument.serial = QStringLiteral("4711");
        QVERIFY(recorder.record(read).written);

        const TagWriteOutcome written = WriteTagFlow(*rig.channel, TagKind::Team, "T12");
        QCOMPARE(RecordTagWrite(&recorder, TagKind::Team, "T12", written), QString());
        rig.box().faults().noAnswer = true;
        QCOMPARE(RecordTagRead(&recorder, ReadTagFlow(*rig.channel)), QString());

        QString error;
        HistoryStore* store = recorder.store(&error);
        QVERIFY2(store, qPrintable(error));
        const QList<HistoryEventRow> events = store->events(QStringLiteral("4711"), &error);
        QStringList lines;
        for (const HistoryEventRow& e : events)
            lines << HistoryEventTitle(e)
                         + (e.ok ? QStringLiteral(" ok: ") : QStringLiteral(" failed: "))
                         + HistoryEventWhat(e);
        // Three lines in the order they were recorded. The first tag read is absent because it
        // came before the instrument and is not assigned to it afterwards.
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("Read Settings ok: "),
                              QStringLiteral("Tag write ok: Team / Truck \"T12\"; Tag written"),
                              QStringLiteral("Tag read failed: ") + kTagReadError}));
        // The read before any instrument is kept, under none.
        QSqlQuery q(store->database().db());
        // `events` is asked by serial number, so the entry without an instrument is fetched by
        // SQL. The second `next` must fail: exactly one such entry exists.
        QVERIFY(
            q.exec(QStringLiteral("SELECT message FROM events WHERE kind = 'tag' AND "
                                  "instrument_id IS NULL")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Tag read"));
        QVERIFY(!q.next());
    }

    void readBackOfOtherContentIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("mismatch");
        // The tag takes the payload's bytes only: the end of the longer old text stays.
        QTest::newRow("old tail stays") << Tag("N:EVE!!") << int(TagKind::Name) << "EVE"
                                        << "EVE!!"
                                        << "The tag holds Name \"EVE!!\" instead of Name \"EVE\".";
        // The payload `P:T7` replaces the first four bytes `N:AN` and leaves `NA BERG`, so the tag
        // reads `P:T7NA BERG`.
        QTest::newRow("team over a longer name")
            << Tag("N:ANNA BERG") << int(TagKind::Team) << "T7"
            << "T7NA BERG"
            << "The tag holds Team / Truck \"T7NA BERG\" instead of Team / Truck \"T7\".";
        // The new payload is longer than the old content and zeros follow it, so no mismatch is
        // expected even though the tail is kept.
        QTest::newRow("whole tag written") << Tag("N:AB") << int(TagKind::Name) << "EVE"
                                           << "EVE" << QString();
    }
    void readBackOfOtherContentIsAFailure()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, mismatch);
        SimRig rig;
        rig.state().tag = before;
        rig.box().faults().tagKeepsTail = true;
        const TagWriteOutcome out = WriteTagFlow(*rig.channel, TagKind(kind), text);
        // `ok` stays true when the content differs; that case is reported through `mismatch` and
        // `messages` instead.
        QVERIFY(out.ok);
        QVERIFY(out.readBack.ok);
        QCOMPARE(out.readBack.text, shown);
        QCOMPARE(out.mismatch, mismatch);
        QCOMPARE(out.messages, mismatch.isEmpty() ? QStringList() : QStringList{mismatch});
        // The kind is fixed as Name because the one row without a mismatch writes a name; a
        // matching row of another kind needs this changed.
        QCOMPARE(TagWriteOutcomeText(out),
                 mismatch.isEmpty() ? QStringLiteral("Write Tag: Name: ") + shown
                                    : QStringLiteral("Write Tag: the tag holds other content"));
    }

private:
    // Stands outside the slots so that the test runner does not run it as a test.
    static QString kTagBaseIdDigitsText()
    {
        return QStringLiteral("6791: The Base-ID must consist of eight numbers.");
    }
};

QTEST_GUILESS_MAIN(TestTagFlows)
#include "tst_tagflows.moc"
