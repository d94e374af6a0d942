// Exchanges with the simulated box in process: on a virtual clock for the fault cases, and once on
// the real clock to see the blocking waits work.
#include "connect/sim_backend.h"
#include "core/log.h"
#include "link/channel.h"
#include "protocol/exchange.h"
#include "protocol/frame.h"

#include <QtTest>

using namespace vek;

namespace {

// Runs exchanges against a simulated box in the same process, with the backend and the channel
// sharing one clock. Each test, or data row, builds its own fixture, so faults, box state and log
// lines do not carry over. The usual order is start-up, then changes to the box, then a request
// whose record is checked, in the fault table together with the log.
struct SimFixture {
    explicit SimFixture(LinkClock* clock)
    {
        auto b = std::make_unique<SimBackend>(clock);
        // The plain pointer is taken before the move below hands ownership to the channel. It
        // stays usable only while the channel keeps that backend.
        backend = b.get();
        backend->box().setPaced(true);
        channel = std::make_unique<Channel>(std::move(b), clock);
        channel->setEventPump({});
        // The callback holds the fixture's own address, so a fixture must stay where it was built
        // and not be moved.
        channel->setLog([this](const QString& line) { log << line; });
    }
    sim::SimBox& box() { return backend->box(); }

    SimBackend* backend = nullptr;
    std::unique_ptr<Channel> channel;
    QStringList log;
};

}  // namespace

class TestSimExchange : public QObject {
    Q_OBJECT
private slots:
    void openOnlyByExactDescription();
    void moduleFaults_data();
    void moduleFaults();
    void dataPage();
    void firmwareVersion();
    void failingRequestsThenNormal();
    void realClockExchange();
};

void TestSimExchange::openOnlyByExactDescription()
{
    VirtualClock clock;
    SimFixture f(&clock);
    // The library is loaded first, so that the refusal on the next step comes from the description
    // and not from a missing driver.
    QVERIFY(f.channel->loadDriver());
    QVERIFY(!f.channel->openBox(2048, 2048, 9600, QString(kBoxDescription).toUpper()));
    f.box().faults().boxUnplugged = true;
    QCOMPARE(LinkStartUp(*f.channel).messages, QStringList{"Interface Box not found!"});
    f.box().faults().boxUnplugged = false;
    // The same channel starts up after a failed attempt, with no shutdown in between.
    QVERIFY(LinkStartUp(*f.channel).boxReady);
}

void TestSimExchange::moduleFaults_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("payloadLen");
    QTest::addColumn<QString>("extraLine");  // a line between "USB IN" and the exchange's own

    QTest::newRow("instrument data") << 1 << "" << true << true << 13 << "";
    QTest::newRow("radio module data") << 15 << "" << true << true << 8 << "";
    QTest::newRow("self test") << 7 << "" << true << true << 3 << "";
    // Same payload length as the accepted self test, so only ok tells the two apart.
    QTest::newRow("self test refused") << 7 << "negativeAck" << true << false << 3 << "";
    QTest::newRow("NO DATA") << 1 << "noData" << true << false << 0 << "NO DATA End Process Msg: ";
    QTest::newRow("module unplugged")
        << 7 << "moduleUnplugged" << true << false << 0 << "NO DATA End Process Msg: ";
    // The 32 bytes of the page stay in the record although ok is false, so callers must look at ok
    // before using the payload.
    QTest::newRow("data page with a wrong CRC") << 2 << "corruptCrc" << true << false << 32 << "";
    QTest::newRow("no answer") << 1 << "noAnswer" << false << false << 0 << "";
    QTest::newRow("stray bytes before the answer") << 1 << "staleBytes" << true << true << 13 << "";
    // The exchange itself counts as received and ok, with a one-byte payload. The refusal shows
    // only in the extra log line.
    QTest::newRow("address byte refused")
        << 1 << "badAddress" << true << true << 1 << "ERROR : Invalid address byte";
}

