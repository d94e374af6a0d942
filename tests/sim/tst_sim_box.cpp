// The simulated box and module, driven with request frames as the program builds them and read back
// at the answer positions that the exchanges use.
#include "codec/bytes.h"
#include "codec/codec.h"
#include "protocol/frame.h"
#include "sim/device.h"

#include <QtTest>

#include <cmath>

using namespace vek;
using namespace vek::sim;

namespace {

// One exchange on an unpaced line: the request goes in at tick, the answer is collected a
// second later (well after any answer of the model).
struct Result {
    // Everything the line delivered, doubled DLE bytes and stale bytes included, so a test can
    // check what was sent as well as what was decoded.
    QByteArray raw;
    // The extracted frame with DLE doubling undone; the positions named in the tests count from
    // its first byte.
    QByteArray frame;
    bool accepted = false;
    // The size of the undoubled frame. The end positions, such as L-5, are counted back from it,
    // so it can be smaller than raw.size().
    int L = 0;
};

Result Exchange(SimBox& box, const QByteArray& request, quint32& tick)
{
    box.receive(request, tick);
    // tick is the caller's variable, so consecutive exchanges on one box are a second apart and
    // time never runs backwards between them.
    tick += 1000;
    Result r;
    // The limit lies well above the largest answer used here, a whole memory read of 8204 bytes
    // plus doubled DLEs, so one call collects everything.
    r.raw = box.takeArrived(tick, 100000);
    const ExtractedFrame f = ExtractFrame(r.raw);
    r.frame = f.frame;
    r.accepted = f.accepted;
    r.L = int(f.frame.size());
    return r;
}

// The tick of the tests that do not look at time; it only ever moves forward.
quint32 gTick = 5000;

// The counter is not reset between tests. That is harmless because each test builds its own box,
// and only differences between ticks seen by that box matter.
Result Exchange(SimBox& box, const QByteArray& request)
{
    return Exchange(box, request, gTick);
}

// Address 0 is the default because the box answers it as well as its own address 0x1A;
// errorAnswers shows that 0x33 is refused.
Result Module(SimBox& box, quint8 cmd, quint8 p1 = 0, quint8 p2 = 0, quint8 p3 = 0, quint8 addr = 0)
{
    return Exchange(box, BuildModuleRequest(addr, cmd, p1, p2, p3));
}

// The letter travels as the first content byte and comes back at position 4 of the answer, with
// the status at position 5.
Result Box(SimBox& box, char letter, const QByteArray& data = {})
{
    return Exchange(box, BuildBoxRequest(quint8(letter), data));
}

// Answer data of a data answer: positions 4..L-5.
QByteArray DataOf(const Result& r)
{
    // Eight bytes are not data: four of head (DLE, STX, kind, length) and four of tail (two CRC
    // bytes, DLE, ETX). An instrument data answer with L = 21 therefore holds 13 bytes.
    return r.frame.mid(4, r.L - 8);
}

// Page data of a data memory answer, after checking its CRC at L-6, L-5 over 4..L-7.
QByteArray PagesOf(const Result& r, bool* crcOk)
{
    // The sum also covers the start and count bytes at 4 and 5, so a damaged echo fails the check
    // just like a damaged page.
    const quint16 crc = Crc16(r.frame, 4, r.L - 7);
    // The carried value is stored high byte first. This CRC belongs to the data memory answer and
    // sits in front of the frame's own CRC field at L-4, L-3.
    const quint16 carried = quint16(ByteAt(r.frame, r.L - 6) << 8 | ByteAt(r.frame, r.L - 5));
    *crcOk = crc == carried;
    // Twelve bytes surround the pages: four of head, start and count, the two CRC bytes and four
    // of tail. One page of 32 bytes gives L = 44.
    return r.frame.mid(6, r.L - 12);
}

// The size is given because the bytes include a zero, at which a plain C string would end. Tests
// compare this answer with the raw bytes, not with an extracted frame.
const QByteArray kNoData("\x10\x02\x13\x00\x10\x03", 6);

}  // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the rows for
// the slot it is named after. Every test makes its own box, once per row, so settings and faults
// cannot leak from one to the next.
class TestSimBox : public QObject {
    Q_OBJECT

private slots:
    void instrumentData();
    void radioModuleData();
    void pageReads_data();
    void pageReads();
    void statusBlockFollowsFirmware();
    void settingsWrittenAndReadBack_data();
    void settingsWrittenAndReadBack();
    void dateAndTime();
    void refusedDateAndTime_data();
    void refusedDateAndTime();
    void clockRunsWithTick();
    void serviceCommands_data();
    void serviceCommands();
    void clearLogKeepsStatusBlock();
    void dleDoubledInAnswers_data();
    void dleDoubledInAnswers();
    void dleInRequestsNotDoubled();
    void errorAnswers_data();
    void errorAnswers();
    void lengthBytePastTheEnd();
    void requestInPieces();
    void boxVersion();
    void tagWriteThenRead();
    void tagWriteRefused();
    void unknownBoxLetter();
    void noDataAnswers_data();
    void noDataAnswers();
    void negativeAcknowledgement();
    void corruptCrc();
    void noAnswerAndFailNext();
    void staleBytesBeforeAnswer();
    void boxUnplugged();
    void noiseInjected();
    void splitAnswerTiming();
    void pacing();
    void pacingAcrossTickWrap();
};

