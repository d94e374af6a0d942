/*
 * Feeds command lines from data tables to ParseProgramArguments and compares the link choice,
 * settings path and data log path that come back. Qt Test calls a slot ending in _data first, then
 * the slot of the same name once for each row, so the columns added in one must agree in name and
 * type with the QFETCH lines in the other. The program name is put in front of each row's
 * arguments, as in a real argument list.
 */
#include "app/options.h"

#include <QtTest>

using namespace vek;

class TestShellOptions : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void dataLogFile_data();
    void dataLogFile();
};

void TestShellOptions::dataLogFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{"--link", "sim"} << QString();
    QTest::newRow("file alone") << QStringList{"/d/12345_20261214_0930.DataLog"}
                                << "/d/12345_20261214_0930.DataLog";
    QTest::newRow("after options")
        << QStringList{"--link", "sim", "--ini", "a.ini", "x.DataLog"} << "x.DataLog";
    // Both words follow an option that takes a value, so a name ending in .DataLog is not enough
    // to make an argument the data log.
    QTest::newRow("option values are no file")
        << QStringList{"--ini", "a.DataLog", "--link", "sim"} << QString();
}

void TestShellOptions::dataLogFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    const ProgramArguments parsed = ParseProgramArguments(QStringList{"veklink"} + args);
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.dataLogPath, file);
}

void TestShellOptions::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("ini");
    QTest::newRow("none") << QStringList{} << true << QString() << QString();
    QTest::newRow("sim") << QStringList{"--link", "sim"} << true << "Simulator" << QString();
    // The keyword gets its display spelling while the port keeps its case: serial:/dev/ttyUSB0
    // becomes Serial:/dev/ttyUSB0.
    QTest::newRow("equals") << QStringList{"--link=serial:/dev/ttyUSB0", "--ini=/x/a.ini"} << true
                            << "Serial:/dev/ttyUSB0"
                            << "/x/a.ini";
    QTest::newRow("upper case keyword")
        << QStringList{"--link", "D2XX"} << true << "D2XX" << QString();
    QTest::newRow("last wins") << QStringList{"--link", "d2xx", "--link", "serial"} << true
                               << "Serial" << QString();
    QTest::newRow("serial without port")
        << QStringList{"--link", "serial:"} << false << QString() << QString();
    QTest::newRow("unknown link") << QStringList{"--link", "usb"} << false << QString()
                                  << QString();
    QTest::newRow("missing value") << QStringList{"--ini"} << false << QString() << QString();
    QTest::newRow("empty link") << QStringList{"--link", ""} << false << QString() << QString();
    QTest::newRow("empty link after =")
        << QStringList{"--link="} << false << QString() << QString();
    QTest::newRow("empty settings file")
        << QStringList{"--ini", ""} << false << QString() << QString();
    // Qt's own option and its value are no error, and the link after them is still read.
    QTest::newRow("toolkit arguments pass")
        << QStringList{"-platform", "offscreen", "--link", "sim"} << true << "Simulator"
        << QString();
}

void TestShellOptions::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QString, link);
    QFETCH(QString, ini);
    const ProgramArguments parsed = ParseProgramArguments(QStringList{"veklink"} + args);
    QCOMPARE(parsed.ok, ok);
    // A refusal must carry a message; the link and ini columns of such rows are not compared.
    if (!ok) {
        QVERIFY(!parsed.error.isEmpty());
        return;
    }
    // Without --link there is no choice to ask for its text, so an empty text stands in for it.
    QCOMPARE(parsed.linkChoice ? parsed.linkChoice->text() : QString(), link);
    QCOMPARE(parsed.iniPath, ini);
}

QTEST_GUILESS_MAIN(TestShellOptions)
#include "tst_options.moc"
