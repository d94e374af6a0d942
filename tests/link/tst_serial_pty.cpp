// The serial backend over a real pseudo-terminal with the simulated box on the other side.
// Runs in real time.
#include "connect/factory.h"
#include "core/log.h"
#include "link/channel.h"
#include "link/serial_backend.h"
#include "protocol/exchange.h"
#include "sim/ptyserver.h"

#include <QtTest>

using namespace vek;

class TestSerialPty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exchanges();
    void refusedCommand();
    void searchByDescriptionFindsNoBox();
    void missingPort();
    void vanishedBox();

private:
    sim::PtyServer server_;
};

void TestSerialPty::initTestCase()
{
    QVERIFY2(server_.start(), qPrintable(server_.errorText()));
    server_.withBox([](sim::SimBox& box) { box.setPaced(true); });
}

void TestSerialPty::exchanges()
{
    QStringList log;
    const LogSink previous = SetLogSink([&log](const QString& line) { log << line; });
    Channel channel(CreateLinkBackend("serial:" + server_.slavePath()));
    const LinkStartResult started = LinkStartUp(channel);
    QVERIFY(started.boxReady);
    QVERIFY(started.messages.isEmpty());

    ExchangeRecord rec;
    rec.Cmd = 0x01;
    SendVekRequest(channel, rec);
    LogExchange(rec);
    QVERIFY(rec.Sent && rec.Received && rec.Ok);
    QCOMPARE(rec.PayloadLen, 13);
    QCOMPARE(log.size(), 5);
    QVERIFY(log.at(0).startsWith("USB IN --> $10$02$03$0D"));
    QCOMPARE(log.at(1), QString("OUT TRUE : $10$02$03$06$00$01$00$00$00$04$00$00$10$03"));
    QVERIFY(log.at(2).startsWith("IN  TRUE : $10$02$03$0D"));
    QCOMPARE(log.at(3), "PL  TRUE : " + rec.PayloadText);

    ExchangeRecord version;
    version.Cmd = 'V';
    QVERIFY(SendBoxRequest(channel, version));
    QCOMPARE(version.InFrame.mid(6, 3), QByteArray("\x01\x02\x03", 3));

    LinkShutdown(channel);
    QVERIFY(!channel.isOpen());
    SetLogSink(previous);
}

void TestSerialPty::refusedCommand()
{
    server_.withBox([](sim::SimBox& box) { box.faults().negativeAck = true; });
    Channel channel(std::make_unique<SerialBackend>(server_.slavePath()));
    QVERIFY(LinkStartUp(channel).boxReady);
    ExchangeRecord rec;
    rec.Cmd = 0x07;
    SendVekRequest(channel, rec);
    server_.withBox([](sim::SimBox& box) { box.faults().negativeAck = false; });
    QVERIFY(rec.Received);
    QVERIFY(!rec.Ok);
    QCOMPARE(quint8(rec.Payload[2]), quint8(0x15));
    LinkShutdown(channel);
}

// No USB device on this machine reports the box's description.
void TestSerialPty::searchByDescriptionFindsNoBox()
{
    if (!FindSerialPortByDescription(kBoxDescription).isEmpty())
        QSKIP("an interface box is attached to this machine");
    Channel channel(CreateLinkBackend("Serial"));
    QCOMPARE(LinkStartUp(channel).messages, QStringList{"Interface Box not found!"});
}

void TestSerialPty::missingPort()
{
    Channel channel(CreateLinkBackend("serial:/dev/veklink-no-such-port"));
    const LinkStartResult result = LinkStartUp(channel);
    QVERIFY(!result.boxReady);
    QCOMPARE(result.messages, QStringList{"Interface Box not found!"});
    QCOMPARE(channel.Write("abc"), 0);
}

// The box pulled out while the program runs: the terminal's other side goes away. The next
// exchange fails at once instead of waiting its time limit, and so do later ones.
void TestSerialPty::vanishedBox()
{
    QStringList log;
    const LogSink previous = SetLogSink([&log](const QString& line) { log << line; });
    sim::PtyServer server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    Channel channel(std::make_unique<SerialBackend>(server.slavePath()));
    QVERIFY(LinkStartUp(channel).boxReady);
    ExchangeRecord rec;
    rec.Cmd = 0x01;
    SendVekRequest(channel, rec);
    QVERIFY(rec.Ok);
    QVERIFY(!channel.deviceGone());

    server.stop();
    QElapsedTimer timer;
    timer.start();
    log.clear();
    SendVekRequest(channel, rec);
    const qint64 moduleMs = timer.restart();
    ExchangeRecord version;
    version.Cmd = 'V';
    QVERIFY(!SendBoxRequest(channel, version));
    qInfo("after the port went away: module exchange %lld ms, box exchange %lld ms", moduleMs,
          timer.elapsed());
    QVERIFY(channel.deviceGone());
    QVERIFY(!rec.Ok);
    QVERIFY(!rec.Received);
    QVERIFY(!version.Sent);
    QCOMPARE(log, (QStringList{"USB IN --> ", "USB IN --> "}));
    LinkShutdown(channel);
    SetLogSink(previous);
}

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serial_pty.moc"
