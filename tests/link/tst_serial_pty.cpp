// The serial backend over a real pseudo-terminal with the simulated box on the other side.
// Runs in real time.
#include "connect/factory.h"
#include "core/log.h"
#include "link/channel.h"
#include "link/serial_backend.h"
#include "protocol/exchange.h"
#include "sim/ptyserver.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vek;

// Drives the serial backend through a channel, using the slave path of a pseudo-terminal server as
// the port name. The member server is started once and shared by the tests that need a working
// box, so each of them shuts its channel down when done and a fault set on the box has to be taken
// off again. The open failures use paths in a temporary folder instead, and the vanishing box gets
// a server of its own because that test stops it.
class TestSerialPty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exchanges();
    void refusedCommand();
    void searchByDescriptionFindsNoBox();
    void openFailures_data();
    void openFailures();
    void portInUse();
    void vanishedBox();

private:
    sim::PtyServer server_;
};

void TestSerialPty::initTestCase()
{
    // When a check fails in initTestCase, Qt Test runs none of the test functions, so they can
    // rely on a started server.
    QVERIFY2(server_.start(), qPrintable(server_.errorText()));
    server_.withBox([](sim::SimBox& box) { box.setPaced(true); });
}

void TestSerialPty::exchanges()
{
    // Declared before the channel, whose log callback holds a reference to it: locals are
    // destroyed in reverse order, so the list outlives the channel.
    QStringList log;
    Channel channel(CreateLinkBackend({LinkKind::Serial, server_.slavePath()}));
    channel.setLog([&log](const QString& line) { log << line; });
    const LinkStartResult started = LinkStartUp(channel);
    QVERIFY(started.boxReady);
    QVERIFY(started.messages.isEmpty());

    ExchangeRecord rec;
    rec.command = 0x01;
    SendVekRequest(channel, rec);
    // SendVekRequest has already logged the "USB IN" line; this call adds the other four of the
    // five counted below.
    LogExchange(channel.log(), rec);
    QVERIFY(rec.sent && rec.received && rec.ok);
    QCOMPARE(rec.payloadLength, 13);
    QCOMPARE(log.size(), 5);
    // $0D is 13, the payload length checked above.
    QVERIFY(log.at(0).startsWith("USB IN --> $10$02$03$0D"));
    QCOMPARE(log.at(1), QString("OUT TRUE : $10$02$03$06$00$01$00$00$00$04$00$00$10$03"));
    QVERIFY(log.at(2).startsWith("IN  TRUE : $10$02$03$0D"));
    QCOMPARE(log.at(3), "PL  TRUE : " + rec.payloadText);

    ExchangeRecord version;
    version.command = 'V';
    QVERIFY(SendBoxRequest(channel, version));
    // Bytes 6 to 8 of the reply carry the version, here the simulated box's values 1, 2 and 3.
    QCOMPARE(version.inFrame.mid(6, 3), QByteArray("\x01\x02\x03", 3));

    LinkShutdown(channel);
    QVERIFY(!channel.isOpen());
}

void TestSerialPty::refusedCommand()
{
    server_.withBox([](sim::SimBox& box) { box.faults().negativeAck = true; });
    Channel channel(std::make_unique<SerialBackend>(server_.slavePath()));
    QVERIFY(LinkStartUp(channel).boxReady);
    ExchangeRecord rec;
    rec.command = 0x07;
    SendVekRequest(channel, rec);
    // Taken off before the checks below, because a failing QVERIFY returns from the function at
    // once and would leave the shared box refusing commands in later tests.
    server_.withBox([](sim::SimBox& box) { box.faults().negativeAck = false; });
    // A refusal is still a complete answer: the record counts as received, and only ok turns
    // false.
    QVERIFY(rec.received);
    QVERIFY(!rec.ok);
    QCOMPARE(quint8(rec.payload[2]), quint8(0x15));
    LinkShutdown(channel);
}

// No USB device on this machine reports the box's description: the message lists what was seen.
void TestSerialPty::searchByDescriptionFindsNoBox()
{
    // Uses the same description as the start-up. With a real box attached the search would succeed
    // and there would be no message to check.
    if (!FindSerialPortByDescription(kBoxDescription).isEmpty())
        QSKIP("an interface box is attached to this machine");
    Channel channel(CreateLinkBackend({LinkKind::Serial, QString()}));
    const QStringList messages = LinkStartUp(channel).messages;
    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages.first().split('\r');
    QCOMPARE(lines.value(0), QString("Interface Box not found!"));
    QCOMPARE(lines.value(1), QString("No serial port reports \"%1\".").arg(kBoxDescription));
    // The ports are listed again here so that the expected text follows whatever this machine has.
    // Both listings must agree in content and order.
    const QStringList seen = DescribeSerialPorts();
    QCOMPARE(lines.value(2), seen.isEmpty() ? QString("No serial ports were seen.")
                                            : "Serial ports seen: " + seen.join(", "));
}

