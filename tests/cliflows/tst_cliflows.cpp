// veklink-cli's device commands, run as a program on the simulated box (real clock: few runs).
#include "core/access.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

}  // namespace

class TestCliFlows : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString ini;

    Run cli(const QStringList& args, const QString& password = {}, const QByteArray& input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VEKLINK_PASSWORD"));
        if (!password.isNull())
            env.insert(QStringLiteral("VEKLINK_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VEKLINK_CLI), QStringList{QStringLiteral("--ini"), ini} + args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ini = dir.filePath(QStringLiteral("veklink.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nLink=Simulator\n[Access]\n");
        f.write(("Level1=" + HashPassword(QStringLiteral("ONE"), HashStrength::Minimum) + "\n").toLatin1());
        f.write(("Level2=" + HashPassword(QStringLiteral("TWO"), HashStrength::Minimum) + "\n").toLatin1());
    }

    void boxVersion()
    {
        const Run r = cli({QStringLiteral("box-version")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Version: 1.23\n"));
    }

    void readJson()
    {
        const Run r = cli({QStringLiteral("read"), QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value("instrumentId").toString(), QStringLiteral("1A"));
        QCOMPARE(o.value("serialId").toString(), QStringLiteral("12345"));
        QCOMPARE(o.value("firmware").toString(), QStringLiteral("03.12"));
        QCOMPARE(o.value("type").toString(), QStringLiteral("01"));
        QCOMPARE(o.value("time").toString().size(), 5);
        QCOMPARE(o.value("radioModule").toObject().value("firmware").toString(), QStringLiteral("01.02"));
        const QJsonObject s = o.value("settings").toObject();
        QVERIFY(s.value("temperatureAlarm").isBool());
        QVERIFY(s.value("temperature").isDouble());
        QVERIFY(s.contains("cylinderType") && s.contains("timeRemaining") && s.contains("regulatorLocation")
                && s.contains("tagMemory"));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("temperature without password")
            << QStringList{"write", "--temperature", "150"} << QString() << 4 << "access level 2";
        QTest::newRow("cylinder with level 1")
            << QStringList{"write", "--cylinder", "3000"} << "one" << 4 << "grants level 1";
        QTest::newRow("service, wrong password")
            << QStringList{"service", "selftest"} << "THREE" << 4 << "Invalid value for password.";
        QTest::newRow("bad choice") << QStringList{"write", "--cylinder", "1234"} << QString() << 2 << "--cylinder";
        QTest::newRow("temperature out of range")
            << QStringList{"write", "--temperature", "200"} << "TWO" << 2 << "120 to 180";
        QTest::newRow("base not eight digits") << QStringList{"tag", "write", "--base", "1234"} << QString() << 2
                                               << "6791: The Base-ID must consist of eight numbers.";
        QTest::newRow("base above three bytes")
            << QStringList{"tag", "write", "--base", "16777216"} << QString() << 2 << "16777215";
        QTest::newRow("empty name") << QStringList{"tag", "write", "--name", ""} << QString() << 2
                                    << "No data to write.";
        QTest::newRow("unknown link") << QStringList{"--link", "usb3", "box-version"} << QString() << 2
                                      << "Unknown link";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run r = cli(args, password);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void linkStartFailure()
    {
        // No FTDI library on a test machine, or no box behind it.
        const Run r = cli({QStringLiteral("--link"), QStringLiteral("d2xx"), QStringLiteral("box-version")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err == QStringLiteral("Error loading FTD2XX.DLL!\n")
                || r.err == QStringLiteral("Interface Box not found!\n"));
    }

    void hashPassword()
    {
        const Run r = cli({QStringLiteral("hash-password"), QStringLiteral("--level"), QStringLiteral("1")},
                          QString(), "Secret Word\n");
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Level1=$argon2id$")));
        QVERIFY(VerifyPassword(r.out.trimmed().mid(7), QStringLiteral("secret word")));
    }

    void writeAtLevelTwo()
    {
        const Run r = cli({"write", "--password-stdin", "--json", "--pc-time", "--temperature", "150",
                           "--cylinder", "3000", "--location", "bmr"},
                          QString(), "two\n");
        QCOMPARE(r.code, 0);
        const QJsonObject s = QJsonDocument::fromJson(r.out.toUtf8()).object().value("settings").toObject();
        QCOMPARE(s.value("temperature").toInt(), 150);
        QCOMPARE(s.value("temperatureAlarm").toBool(), true);
        QCOMPARE(s.value("cylinderType").toString(), QStringLiteral("3000 PSI"));
        QCOMPARE(s.value("regulatorLocation").toString(), QStringLiteral("BMR"));
    }

    void serviceAndDownload()
    {
        Run r = cli({QStringLiteral("service"), QStringLiteral("reset")}, QStringLiteral("two"));
        QCOMPARE(r.code, 0);

        const QString out = dir.filePath(QStringLiteral("memory.DataLog"));
        r = cli({QStringLiteral("download"), QStringLiteral("--pages"), QStringLiteral("0"),
                 QStringLiteral("--out"), out});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QDir::toNativeSeparators(out));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        QCOMPARE(file.size(), 84 + 8192);
        QCOMPARE(file.mid(63, 6), QByteArray("\x05" "12345"));
    }
};

QTEST_GUILESS_MAIN(TestCliFlows)
#include "tst_cliflows.moc"
