// The D2XX backend against the stand-in library, found through the ordinary library search.
// Runs in real time: each module exchange costs its half second of draining.
#include "core/log.h"
#include "link/channel.h"
#include "link/d2xx_backend.h"
#include "protocol/exchange.h"

#include <QtTest>
#include <dlfcn.h>

using namespace vek;

class TestD2xx : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void findBox_data();
    void findBox();
    void configuration();
    void configurationStepFails_data();
    void configurationStepFails();
    void missingEntryPoint();
    void exchanges();
    void unpluggedBox();

private:
    QStringList report();
    QStringList reportLines(const QString& prefix);
    void* standIn_ = nullptr;
};

void TestD2xx::initTestCase()
{
    // Held open for the whole run (the loader counts openings) so that its record outlives the
    // backend's own load and unload.
    standIn_ = dlopen("libftd2xx.so", RTLD_NOW);
    QVERIFY2(standIn_, dlerror());
    QVERIFY(dlsym(standIn_, "VekStandInReport"));
}

void TestD2xx::init()
{
    // A variable set by one row stays in the process environment. Without these lines a failure
    // asked for in one test would carry over into the next, and a value inherited from the shell
    // would change the results.
    qunsetenv("VEK_FTD2XX_DEVICES");
    qunsetenv("VEK_FTD2XX_UNPLUGGED");
    qunsetenv("VEK_FTD2XX_NOANSWER");
    qunsetenv("VEK_FTD2XX_FAIL");
    // The call counts in findBox() and the full comparison in configuration() hold only if the
    // record is empty when a test begins.
    reinterpret_cast<void (*)()>(dlsym(standIn_, "VekStandInReset"))();
}

