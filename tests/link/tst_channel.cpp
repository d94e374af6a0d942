// The channel's time limits and loop rules, on a virtual clock with a scripted driver.
#include "core/log.h"
#include "link/channel.h"
#include "protocol/frame.h"
#include "tests/support/guardedclock.h"
#include "tests/support/script_backend.h"

#include <QtTest>

using namespace vek;
using namespace vek::test;

// Checks how long Channel waits, what it returns and what it leaves behind, using a scripted
// backend and a clock that moves only in virtual time, so the limits can be tested to the
// millisecond. The data rows give arrival times relative to the start of a call; the tests turn
// them into ticks and schedule them beforehand, because the call returns only when it has
// finished. Afterwards they compare bytes, elapsed ticks, pending bytes and log lines. Fixture
// wires up the parts for all tests but the failing-driver one, which needs its own backend.
struct Arrival {
    int at;  // ms after the start of the read
    QByteArray bytes;
};
using Arrivals = QList<Arrival>;
// Lets QTest carry the list as a column type in addColumn and QFETCH. The macro has to stand at
// global scope, outside any namespace.
Q_DECLARE_METATYPE(Arrivals)

namespace {

struct Fixture {
    explicit Fixture(quint32 start = 1000) : clock(start)
    {
        auto b = std::make_unique<ScriptBackend>(&clock, &events);
        backend = b.get();
        channel = std::make_unique<Channel>(std::move(b), &clock);
        channel->setEventPump([this] { events.append(QStringLiteral("pump")); });
        channel->setLog([this](const QString& line) { log.append(line); });
    }
    bool open()
    {
        return channel->loadDriver()
               && channel->openBox(2048, 2048, 9600, QString::fromLatin1(kBoxDescription));
    }
    int countOf(const QString& event) const { return int(events.count(event)); }

    // Members are destroyed in reverse order, so the channel goes first, while the clock and the
    // lists that it and its backend point to still exist. Keep the channel last.
    GuardedClock clock;
    QStringList events;
    QStringList log;
    ScriptBackend* backend = nullptr;
    std::unique_ptr<Channel> channel;
};

QByteArray Bytes(int n, char fill)
{
    return QByteArray(n, fill);
}

}  // namespace

class TestChannel : public QObject {
    Q_OBJECT
private slots:
    void readAnswer_data();
    void readAnswer();
    void readAnswerPumpsBeforeEveryRead();
    void drainInput_data();
    void drainInput();
    void closedChannelUsesNoDriver_data();
    void closedChannelUsesNoDriver();
    void failingDriverDoesNotSpin();
    void oversizedAnswer_data();
    void oversizedAnswer();
    void vanishedDevice_data();
    void vanishedDevice();
};