void TestSimBox::instrumentData()
{
    SimBox box;
    box.state().date = QDate(2009, 12, 31);
    box.state().time = QTime(23, 45, 0);
    box.state().serial = 0xABCDEF;
    const Result r = Module(box, CmdReadInstrumentData);
    QVERIFY(r.accepted);
    QCOMPARE(ByteAt(r.frame, 2), kFrameKindModule);
    QCOMPARE(r.L, 21);
    const QByteArray data = DataOf(r);
    // The clock goes out as BCD: 23 45 is the time and 31 12 09 the date. The serial follows as
    // three bytes, high byte first, and the type comes last.
    QCOMPARE(data.toHex(' '), QByteArray("1a 00 23 45 31 12 09 ab cd ef 03 12 01"));
    // Decoding the same bytes with the program's own decoder ties the model to the code that will
    // read it; the hex comparison alone would not show that they agree.
    const InstrumentIdentity decoded = DecodeInstrumentData(data);
    QCOMPARE(decoded.serial, quint32(0xABCDEF));
    QCOMPARE(decoded.address, quint8(0x1A));
}

void TestSimBox::radioModuleData()
{
    SimBox box;
    box.state().radioSerial = 654321;  // 0x09FBF1
    box.state().radioFwMajor = 0x02;
    box.state().radioFwMinor = 0x05;
    box.state().preferredBaseId = 0x7C;
    const Result r = Module(box, CmdReadRadioModule);
    QVERIFY(r.accepted);
    // The serial is binary here, not BCD: 654321 appears as 09 fb f1, high byte first, and the two
    // firmware bytes and the base ID follow it.
    QCOMPARE(DataOf(r).toHex(' '), QByteArray("00 00 09 fb f1 02 05 7c"));
    const RadioModule decoded = DecodeRadioModuleData(DataOf(r));
    QCOMPARE(decoded.serial, quint32(654321));
}

// firstPage and pages state what must come back for the requested start and count. The two pairs
// differ where count 0 means one page, where 0 with 255 means all 256 pages, and where the range
// runs past page 255.
void TestSimBox::pageReads_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("pages");
    QTest::newRow("settings page") << 0 << 0 << 0 << 1;
    QTest::newRow("whole memory") << 0 << 255 << 0 << 256;
    QTest::newRow("block of 7") << 7 << 7 << 7 << 7;
    QTest::newRow("final block of 4") << 252 << 4 << 252 << 4;
    // Pages 250 to 255 are the last six, so a request for ten yields six and L = 6 * 32 + 12 =
    // 204.
    QTest::newRow("cut at the end") << 250 << 10 << 250 << 6;
    QTest::newRow("last page") << 255 << 1 << 255 << 1;
    QTest::newRow("count 0 elsewhere") << 5 << 0 << 5 << 1;
    // Count 255 means the whole memory only from page 0. From page 1 it is an ordinary count that
    // ends exactly at page 255.
    QTest::newRow("255 from page 1") << 1 << 255 << 1 << 255;
}

void TestSimBox::pageReads()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, firstPage);
    QFETCH(int, pages);
    SimBox box;
    const Result r = Module(box, CmdReadDataMemory, quint8(start), quint8(count));
    QVERIFY(r.accepted);
    QCOMPARE(r.L, pages * kDataMemoryPageSize + 12);
    QCOMPARE(ByteAt(r.frame, 4), quint8(start));
    // The count is echoed as requested even when fewer pages follow: start 250 with count 10
    // returns a 10 but only six pages. The reader has to take the real size from L.
    QCOMPARE(ByteAt(r.frame, 5), quint8(count));
    bool crcOk = false;
    const QByteArray data = PagesOf(r, &crcOk);
    QVERIFY(crcOk);
    QCOMPARE(data,
             box.state().image.mid(firstPage * kDataMemoryPageSize, pages * kDataMemoryPageSize));
    // The answer ends with the CRC field and DLE ETX.
    QCOMPARE(r.frame.right(4).toHex(' '), QByteArray("00 00 10 03"));
}

void TestSimBox::statusBlockFollowsFirmware()
{
    SimBox box;
    // The firmware fields are changed after the box was built, so the status block must pick them
    // up when it is read, not only at construction. Both ways of reading the version have to
    // agree.
    box.state().fwMajor = 0x04;
    box.state().fwMinor = 0x01;
    bool crcOk = false;
    const QByteArray page = PagesOf(Module(box, CmdReadDataMemory, 0, 0), &crcOk);
    QVERIFY(crcOk);
    QCOMPARE(ByteAt(page, kOffsetFirmwareMajor), quint8(0x04));
    QCOMPARE(ByteAt(page, kOffsetFirmwareMinor), quint8(0x01));
    const InstrumentIdentity id = DecodeInstrumentData(DataOf(Module(box, CmdReadInstrumentData)));
    QCOMPARE(id.firmwareMajor, quint8(0x04));
    QCOMPARE(id.firmwareMinor, quint8(0x01));
}

