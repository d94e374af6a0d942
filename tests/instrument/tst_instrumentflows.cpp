// The instrument window's flows against the simulated box: requests, fields, log lines, the
// write sequence and its refusals, service commands.
#include "codec/datamemorylayout.h"
#include "history/historyrecorder.h"
#include "instrument/download.h"
#include "instrument/instrumentflows.h"
#include "protocol/frame.h"
#include "tests/support/simrig.h"

#include <QFile>
#include <QJsonObject>
#include <QtTest>

using namespace vek;
using vek::test::PumpOnly;
using vek::test::SimRig;

namespace {

// Leaves unused parameter bytes at zero, so Req(0, 0x01) is the whole identity request. In the
// built frame the address sits at byte 4 and the command at byte 5, the offsets other tests read
// back directly.
QByteArray Req(quint8 addr, quint8 cmd, quint8 p1 = 0, quint8 p2 = 0, quint8 p3 = 0)
{
    return BuildModuleRequest(addr, cmd, p1, p2, p3);
}

// Reduces a flow's messages to their texts, in order, so that one comparison checks both the
// wording and that nothing else was reported. No messages give an empty list.
QStringList Messages(const QList<FlowMessage>& list)
{
    QStringList out;
    for (const FlowMessage& m : list)
        out << m.text;
    return out;
}

// The PC's wall clock for these tests. Several expectations are worked out from it: the decade
// window that ends on 17 March 2014, and the bytes 10 03 14 and 08 05 sent when the PC clock is
// the source. Changing it means recalculating those rows.
const QDateTime kPcNow(QDate(2014, 3, 10), QTime(8, 5, 0));

}  // namespace

// Runs the real flows over the rig's channel and checks three traces: the frames the simulated box
// received, the log lines, and the identity and entries the flows hold afterwards. A test that
// talks to the box builds its own rig, declared before the flows so that it outlives them, sets
// state or faults first and then runs a flow. Qt Test pairs each slot with the slot of the same
// name ending in _data and runs it once per row, so no state carries over between rows.
class TestInstrumentFlows : public QObject {
    Q_OBJECT

private slots:

    // Follows one full read from the stored bytes to the identity, the entries, the saved page and
    // the log. The settings bytes are chosen so that the decoded values can be told apart,
    // including one byte that matches no choice.
    void readSettingsSendsAndShows()
    {
        SimRig rig(false, kPcNow);
        rig.state().date = QDate(2013, 5, 3);
        rig.state().time = QTime(9, 15, 0);
        // The whole image is replaced here, so the single bytes below have to be set after it or
        // they would be overwritten.
        rig.state().image = sim::GenerateDataMemoryImage();
        rig.state().image[4] = char(254);    // raw 254 -> 171 F, shown as 180
        rig.state().image[5] = char(0xBB);   // 3000 PSI
        rig.state().image[12] = char(0xAA);  // keep tag
        rig.state().image[13] = char(0xAA);  // BMR
        rig.state().image[15] = char(0x01);  // no such choice

        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        const FlowOutcome out = flows.readInstrument(true);
        QVERIFY(out.ok);
        QVERIFY(out.messages.isEmpty());
        // The identity request goes to address 0 because the instrument's own address is not known
        // yet. Its answer supplies 0x1A, which the radio module request (0x0F) and the settings
        // page request (0x02) then use.
        QCOMPARE(rig.requests(),
                 (QList<QByteArray>{Req(0, 0x01), Req(0x1A, 0x0F), Req(0x1A, 0x02)}));

        QVERIFY(flows.identity());
        const InstrumentIdentity& id = *flows.identity();
        QCOMPARE(flows.address(), std::optional<quint8>(0x1A));
        QCOMPARE(id.address, quint8(0x1A));
        QCOMPARE(id.serial, quint32(12345));
        // The clipboard form of the serial number is padded with zeros to eight digits, so 12345
        // becomes 00012345, while the identity keeps the plain number.
        QCOMPARE(out.clipboardText, QStringLiteral("00012345"));
        // Version bytes are read as their hex digits: 0x03 and 0x12 mean firmware 3.12. That
        // version has a radio module, which is why three requests went out above.
        QCOMPARE(id.firmwareMajor, quint8(0x03));
        QCOMPARE(id.firmwareMinor, quint8(0x12));
        QCOMPARE(id.type, quint8(0x01));
        QCOMPARE(id.storedDate(), std::optional<QDate>(QDate(2013, 5, 3)));
        QCOMPARE(ClockTimeText(id), QStringLiteral("09:15"));
        QCOMPARE(id.radio, (std::optional<RadioModule>(RadioModule{654321, 0x01, 0x02, 0x2A})));
        const InstrumentEntries& e = flows.entries();
        QCOMPARE(e.time, QTime(9, 15));
        // 3.12 is old firmware: 2013 lies after 2009, so the date has no decade reading.
        QVERIFY(!id.shownDate(kPcNow.date()));
        // The entry is left empty rather than filled with the stored 2013 date, although the
        // identity still reports that date through storedDate().
        QVERIFY(!e.date);
        QVERIFY(e.settings.temperatureAlarm);
        QCOMPARE(e.settings.temperature, 180);
        QCOMPARE(e.settings.cylinder, Cylinder::Psi3000);
        QCOMPARE(e.settings.tagMemory, TagMemory::Keep);
        QCOMPARE(e.settings.location, RegulatorLocation::BMR);
        // The byte 0x01 set at offset 15 matches no known choice. It decodes to None, and the read
        // as a whole still succeeds.
        QCOMPARE(e.settings.timeRemaining, TimeRemaining::None);

        // The settings page is saved whole, and the log has every exchange in order.
        QFile dump(EepromDumpPath(rig.folders));
        // The dump holds the first 32 bytes of the image exactly as the module sent them, so the
        // altered bytes appear in it raw and not decoded.
        QVERIFY(dump.open(QIODevice::ReadOnly));
        QCOMPARE(dump.readAll(), rig.state().image.left(32));
        // Each of the three exchanges takes five lines: USB IN, OUT, IN, PL and an empty one. They
        // start at indexes 0, 5 and 10, which puts the OUT lines at 1, 6 and 11. The StartPage
        // line at index 15 makes it 3 * 5 + 1 = 16.
        QCOMPARE(rig.log.size(), 16);
        QVERIFY(rig.log[0].startsWith(QStringLiteral("USB IN --> $10$02")));
        QCOMPARE(rig.log[1],
                 QStringLiteral("OUT TRUE : $10$02$03$06$00$01$00$00$00$04$00$00$10$03"));
        QVERIFY(rig.log[2].startsWith(QStringLiteral("IN  TRUE : $10$02")));
        QVERIFY(rig.log[3].startsWith(QStringLiteral("PL  TRUE : $1A$00$09$15$03$05$13")));
        QCOMPARE(rig.log[4], QString());
        QCOMPARE(rig.log[6], QStringLiteral("OUT TRUE : ") + BytesToHexText(Req(0x1A, 0x0F)));
        QCOMPARE(rig.log[11], QStringLiteral("OUT TRUE : ") + BytesToHexText(Req(0x1A, 0x02)));
        QCOMPARE(rig.log[14], QString());
        QCOMPARE(rig.log[15], QStringLiteral("StartPage:0  Pagecount:0  AnzRead:"));
    }

