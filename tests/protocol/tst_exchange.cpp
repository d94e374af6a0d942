// Exchanges on the message record and their log lines, over a scripted driver on a virtual clock.
#include "core/clock.h"
#include "core/log.h"
#include "link/channel.h"
#include "protocol/exchange.h"
#include "protocol/frame.h"
#include "tests/support/script_backend.h"

#include <QtTest>

using namespace vek;
using namespace vek::test;

namespace {

// Holds a channel over a scripted driver, both on one virtual clock, so timeouts of several
// seconds cost no real time. The callbacks capture this, so a Fixture must stay where it was
// built. The clock and event list are declared before the channel and therefore outlive it and the
// backend it owns, which keeps pointers to them.
struct Fixture {
    Fixture() : clock(7000)
    {
        auto b = std::make_unique<ScriptBackend>(&clock, &events);
        // The raw pointer must be taken before the move, which leaves b null.
        backend = b.get();
        channel = std::make_unique<Channel>(std::move(b), &clock);
        channel->setEventPump({});
        LinkStartUp(*channel);
        // Drops the events of the start-up, so that the first entry belongs to the exchange under
        // test; boxRequest() relies on this. The log is attached after start-up for the same
        // reason.
        events.clear();
        channel->setLog([this](const QString& line) { log.append(line); });
        channel->setWallClock(wall);
    }
    // The box answers `wire` 30 ms after each request.
    void answerWith(const QByteArray& wire)
    {
        // Leaves an earlier script in place instead of removing it. A test that wants silence
        // after an answer has to reset onWrite itself, as recordReusedForNextExchange() does.
        if (wire.isEmpty())
            return;
        // The arrival is timed from the write and not from the start of the test, because a module
        // request first spends time draining.
        backend->onWrite = [this, wire](const QByteArray&, quint32 now) {
            backend->arrive(now + 30, wire);
        };
    }
    // Equals the number of events before the first write, or -1 if nothing was written.
    int writeIndex() const { return int(events.indexOf("write")); }

    VirtualClock clock;
    QStringList events;
    QStringList log;
    // Not owned: the channel holds the backend, so this is valid as long as the channel is.
    ScriptBackend* backend = nullptr;
    FixedClock wall{QDateTime(QDate(2024, 5, 6), QTime(14, 3, 7, 45))};
    std::unique_ptr<Channel> channel;
};

// 10 02, the content (kind, length byte, data), the CRC field 00 00, 10 03.
QByteArray Frame(const QByteArray& content)
{
    // The lengths are given because the text contains zero bytes, at which a plain C string would
    // end. A 0x10 in the content is not doubled here; rows that need the form on the line pass the
    // result through Wire().
    return QByteArray("\x10\x02", 2) + content + QByteArray("\x00\x00\x10\x03", 4);
}

// Builds the content of a data page: the kind 03, a length byte of 36, then start page, page
// count, 32 data bytes and the CRC. With swapCrc the low CRC byte comes first, which the receiver
// must refuse.
QByteArray PageContent(bool swapCrc)
{
    QByteArray body("\x00\x00", 2);  // start page, page count
    // i = 2 gives 2 * 7 + 2 = 16, the 0x10. The largest value, 31 * 7 + 2 = 219, still fits a
    // byte.
    for (int i = 0; i < 32; ++i)
        body.append(char(i * 7 + 2));  // holds a 0x10, which travels doubled
    // The last index is inclusive, so the CRC covers the 34 bytes 0 to 33: both page bytes and the
    // data.
    const quint16 crc = Crc16(body, 0, int(body.size()) - 1);
    // With two equal bytes the swapped page would be identical to the good one and its row would
    // prove nothing.
    Q_ASSERT((crc >> 8) != (crc & 0xFF));
    body.append(char(swapCrc ? crc & 0xFF : crc >> 8));
    body.append(char(swapCrc ? crc >> 8 : crc & 0xFF));
    return QByteArray("\x03", 1) + char(body.size()) + body;
}

// Collects what LogExchange() writes for a record, without the "USB IN" line that the channel adds
// on its own.
QStringList ExchangeLines(const ExchangeRecord& rec)
{
    QStringList lines;
    LogExchange([&lines](const QString& line) { lines << line; }, rec);
    return lines;
}

}  // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void moduleRequest_data();
    void moduleRequest();
    void readSettingsLogLines();
    void moduleRequestDrainsFirst();
    void moduleRequestWithoutAnswerWaitsItsLimit();
    void boxRequest_data();
    void boxRequest();
    void boxRequestWithoutAnswer();
    void recordReusedForNextExchange();
};