// Each row pairs a command with the value it stores and the offset in page 0 where that value must
// then appear.
void TestSimBox::settingsWrittenAndReadBack_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("offset");
    QTest::newRow("temperature alarm")
        << int(CmdSetTemperatureAlarm) << 0xFF << kOffsetTemperatureAlarm;
    QTest::newRow("alarm off") << int(CmdSetTemperatureAlarm) << 0 << kOffsetTemperatureAlarm;
    QTest::newRow("cylinder 3000") << int(CmdSetCylinderType) << 0xBB << kOffsetCylinderType;
    QTest::newRow("location BMR") << int(CmdSetRegulatorLocation) << 0xAA
                                  << kOffsetRegulatorLocation;
    QTest::newRow("time remaining 0 psi")
        << int(CmdSetTimeRemaining) << 0x00 << kOffsetTimeRemaining;
    QTest::newRow("tag memory keep") << int(CmdSetTagMemory) << 0xAA << kOffsetTagMemory;
}

void TestSimBox::settingsWrittenAndReadBack()
{
    QFETCH(int, cmd);
    QFETCH(int, value);
    QFETCH(int, offset);
    SimBox box;
    // This request carries the box's own address 0x1A instead of the default 0, so it also covers
    // an explicitly addressed command.
    const Result ack = Module(box, quint8(cmd), quint8(value), 0, 0, 0x1A);
    QVERIFY(ack.accepted);
    // An acknowledgement has three content bytes, the address, the command and ACK or NAK, and 3 +
    // 8 gives 11.
    QCOMPARE(ack.L, 11);
    QCOMPARE(ByteAt(ack.frame, 4), quint8(0x1A));
    QCOMPARE(ByteAt(ack.frame, 5), quint8(cmd));
    QCOMPARE(ByteAt(ack.frame, 6), kAck);
    bool crcOk = false;
    // Start 0 with count 0 reads page 0, which holds the settings, so the value is checked through
    // the protocol and not by looking into the state.
    const QByteArray page = PagesOf(Module(box, CmdReadDataMemory, 0, 0), &crcOk);
    QVERIFY(crcOk);
    QCOMPARE(page.size(), kDataMemoryPageSize);
    QCOMPARE(ByteAt(page, offset), quint8(value));
}

void TestSimBox::dateAndTime()
{
    SimBox box;
    // The parameters are BCD in the order day, month, year; 29 February is valid because 2008 is a
    // leap year.
    QCOMPARE(ByteAt(Module(box, CmdSetDate, 0x29, 0x02, 0x08).frame, 6), kAck);
    QCOMPARE(ByteAt(Module(box, CmdSetTime, 0x07, 0x05).frame, 6), kAck);
    const QByteArray data = DataOf(Module(box, CmdReadInstrumentData));
    QCOMPARE(data.mid(2, 5).toHex(' '), QByteArray("07 05 29 02 08"));
    QCOMPARE(box.state().date, QDate(2008, 2, 29));
    bool crcOk = false;
    const QByteArray page = PagesOf(Module(box, CmdReadDataMemory, 0, 0), &crcOk);
    // The status block keeps the setting as day, month, year, hour, minute, whereas the instrument
    // data answer puts the time in front of the date. Mixing up the two orders would break one of
    // these comparisons.
    QCOMPARE(page.mid(kOffsetClockSetting, 5).toHex(' '), QByteArray("29 02 08 07 05"));
}

// The rows cover both kinds of bad value: a byte with a digit above 9, such as 0x1A or 0x6F, and
// proper BCD that names no real date or time, such as month 13 or hour 24.
void TestSimBox::refusedDateAndTime_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("p1");
    QTest::addColumn<int>("p2");
    QTest::addColumn<int>("p3");
    QTest::newRow("29 Feb in a common year") << int(CmdSetDate) << 0x29 << 0x02 << 0x09;
    QTest::newRow("day not BCD") << int(CmdSetDate) << 0x1A << 0x02 << 0x09;
    QTest::newRow("month 13") << int(CmdSetDate) << 0x01 << 0x13 << 0x09;
    QTest::newRow("hour 24") << int(CmdSetTime) << 0x24 << 0x00 << 0;
    QTest::newRow("minute not BCD") << int(CmdSetTime) << 0x10 << 0x6F << 0;
}