void TestChannel::readAnswer_data()
{
    QTest::addColumn<quint32>("startTick");
    QTest::addColumn<int>("limit");
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("minElapsed");
    QTest::addColumn<int>("maxElapsed");
    QTest::addColumn<int>("leftOver");  // bytes left for the next read

    const QByteArray a = Bytes(14, 'a'), b = Bytes(9, 'b');
    QTest::newRow("silent box, 4000 ms")
        << 1000u << 4000 << Arrivals{} << QByteArray() << 4000 << 4000 << 0;
    // The start lies 4096 ms before the 32-bit tick count wraps, so the 10000 ms limit runs across
    // zero. Comparing absolute ticks would fail here; unsigned differences do not.
    QTest::newRow("silent box, tick count wraps")
        << 0xFFFFF000u << 10000 << Arrivals{} << QByteArray() << 10000 << 10000 << 0;
    // An answer is over after 200 ms of silence: bytes at 30 ms end the read at 230 ms.
    QTest::newRow("answer in one part")
        << 1000u << 10000 << Arrivals{{30, a}} << a << 230 << 230 << 0;
    // The count wraps 256 ms after this start, between the arrival at 100 ms and the end of the
    // silence at 300 ms.
    QTest::newRow("answer ends on the tick wrap")
        << 0xFFFFFF00u << 10000 << Arrivals{{100, a}} << a << 300 << 300 << 0;
    QTest::newRow("two parts, 150 ms apart")
        << 1000u << 10000 << Arrivals{{30, a}, {180, b}} << a + b << 380 << 380 << 0;
    // The last gap that still joins two parts: the silence after 30 ms would end at 230 ms, and
    // the second part comes at 229 ms. The read then ends at 229 + 200 = 429 ms.
    QTest::newRow("two parts, 199 ms apart")
        << 1000u << 10000 << Arrivals{{30, a}, {229, b}} << a + b << 429 << 429 << 0;
    QTest::newRow("two parts, 150 ms apart across the tick wrap")
        << 0xFFFFFF00u << 10000 << Arrivals{{200, a}, {350, b}} << a + b << 550 << 550 << 0;
    // A part arriving exactly when the silence ends is too late. It stays queued, so its 9 bytes
    // are the expected remainder.
    QTest::newRow("two parts, 200 ms apart")
        << 1000u << 10000 << Arrivals{{30, a}, {230, b}} << a << 230 << 230 << int(b.size());
    QTest::newRow("two parts, 420 ms apart")
        << 1000u << 10000 << Arrivals{{30, a}, {450, b}} << a << 230 << 230 << int(b.size());
    // The limit applies to the wait for the first byte only. An answer begun at 3900 ms still gets
    // its 200 ms of silence and ends at 4100 ms.
    QTest::newRow("answer just before the limit")
        << 1000u << 4000 << Arrivals{{3900, a}} << a << 4100 << 4100 << 0;
    QTest::newRow("answer just after the limit")
        << 1000u << 4000 << Arrivals{{4100, a}} << QByteArray() << 4000 << 4000 << int(a.size());
    Arrivals stream;
    QByteArray streamed;
    // Blocks arrive every 150 ms, too close together to end the answer. The last one comes at 100
    // + 39 * 150 = 5950 ms, so the read ends at 6150 ms although its limit is 4000. Neighbouring
    // blocks use different letters, which makes a lost or swapped block show up.
    for (int t = 100; t <= 6000; t += 150) {
        stream.append({t, Bytes(3, char('A' + (t / 150) % 26))});
        streamed += stream.last().bytes;
    }
    QTest::newRow("stream past the limit")
        << 1000u << 4000 << stream << streamed << 6150 << 6150 << 0;
}

void TestChannel::readAnswer()
{
    QFETCH(quint32, startTick);
    QFETCH(int, limit);
    QFETCH(Arrivals, arrivals);
    QFETCH(QByteArray, expected);
    QFETCH(int, minElapsed);
    QFETCH(int, maxElapsed);
    QFETCH(int, leftOver);

    Fixture f(startTick);
    QVERIFY(f.open());
    for (const Arrival& a : arrivals)
        f.backend->arrive(startTick + quint32(a.at), a.bytes);

    QByteArray buffer;
    const int count = f.channel->readAnswer(buffer, limit);
    const int elapsed = int(f.clock.tickMs() - startTick);

    QCOMPARE(count, int(expected.size()));
    QCOMPARE(buffer, expected);
    QVERIFY2(elapsed >= minElapsed && elapsed <= maxElapsed, qPrintable(QString::number(elapsed)));
    QCOMPARE(f.backend->pendingBytes(), leftOver);
    QCOMPARE(f.log, QStringList{QStringLiteral("USB IN --> ") + BytesToHexText(expected)});
}

void TestChannel::readAnswerPumpsBeforeEveryRead()
{
    Fixture f;
    QVERIFY(f.open());
    f.backend->arrive(f.clock.tickMs() + 250, "xyz");
    f.events.clear();
    QByteArray buffer("ab");
    QCOMPARE(f.channel->readAnswer(buffer, 10000), 3);
    QCOMPARE(buffer, QByteArray("abxyz"));  // appended after what was there
    QCOMPARE(f.events, (QStringList{"pump", "read", "pump", "read", "pump", "read"}));
}