QStringList TestD2xx::report()
{
    const auto fn = reinterpret_cast<const char* (*)()>(dlsym(standIn_, "VekStandInReport"));
    // The text is copied at once, so the list does not depend on the library's buffer. Dropping
    // empty parts keeps a closing newline from becoming a last entry, and so last() is the latest
    // call.
    return QString::fromUtf8(fn()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList TestD2xx::reportLines(const QString& prefix)
{
    QStringList lines;
    // The order of the calls is kept, so last() on the result is the latest call with that prefix.
    for (const QString& line : report())
        if (line.startsWith(prefix))
            lines << line;
    return lines;
}

void TestD2xx::findBox_data()
{
    QTest::addColumn<QString>("devices");
    QTest::addColumn<bool>("found");
    // A box at index n costs n + 1 calls: index 1 gives 2. The search gives up after index 10, so
    // a box that is not found costs 11.
    QTest::addColumn<int>("listCalls");

    const QString box = QString::fromLatin1(kBoxDescription);
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("FT232R USB UART");
    QTest::newRow("the box alone") << box << true << 1;
    QTest::newRow("box at index 1") << "FT232R USB UART|" + box << true << 2;
    // The comparison is exact: another letter case or a trailing blank is another device, and the
    // search runs on to its end.
    QTest::newRow("differs only in case") << box.toLower() << false << 11;
    QTest::newRow("one blank more") << box + " " << false << 11;
    QTest::newRow("nothing attached") << "" << false << 11;
    // The ten other adapters fill indexes 0 to 9, so the box is at 10, the last index tried. In
    // the next row "other" takes index 10 and pushes the box to 11, out of reach.
    QTest::newRow("box at index 10") << ten.join('|') + "|" + box << true << 11;
    QTest::newRow("box at index 11") << ten.join('|') + "|other|" + box << false << 11;
}

void TestD2xx::findBox()
{
    QFETCH(QString, devices);
    QFETCH(bool, found);
    QFETCH(int, listCalls);
    qputenv("VEK_FTD2XX_DEVICES", devices.toLatin1());

    Channel channel(std::make_unique<D2xxBackend>());
    const LinkStartResult result = LinkStartUp(channel);
    QCOMPARE(result.boxReady, found);
    QCOMPARE(result.messages, found ? QStringList{} : QStringList{"Interface Box not found!"});
    QCOMPARE(reportLines("ListDevices").size(), listCalls);
    QVERIFY(reportLines("ListDevices").last().endsWith(" 0x40000002"));
    QCOMPARE(reportLines("CreateFile").size(), found ? 1 : 0);
    LinkShutdown(channel);
    // Each opening is paired with one closing. After a failed search LinkShutdown may still be
    // called and closes nothing.
    QCOMPARE(reportLines("CloseHandle").size(), found ? 1 : 0);
}

void TestD2xx::configuration()
{
    Channel channel(std::make_unique<D2xxBackend>());
    QVERIFY(LinkStartUp(channel).boxReady);
    // The whole record is compared, so an extra call or a changed order fails too. The current
    // state is read before it is written, and the one ListDevices call shows that the box is at
    // index 0 when no device list is set.
    const QStringList expected{
        "ListDevices 0 0x40000002",
        QStringLiteral("CreateFile \"%1\" 0xc0000000 0 null 3 0x82 null").arg(kBoxDescription),
        "SetCommTimeouts 0 0 200 1 10",
        "SetupComm 2048 2048",
        "GetCommState",
        "SetCommState DCBlength=28 BaudRate=9600 flags=0x3011 wReserved=0 XonLim=600 XoffLim=150 "
        "ByteSize=8 Parity=0 StopBits=1 XonChar=0x11 XoffChar=0x13 ErrorChar=0 EofChar=0 EvtChar=0 "
        "wReserved1=65",
    };
    QCOMPARE(report(), expected);
    LinkShutdown(channel);
    QCOMPARE(report().last(), QString("CloseHandle"));
}

void TestD2xx::configurationStepFails_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("lastCall");  // nothing after it is called
    QTest::addColumn<bool>("handleKept");
    QTest::addColumn<QString>("message");
    const QString config = "The interface box could not be configured (FT_W32_%1 failed).";
    // The only row without a handle: the opening itself fails, so there is nothing to close. In
    // the other rows the port is already open when the step fails.
    QTest::newRow("CreateFile")
        << "CreateFile"
        << "CreateFile" << false
        << "The interface box was found but could not be opened: another program may be using it.";
    QTest::newRow("SetCommTimeouts") << "SetCommTimeouts"
                                     << "SetCommTimeouts" << true << config.arg("SetCommTimeouts");
    QTest::newRow("SetupComm") << "SetupComm"
                               << "SetupComm" << true << config.arg("SetupComm");
    QTest::newRow("GetCommState") << "GetCommState"
                                  << "GetCommState" << true << config.arg("GetCommState");
    QTest::newRow("SetCommState") << "SetCommState"
                                  << "SetCommState" << true << config.arg("SetCommState");
}

void TestD2xx::configurationStepFails()
{
    QFETCH(QString, step);
    QFETCH(QString, lastCall);
    QFETCH(bool, handleKept);
    QFETCH(QString, message);
    qputenv("VEK_FTD2XX_FAIL", step.toLatin1());

    Channel channel(std::make_unique<D2xxBackend>());
    const LinkStartResult result = LinkStartUp(channel);
    QVERIFY(!result.boxReady);
    QCOMPARE(result.messages, QStringList{message});
    // The refused call is itself recorded, so finding it last proves that start-up stopped there
    // and that the handle has not been closed yet.
    QVERIFY(report().last().startsWith(lastCall));
    // boxReady is false while the channel may still be open. LinkShutdown is therefore needed
    // after a failed start-up as well, and the count below shows that it does the closing.
    QCOMPARE(channel.isOpen(), handleKept);
    LinkShutdown(channel);
    QCOMPARE(reportLines("CloseHandle").size(), handleKept ? 1 : 0);
}

// A library without one of the calls loads, but the box cannot be configured; nothing crashes,
// and the message names the library and the call it lacks.
void TestD2xx::missingEntryPoint()
{
    Channel channel(std::make_unique<D2xxBackend>(QStringLiteral("ftd2xx_partial")));
    const LinkStartResult result = LinkStartUp(channel);
    QVERIFY(!result.boxReady);
    QCOMPARE(result.messages.size(), 1);
    // The name passed in has no prefix or ending, so the pattern leaves room for whatever the
    // loader puts around it.
    QVERIFY2(
        QRegularExpression("^The D2XX library \\S*ftd2xx_partial\\S* has no FT_W32_SetCommState: "
                           "it cannot serve the interface box\\.$")
            .match(result.messages.first())
            .hasMatch(),
        qPrintable(result.messages.first()));
    LinkShutdown(channel);
}

void TestD2xx::exchanges()
{
    QStringList log;
    Channel channel(std::make_unique<D2xxBackend>());
    // The function keeps a reference to log, which is declared before the channel and so outlives
    // it.
    channel.setLog([&log](const QString& line) { log << line; });
    QVERIFY(LinkStartUp(channel).boxReady);

    ExchangeRecord rec;
    rec.command = 0x01;
    SendVekRequest(channel, rec);
    QVERIFY(rec.sent && rec.received && rec.ok);
    QCOMPARE(rec.outText, QString("$10$02$03$06$00$01$00$00$00$04$00$00$10$03"));
    // A frame is eight bytes longer than its payload: 13 + 8 = 21. Its fourth byte is the payload
    // length, seen as $0D in the log line and as $06 in the 14-byte request above.
    QCOMPARE(rec.inLength, 21);
    QCOMPARE(rec.payloadLength, 13);
    QVERIFY(log.first().startsWith("USB IN --> $10$02$03$0D"));

    ExchangeRecord selfTest;
    selfTest.command = 0x07;
    SendVekRequest(channel, selfTest);
    QVERIFY(selfTest.ok);
    QCOMPARE(selfTest.payloadLength, 3);
    QCOMPARE(quint8(selfTest.payload[2]), quint8(0x06));

    ExchangeRecord version;
    version.command = 'V';
    QVERIFY(SendBoxRequest(channel, version));
    QCOMPARE(version.outText, QString("$10$02$01$01$56$00$00$10$03"));
    QCOMPARE(version.inFrame.mid(6, 3), QByteArray("\x01\x02\x03", 3));

    LinkShutdown(channel);
}

void TestD2xx::unpluggedBox()
{
    qputenv("VEK_FTD2XX_UNPLUGGED", "1");
    Channel channel(std::make_unique<D2xxBackend>());
    QVERIFY(LinkStartUp(channel).boxReady);  // pulled out after the start
    ExchangeRecord rec;
    rec.command = 'V';
    QVERIFY(!SendBoxRequest(channel, rec));
    // The failure lies in the write itself, so no part of an answer is recorded either.
    QVERIFY(!rec.sent);
    QVERIFY(!rec.received);
    QCOMPARE(rec.inLength, 0);
    // The refused write tells the device has gone: no waiting for an answer that cannot come.
    QVERIFY(channel.deviceGone());
    LinkShutdown(channel);
}

QTEST_GUILESS_MAIN(TestD2xx)
#include "tst_d2xx.moc"