void TestSimBox::refusedDateAndTime()
{
    QFETCH(int, cmd);
    QFETCH(int, p1);
    QFETCH(int, p2);
    QFETCH(int, p3);
    SimBox box;
    const QDate date = box.state().date;
    const QTime time = box.state().time;
    const QByteArray before = box.state().image;
    // A refusal is still a well-formed acknowledgement frame; only the byte at position 6 tells it
    // from success.
    QCOMPARE(ByteAt(Module(box, quint8(cmd), quint8(p1), quint8(p2), quint8(p3)).frame, 6), kNak);
    QCOMPARE(box.state().date, date);
    // Hour and minute are compared without the seconds, because the simulated clock moves with the
    // tick.
    QCOMPARE(box.state().time.hour(), time.hour());
    QCOMPARE(box.state().time.minute(), time.minute());
    QCOMPARE(box.state().image.mid(kOffsetClockSetting, 5), before.mid(kOffsetClockSetting, 5));
}

void TestSimBox::clockRunsWithTick()
{
    SimBox box;
    box.state().date = QDate(2005, 12, 31);
    box.state().time = QTime(23, 58, 30);
    quint32 tick = 100;
    // The first tick a box sees is the starting point of its clock, so this exchange is needed
    // before any elapsed time can be measured.
    Exchange(box, BuildModuleRequest(0, CmdReadInstrumentData, 0, 0, 0), tick);  // tick 100 seen
    // This overwrites the second that Exchange added, so the next request comes exactly 150 s
    // after the first: 23:58:30 becomes 00:01:00 and day, month and year all roll over.
    tick = 100 + 150000;  // two and a half minutes later
    const QByteArray data =
        DataOf(Exchange(box, BuildModuleRequest(0, CmdReadInstrumentData, 0, 0, 0), tick));
    QCOMPARE(data.mid(2, 5).toHex(' '), QByteArray("00 01 01 01 06"));
}

void TestSimBox::serviceCommands_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("p1");
    QTest::addColumn<int>("ack");
    QTest::newRow("self test") << int(CmdSelfTest) << 0 << int(kAck);
    QTest::newRow("calibration") << int(CmdStartCalibration) << 0 << int(kAck);
    QTest::newRow("reset") << int(CmdResetInstrument) << 1 << int(kAck);
    // Reset is carried out only with 1 in the first parameter; with 0 it is refused by a NAK.
    QTest::newRow("reset without its key") << int(CmdResetInstrument) << 0 << int(kNak);
    // An unknown command code in a sound frame gets a NAK from the module, not one of the box's
    // frame error codes.
    QTest::newRow("code 3 is no command") << 3 << 0 << int(kNak);
    QTest::newRow("code 0x20 is no command") << 0x20 << 0 << int(kNak);
}

void TestSimBox::serviceCommands()
{
    QFETCH(int, cmd);
    QFETCH(int, p1);
    QFETCH(int, ack);
    SimBox box;
    const Result r = Module(box, quint8(cmd), quint8(p1));
    QVERIFY(r.accepted);
    QCOMPARE(int(ByteAt(r.frame, 6)), ack);
}

void TestSimBox::clearLogKeepsStatusBlock()
{
    SimBox box;
    const QByteArray before = box.state().image;
    // The log area must hold something other than 0xFF beforehand, or the comparison after the
    // clear would succeed even if nothing had been erased.
    QVERIFY(before.mid(kStatusBlockSize).count(char(0xFF)) < before.size() - kStatusBlockSize);
    QCOMPARE(ByteAt(Module(box, CmdClearLogData).frame, 6), kAck);
    bool crcOk = false;
    const QByteArray all = PagesOf(Module(box, CmdReadDataMemory, 0, 255), &crcOk);
    QVERIFY(crcOk);
    QCOMPARE(all.left(kStatusBlockSize), before.left(kStatusBlockSize));
    QCOMPARE(all.mid(kStatusBlockSize),
             QByteArray(kDataMemoryImageSize - kStatusBlockSize, char(0xFF)));
}

void TestSimBox::dleDoubledInAnswers_data()
{
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<quint8>("type");
    QTest::addColumn<int>("doubled");  // content bytes 0x10, each sent twice
    QTest::addColumn<QByteArray>("rawEnd");
    // The five are two in the time (10 10) and three in the serial (10 10 10); the type byte 01
    // ends the content.
    QTest::newRow("clock and serial")
        << quint32(0x101010) << QTime(10, 10) << quint8(0x01) << 5 << QByteArray("01 00 00 10 03");
    // Right before the CRC field: a DLE left single there would still pass frame extraction.
    QTest::newRow("last content byte")
        << quint32(12345) << QTime(9, 30) << quint8(0x10) << 1 << QByteArray("10 10 00 00 10 03");
}