void TestChannel::drainInput_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<int>("minElapsed");
    QTest::addColumn<int>("maxElapsed");
    QTest::addColumn<int>("leftOver");

    QTest::newRow("nothing waiting") << 500 << Arrivals{} << 500 << 500 << 0;
    // Early bytes do not shorten or lengthen the drain: the silence after 0 ms is over long before
    // the 500 ms minimum.
    QTest::newRow("stale bytes at once") << 500 << Arrivals{{0, Bytes(5, 's')}} << 500 << 500 << 0;
    // Bytes at 450 ms restart the 200 ms silence, which carries the drain past its minimum to 650
    // ms.
    QTest::newRow("stale bytes just before the minimum")
        << 500 << Arrivals{{450, Bytes(3, 's')}} << 650 << 650 << 0;
    Arrivals until2000, endless;
    for (int t = 0; t <= 2000; t += 100)
        until2000.append({t, Bytes(2, 's')});
    for (int t = 0; t <= 20000; t += 100)
        endless.append({t, Bytes(2, 's')});
    QTest::newRow("bytes until 2000 ms") << 500 << until2000 << 2200 << 2200 << 0;
    // The drain gives up at 5000 ms even though bytes keep coming. The pair due at exactly 5000 ms
    // is not taken, hence the + 2: 150 * 2 + 2 = 302 bytes remain.
    QTest::newRow("bytes without end stop at 5000 ms")
        << 500 << endless << 5000 << 5000 << (20000 - 5000) / 100 * 2 + 2;
    // At 500 ms the line has been silent long enough, so the drain does not wait for what comes at
    // 900 ms.
    QTest::newRow("bytes after the minimum are left")
        << 500 << Arrivals{{900, Bytes(4, 'n')}} << 500 << 500 << 4;
}

void TestChannel::drainInput()
{
    QFETCH(int, minimum);
    QFETCH(Arrivals, arrivals);
    QFETCH(int, minElapsed);
    QFETCH(int, maxElapsed);
    QFETCH(int, leftOver);

    Fixture f;
    QVERIFY(f.open());
    const quint32 start = f.clock.tickMs();
    for (const Arrival& a : arrivals)
        f.backend->arrive(start + quint32(a.at), a.bytes);
    f.events.clear();
    f.channel->drainInput(minimum);
    const int elapsed = int(f.clock.tickMs() - start);

    QVERIFY2(elapsed >= minElapsed && elapsed <= maxElapsed, qPrintable(QString::number(elapsed)));
    QCOMPARE(f.backend->pendingBytes(), leftOver);
    QCOMPARE(f.countOf("pump"), 0);
    QVERIFY(f.log.isEmpty());
}

void TestChannel::closedChannelUsesNoDriver_data()
{
    QTest::addColumn<bool>("loadOk");
    QTest::addColumn<bool>("openOk");
    QTest::newRow("library not loaded") << false << true;
    QTest::newRow("box not opened") << true << false;
}

void TestChannel::closedChannelUsesNoDriver()
{
    QFETCH(bool, loadOk);
    QFETCH(bool, openOk);
    Fixture f;
    f.backend->loadOk = loadOk;
    f.backend->openOk = openOk;
    QVERIFY(!f.open());
    f.backend->arrive(f.clock.tickMs() + 10, "stray");

    const quint32 start = f.clock.tickMs();
    QCOMPARE(f.channel->write("abc"), 0);
    QByteArray buffer;
    QCOMPARE(f.channel->readAnswer(buffer, 4000), 0);
    const int elapsed = int(f.clock.tickMs() - start);
    QVERIFY2(elapsed >= 4000 && elapsed <= 4200, qPrintable(QString::number(elapsed)));
    f.channel->drainInput(500);

    QCOMPARE(f.countOf("write"), 0);
    QCOMPARE(f.countOf("read"), 0);
    QVERIFY(buffer.isEmpty());
    QCOMPARE(f.log, QStringList{"USB IN --> "});
}

// A driver whose reads fail at once still costs a whole read call each, on the channel's clock.
void TestChannel::failingDriverDoesNotSpin()
{
    class InstantBackend : public ScriptBackend {
    public:
        using ScriptBackend::ScriptBackend;
        int reads = 0;
        int readWithin(QByteArray&, int, int) override { return ++reads, 0; }
    };
    VirtualClock clock(500);
    auto b = std::make_unique<InstantBackend>(&clock);
    InstantBackend* backend = b.get();
    Channel channel(std::move(b), &clock);
    channel.setEventPump({});
    QVERIFY(channel.loadDriver() && channel.openBox(2048, 2048, 9600, kBoxDescription));
    QByteArray buffer;
    QCOMPARE(channel.readAnswer(buffer, 4000), 0);
    QCOMPARE(clock.tickMs() - 500, 4000u);
    QCOMPARE(backend->reads, 4000 / kReadCallMs);
}