// One row for each way a module exchange can end. The columns sent, received and ok are
// independent: a refusal is received but not ok, and a partial write is not sent although an
// answer came.
void TestExchange::moduleRequest_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("wire");     // as received; empty: no answer
    QTest::addColumn<QByteArray>("inFrame");  // as extracted
    QTest::addColumn<int>("written");         // -1: the whole request
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("payloadLen");
    QTest::addColumn<QString>("payloadText");
    QTest::addColumn<QString>("extraLine");

    // The length byte 0D announces 13 data bytes, and these, from 1A to the last 01, are the
    // payload.
    const QByteArray infoFrame = Frame(Hex("030d1a001403070524003039031201"));
    QTest::newRow("instrument data (1)") << 1 << infoFrame << infoFrame << -1 << true << true
                                         << true << 13 << "$1A$00$14$03$07$05$24$00$30$39$03$12$01"
                                         << "";
    const QByteArray radio = Frame(Hex("0308000009fbf101022a"));
    QTest::newRow("radio module data (15)")
        << 15 << radio << radio << -1 << true << true << true << 8 << "$00$00$09$FB$F1$01$02$2A"
        << "";
    // The two answers differ in their third data byte alone: 06 accepts, 15 refuses. The refusal
    // is still a complete frame, so received stays true.
    const QByteArray ack = Frame(Hex("03031a0706")), nak = Frame(Hex("03031a0715"));
    QTest::newRow("self test accepted (7)")
        << 7 << ack << ack << -1 << true << true << true << 3 << "$1A$07$06"
        << "";
    QTest::newRow("self test refused (7)")
        << 7 << nak << nak << -1 << true << true << false << 3 << "$1A$07$15"
        << "";
    // Both ends of the commands that must be acknowledged.
    const QByteArray ack3 = Frame(Hex("03031a0306")), nak3 = Frame(Hex("03031a0315"));
    QTest::newRow("first command accepted (3)")
        << 3 << ack3 << ack3 << -1 << true << true << true << 3 << "$1A$03$06"
        << "";
    QTest::newRow("first command refused (3)")
        << 3 << nak3 << nak3 << -1 << true << true << false << 3 << "$1A$03$15"
        << "";
    // Here the refusing byte is 00 and not 15, so a check for 15 alone would let it through.
    const QByteArray ack14 = Frame(Hex("03031a0e06")), nak14 = Frame(Hex("03031a0e00"));
    QTest::newRow("tag memory accepted (14)")
        << 14 << ack14 << ack14 << -1 << true << true << true << 3 << "$1A$0E$06"
        << "";
    QTest::newRow("tag memory refused (14)")
        << 14 << nak14 << nak14 << -1 << true << true << false << 3 << "$1A$0E$00"
        << "";

    const QByteArray page = Frame(PageContent(false)), swapped = Frame(PageContent(true));
    // The data starts at index 6, after DLE STX, kind, length, start page and page count. The
    // payload is these 32 bytes, without the page bytes or the CRC.
    const QString pageText = BytesToHexText(page.mid(6, 32));
    QTest::newRow("data page (2)")
        << 2 << Wire(page) << page << -1 << true << true << true << 32 << pageText << "";
    // A bad CRC clears ok but keeps the payload, so the log still shows what arrived.
    QTest::newRow("data page, CRC bytes swapped")
        << 2 << Wire(swapped) << swapped << -1 << true << true << false << 32 << pageText << "";
    // Five bytes in all, with no room for page bytes, data or CRC. The result must be an empty
    // payload, not a read outside the frame.
    const QByteArray tiny = Hex("1002001003");
    QTest::newRow("data page, frame too short for a CRC")
        << 2 << tiny << tiny << -1 << true << true << false << 0 << ""
        << "";

    // Kind 13 with length 0. It leaves the payload empty even for command 5, which otherwise
    // reports three bytes, and its extra line carries the fixture's fixed wall time with the
    // milliseconds padded to three digits.
    const QByteArray noData = Hex("100213001003");
    QTest::newRow("NO DATA") << 1 << noData << noData << -1 << true << true << false << 0 << ""
                             << "NO DATA End Process Msg: 14:03:07:045";
    QTest::newRow("NO DATA to a command")
        << 5 << noData << noData << -1 << true << true << false << 0 << ""
        << "NO DATA End Process Msg: 14:03:07:045";

    const QByteArray f0 = Frame(Hex("1f01f0")), f1 = Frame(Hex("1f01f1")),
                     f2 = Frame(Hex("1f01f2")), f3 = Frame(Hex("1f01f3"));
    // Code 1 needs no acknowledgement, so the error answer adds a log line and ok remains true.
    QTest::newRow("error F2 to code 1") << 1 << f2 << f2 << -1 << true << true << true << 1 << "$F2"
                                        << "ERROR : Invalid address byte";
    // Code 5 does need one. Its payload is three bytes long although the frame announces one, and
    // the third is 00 instead of 06, so ok is false.
    QTest::newRow("error F0 to code 5")
        << 5 << f0 << f0 << -1 << true << true << false << 3 << "$F0$00$00"
        << "ERROR : Invalid message length";
    QTest::newRow("error F1 to code 4")
        << 4 << f1 << f1 << -1 << true << true << false << 3 << "$F1$00$00"
        << "ERROR : CRC mismatch on request";
    // F3 has no text of its own, so no line is added.
    QTest::newRow("other error code") << 1 << f3 << f3 << -1 << true << true << true << 1 << "$F3"
                                      << "";

    // Without an answer a command reports three zero bytes, while the data requests below report
    // an empty payload.
    QTest::newRow("no answer, command")
        << 5 << QByteArray() << QByteArray() << -1 << true << false << false << 3 << "$00$00$00"
        << "";
    QTest::newRow("no answer, data request")
        << 1 << QByteArray() << QByteArray() << -1 << true << false << false << 0 << ""
        << "";
    QTest::newRow("no answer, data page")
        << 2 << QByteArray() << QByteArray() << -1 << true << false << false << 0 << ""
        << "";
    // The end marker is missing, so received is false, yet the payload bytes are still taken from
    // their usual place.
    const QByteArray cut = Hex("100203031a07060000");
    QTest::newRow("answer without DLE ETX")
        << 7 << cut << cut << -1 << true << false << false << 3 << "$1A$07$06"
        << "";
    // With no DLE STX to be found, extraction keeps just the last three bytes, 00 10 03, too few
    // to hold any payload.
    QTest::newRow("answer without DLE STX")
        << 7 << ack.mid(2) << ack.right(3) << -1 << true << false << false << 3 << "$00$00$00"
        << "";
    // The driver takes 5 of the 14 request bytes. The answer is read all the same, but ok needs a
    // complete write as well.
    QTest::newRow("write incomplete")
        << 7 << ack << ack << 5 << false << true << false << 3 << "$1A$07$06"
        << "";
    // The two leading bytes appear in the "USB IN" line, which shows the raw input, and not in the
    // extracted frame.
    QTest::newRow("noise before the frame")
        << 7 << Hex("ff00") + ack << ack << -1 << true << true << true << 3 << "$1A$07$06"
        << "";
}