void TestSimBox::dleDoubledInAnswers()
{
    QFETCH(quint32, serial);
    QFETCH(QTime, time);
    QFETCH(quint8, type);
    QFETCH(int, doubled);
    QFETCH(QByteArray, rawEnd);
    SimBox box;
    box.state().date = QDate(2009, 12, 31);
    box.state().serial = serial;
    box.state().time = time;
    box.state().type = type;
    const Result r = Module(box, CmdReadInstrumentData);
    QVERIFY(r.accepted);
    const InstrumentIdentity decoded = DecodeInstrumentData(DataOf(r));
    QCOMPARE(decoded.serial, serial);
    QCOMPARE(decoded.type, type);
    QCOMPARE(DataOf(r).mid(2, 2),
             QByteArray::fromHex(time.toString(QStringLiteral("hhmm")).toLatin1()));
    // Each content byte 0x10 sent twice; head and tail stay single.
    QCOMPARE(r.raw.size(), r.L + doubled);
    QVERIFY(r.raw.startsWith(QByteArray("\x10\x02\x03\x0D", 4)));
    // rawEnd is spaced hex, so n bytes take 3n - 1 characters: 14 characters give (14 + 1) / 3 = 5
    // bytes to compare.
    QCOMPARE(r.raw.right(int(rawEnd.size() + 1) / 3).toHex(' '), rawEnd);

    // Page data full of DLEs still arrives whole and passes its CRC.
    box.state().image.replace(0, kDataMemoryPageSize, QByteArray(kDataMemoryPageSize, char(0x10)));
    const Result page = Module(box, CmdReadDataMemory, 0, 0);
    QVERIFY(page.accepted);
    bool crcOk = false;
    QCOMPARE(PagesOf(page, &crcOk), box.state().image.left(kDataMemoryPageSize));
    QVERIFY(crcOk);
}

void TestSimBox::dleInRequestsNotDoubled()
{
    // The check byte of 00 0A 01 00 00 is 0x10 and goes out single; the box still takes the frame.
    SimBox box;
    const QByteArray request = BuildModuleRequest(0, CmdResetInstrument, 1, 0, 0);
    QCOMPARE(ByteAt(request, 9), quint8(0x10));
    const Result r = Exchange(box, request);
    QVERIFY(r.accepted);
    QCOMPARE(ByteAt(r.frame, 6), kAck);
    // The request is recorded exactly as sent, which shows that the box did not treat the single
    // 0x10 as half of a pair.
    QCOMPARE(box.requestsSeen(), QList<QByteArray>{request});

    // A tag whose Base-ID bytes hold 10 03 is cut by its length byte, not at that DLE ETX.
    QByteArray base("B:\x03 \x00\x10\x03", 7);
    base = base.leftJustified(30, ' ');
    QCOMPARE(ByteAt(Box(box, 'W', base).frame, 5), kBoxStatusOk);
    QCOMPARE(Box(box, 'R').frame.mid(7, 30), base);
}

void TestSimBox::errorAnswers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    // Each bad request starts from a good one and has a single byte changed, so only the fault
    // under test can cause the answer.
    QByteArray shortLength = BuildModuleRequest(0, 1, 0, 0, 0);
    shortLength[3] = 5;
    QByteArray badCheck = BuildModuleRequest(0, 1, 0, 0, 0);
    badCheck[9] = char(0x05);
    QByteArray boxNoLetter = QByteArray("\x10\x02\x01\x00\x00\x00\x10\x03", 8);
    QByteArray unknownKind = BuildModuleRequest(0, 1, 0, 0, 0);
    unknownKind[2] = 0x07;
    QTest::newRow("length byte 5") << shortLength << int(kErrorLength);
    QTest::newRow("box request without letter") << boxNoLetter << int(kErrorLength);
    QTest::newRow("unknown frame kind") << unknownKind << int(kErrorLength);
    QTest::newRow("check byte") << badCheck << int(kErrorCheckByte);
    // The check byte is built for address 0x33 and is correct, so the request gets as far as the
    // address test.
    QTest::newRow("other address") << BuildModuleRequest(0x33, 1, 0, 0, 0) << int(kErrorAddress);
    // The code -1 marks the row that must get a normal module answer instead of an error frame.
    QTest::newRow("own address") << BuildModuleRequest(0x1A, 1, 0, 0, 0) << -1;
}

void TestSimBox::errorAnswers()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    SimBox box;
    const Result r = Exchange(box, request);
    QVERIFY(r.accepted);
    if (code < 0) {
        QCOMPARE(ByteAt(r.frame, 2), kFrameKindModule);
        QCOMPARE(ByteAt(r.frame, 4), quint8(0x1A));
        return;
    }
    // An error frame has kind 1f and one content byte, the code. QByteArray::number adds no
    // leading zero, so this comparison works only for codes of 0x10 and above.
    QCOMPARE(r.frame.toHex(' '),
             QByteArray("10 02 1f 01 ") + QByteArray::number(code, 16) + " 00 00 10 03");
}

