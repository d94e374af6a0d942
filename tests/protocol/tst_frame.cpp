/*
 * Checks the functions that build requests, compute check values, cut a frame out of received
 * bytes and print bytes as hex, with expected bytes written out in tables. The two directions
 * differ: a request carries a 0x10 once, while a received 0x10 0x10 shrinks to a single byte.
 * Extraction returns a frame and a separate verdict, so bytes that are not accepted can still be
 * compared. A random test then adds the size limits that hold for any input.
 */
#include "protocol/frame.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vek;

static QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void checkByte_data();
    void checkByte();
    void moduleRequest();
    void boxRequest_data();
    void boxRequest();
    void crc16_data();
    void crc16();
    void extract_data();
    void extract();
    void extractNeverOverflows();
    void hexText();
};

// The expected values come from XORing in each byte in turn and adding one, kept to eight bits.
// For 00 0A 01 00 00 the steps are 01, 0C, 0E, 0F, 10; for 12 02 00 FF 00 they are 13, 12, 13, ED,
// EE.
void TestFrame::checkByte_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("expected");
    QTest::newRow("read instrument data") << Hex("00 01 00 00 00") << 0x04;
    QTest::newRow("reset gives DLE") << Hex("00 0A 01 00 00") << 0x10;
    QTest::newRow("wraps past 255") << Hex("FE 00 00 00 00") << 0x03;  // FF, 00, 01, 02, 03
    QTest::newRow("read all pages") << Hex("12 02 00 FF 00") << 0xEE;
}

void TestFrame::checkByte()
{
    QFETCH(QByteArray, message);
    QFETCH(int, expected);
    // char may be signed, so bytes from 0x80 up go through quint8 to keep them from turning
    // negative.
    auto b = [&](int i) { return quint8(message[i]); };
    QCOMPARE(int(CheckByte(b(0), b(1), b(2), b(3), b(4))), expected);
    const QByteArray frame = BuildModuleRequest(b(0), b(1), b(2), b(3), b(4));
    QCOMPARE(frame.size(), kModuleRequestLength);
    // The five message bytes sit at index 4 to 8, behind DLE STX, kind and length, and the check
    // byte follows at 9.
    QCOMPARE(frame.mid(4, 5), message);
    QCOMPARE(int(quint8(frame[9])), expected);

    QByteArray copy = frame;
    // No row has 0x55 as its check byte, so the value is really wrong here, and SetCheckByte()
    // must restore it without being influenced by it.
    copy[9] = 0x55;
    SetCheckByte(copy);
    QCOMPARE(copy, frame);
}

void TestFrame::moduleRequest()
{
    QCOMPARE(BytesToHexText(BuildModuleRequest(0, 1, 0, 0, 0)),
             QStringLiteral("$10$02$03$06$00$01$00$00$00$04$00$00$10$03"));
    // A DLE in the message and as check byte goes out single.
    QCOMPARE(BytesToHexText(BuildModuleRequest(0x10, 0x0A, 1, 0, 0)),
             QStringLiteral("$10$02$03$06$10$0A$01$00$00$20$00$00$10$03"));
    QCOMPARE(BytesToHexText(BuildModuleRequest(0, 0x0A, 1, 0, 0)),
             QStringLiteral("$10$02$03$06$00$0A$01$00$00$10$00$00$10$03"));
}

void TestFrame::boxRequest_data()
{
    QTest::addColumn<int>("letter");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("firmware version")
        << int('V') << QByteArray() << Hex("10 02 01 01 56 00 00 10 03");
    // The length byte counts the letter too: 'W' and five characters give 06.
    QTest::newRow("write tag") << int('W') << QByteArray("N:Bob")
                               << Hex("10 02 01 06 57 4E 3A 42 6F 62 00 00 10 03");
    QTest::newRow("DLE in payload not doubled")
        << int('W') << Hex("10 10") << Hex("10 02 01 03 57 10 10 00 00 10 03");
    QByteArray full(51, 'a');
    QTest::newRow("51 bytes") << int('W') << full
                              << Hex("10 02 01 34 57") + full + Hex("00 00 10 03");
    // The surplus is dropped without an error: 60 bytes give the same frame as 51, and the length
    // byte matches what is sent.
    QTest::newRow("cut to 51") << int('W') << QByteArray(60, 'a')
                               << Hex("10 02 01 34 57") + full + Hex("00 00 10 03");
}