void TestExchange::moduleRequest()
{
    QFETCH(int, cmd);
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, inFrame);
    QFETCH(int, written);
    QFETCH(bool, sent);
    QFETCH(bool, received);
    QFETCH(bool, ok);
    QFETCH(int, payloadLen);
    QFETCH(QString, payloadText);
    QFETCH(QString, extraLine);

    Fixture f;
    f.backend->writeResult = written;
    f.answerWith(wire);
    ExchangeRecord rec;
    rec.command = quint8(cmd);
    rec.param1 = 0x10;  // sent as it is, not doubled
    SendVekRequest(*f.channel, rec);
    // Writes to the same sink as the channel, so f.log holds both in order: the raw line from the
    // exchange, then the record's own lines.
    LogExchange(f.channel->log(), rec);

    // Exactly one write in every row: a failed or refused exchange is not repeated.
    QCOMPARE(f.backend->written.size(), 1);
    QCOMPARE(f.backend->written.first(), BuildModuleRequest(0, quint8(cmd), 0x10, 0, 0));
    QCOMPARE(rec.outText, BytesToHexText(rec.outFrame));
    QCOMPARE(rec.sent, sent);
    QCOMPARE(rec.received, received);
    QCOMPARE(rec.ok, ok);
    QCOMPARE(rec.inFrame, inFrame);
    QCOMPARE(rec.inLength, int(inFrame.size()));
    QCOMPARE(rec.inText, BytesToHexText(inFrame));
    QCOMPARE(rec.payloadLength, payloadLen);
    QCOMPARE(rec.payload.size(), payloadLen);
    QCOMPARE(rec.payloadText, payloadText);

    QStringList expected{"USB IN --> " + BytesToHexText(wire)};
    if (!extraLine.isEmpty())
        expected << extraLine;
    // The IN and PL lines share the received flag and do not show ok, so a refused command is
    // logged as TRUE.
    const QString flag = received ? "TRUE" : "FALSE";
    expected << QString("OUT %1 : %2").arg(sent ? "TRUE" : "FALSE", rec.outText)
             << QString("IN  %1 : %2").arg(flag, BytesToHexText(inFrame))
             << QString("PL  %1 : %2").arg(flag, payloadText) << "";
    QCOMPARE(f.log, expected);
}