void TestSimBox::lengthBytePastTheEnd()
{
    // A length byte of 7 in a 14-byte frame: the box waits for the missing byte, then takes the
    // quiet line as the end and answers with the length error.
    SimBox box;
    QByteArray request = BuildModuleRequest(0, 1, 0, 0, 0);
    // A good module request has length 6 for positions 4 to 9, and 6 + 8 makes 14 bytes. With 7
    // the box expects 15, one more than it ever gets.
    request[3] = 7;
    box.receive(request, 1000);
    // One millisecond before the silence limit the request still counts as unfinished, so this and
    // the next call pin down the exact limit.
    QVERIFY(box.takeArrived(1000 + kRequestSilenceMs - 1, 100).isEmpty());
    const QByteArray raw = box.takeArrived(1000 + kRequestSilenceMs, 100);
    QCOMPARE(raw.toHex(' '), QByteArray("10 02 1f 01 f0 00 00 10 03"));
    // The next good request is answered as usual.
    box.receive(BuildModuleRequest(0, 1, 0, 0, 0), 2000);
    const ExtractedFrame next = ExtractFrame(box.takeArrived(2000, 100));
    QVERIFY(next.accepted);
    QCOMPARE(ByteAt(next.frame, 4), quint8(0x1A));
}

void TestSimBox::requestInPieces()
{
    SimBox box;
    const QByteArray request = BuildModuleRequest(0, CmdReadRadioModule, 0, 0, 0);
    // Five bytes end right after the address, so the box must keep a partial frame between calls.
    // The junk is dropped and does not show up in requestsSeen().
    box.receive(QByteArray("\xAA\x55", 2) + request.left(5), 0);  // junk before the head
    QVERIFY(box.takeArrived(10, 100).isEmpty());
    box.receive(request.mid(5), 20);
    const ExtractedFrame f = ExtractFrame(box.takeArrived(20, 100));
    QVERIFY(f.accepted);
    QCOMPARE(f.frame.size(), 16);
    QCOMPARE(box.requestsSeen(), QList<QByteArray>{request});
}

void TestSimBox::boxVersion()
{
    SimBox box;
    box.state().boxFwMajor = 0;
    box.state().boxFwMinor = 9;
    box.state().boxFwBuild = 9;
    const QByteArray request = BuildBoxRequest('V', {});
    QCOMPARE(request.size(), 9);
    const Result r = Exchange(box, request);
    QVERIFY(r.accepted);
    QCOMPARE(ByteAt(r.frame, 2), kFrameKindBox);
    QCOMPARE(ByteAt(r.frame, 5), kBoxStatusOk);
    QCOMPARE(r.frame.mid(6, 3).toHex(' '), QByteArray("00 09 09"));
    // The content is the letter, the status and three version bytes, and 5 + 8 gives 13.
    QCOMPARE(r.L, 13);
}

void TestSimBox::tagWriteThenRead()
{
    SimBox box;
    const Result w = Box(box, 'W', "P:ABC");
    QVERIFY(w.accepted);
    QCOMPARE(ByteAt(w.frame, 5), kBoxStatusOk);
    QCOMPARE(w.L, 11);  // status 0 and no payload
    const Result r = Box(box, 'R');
    QVERIFY(r.accepted);
    QCOMPARE(ByteAt(r.frame, 5), kBoxStatusOk);
    QCOMPARE(r.L - 11, kTagPayloadSize);  // payload 7..L-5
    // A short tag comes back padded with zero bytes to the full payload size, so a reader cannot
    // learn the written length from L.
    QCOMPARE(r.frame.mid(7, kTagPayloadSize),
             QByteArray("P:ABC").leftJustified(kTagPayloadSize, '\0'));

    // A base station tag with its 0x10 bytes comes back whole through the doubling.
    const QByteArray base =
        QByteArray("B:\x10 \x00\x10\x10", 7).leftJustified(kTagPayloadSize, ' ');
    QCOMPARE(ByteAt(Box(box, 'W', base).frame, 5), kBoxStatusOk);
    const Result again = Box(box, 'R');
    QCOMPARE(again.frame.mid(7, kTagPayloadSize), base);
    // The tag holds three bytes 0x10, each sent twice, so the raw answer is three bytes longer
    // than the frame.
    QCOMPARE(again.raw.size(), again.L + 3);
}

void TestSimBox::tagWriteRefused()
{
    SimBox box;
    const QByteArray tag = box.state().tag;
    // The tag is one byte over the limit. The box reports this in the status byte of an ordinary
    // answer and leaves the stored tag as it was.
    const Result r = Box(box, 'W', QByteArray(31, 'X'));
    QVERIFY(r.accepted);
    QCOMPARE(ByteAt(r.frame, 5), kBoxStatusBadTagLength);
    QCOMPARE(box.state().tag, tag);
}

void TestSimBox::unknownBoxLetter()
{
    SimBox box;
    const Result r = Box(box, 'Q');
    QVERIFY(r.accepted);
    QCOMPARE(ByteAt(r.frame, 4), quint8('Q'));
    QCOMPARE(ByteAt(r.frame, 5), kBoxStatusUnknownCommand);
}

void TestSimBox::noDataAnswers_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("module silent") << false;
    QTest::newRow("module unplugged") << true;
}