void TestFrame::boxRequest()
{
    QFETCH(int, letter);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(BuildBoxRequest(quint8(letter), data), expected);
}

// Both indexes are inclusive, so nine characters run from 0 to 8. 0x4B37 is the well-known check
// value of the Modbus CRC-16 for this text.
void TestFrame::crc16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected");
    QTest::newRow("check value") << QByteArray("123456789") << 0 << 8 << 0x4B37;
    QTest::newRow("inner range") << QByteArray("xx123456789yy") << 2 << 10 << 0x4B37;
    // A last index below the first means no bytes, and the start value 0xFFFF comes back
    // unchanged.
    QTest::newRow("empty range") << QByteArray("123") << 2 << 1 << 0xFFFF;
    QTest::newRow("single zero") << QByteArray(1, '\0') << 0 << 0 << 0x40BF;
    QTest::newRow("modbus request") << Hex("01 03 00 00 00 0A") << 0 << 5 << 0xCDC5;
}

void TestFrame::crc16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, expected);
    QCOMPARE(int(Crc16(bytes, first, last)), expected);
    // The overload for a raw pointer must agree with the one for QByteArray.
    QCOMPARE(int(Crc16(reinterpret_cast<const quint8*>(bytes.constData()), first, last)), expected);
}

// After the start, bytes are read from left to right and a DLE pair is taken as one content byte,
// so a 03 behind a pair is content and not an end. Without an end the remaining bytes are still
// returned, with accepted false.
void TestFrame::extract_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("doubled DLE in data") << Hex("10 02 03 04 10 10 05 06 07 AA BB 10 03")
                                         << Hex("10 02 03 04 10 05 06 07 AA BB 10 03") << true;
    QTest::newRow("two doubled DLE in a row") << Hex("10 02 03 04 10 10 10 10 05 AA BB 10 03")
                                              << Hex("10 02 03 04 10 10 05 AA BB 10 03") << true;
    // 10 10 10 10 03 reads as two pairs and a plain 03. Looking for 10 03 without pairing would
    // find an end here.
    QTest::newRow("two doubled DLE, then 03 is content")
        << Hex("10 02 03 10 10 10 10 03 AA BB CC") << Hex("10 02 03 10 10 03 AA BB CC") << false;
    QTest::newRow("doubled DLE before 03 is content")
        << Hex("10 02 03 03 10 10 03 06 AA BB 10 03") << Hex("10 02 03 03 10 03 06 AA BB 10 03")
        << true;
    // A DLE followed by something other than DLE or ETX stays as it is, together with the byte
    // after it.
    QTest::newRow("same without final DLE ETX") << Hex("10 02 03 03 10 10 03 06 AA BB 10 04")
                                                << Hex("10 02 03 03 10 03 06 AA BB 10 04") << false;
    QTest::newRow("leading bytes dropped")
        << Hex("FF 00 10 02 13 00 10 03") << Hex("10 02 13 00 10 03") << true;
    QTest::newRow("no DLE ETX") << Hex("10 02 01 02 03") << Hex("10 02 01 02 03") << false;
    // Of the three 10s the first two form the CRC byte, and the third belongs to the end marker.
    QTest::newRow("doubled DLE as last CRC byte")
        << Hex("10 02 03 04 AA 10 10 10 03") << Hex("10 02 03 04 AA 10 10 03") << true;
    QTest::newRow("nothing") << QByteArray() << QByteArray() << false;
    QTest::newRow("one byte") << Hex("10") << Hex("10") << false;
    // Input of fewer than four bytes comes back unchanged and is not accepted, even when it
    // consists of an end marker.
    QTest::newRow("DLE ETX alone") << Hex("10 03") << Hex("10 03") << false;
    QTest::newRow("three bytes") << Hex("10 02 03") << Hex("10 02 03") << false;
    // The search for a start leaves at least the last three bytes, whatever they are. The row "end
    // before start only" ends that way too, with CC DD EE.
    QTest::newRow("start within last three") << Hex("AA BB 10 02 03") << Hex("10 02 03") << false;
    // An end marker makes the frame accepted but does not cut it: the bytes behind it stay.
    QTest::newRow("early end, tail kept")
        << Hex("10 02 01 10 03 FF FE FD FC") << Hex("10 02 01 10 03 FF FE FD FC") << true;
    // An end marker among the dropped bytes still counts, provided a start follows; the next row
    // has no start and is refused.
    QTest::newRow("end seen before the start counts")
        << Hex("AA 10 03 10 02 EE EE EE") << Hex("10 02 EE EE EE") << true;
    QTest::newRow("end before start only")
        << Hex("AA 10 03 BB CC DD EE") << Hex("CC DD EE") << false;
    QTest::newRow("ETX after escaped DLE is no end")
        << Hex("10 02 01 10 10 03 AA BB CC") << Hex("10 02 01 10 03 AA BB CC") << false;
    QTest::newRow("second start") << Hex("10 02 10 02 01 10 03") << Hex("10 02 10 02 01 10 03")
                                  << true;
    // Pairs are not recognised while looking for the start: the second 10 together with 02 opens
    // the frame.
    QTest::newRow("DLE DLE STX") << Hex("AA 10 10 02 05 06 10 03") << Hex("10 02 05 06 10 03")
                                 << true;
}

