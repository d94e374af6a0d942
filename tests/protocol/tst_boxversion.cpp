// The box's firmware version request.
#include "protocol/boxversion.h"
#include "protocol/frame.h"
#include "tests/support/simrig.h"

#include <QtTest>

using namespace vek;
using vek::test::SimRig;

// Every test builds its own SimRig, so the log and the requests it counts belong to a single read.
class TestBoxVersion : public QObject {
    Q_OBJECT

private slots:
    void version_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<QString>("message");
        QTest::newRow("1.23") << 1 << 2 << 3 << "Version: 1.23";
        // The message joins minor and build without padding or separator: 2, 10 and 0 give "2." +
        // "10" + "0".
        QTest::newRow("2.100") << 2 << 10 << 0 << "Version: 2.100";
        QTest::newRow("0.99") << 0 << 9 << 9 << "Version: 0.99";
        // 16 is 0x10, the DLE value, so all three numbers collide with the framing byte and must
        // still arrive once each.
        QTest::newRow("DLE bytes") << 16 << 16 << 16 << "Version: 16.1616";
    }
    void version()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(QString, message);
        SimRig rig;
        rig.state().boxFwMajor = quint8(a);
        rig.state().boxFwMinor = quint8(b);
        rig.state().boxFwBuild = quint8(c);
        const BoxVersionResult r = ReadBoxVersion(*rig.channel);
        QVERIFY(r.attempted);
        QVERIFY(r.ok);
        QCOMPARE(r.message, message);
        QCOMPARE(rig.requests(), QList<QByteArray>{BuildBoxRequest('V', {})});
        // No exchange log: only the channel's line.
        QCOMPARE(rig.log.size(), 1);
        // Compares just the start of the line, since the version bytes differ from row to row.
        QVERIFY(rig.log[0].startsWith(QStringLiteral("USB IN --> $10$02$01")));
    }

    void failure()
    {
        SimRig rig;
        // A silent box still yields a message and a log line, but the line has no bytes after the
        // arrow.
        rig.box().faults().noAnswer = true;
        const BoxVersionResult r = ReadBoxVersion(*rig.channel);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("Error reading Version"));
        QCOMPARE(rig.log, QStringList{QStringLiteral("USB IN --> ")});
    }

    void boxNotReadySendsNothing()
    {
        SimRig rig;
        // Tells "not tried" from "failed": attempted is false and the message stays empty, where a
        // failed read carries an error text.
        rig.channel->setBoxReady(false);
        const BoxVersionResult r = ReadBoxVersion(*rig.channel);
        QVERIFY(!r.attempted);
        QVERIFY(r.message.isEmpty());
        QVERIFY(rig.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBoxVersion)
#include "tst_boxversion.moc"