void TestChannel::oversizedAnswer_data()
{
    QTest::addColumn<int>("alreadyThere");
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<bool>("taken");

    QTest::newRow("exactly the buffer")
        << 0 << Arrivals{{20, Bytes(kReceiveBufferSize, 'x')}} << true;
    QTest::newRow("one byte more")
        << 0 << Arrivals{{20, Bytes(kReceiveBufferSize + 1, 'x')}} << false;
    // Bytes already in the buffer count against its size: 4000 + 6000 just fits, 4000 + 6001 does
    // not.
    QTest::newRow("fills what is left exactly") << 4000 << Arrivals{{20, Bytes(6000, 'x')}} << true;
    QTest::newRow("more than is left") << 4000 << Arrivals{{20, Bytes(6001, 'x')}} << false;
    Arrivals stream;
    // Thirty blocks, from 20 to 2920 ms; each is small, but together they outgrow the buffer.
    for (int t = 20; t <= 3000; t += 100)
        stream.append({t, Bytes(500, 'y')});  // 15 000 bytes in a stream
    QTest::newRow("long stream") << 0 << stream << false;
}

void TestChannel::oversizedAnswer()
{
    QFETCH(int, alreadyThere);
    QFETCH(Arrivals, arrivals);
    QFETCH(bool, taken);

    Fixture f;
    QVERIFY(f.open());
    int total = 0;
    for (const Arrival& a : arrivals) {
        f.backend->arrive(f.clock.tickMs() + quint32(a.at), a.bytes);
        total += int(a.bytes.size());
    }
    const QByteArray before(alreadyThere, 'o');
    QByteArray buffer = before;
    const int count = f.channel->readAnswer(buffer, 10000);

    QCOMPARE(count, taken ? total : 0);
    QCOMPARE(buffer.size(), taken ? alreadyThere + total : alreadyThere);
    QVERIFY(buffer.startsWith(before));
    QCOMPARE(f.backend->pendingBytes(), 0);  // read to its end either way
    QCOMPARE(f.log.size(), 1);
    QCOMPARE(f.log.first().size(), int(strlen("USB IN --> ")) + 3 * total);
}

void TestChannel::vanishedDevice_data()
{
    QTest::addColumn<int>("goneAfter");  // ms after the start of the read; -1: before the write
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("elapsed");

    QTest::newRow("gone before the request") << -1 << Arrivals{} << QByteArray() << 0;
    QTest::newRow("gone while waiting for the answer")
        << 1234 << Arrivals{} << QByteArray() << 1234;
    // The bytes received so far are kept, and the read ends at 100 ms instead of waiting for the
    // silence to end at 230 ms.
    QTest::newRow("gone in the middle of the answer")
        << 100 << Arrivals{{30, "part"}} << QByteArray("part") << 100;
}

// A device that has gone ends the exchange at once; only a present but silent one waits.
void TestChannel::vanishedDevice()
{
    QFETCH(int, goneAfter);
    QFETCH(Arrivals, arrivals);
    QFETCH(QByteArray, expected);
    QFETCH(int, elapsed);

    Fixture f;
    QVERIFY(f.open());
    if (goneAfter < 0)
        f.backend->gone = true;
    const quint32 start = f.clock.tickMs();
    QCOMPARE(f.channel->write("request"), goneAfter < 0 ? 0 : 7);
    for (const Arrival& a : arrivals)
        f.backend->arrive(start + quint32(a.at), a.bytes);
    if (goneAfter >= 0)
        f.backend->goAwayAt(start + quint32(goneAfter));

    QByteArray buffer;
    QCOMPARE(f.channel->readAnswer(buffer, 10000), int(expected.size()));
    QVERIFY2(!f.clock.spun(), GuardedClock::spunMessage());
    QCOMPARE(buffer, expected);
    QCOMPARE(int(f.clock.tickMs() - start), elapsed);
    QVERIFY(f.channel->deviceGone());
    QCOMPARE(f.log, QStringList{QStringLiteral("USB IN --> ") + BytesToHexText(expected)});

    // Later exchanges do not wait either: no drain, no answer time.
    f.events.clear();
    f.channel->drainInput(500);
    QCOMPARE(f.channel->readAnswer(buffer, 10000), 0);
    QVERIFY2(!f.clock.spun(), GuardedClock::spunMessage());
    QCOMPARE(int(f.clock.tickMs() - start), elapsed);
    QCOMPARE(f.countOf("read"), 0);
}

QTEST_GUILESS_MAIN(TestChannel)
#include "tst_channel.moc"