void TestFrame::extract()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, frame);
    QFETCH(bool, accepted);
    const ExtractedFrame out = ExtractFrame(received);
    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(BytesToHexText(out.frame), BytesToHexText(frame));
    QCOMPARE(out.accepted, accepted);
}

void TestFrame::extractNeverOverflows()
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator rng(20240315);
    // Bytes drawn mostly from the control characters so that every branch of the walk runs.
    const char alphabet[] = {char(DLE), char(STX), char(ETX), char(0x00), char(0xAA), char(0xFF)};
    for (int round = 0; round < 400; ++round) {
        // The first 300 rounds use each length from 0 to 299 once; the other 100 go up to 24999,
        // which is more than the frame buffer holds.
        const int length = round < 300 ? round : int(rng.bounded(25000));
        QByteArray received(length, '\0');
        for (int i = 0; i < length; ++i) {
            received[i] = rng.bounded(4) == 0 ? char(rng.bounded(256))
                                              : alphabet[rng.bounded(int(sizeof alphabet))];
        }
        const ExtractedFrame out = ExtractFrame(received);
        QVERIFY2(out.frame.size() <= kFrameBufferSize, qPrintable(QString::number(length)));
        // Extraction drops bytes or keeps them, so the result cannot be longer than the input.
        QVERIFY(out.frame.size() <= qMax(length, 0));
        if (length < 4)
            QCOMPARE(out.frame, received);
    }
    // Past a DLE STX nothing is dropped: a long answer fills the buffer exactly.
    QByteArray longAnswer = Hex("10 02 03 00") + QByteArray(20000, char(0x55)) + Hex("00 00 10 03");
    const ExtractedFrame out = ExtractFrame(longAnswer);
    // 20008 bytes go in and the result stops at the buffer size, yet the frame still counts as
    // accepted.
    QCOMPARE(out.frame.size(), kFrameBufferSize);
    QVERIFY(out.accepted);
    QCOMPARE(out.frame.left(4), Hex("10 02 03 00"));
}

void TestFrame::hexText()
{
    QCOMPARE(BytesToHexText(Hex("10 02 0A")), QStringLiteral("$10$02$0A"));
    QCOMPARE(BytesToHexText(Hex("FF 00 ab")), QStringLiteral("$FF$00$AB"));
    QCOMPARE(BytesToHexText(QByteArray()), QString());
    const quint8 raw[] = {0x13, 0x1F};
    // This overload takes a count, not a last index as Crc16() does; 0 gives an empty text.
    QCOMPARE(BytesToHexText(raw, 2), QStringLiteral("$13$1F"));
    QCOMPARE(BytesToHexText(raw, 0), QString());
}

// Works without an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestFrame)
#include "tst_frame.moc"