void TestSimExchange::moduleFaults()
{
    QFETCH(int, cmd);
    QFETCH(QString, fault);
    QFETCH(bool, received);
    QFETCH(bool, ok);
    QFETCH(int, payloadLen);
    QFETCH(QString, extraLine);

    VirtualClock clock(123456);
    SimFixture f(&clock);
    QVERIFY(LinkStartUp(*f.channel).boxReady);
    sim::SimFaults& faults = f.box().faults();
    // Each flag is set by comparing names, so a row turns on one at most. A new fault name needs
    // its own line here, or its row runs as a normal exchange.
    faults.negativeAck = fault == "negativeAck";
    faults.noData = fault == "noData";
    faults.moduleUnplugged = fault == "moduleUnplugged";
    faults.corruptCrc = fault == "corruptCrc";
    faults.noAnswer = fault == "noAnswer";
    faults.staleBytes = fault == "staleBytes";

    ExchangeRecord rec;
    // This case is a property of the request, not a fault of the box, so no flag above matches it.
    rec.address = fault == "badAddress" ? 0x77 : 0;
    rec.command = quint8(cmd);
    SendVekRequest(*f.channel, rec);
    LogExchange(f.channel->log(), rec);

    QVERIFY(rec.sent);
    QCOMPARE(rec.received, received);
    QCOMPARE(rec.ok, ok);
    QCOMPARE(rec.payloadLength, payloadLen);
    // One request per exchange, even for the failing rows: nothing is sent a second time.
    QCOMPARE(f.box().requestsSeen().size(), 1);
    QCOMPARE(f.box().requestsSeen().first(), rec.outFrame);
    // Five lines are the "USB IN" line and four from LogExchange. An extra line goes in at index 1
    // and moves the rest down, which is why the "IN" line is expected at index 3 for noData
    // instead of 2.
    QCOMPARE(f.log.size(), extraLine.isEmpty() ? 5 : 6);
    QVERIFY(f.log.at(0).startsWith("USB IN --> "));
    if (!extraLine.isEmpty())
        QVERIFY2(f.log.at(1).startsWith(extraLine), qPrintable(f.log.at(1)));
    if (fault == "noData")
        QCOMPARE(f.log.at(3), QString("IN  TRUE : $10$02$13$00$10$03"));
}

void TestSimExchange::dataPage()
{
    VirtualClock clock;
    SimFixture f(&clock);
    QVERIFY(LinkStartUp(*f.channel).boxReady);
    ExchangeRecord rec;
    rec.command = 2;
    rec.param1 = 3;  // start page
    rec.param2 = 2;  // page count
    SendVekRequest(*f.channel, rec);
    QVERIFY(rec.ok);
    QCOMPARE(rec.payloadLength, 64);
    // Pages are 32 bytes, so start page 3 with a count of 2 means 64 bytes from offset 96, that is
    // bytes 96 to 159 of the image.
    QCOMPARE(rec.payload, f.box().state().image.mid(3 * 32, 64));
}

void TestSimExchange::firmwareVersion()
{
    VirtualClock clock;
    SimFixture f(&clock);
    QVERIFY(LinkStartUp(*f.channel).boxReady);
    // Three different values, so that swapped version bytes would show.
    f.box().state().boxFwMajor = 4;
    f.box().state().boxFwMinor = 7;
    f.box().state().boxFwBuild = 9;
    ExchangeRecord rec;
    rec.command = 'V';
    QVERIFY(SendBoxRequest(*f.channel, rec));
    QCOMPARE(rec.outFrame.size(), 9);
    QCOMPARE(rec.inFrame.mid(6, 3), QByteArray("\x04\x07\x09", 3));
}

void TestSimExchange::failingRequestsThenNormal()
{
    VirtualClock clock;
    SimFixture f(&clock);
    QVERIFY(LinkStartUp(*f.channel).boxReady);
    // Counts down by request: the first two fail and the third is answered normally, on the same
    // channel without a new start-up.
    f.box().faults().failNextRequests = 2;
    ExchangeRecord rec;
    rec.command = 1;
    SendVekRequest(*f.channel, rec);
    QVERIFY(!rec.ok);
    SendVekRequest(*f.channel, rec);
    QVERIFY(!rec.ok);
    SendVekRequest(*f.channel, rec);
    QVERIFY(rec.ok);
}

void TestSimExchange::realClockExchange()
{
    // The fixture only borrows the clock, as it does the virtual ones. The box is paced, so this
    // test takes real time.
    SimFixture f(&RealClock());
    QVERIFY(LinkStartUp(*f.channel).boxReady);
    ExchangeRecord rec;
    rec.command = 1;
    SendVekRequest(*f.channel, rec);
    QVERIFY(rec.ok);
    QCOMPARE(rec.payloadLength, 13);
    QCOMPARE(quint8(rec.payload[0]), f.box().state().instrumentId);
    // The record is used again with only the command changed, now for the box instead of the
    // module.
    rec.command = 'V';
    QVERIFY(SendBoxRequest(*f.channel, rec));
}

QTEST_GUILESS_MAIN(TestSimExchange)
#include "tst_sim_exchange.moc"