    // The texts window and command-line tool show: bytes as sent, even when they are no BCD.
    void identityTexts_data()
    {
        QTest::addColumn<int>("address");  // -1: none read yet
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("serial");
        QTest::addColumn<QString>("addressText");
        QTest::addColumn<QString>("timeText");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("read") << 0x1A << 0x09 << 0x15 << 12345 << "1A"
                              << "09:15"
                              << "00012345";
        // Address 0 is shown as a single digit, while other addresses get two hex digits, as 0F
        // does in the next row.
        QTest::newRow("every instrument") << 0 << 0x23 << 0x59 << 0 << "0"
                                          << "23:59"
                                          << "00000000";
        // Hour and minute are printed as hex digits without a range check, so 0x1A and 0xFF give
        // 1A:FF. The serial number 16777215 is the largest that fits in three bytes and already
        // fills the eight clipboard digits.
        QTest::newRow("no BCD") << 0x0F << 0x1A << 0xFF << 16777215 << "0F"
                                << "1A:FF"
                                << "16777215";
        QTest::newRow("nothing read") << -1 << 0 << 0 << 7 << ""
                                      << "00:00"
                                      << "00000007";
    }
    void identityTexts()
    {
        QFETCH(int, address);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, serial);
        InstrumentIdentity id;
        id.hour = quint8(hour);
        id.minute = quint8(minute);
        // Stays empty for the row with -1. An address that was never read must give an empty text,
        // which is different from address 0 and its text "0".
        std::optional<quint8> shown;
        if (address >= 0)
            shown = quint8(address);
        QTEST(InstrumentIdText(shown), "addressText");
        QTEST(ClockTimeText(id), "timeText");
        QTEST(SerialClipboardText(quint32(serial)), "clipboard");
        // The plain serial text has no leading zeros, unlike the clipboard form checked just
        // above.
        QCOMPARE(SerialText(quint32(serial)), QString::number(serial));
    }

    // The rows fix both edges of the rule: the major version must be 3 and the minor byte at least
    // 0x10. The byte 0x0F falls just below that edge, and 4.00 shows that a higher major version
    // does not count as having the module.
    void radioModuleRule_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("radio");
        QTest::newRow("3.10") << 0x03 << 0x10 << true;
        QTest::newRow("3.99") << 0x03 << 0x99 << true;
        QTest::newRow("3.0F") << 0x03 << 0x0F << false;
        QTest::newRow("3.09") << 0x03 << 0x09 << false;
        QTest::newRow("2.11") << 0x02 << 0x11 << false;
        QTest::newRow("4.00") << 0x04 << 0x00 << false;
    }
    void radioModuleRule()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, radio);
        SimRig rig(false, kPcNow);
        rig.state().fwMajor = quint8(major);
        rig.state().fwMinor = quint8(minor);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        InstrumentIdentity earlier;
        // With a radio module already present in the old identity, the rows without one also prove
        // that a new read clears it instead of keeping the earlier instrument's data.
        earlier.radio = RadioModule{};  // from an earlier instrument
        flows.setIdentity(earlier);
        QVERIFY(flows.readInstrument(true).ok);
        QCOMPARE(flows.identity()->radio.has_value(), radio);
        QCOMPARE(rig.requests().size(), radio ? 3 : 2);
        // Byte 5 is the command. Where the firmware has no radio module, the settings page request
        // (0x02) moves up to second place and 0x0F is never sent.
        QCOMPARE(quint8(rig.requests().at(1).at(5)), quint8(radio ? 0x0F : 0x02));
    }

    // Covers old firmware up to 2.11 and 3.12, and new firmware from 2.12 and 3.13 on. For old
    // firmware a date moves up ten years if it then still lies inside the window: 5 March 2004
    // becomes 5 March 2014, but 20 March 2004 would become 20 March 2014, past the end, and stays.
    void dateRules_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QDate>("stored");
        QTest::addColumn<QDate>("shown");  // invalid: empty field
        // PC date 10 March 2014: the decade window runs from 17 March 2004 to 17 March 2014.
        QTest::newRow("old, expands") << 0x02 << 0x11 << QDate(2004, 3, 5) << QDate(2014, 3, 5);
        // Adding ten years would give 17 March 2014, the end of the window. The date stays in
        // 2004, so the start belongs to the window and the end does not.
        QTest::newRow("old, window start")
            << 0x02 << 0x11 << QDate(2004, 3, 17) << QDate(2004, 3, 17);
        QTest::newRow("old, stays") << 0x01 << 0x99 << QDate(2004, 3, 20) << QDate(2004, 3, 20);
        QTest::newRow("old, after 2009") << 0x03 << 0x12 << QDate(2011, 1, 1) << QDate();
        QTest::newRow("new, as stored") << 0x03 << 0x13 << QDate(2004, 3, 5) << QDate(2004, 3, 5);
        QTest::newRow("new 2.12") << 0x02 << 0x12 << QDate(2013, 5, 3) << QDate(2013, 5, 3);
    }
    void dateRules()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QDate, stored);
        QFETCH(QDate, shown);
        SimRig rig(false, kPcNow);
        rig.state().fwMajor = quint8(major);
        rig.state().fwMinor = quint8(minor);
        rig.state().date = stored;
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        // A date that no row expects. If the flow left the field alone, the row with an empty
        // result would show 2001 instead of nothing.
        flows.setEntries({QDate(2001, 2, 3), {}, false});
        // Reading the identity alone is enough to refresh the date entry; the settings page is not
        // needed for it.
        QVERIFY(flows.readInstrument(false).ok);
        // An absent date is turned into an invalid QDate, which is how the rows write an empty
        // field.
        QCOMPARE(flows.identity()->shownDate(kPcNow.date()).value_or(QDate()), shown);
        QCOMPARE(flows.entries().date,
                 shown.isValid() ? std::optional<QDate>(shown) : std::nullopt);
    }

    // The identity answer arrives and is kept, but the read then fails at its second request. The
    // entries must stay as they were before the read, the clock fields included, even though the
    // identity already carried a date and a time.
    void radioFailureKeepsClockAndSettings()
    {
        SimRig rig(false, kPcNow);
        rig.failAfter(1);  // the radio module request gets no answer
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        InstrumentEntries entries{QDate(2001, 2, 3), QTime(4, 5), false};
        entries.settings.cylinder = Cylinder::Psi2216;
        flows.setEntries(entries);
        const FlowOutcome out = flows.readInstrument(true);
        QVERIFY2(!rig.clock.spun(), rig.clock.spunMessage());
        QVERIFY(!out.ok);
        QCOMPARE(Messages(out.messages), QStringList{kCommunicationError});
        // Two requests only: after the radio module request fails, the settings page is not asked
        // for.
        QCOMPARE(rig.requests().size(), 2);
        QCOMPARE(flows.address(), std::optional<quint8>(0x1A));
        QCOMPARE(flows.identity()->serial, quint32(12345));
        QCOMPARE(flows.entries().date, std::optional<QDate>(QDate(2001, 2, 3)));
        QCOMPARE(flows.entries().time, QTime(4, 5));
        QCOMPARE(flows.entries().settings.cylinder, Cylinder::Psi2216);
    }

    // The two rows lie on either side of the limit of five attempts for the settings page.
    void settingsPageAttempts_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("four failures, fifth attempt works") << 4;
        QTest::newRow("five failures") << 5;
    }
    void settingsPageAttempts()
    {
        QFETCH(int, failures);
        SimRig rig(false, kPcNow);
        rig.state().fwMajor = 0x04;  // no radio module
        // The identity request is let through, and the given number of requests after it fail.
        rig.failAfter(1, failures);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);  // level 0
        // Settings that differ from the module's, to see whether a failed page touches them.
        InstrumentEntries entries;
        entries.settings.temperatureAlarm = false;
        entries.settings.temperature = 130;
        entries.settings.cylinder = Cylinder::Psi2216;
        flows.setEntries(entries);
        const FlowOutcome out = flows.readInstrument(true);
        const bool good = failures < 5;
        QCOMPARE(out.ok, good);
        // One identity request plus the page attempts. Four failures give 1 + 5 requests because
        // the fifth attempt succeeds, and five failures also give 1 + 5 because no sixth attempt
        // follows. The request count is the same in both rows; only the outcome differs.
        QCOMPARE(rig.requests().size(), 1 + qMin(failures + 1, 5));
        for (int i = 1; i < rig.requests().size(); ++i)
            QCOMPARE(rig.requests().at(i), Req(0x1A, 0x02));
        // At access level 0 writing depends on a completed settings read, so this follows the
        // outcome of the page and not that of the identity.
        QCOMPARE(flows.writeSettingsAllowed(), good);
        // The dump file is written only once a page has been received, so a failed read in a fresh
        // folder leaves none behind.
        QCOMPARE(QFile::exists(EepromDumpPath(rig.folders)), good);
        if (!good) {
            QCOMPARE(Messages(out.messages), QStringList{kCommunicationError});
            // A failed page changes no setting: an emptied field would be written back unseen.
            QVERIFY(!flows.entries().settings.temperatureAlarm);
            QCOMPARE(flows.entries().settings.temperature, 130);
            QCOMPARE(flows.entries().settings.cylinder, Cylinder::Psi2216);
        } else {
            QVERIFY(flows.entries().settings.temperatureAlarm);
            // These are the values of the simulated module's default image, and they differ from
            // the ones entered above, so the page really was taken over.
            QCOMPARE(flows.entries().settings.temperature, 160);
            QCOMPARE(flows.entries().settings.cylinder, Cylinder::Psi4500);
        }
    }

    // A box pulled out before the settings page: one attempt, no retries, no waiting.
    void settingsPageVanishedBox()
    {
        SimRig rig(false, kPcNow);
        rig.state().fwMajor = 0x04;  // no radio module
        quint32 unpluggedAt = 0;
        // Runs while the flow is waiting for bytes. Two requests mean that the identity is done
        // and the page request is out. The check on the fault flag makes sure that the time is
        // recorded only once, at the moment of unplugging.
        rig.onRead = [&] {
            // While the settings page request waits for its answer.
            if (rig.requests().size() == 2 && !rig.box().faults().boxUnplugged) {
                rig.box().faults().boxUnplugged = true;
                unpluggedAt = rig.clock.tickMs();
            }
        };
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        const FlowOutcome out = flows.readInstrument(true);
        QVERIFY2(!rig.clock.spun(), rig.clock.spunMessage());
        QVERIFY(!out.ok);
        QCOMPARE(Messages(out.messages), QStringList{kCommunicationError});
        QCOMPARE(rig.requests().size(), 2);
        QCOMPARE(rig.log.filter(QRegularExpression("^OUT ")).size(), 2);  // no second attempt
        QCOMPARE(rig.clock.tickMs(), unpluggedAt);  // and no waiting for the answer
    }

    // At level 0 the permission comes and goes with the last read: a good one grants it and a
    // failed one takes it away again. Level 1 grants it regardless of that failed read.
    void writeEnabledAtLevelZero()
    {
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        QVERIFY(!flows.writeSettingsAllowed());
        QVERIFY(flows.readInstrument(true).ok);
        QVERIFY(flows.writeSettingsAllowed());
        rig.box().faults().noAnswer = true;
        QVERIFY(!flows.readInstrument(true).ok);
        QVERIFY(!flows.writeSettingsAllowed());
        flows.setAccessLevel(1);
        QVERIFY(flows.writeSettingsAllowed());
    }

    // Whether the entries hold settings read from the instrument on the box now: the window asks
    // before writing without them.
    void readSettingsFollowTheInstrument_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("holds");
        QTest::newRow("never read") << "" << false;
        QTest::newRow("read") << "read" << true;
        QTest::newRow("identity only") << "identity" << false;
        QTest::newRow("read, nothing answers") << "read,silent" << false;
        QTest::newRow("read, another instrument's identity") << "read,swap,identity" << false;
        QTest::newRow("read, the same instrument's identity") << "read,identity" << true;
        QTest::newRow("read, another instrument read") << "read,swap,read" << true;
        QTest::newRow("read, another instrument's page fails") << "read,swap,pagefails" << false;
        QTest::newRow("written without a read, read back") << "write" << true;
    }
    // Plays the comma-separated steps of a row in order on one rig, then asks once for the result.
    // Level 1 lets the write step run without an earlier read.
    void readSettingsFollowTheInstrument()
    {
        QFETCH(QString, steps);
        QFETCH(bool, holds);
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        flows.setAccessLevel(1);
        // Skipping empty parts makes the empty string of the first row mean no steps at all,
        // instead of one step with an empty name.
        for (const QString& step : steps.split(u',', Qt::SkipEmptyParts)) {
            if (step == QLatin1String("read")) {
                QVERIFY(flows.readInstrument(true).ok);
            } else if (step == QLatin1String("identity")) {
                QVERIFY(flows.readInstrument(false).ok);
            } else if (step == QLatin1String("silent")) {
                // The fault covers this one read and is lifted again, so that only the failed read
                // itself can influence the result and not a box that stays silent.
                rig.box().faults().noAnswer = true;
                QVERIFY(!flows.readInstrument(true).ok);
                rig.box().faults().noAnswer = false;
            } else if (step == QLatin1String("swap")) {
                // Changing the serial number is what makes the simulated instrument a different
                // one. The flows cannot notice it before the next identity is read.
                rig.state().serial = 54321;
            } else if (step == QLatin1String("pagefails")) {
                // The identity answers, every page answer fails its check.
                rig.box().faults().corruptCrc = true;
                QVERIFY(!flows.readInstrument(true).ok);
            } else if (step == QLatin1String("write")) {
                // The write ends with a read-back of identity and settings page, and that
                // read-back is what makes the entries count as read.
                QVERIFY(flows.writeSettings({QDate(2014, 3, 1), QTime(10, 0), false}).ok);
            }
        }
        QCOMPARE(flows.holdsReadSettings(), holds);
    }

    // The history's write record: the settings read before (only from this instrument), what was
    // sent and what the read-back found.
    void writeRecordHoldsWhatWasRead_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<bool>("swapped");  // another instrument put on the box after the read
        QTest::newRow("read first") << true << false;
        QTest::newRow("not read") << false << false;
        QTest::newRow("read another instrument") << true << true;
    }
    void writeRecordHoldsWhatWasRead()
    {
        QFETCH(bool, readFirst);
        QFETCH(bool, swapped);
        SimRig rig(false, kPcNow);
        // The default image holds the 4500 PSI cylinder, which is also what this test writes.
        // Starting from 3000 PSI makes the value before differ from the values sent and read back.
        rig.state().image[kOffsetCylinderType] = char(0xBB);  // 3000 PSI
        HistoryConfig config;
        config.address = ParseHistoryAddress(rig.dir.filePath(QStringLiteral("History.sqlite")));
        config.queuePath = rig.dir.filePath(QStringLiteral("HistoryQueue.jsonl"));
        // Declared before the flows, which receive a pointer to it, so that it is destroyed after
        // them.
        HistoryRecorder recorder(config);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        flows.setRecorder(&recorder);
        flows.setAccessLevel(2);
        if (readFirst)
            QVERIFY(flows.readInstrument(true).ok);
        // The swap comes after the read and before the write, so the flows still hold the first
        // instrument's settings when they write to the second.
        if (swapped)
            rig.state().serial = 54321;
        InstrumentEntries entries = flows.entries();
        entries.date = QDate(2014, 3, 1);
        entries.time = QTime(10, 0);
        entries.settings.cylinder = Cylinder::Psi4500;
        QVERIFY(flows.writeSettings(entries).ok);
        QVERIFY2(flows.historyNote().isEmpty(), qPrintable(flows.historyNote()));

        QString error;
        HistoryStore* store = recorder.store(&error);
        QVERIFY2(store, qPrintable(error));
        // Events are looked up by the serial number now on the box. In the swapped row that is
        // 54321, so the write must be filed under the instrument that received it.
        const QList<HistoryEventRow> events =
            store->events(QString::number(rig.state().serial), &error);
        QVERIFY(!events.isEmpty());
        const HistoryEventRow& write = events.last();
        QCOMPARE(write.kind, QStringLiteral("write"));
        // Fetches the cylinder from one of the record's nested objects: before, sent or after. A
        // missing object gives an undefined value, which reads as an empty text and fails the
        // comparison.
        const auto cylinder = [&](const char* key) {
            return write.detail.value(QLatin1String(key))
                .toObject()
                .value(QStringLiteral("cylinder"));
        };
        // With a swapped instrument the record must have no "before" part at all, since the
        // settings held were those of another serial number.
        QCOMPARE(write.detail.contains(QStringLiteral("before")), readFirst && !swapped);
        if (readFirst && !swapped)
            QCOMPARE(cylinder("before").toString(), CylinderText(Cylinder::Psi3000));
        QCOMPARE(cylinder("sent").toString(), CylinderText(Cylinder::Psi4500));
        QCOMPARE(cylinder("after").toString(), CylinderText(Cylinder::Psi4500));
    }

    // The accepted range is 120 to 180, and values outside it move to the nearer end. The track
    // has a position for every ten degrees, counted from 120: 170 gives (170 - 120) / 10 = 5. The
    // value 125 keeps its text but sits at position 1, the upper of its two neighbours. Text
    // without a number counts as the lowest value.
    void temperatureField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("position");
        QTest::newRow("95") << "95"
                            << "120" << 0;
        QTest::newRow("200") << "200"
                             << "180" << 6;
        QTest::newRow("125") << "125"
                             << "125" << 1;
        QTest::newRow("170") << "170"
                             << "170" << 5;
        QTest::newRow("letters") << "abc"
                                 << "120" << 0;
        QTest::newRow("empty") << ""
                               << "120" << 0;
    }
    void temperatureField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, position);
        const TemperatureEntry entry = TemperatureEntryFor(typed);
        QCOMPARE(entry.text, shown);
        QCOMPARE(entry.fahrenheit, shown.toInt());
        QCOMPARE(entry.trackPosition, position);
    }

    // Fixes the exact order and bytes of a full write, then checks that the entries are filled
    // again from the instrument's own answers.
    void writeSequenceAndReadBack()
    {
        SimRig rig(false, kPcNow);
        rig.state().fwMajor = 0x04;  // new firmware, no radio module
        rig.state().fwMinor = 0x00;
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        flows.setAccessLevel(2);
        QVERIFY(flows.readInstrument(true).ok);
        InstrumentEntries entries = flows.entries();
        entries.date = QDate(2024, 6, 15);
        entries.time = QTime(9, 41);
        entries.settings = {
            true,           180, Cylinder::Psi3000, TimeRemaining::LowAlarm, RegulatorLocation::BMR,
            TagMemory::Keep};
        // Remembers how many requests the first read needed, so that only those of the write are
        // compared. The log is cleared for the same reason, which makes its indexes start at the
        // write.
        const int before = rig.requests().size();
        rig.log.clear();

        const FlowOutcome out = flows.writeSettings(entries);
        QVERIFY(out.ok);
        const QList<QByteArray> sent = rig.requests().mid(before);
        // The seven write requests go to address 0, with date and time as digits in hex form: 15
        // June 2024 is sent as 15 06 24 and 9:41 as 09 41. The last two requests are the
        // read-back, in which the page request uses the address the identity has just returned.
        QCOMPARE(sent, (QList<QByteArray>{Req(0, 0x08, 0x15, 0x06, 0x24), Req(0, 0x09, 0x09, 0x41),
                                          Req(0, 0x05, 0xBB), Req(0, 0x06, 0xAA),
                                          Req(0, 0x04, 0xFF), Req(0, 0x0D, 0xAA),
                                          Req(0, 0x0E, 0xAA), Req(0, 0x01), Req(0x1A, 0x02)}));
        // The date request's OUT line is written a second time after its exchange.
        QCOMPARE(rig.log[5], QStringLiteral("OUT TRUE : ") + BytesToHexText(sent[0]));
        QCOMPARE(rig.log[5], rig.log[1]);
        QVERIFY(rig.log[6].startsWith(QStringLiteral("USB IN --> ")));
        // The read-back shows what the instrument now holds.
        const InstrumentEntries& f = flows.entries();
        QCOMPARE(flows.address(), std::optional<quint8>(0x1A));
        QCOMPARE(f.date, std::optional<QDate>(QDate(2024, 6, 15)));
        QCOMPARE(f.time, QTime(9, 41));
        QCOMPARE(f.settings.temperature, 180);
        QCOMPARE(f.settings.cylinder, Cylinder::Psi3000);
        QCOMPARE(f.settings.location, RegulatorLocation::BMR);
        QCOMPARE(f.settings.timeRemaining, TimeRemaining::LowAlarm);
        QCOMPARE(f.settings.tagMemory, TagMemory::Keep);
    }

    // One row for each of the seven write requests, so every position in the sequence is the
    // failing one once.
    void writeStopsAtFirstFailure_data()
    {
        QTest::addColumn<int>("okBefore");
        for (int k = 0; k < 7; ++k)
            QTest::addRow("after %d good", k) << k;
    }
    void writeStopsAtFirstFailure()
    {
        QFETCH(int, okBefore);
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        flows.setAccessLevel(1);
        InstrumentIdentity known;
        known.address = 0x1A;
        flows.setIdentity(known);
        rig.failAfter(okBefore);
        // For the first row the failure is set directly on the box, as no request is to succeed
        // before it.
        if (okBefore == 0)
            rig.box().faults().failNextRequests = 1;
        const FlowOutcome out = flows.writeSettings({QDate(2005, 1, 2), QTime(10, 0), false});
        QVERIFY(!out.ok);
        QCOMPARE(Messages(out.messages), QStringList{kCommunicationError});
        // The successful requests plus the failing one. Nothing is sent after it, and the failing
        // request is not repeated, unlike a failed settings page.
        QCOMPARE(rig.requests().size(), okBefore + 1);
        // The commands in the order a write sends them. Whatever the row, the requests seen must
        // be the beginning of this list.
        const quint8 order[] = {0x08, 0x09, 0x05, 0x06, 0x04, 0x0D, 0x0E};
        for (int i = 0; i < rig.requests().size(); ++i) {
            QCOMPARE(quint8(rig.requests().at(i).at(4)), quint8(0));
            QCOMPARE(quint8(rig.requests().at(i).at(5)), order[i]);
        }
        // The identity known before the write had address 0x1A. The write works with address 0,
        // and only a read-back would have put the instrument's address in its place.
        QCOMPARE(flows.address(), std::optional<quint8>(0));  // no read-back
        QCOMPARE(InstrumentIdText(flows.address()), QStringLiteral("0"));
    }

    void writeRefusesDateAndTime_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("1999") << FormatShortDate(QDate(1999, 12, 31)) << "10:00";
        QTest::newRow("2100") << FormatShortDate(QDate(2100, 1, 1)) << "10:00";
        QTest::newRow("no date") << "31.31.31x"
                                 << "10:00";
        QTest::newRow("hour 24") << FormatShortDate(QDate(2020, 1, 1)) << "24:00";
        QTest::newRow("minute 60") << FormatShortDate(QDate(2020, 1, 1)) << "10:60";
        QTest::newRow("one digit") << FormatShortDate(QDate(2020, 1, 1)) << "9:05";
        QTest::newRow("hex") << FormatShortDate(QDate(2020, 1, 1)) << "1A:00";
        QTest::newRow("five digits") << FormatShortDate(QDate(2020, 1, 1)) << "12345";
        QTest::newRow("letter as separator") << FormatShortDate(QDate(2020, 1, 1)) << "12x34";
        QTest::newRow("text after the minutes") << FormatShortDate(QDate(2020, 1, 1)) << "12:34x";
        QTest::newRow("seconds after another separator")
            << FormatShortDate(QDate(2020, 1, 1)) << "12:34.56";
        // Old firmware folds dates into a decade; the range is checked before that.
        QTest::newRow("2100, old firmware") << FormatShortDate(QDate(2100, 1, 1)) << "10:00";
        QTest::newRow("9999, old firmware") << FormatShortDate(QDate(9999, 12, 31)) << "10:00";
        QTest::newRow("1999, old firmware") << FormatShortDate(QDate(1999, 12, 31)) << "10:00";
    }
    void writeRefusesDateAndTime()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The end of the row's name selects the firmware, so a row meant for old firmware must
        // keep that ending.
        const bool oldFirmware = QByteArray(QTest::currentDataTag()).endsWith("old firmware");
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        // New firmware: no decade folding; old firmware (2.x) folds.
        InstrumentIdentity known;
        known.firmwareMajor = oldFirmware ? 0x02 : 0x04;
        flows.setIdentity(known);
        // The typed texts are passed beside empty entries, so the refusal can only come from the
        // texts.
        const FlowOutcome out = flows.writeSettings(InstrumentEntries{}, ClockFields{date, time});
        QVERIFY(out.ran);
        // A refusal counts as a flow that ran, unlike a call that never starts and reports ran as
        // false. It must come before the first request, so that the instrument is not left with
        // half of the settings, and it must release the busy state.
        QVERIFY(out.refused);
        QVERIFY(!out.ok);
        QCOMPARE(out.messages.size(), 1);
        // The refusal quotes the field as typed.
        QVERIFY(out.messages[0].text.contains(date) || out.messages[0].text.contains(time));
        QVERIFY(rig.requests().isEmpty());
        QVERIFY(!flows.busy());
    }

    // Typed entries pass the same checks: the command line hands its options over as they are.
    void writeRefusesTypedEntries_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("message");
        QTest::newRow("1999") << QDate(1999, 12, 31) << QTime(10, 0)
                              << "The instrument takes dates from 2000 to 2099 only ("
                                     + FormatShortDate(QDate(1999, 12, 31)) + ").";
        QTest::newRow("2100") << QDate(2100, 1, 1) << QTime(10, 0)
                              << "The instrument takes dates from 2000 to 2099 only ("
                                     + FormatShortDate(QDate(2100, 1, 1)) + ").";
        // An invalid time has no text to quote, so the message shows empty quotation marks.
        QTest::newRow("no time") << QDate(2020, 1, 1) << QTime()
                                 << "\"\" is no valid time; enter it as hh:nn.";
    }
    void writeRefusesTypedEntries()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, message);
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        const FlowOutcome out = flows.writeSettings({date, time, false});
        QVERIFY(out.refused);
        QCOMPARE(Messages(out.messages), QStringList{message});
        QVERIFY(rig.requests().isEmpty());
    }

    // Exact takes hh:nn with a colon and nothing more. Field also accepts another separator and
    // trailing seconds, which it drops: 09:05:30 gives 9:05. Both insist on two-digit hours below
    // 24 and answer anything else with an invalid QTime.
    void entryTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("exact");
        QTest::addColumn<QTime>("field");
        QTest::newRow("hh:nn") << "09:05" << QTime(9, 5) << QTime(9, 5);
        QTest::newRow("last minute") << "23:59" << QTime(23, 59) << QTime(23, 59);
        QTest::newRow("other separator") << "09.05" << QTime() << QTime(9, 5);
        QTest::newRow("seconds") << "09:05:30" << QTime() << QTime(9, 5);
        QTest::newRow("hour 24") << "24:00" << QTime() << QTime();
        QTest::newRow("one digit") << "9:05" << QTime() << QTime();
    }
    void entryTimes()
    {
        QFETCH(QString, text);
        QFETCH(QTime, exact);
        QFETCH(QTime, field);
        QCOMPARE(ParseEntryTime(text, TimeText::Exact), exact);
        QCOMPARE(ParseEntryTime(text, TimeText::Field), field);
    }

    // Shows which source wins and how the year is sent. Old firmware gets 2013 folded into the
    // decade from 2000, so the year byte is 03; new firmware gets 13. An empty date or the PC
    // clock option takes both date and time from the PC, so the typed 12:30 gives way to 08:05.
    void writeDateSources_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("usePc");
        QTest::addColumn<QByteArray>("dateRequest");
        QTest::addColumn<QByteArray>("timeRequest");
        const QString may3 = FormatShortDate(QDate(2013, 5, 3));
        QTest::newRow("old firmware folds")
            << 0x02 << 0x11 << may3 << false << Req(0, 0x08, 0x03, 0x05, 0x03)
            << Req(0, 0x09, 0x12, 0x30);
        QTest::newRow("new firmware as typed")
            << 0x03 << 0x13 << may3 << false << Req(0, 0x08, 0x03, 0x05, 0x13)
            << Req(0, 0x09, 0x12, 0x30);
        QTest::newRow("empty date: PC clock")
            << 0x04 << 0x00 << QString() << false << Req(0, 0x08, 0x10, 0x03, 0x14)
            << Req(0, 0x09, 0x08, 0x05);
        QTest::newRow("use PC date") << 0x04 << 0x00 << may3 << true
                                     << Req(0, 0x08, 0x10, 0x03, 0x14) << Req(0, 0x09, 0x08, 0x05);
    }
    void writeDateSources()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, date);
        QFETCH(bool, usePc);
        QFETCH(QByteArray, dateRequest);
        QFETCH(QByteArray, timeRequest);
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        InstrumentIdentity known;
        known.firmwareMajor = quint8(major);
        known.firmwareMinor = quint8(minor);
        flows.setIdentity(known);
        InstrumentEntries entries;
        entries.usePcClock = usePc;
        QVERIFY(flows.writeSettings(entries, ClockFields{date, QStringLiteral("12:30")}).ok);
        // value() returns an empty array when a request is missing, so a sequence that is too
        // short fails the comparison instead of stopping on an invalid index.
        QCOMPARE(rig.requests().value(0), dateRequest);
        QCOMPARE(rig.requests().value(1), timeRequest);
    }

    // The last column tells whether a failure reaches the user as a message. That holds only for
    // clearing the log; the other three fail without one.
    void serviceCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("reportsFailure");
        QTest::newRow("selftest") << int(ServiceCommand::SelfTest) << Req(0x1A, 0x07) << false;
        QTest::newRow("calibration")
            << int(ServiceCommand::Calibration) << Req(0x1A, 0x0C) << false;
        QTest::newRow("reset") << int(ServiceCommand::Reset) << Req(0x1A, 0x0A, 1) << false;
        QTest::newRow("clear log") << int(ServiceCommand::ClearLog) << Req(0x1A, 0x0B) << true;
    }
    void serviceCommands()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, request);
        QFETCH(bool, reportsFailure);
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        // These commands go to the instrument's own address and not to address 0, so without a
        // known identity the flow does not start and sends nothing.
        QVERIFY(!flows.runServiceCommand(ServiceCommand(command)).ran);  // no "Instr. ID" yet
        QVERIFY(rig.requests().isEmpty());

        InstrumentIdentity known;
        known.address = 0x1A;
        flows.setIdentity(known);
        FlowOutcome out = flows.runServiceCommand(ServiceCommand(command));
        QVERIFY(out.ok);
        QVERIFY(out.messages.isEmpty());
        QCOMPARE(rig.requests(), QList<QByteArray>{request});

        // The box now answers with a refusal instead of staying silent, so the same command fails
        // although the exchange itself took place.
        rig.box().faults().negativeAck = true;
        out = flows.runServiceCommand(ServiceCommand(command));
        QVERIFY(!out.ok);
        QCOMPARE(Messages(out.messages),
                 reportsFailure ? QStringList{kCommunicationError} : QStringList{});
        // The exchange log is the only trace of the unreported ones.
        QVERIFY(rig.log.contains(QStringLiteral("OUT TRUE : ") + BytesToHexText(request)));
    }

    // Tries to start other flows from inside a running one, as an event loop pumped during a wait
    // could do. Each attempt must return at once with ran false and leave the outer flow
    // undisturbed.
    void busyFlowsStartNothing()
    {
        SimRig rig(false, kPcNow);
        InstrumentFlows flows(*rig.channel, rig.folders, rig.wallClock);
        QList<bool> started;
        flows.setHooks(PumpOnly([&] {
            started << flows.readInstrument(true).ran << flows.writeSettings({}).ran
                    << flows.runServiceCommand(ServiceCommand::SelfTest).ran
                    << flows.loadNewData().ran;
        }));
        QVERIFY(flows.readInstrument(true).ran);
        // Without this check the test would also pass if the hook had never been called.
        QVERIFY(!started.isEmpty());
        QVERIFY(!started.contains(true));
        QVERIFY(!flows.busy());
    }
};

// Runs the tests with a core application only, without a GUI. The moc output has to be included
// after the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestInstrumentFlows)
#include "tst_instrumentflows.moc"