void TestSimBox::noDataAnswers()
{
    QFETCH(bool, unplugged);
    SimBox box;
    (unplugged ? box.faults().moduleUnplugged : box.faults().noData) = true;
    const QByteArray image = box.state().image;
    QCOMPARE(Module(box, CmdReadInstrumentData).raw, kNoData);
    QCOMPARE(Module(box, CmdClearLogData).raw, kNoData);
    // The clear command got the no-data answer and must not have been carried out either.
    QCOMPARE(box.state().image, image);
    // The box itself still answers.
    QCOMPARE(ByteAt(Box(box, 'V').frame, 5), kBoxStatusOk);
    // Frame errors are the box's own and come first.
    QByteArray badCheck = BuildModuleRequest(0, 1, 0, 0, 0);
    badCheck[9] = 0;
    QCOMPARE(ByteAt(Exchange(box, badCheck).frame, 4), kErrorCheckByte);
}

void TestSimBox::negativeAcknowledgement()
{
    SimBox box;
    box.faults().negativeAck = true;
    const quint8 before = quint8(box.state().image.at(kOffsetCylinderType));
    const Result r = Module(box, CmdSetCylinderType, 0xBB);
    QVERIFY(r.accepted);
    QCOMPARE(ByteAt(r.frame, 6), kNak);
    QCOMPARE(quint8(box.state().image.at(kOffsetCylinderType)), before);
    // The check above proves something only if the old value differs from the one sent.
    QVERIFY(before != 0xBB);
    // Data answers are not affected.
    QCOMPARE(DataOf(Module(box, CmdReadInstrumentData)).size(), 13);
}

void TestSimBox::corruptCrc()
{
    SimBox box;
    box.faults().corruptCrc = true;
    // Starting from true makes sure that the false seen below was really set by PagesOf.
    bool crcOk = true;
    const QByteArray data = PagesOf(Module(box, CmdReadDataMemory, 0, 0), &crcOk);
    QVERIFY(!crcOk);
    QCOMPARE(data, box.state().image.left(kDataMemoryPageSize));  // the pages themselves are sound
    box.faults().corruptCrc = false;
    PagesOf(Module(box, CmdReadDataMemory, 0, 0), &crcOk);
    QVERIFY(crcOk);
}

void TestSimBox::noAnswerAndFailNext()
{
    SimBox box;
    box.faults().noAnswer = true;
    QVERIFY(Module(box, CmdReadInstrumentData).raw.isEmpty());
    quint32 next = 0;
    QVERIFY(!box.nextArrival(next));
    box.faults().noAnswer = false;

    box.faults().failNextRequests = 2;
    QVERIFY(Module(box, CmdReadInstrumentData).raw.isEmpty());
    // The count of failing requests is shared: one module request and one box request use up the
    // two.
    QVERIFY(Box(box, 'V').raw.isEmpty());
    QVERIFY(Module(box, CmdReadInstrumentData).accepted);
    QCOMPARE(box.faults().failNextRequests, 0);
    // Requests left without an answer are recorded too: one under noAnswer, two failed and one
    // answered make four.
    QCOMPARE(box.requestsSeen().size(), 4);
}

void TestSimBox::staleBytesBeforeAnswer()
{
    SimBox box;
    box.faults().staleBytes = true;
    const Result r = Module(box, CmdReadInstrumentData);
    QVERIFY(!r.raw.startsWith(char(DLE)));
    QVERIFY(r.accepted);
    QCOMPARE(r.L, 21);
    QCOMPARE(ByteAt(r.frame, 4), quint8(0x1A));
}

void TestSimBox::boxUnplugged()
{
    SimBox box;
    box.receive(BuildModuleRequest(0, 1, 0, 0, 0), 0);  // answer queued
    box.faults().boxUnplugged = true;
    // While unplugged the box takes no bytes and returns 0, and this second request is not
    // recorded, so requestsSeen() stays at one below.
    QCOMPARE(box.receive(BuildModuleRequest(0, 1, 0, 0, 0), 10), 0);
    QVERIFY(box.takeArrived(1000, 100).isEmpty());
    quint32 next = 0;
    QVERIFY(!box.nextArrival(next));
    box.faults().boxUnplugged = false;
    QVERIFY(box.takeArrived(2000, 100).isEmpty());  // what was queued is gone with the line
    QCOMPARE(box.requestsSeen().size(), 1);
}

void TestSimBox::noiseInjected()
{
    SimBox box;
    box.injectNoise(QByteArray("\x01\x02\x03", 3), 50);
    quint32 next = 0;
    QVERIFY(box.nextArrival(next));
    QCOMPARE(next, quint32(50));
    // The limit of two leaves the third byte queued, and the next call at the same tick still gets
    // it.
    QCOMPARE(box.takeArrived(50, 2), QByteArray("\x01\x02", 2));
    QCOMPARE(box.takeArrived(50, 10), QByteArray("\x03", 1));
}

