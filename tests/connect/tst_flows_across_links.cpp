/*
 * Runs an instrument read and a tag write over the simulator, takes that log as the reference,
 * then demands the same log from a serial backend on a pseudo-terminal and from the D2XX backend.
 * The reference itself is checked first against requests built by the protocol functions. Each run
 * starts and shuts down its own link, while the runs share one folder tree that initTestCase() has
 * to create beforehand.
 */
#include "connect/sim_backend.h"
#include "core/log.h"
#include "core/paths.h"
#include "instrument/instrumentflows.h"
#include "link/channel.h"
#include "link/d2xx_backend.h"
#include "link/serial_backend.h"
#include "protocol/frame.h"
#include "sim/ptyserver.h"
#include "tagwriter/tagflows.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vek;

// Read Settings and a tag write with its read-back, run on each backend. The bytes sent and the
// log lines must be the same whatever carries them.
class TestFlowsAcrossLinks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameBytesAndLogOnEveryLink();

private:
    QStringList runFlows(Channel& channel);
    QTemporaryDir dir_;
};

void TestFlowsAcrossLinks::initTestCase()
{
    QVERIFY(dir_.isValid());
    CreateWorkFolders(Folders::at(dir_.path()));
}

QStringList TestFlowsAcrossLinks::runFlows(Channel& channel)
{
    QStringList log;
    channel.setLog([&log](const QString& line) { log << line; });
    const LinkStartResult start = LinkStartUp(channel);
    // A failing QVERIFY returns from the function it stands in. Inside this lambda it leaves just
    // the lambda, so the shutdown below still runs and the log is still returned.
    [&] {
        QVERIFY2(start.boxReady, qPrintable(start.messages.join('\n')));

        InstrumentFlows flows(channel, Folders::at(dir_.path()), TheSystemClock());
        const FlowOutcome read = flows.readInstrument(true);
        QVERIFY(read.ok);
        QCOMPARE(flows.address(), std::optional<quint8>(0x1A));
        QCOMPARE(flows.identity().value_or(InstrumentIdentity{}).serial, quint32(12345));

        const TagWriteOutcome write = WriteTagFlow(channel, TagKind::Team, QStringLiteral("E12"));
        QVERIFY(write.ok);
        QVERIFY(write.readBack.ok);
        QCOMPARE(write.readBack.kind, TagKind::Team);
        QCOMPARE(write.readBack.text, QStringLiteral("E12"));
    }();
    LinkShutdown(channel);
    // The channel outlives this call but the sink writes into the local list, so it has to be
    // taken off before returning.
    channel.setLog({});
    return log;
}

void TestFlowsAcrossLinks::sameBytesAndLogOnEveryLink()
{
    Channel inProcess(std::make_unique<SimBackend>());
    const QStringList simLog = runFlows(inProcess);
    // Without this stop, a run that broke off early would be compared as if its log were complete.
    if (QTest::currentTestFailed())
        return;

    // What goes out, in order: instrument data to address 0, radio module data and the settings
    // page to the instrument's ID, then the tag write and its read-back.
    QStringList sent;
    for (const QString& line : simLog)
        if (line.startsWith(QLatin1String("OUT ")))
            sent << line;
    const QStringList expected = {
        "OUT TRUE : " + BytesToHexText(BuildModuleRequest(0x00, 0x01, 0, 0, 0)),
        "OUT TRUE : " + BytesToHexText(BuildModuleRequest(0x1A, 0x0F, 0, 0, 0)),
        "OUT TRUE : " + BytesToHexText(BuildModuleRequest(0x1A, 0x02, 0, 0, 0)),
        "OUT TRUE : " + BytesToHexText(BuildBoxRequest('W', QByteArray("P:E12"))),
        "OUT TRUE : " + BytesToHexText(BuildBoxRequest('R', QByteArray())),
    };
    QCOMPARE(sent, expected);
    QVERIFY(simLog.contains(QStringLiteral("StartPage:0  Pagecount:0  AnzRead:")));

    sim::PtyServer server;
    server.withBox([](sim::SimBox& box) { box.setPaced(false); });
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    Channel serial(std::make_unique<SerialBackend>(server.slavePath()));
    // The whole log is compared, so the order and number of lines count, not just the OUT lines.
    QCOMPARE(runFlows(serial), simLog);
    server.stop();

    // There is no skip here: a D2XX link that does not become ready fails the test with the
    // start-up messages.
    Channel d2xx(std::make_unique<D2xxBackend>());
    QCOMPARE(runFlows(d2xx), simLog);
}

QTEST_GUILESS_MAIN(TestFlowsAcrossLinks)
#include "tst_flows_across_links.moc"