// The first request of "Read Settings", with an October date whose month byte travels doubled.
void TestExchange::readSettingsLogLines()
{
    Fixture f;
    // The month 10 arrives as 10 10, but the length byte 0D counts it once. The raw line below
    // keeps both bytes, the IN and PL lines just one.
    f.answerWith(Hex("1002030d1a0014030710102400303903120100001003"));
    ExchangeRecord rec;
    rec.address = 0;
    rec.command = 0x01;
    SendVekRequest(*f.channel, rec);
    LogExchange(f.channel->log(), rec);
    QVERIFY(rec.ok);
    const QStringList expected{
        "USB IN --> $10$02$03$0D$1A$00$14$03$07$10$10$24$00$30$39$03$12$01$00$00$10$03",
        "OUT TRUE : $10$02$03$06$00$01$00$00$00$04$00$00$10$03",
        "IN  TRUE : $10$02$03$0D$1A$00$14$03$07$10$24$00$30$39$03$12$01$00$00$10$03",
        "PL  TRUE : $1A$00$14$03$07$10$24$00$30$39$03$12$01",
        "",
    };
    QCOMPARE(f.log, expected);
}

void TestExchange::moduleRequestDrainsFirst()
{
    Fixture f;
    const quint32 start = f.clock.tickMs();
    // These arrive 100 ms into the drain, before the request goes out, and must not become part of
    // its answer.
    f.backend->arrive(start + 100, Hex("0203ff"));  // stale bytes of an earlier answer
    quint32 writtenAt = 0;
    const QByteArray ack = Frame(Hex("03031a0706"));
    f.backend->onWrite = [&](const QByteArray&, quint32 now) {
        writtenAt = now;
        f.backend->arrive(now + 30, ack);
    };
    ExchangeRecord rec;
    rec.command = 7;
    SendVekRequest(*f.channel, rec);
    QVERIFY(rec.ok);
    QCOMPARE(rec.inFrame, ack);
    // The drain lasts at least 500 ms, long enough to take in the stale bytes.
    QVERIFY(writtenAt - start >= 500);
    QVERIFY(f.writeIndex() >= 3);  // reads before the request
    // The drained bytes are left out of the logged answer as well.
    QCOMPARE(f.log.first(), "USB IN --> " + BytesToHexText(ack));
}

void TestExchange::moduleRequestWithoutAnswerWaitsItsLimit()
{
    Fixture f;
    quint32 writtenAt = 0;
    f.backend->onWrite = [&](const QByteArray&, quint32 now) { writtenAt = now; };
    ExchangeRecord rec;
    rec.command = 1;
    SendVekRequest(*f.channel, rec);
    // Counted from the write, because the drain before it would add to the time. The limit is 10
    // seconds, with 200 ms of slack for the steps in which the clock moves.
    const quint32 waited = f.clock.tickMs() - writtenAt;
    QVERIFY2(waited >= 10000 && waited <= 10200, qPrintable(QString::number(waited)));
    QCOMPARE(f.log.first(), QString("USB IN --> "));
}