void TestSimBox::splitAnswerTiming()
{
    SimBox whole;
    SimBox split;
    split.faults().splitAnswer = true;
    const QByteArray request = BuildModuleRequest(0, CmdReadDataMemory, 0, 0, 0);
    whole.receive(request, 1000);
    const QByteArray expected = whole.takeArrived(1000, 1000);

    split.receive(request, 1000);
    const QByteArray first = split.takeArrived(1000, 1000);
    // Integer division puts the smaller part first when the size is odd.
    QCOMPARE(first.size(), expected.size() / 2);
    QVERIFY(split.takeArrived(1299, 1000).isEmpty());
    quint32 next = 0;
    QVERIFY(split.nextArrival(next));
    // The second half follows 300 ms after the first, so nothing may arrive at 1299.
    QCOMPARE(next, quint32(1300));
    const QByteArray second = split.takeArrived(1300, 1000);
    QCOMPARE(first + second, expected);
}

void TestSimBox::pacing()
{
    // 10 bits a byte at 9600 baud: the 14-byte request, the turnaround, then the answer byte by
    // byte.
    const double byteMs = 10.0 * 1000.0 / 9600.0;
    SimBox box;
    box.setPaced(true);
    box.state().time = QTime(9, 30);  // no 0x10 in the answer: 21 bytes on the line
    const quint32 t0 = 1000;
    box.receive(BuildModuleRequest(0, CmdReadInstrumentData, 0, 0, 0), t0);
    // An answer byte has arrived once its last bit is in: the first after 14 + 1 byte times, the
    // last of 21 after 14 + 21. Both come after the turnaround and are rounded up to whole
    // milliseconds.
    const quint32 firstAt = quint32(std::ceil(t0 + 15 * byteMs + kModuleTurnaroundMs));
    const quint32 lastAt = quint32(std::ceil(t0 + 35 * byteMs + kModuleTurnaroundMs));
    quint32 next = 0;
    QVERIFY(box.nextArrival(next));
    QCOMPARE(next, firstAt);
    QVERIFY(box.takeArrived(firstAt - 1, 100).isEmpty());
    // A byte takes about 1.04 ms, more than one tick, so one millisecond before the last arrival
    // exactly one byte is still missing.
    QCOMPARE(box.takeArrived(lastAt - 1, 100).size(), 20);
    QCOMPARE(box.takeArrived(lastAt, 100).size(), 1);

    // A box request: 9 bytes out, the box's own short turnaround, 13 bytes back.
    box.receive(BuildBoxRequest('V', {}), 2000);
    const quint32 boxLast = quint32(std::ceil(2000 + 22 * byteMs + kBoxTurnaroundMs));
    QCOMPARE(box.takeArrived(boxLast - 1, 100).size(), 12);
    QCOMPARE(box.takeArrived(boxLast, 100).size(), 1);

    // A whole memory answer takes about 8.5 s on the line.
    box.receive(BuildModuleRequest(0, CmdReadDataMemory, 0, 255, 0), 10000);
    int total = 0;
    // Collecting in steps of 200 ms counts the bytes without assuming how many DLEs are doubled;
    // the total then gives the expected end time.
    for (quint32 t = 10000; t < 30000; t += 200)
        total += int(box.takeArrived(t, 100000).size());
    QVERIFY(total >= 8204);  // 8192 bytes of pages and 12 of frame, plus any doubled DLE
    const double expectedEnd = 10000 + (14 + total) * byteMs + kModuleTurnaroundMs;
    QVERIFY(box.takeArrived(30000, 10).isEmpty());
    // A second box with the same memory repeats the read, because the first has already been
    // emptied. One millisecond before the computed end it must lack just the final byte.
    SimBox again;
    again.setPaced(true);
    again.receive(BuildModuleRequest(0, CmdReadDataMemory, 0, 255, 0), 10000);
    QCOMPARE(again.takeArrived(quint32(std::ceil(expectedEnd)) - 1, 100000).size(), total - 1);
}

void TestSimBox::pacingAcrossTickWrap()
{
    SimBox box;
    box.setPaced(true);
    box.state().time = QTime(9, 30);
    // This is 16 ms before the 32-bit tick wraps, so the request goes in before the wrap and the
    // answer arrives after it.
    const quint32 t0 = 0xFFFFFFF0u;
    box.takeArrived(t0, 1);  // first tick seen
    box.receive(BuildModuleRequest(0, CmdReadInstrumentData, 0, 0, 0), t0);
    quint32 next = 0;
    QVERIFY(box.nextArrival(next));
    // 15 byte times are 15.6 ms, which with the turnaround rounds up to 41, and the unsigned sum
    // wraps to 25. Comparing ticks by plain size would take this for the distant past.
    QCOMPARE(next, quint32(t0 + 41));  // wrapped past zero
    QCOMPARE(box.takeArrived(t0 + 62, 100).size(), 21);
}

// The guiless main needs no display. The class is declared in a source file, so its moc output has
// to be included here for the slots to be found.
QTEST_GUILESS_MAIN(TestSimBox)
#include "tst_sim_box.moc"