// Each way a named port fails to open says so, naming the port; nothing is left open.
void TestSerialPty::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // %1: the port
    // This kind matches neither branch in openFailures, so nothing is created and the path stays
    // absent from the fresh folder.
    QTest::newRow("missing port")
        << "missing"
        << "The serial port %1 does not exist. Is the interface box plugged in?";
    QTest::newRow("plain file") << "file"
                                << "%1 is not a serial port: it is a plain file.";
    QTest::newRow("folder") << "folder"
                            << "%1 is not a serial port: it is a folder.";
}

void TestSerialPty::openFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString port = dir.filePath("ttyVEK");
    if (kind == "file") {
        // The file object lives only in this block. Its destructor flushes and closes the file
        // before the backend tries the path.
        QFile file(port);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a terminal");
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(port));
    }
    Channel channel(CreateLinkBackend({LinkKind::Serial, port}));
    const LinkStartResult result = LinkStartUp(channel);
    QVERIFY(!result.boxReady);
    // Comparing the whole list also proves that there is just one message.
    QCOMPARE(result.messages, QStringList{message.arg(port)});
    QVERIFY(!channel.isOpen());
    QCOMPARE(channel.write("abc"), 0);
    if (kind == "file") {
        QFile file(port);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not a terminal"));  // never written to
    }
}

// A port another program holds open is reported as in use, with the system's own words beside.
void TestSerialPty::portInUse()
{
    // The holder has to open first, since its hold on the port is what makes the second open fail.
    Channel holder(std::make_unique<SerialBackend>(server_.slavePath()));
    QVERIFY(LinkStartUp(holder).boxReady);
    Channel second(std::make_unique<SerialBackend>(server_.slavePath()));
    const LinkStartResult result = LinkStartUp(second);
    QVERIFY(!result.boxReady);
    QCOMPARE(
        result.messages,
        QStringList{
            QString("The serial port %1 is in use by another program.").arg(server_.slavePath())});
    QCOMPARE(result.details.size(), 1);
    QVERIFY(!result.details.first().isEmpty());
    // Shutting down the channel that never got the port must not disturb the holder, which the
    // exchange after it proves.
    LinkShutdown(second);
    // The holder still works.
    ExchangeRecord rec;
    rec.command = 0x01;
    SendVekRequest(holder, rec);
    QVERIFY(rec.ok);
    LinkShutdown(holder);
}

// The box pulled out while the program runs: the terminal's other side goes away. The next
// exchange fails at once instead of waiting its time limit, and so do later ones.
void TestSerialPty::vanishedBox()
{
    QStringList log;
    // A separate server, since stopping the shared one would take the box away from the other
    // tests.
    sim::PtyServer server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    Channel channel(std::make_unique<SerialBackend>(server.slavePath()));
    channel.setLog([&log](const QString& line) { log << line; });
    QVERIFY(LinkStartUp(channel).boxReady);
    ExchangeRecord rec;
    rec.command = 0x01;
    SendVekRequest(channel, rec);
    QVERIFY(rec.ok);
    QVERIFY(!channel.deviceGone());

    server.stop();
    QElapsedTimer timer;
    timer.start();
    // Drops the lines of the good exchange, so the final comparison sees only what the two failing
    // requests log.
    log.clear();
    // The record still says ok and received from the exchange before. The checks below therefore
    // also show that a failed request resets both.
    SendVekRequest(channel, rec);
    // restart() returns the time so far and begins again from zero, so the box exchange is timed
    // on its own. Both times are only printed, not checked.
    const qint64 moduleMs = timer.restart();
    ExchangeRecord version;
    version.command = 'V';
    QVERIFY(!SendBoxRequest(channel, version));
    qInfo("after the port went away: module exchange %lld ms, box exchange %lld ms", moduleMs,
          timer.elapsed());
    QVERIFY(channel.deviceGone());
    QVERIFY(!rec.ok);
    QVERIFY(!rec.received);
    // Checked for the later request only: by then nothing is sent at all.
    QVERIFY(!version.sent);
    // Each request logs its "USB IN" line even when nothing was read, hence two lines with no
    // bytes after the arrow.
    QCOMPARE(log, (QStringList{"USB IN --> ", "USB IN --> "}));
    LinkShutdown(channel);
}

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serial_pty.moc"