void TestExchange::boxRequest_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("dataLen");
    QTest::addColumn<QString>("outText");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("payloadLen");

    const QString version = "$10$02$01$01$56$00$00$10$03";
    // In a complete answer the payload starts at index 7, after the letter, the status and one
    // more byte. The length byte less three gives its size: 5 - 3 = 2 here, and 0x21 - 3 = 30 for
    // the tag below.
    QTest::newRow("firmware version 'V'")
        << int('V') << QByteArray() << 0 << version << Frame(Hex("010556000102 03")) << true << 2;
    QTest::newRow("status 0, 11 bytes")
        << int('W') << QByteArray() << 0 << "$10$02$01$01$57$00$00$10$03"
        << Frame(Hex("01035700 05")) << true << 0;
    const QByteArray tag = Hex("012152021e") + QByteArray(30, 'T');
    // The status 02 clears ok, but the 30 payload bytes are still delivered.
    QTest::newRow("status other than 0")
        << int('R') << QByteArray() << 0 << "$10$02$01$01$52$00$00$10$03" << Frame(tag) << false
        << 30;
    QTest::newRow("NO DATA is not special here")
        << int('V') << QByteArray() << 0 << version << Hex("100213001003") << false << 0;
    // dataLength decides, not the size of data: "AB" is filled with two zero bytes, and the length
    // byte is 1 + 4 = 05.
    QTest::newRow("data shorter than dataLength")
        << int('W') << QByteArray("AB") << 4 << "$10$02$01$05$57$41$42$00$00$00$00$10$03"
        << Frame(Hex("01035700 04")) << true << 0;
    QTest::newRow("payload byte 0x10 sent once")
        << int('W') << Hex("10") << 1 << "$10$02$01$02$57$10$00$00$10$03"
        << Frame(Hex("01035700 01")) << true << 0;
    // 51 data bytes are the maximum: the length byte 0x34 is 52, the letter plus 51. The row below
    // asks for 60 and gets this same frame.
    const QString longOut =
        "$10$02$01$34$57" + BytesToHexText(QByteArray(51, 'x')) + "$00$00$10$03";
    QTest::newRow("dataLength over 51") << int('W') << QByteArray(60, 'x') << 60 << longOut
                                        << Frame(Hex("01035700 33")) << true << 0;
}

void TestExchange::boxRequest()
{
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    QFETCH(int, dataLen);
    QFETCH(QString, outText);
    QFETCH(QByteArray, wire);
    QFETCH(bool, ok);
    QFETCH(int, payloadLen);

    Fixture f;
    f.answerWith(wire);
    ExchangeRecord rec;
    rec.command = quint8(cmd);
    rec.data = data;
    rec.dataLength = dataLen;
    QCOMPARE(SendBoxRequest(*f.channel, rec), ok);
    QCOMPARE(rec.ok, ok);
    QVERIFY(rec.sent);
    QVERIFY(rec.received);
    QCOMPARE(rec.outText, outText);
    QCOMPARE(f.backend->written.first(), rec.outFrame);
    // Can be compared with the raw input because no row here has a doubled 0x10 or leading noise.
    QCOMPARE(rec.inFrame, wire);
    QCOMPARE(rec.payloadLength, payloadLen);
    QCOMPARE(rec.payload, wire.mid(7, payloadLen));
    QCOMPARE(rec.payloadText, BytesToHexText(rec.payload));
    QCOMPARE(f.events.first(), QString("write"));  // nothing drained before a box request
    // SendBoxRequest() leaves the record's own lines to the caller; just the channel's line is
    // logged.
    QCOMPARE(f.log, QStringList{"USB IN --> " + BytesToHexText(wire)});
}

void TestExchange::boxRequestWithoutAnswer()
{
    Fixture f;
    const quint32 start = f.clock.tickMs();
    ExchangeRecord rec;
    rec.command = 'V';
    QVERIFY(!SendBoxRequest(*f.channel, rec));
    // Timed from the call, since nothing is drained first. The box limit is 4 seconds, against 10
    // for a module.
    const quint32 waited = f.clock.tickMs() - start;
    QVERIFY2(waited >= 4000 && waited <= 4200, qPrintable(QString::number(waited)));
    QVERIFY(rec.sent);
    QVERIFY(!rec.received);
    QCOMPARE(rec.inLength, 0);
    QCOMPARE(rec.payloadLength, 0);
    QCOMPARE(ExchangeLines(rec), (QStringList{"OUT TRUE : $10$02$01$01$56$00$00$10$03",
                                              "IN  FALSE : ", "PL  FALSE : ", ""}));
}

// Results of an earlier exchange do not leak into the next one on the same record.
void TestExchange::recordReusedForNextExchange()
{
    Fixture f;
    ExchangeRecord rec;
    f.answerWith(Frame(Hex("0308000009fbf101022a")));
    rec.command = 15;
    SendVekRequest(*f.channel, rec);
    QVERIFY(rec.ok);
    // From here on the link is silent. Passing an empty answer to answerWith() would have kept the
    // old one.
    f.backend->onWrite = {};
    rec.command = 6;
    SendVekRequest(*f.channel, rec);
    QVERIFY(!rec.ok && !rec.received);
    QCOMPARE(rec.inLength, 0);
    // The eight bytes of the first answer must be gone, replaced by the three zeros of an
    // unanswered command. The box request that follows must clear those in turn.
    QCOMPARE(rec.payloadText, QString("$00$00$00"));
    rec.command = 'V';
    QVERIFY(!SendBoxRequest(*f.channel, rec));
    QCOMPARE(rec.payloadLength, 0);
    QCOMPARE(rec.payloadText, QString());
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
