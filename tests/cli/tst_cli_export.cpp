// veklink-cli export, run as a program: the same CSV as the viewer's export, and the refusals.
#include "tests/viewer/datamemoryfixture.h"
#include "viewer/datamemory.h"
#include "viewer/sessionexport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using vektest::DataMemoryFixture;
using vektest::kMarch5th2010At1407;

namespace {

int RunCli(const QStringList& args, QByteArray* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(VEKLINK_CLI), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestCliExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writesTheViewersCsv();
    void refused_data();
    void refused();

private:
    QTemporaryDir dir_;
    QString log_;
    QList<vek::Session> sessions_;
};

void TestCliExport::initTestCase()
{
    QVERIFY(dir_.isValid());
    DataMemoryFixture f;
    f.header("05.03.2010", "15:00", "0815")
        .start(kMarch5th2010At1407).nameTag("SMITH, \"JO\"").minute(0).minute(1, 30, 0x08, 2500)
        .start(kMarch5th2010At1407 + 30).minutes(0, 2);
    log_ = dir_.filePath(QStringLiteral("0815_20100305_1500.DataLog"));
    QVERIFY(f.save(log_));
    sessions_ = vek::LoadDataMemory(f.bytes()).walk.sessions;
    QCOMPARE(sessions_.size(), 2);
}

void TestCliExport::writesTheViewersCsv()
{
    const QString one = dir_.filePath(QStringLiteral("one.csv"));
    QCOMPARE(RunCli({QStringLiteral("export"), log_, QStringLiteral("--session"), QStringLiteral("2"),
                     QStringLiteral("--csv"), one}), 0);
    QCOMPARE(ReadAll(one), vek::SessionCsv(sessions_[1]));
    QCOMPARE(ReadAll(one).count("\r\n"), 4);  // header and three minutes

    const QString all = dir_.filePath(QStringLiteral("all.csv"));
    QCOMPARE(RunCli({QStringLiteral("export"), log_, QStringLiteral("--all"), QStringLiteral("--csv"), all}), 0);
    QCOMPARE(ReadAll(all), vek::AllSessionsCsv(sessions_));
    QVERIFY(ReadAll(all).contains("1,\"SMITH, \"\"JO\"\"       \","));
    // Written again over an older file.
    QCOMPARE(RunCli({QStringLiteral("export"), log_, QStringLiteral("--session"), QStringLiteral("1"),
                     QStringLiteral("--csv"), all}), 0);
    QCOMPARE(ReadAll(all), vek::SessionCsv(sessions_[0]));
}

void TestCliExport::refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("rc");
    const QStringList s1{QStringLiteral("--session"), QStringLiteral("1")};
    QTest::newRow("session past the last") << "log" << QStringList{"--session", "3"} << "x.csv" << 2;
    QTest::newRow("session 0") << "log" << QStringList{"--session", "0"} << "x.csv" << 2;
    QTest::newRow("session not a number") << "log" << QStringList{"--session", "one"} << "x.csv" << 2;
    QTest::newRow("neither session nor all") << "log" << QStringList{} << "x.csv" << 2;
    QTest::newRow("both") << "log" << QStringList{"--all", "--session", "1"} << "x.csv" << 2;
    QTest::newRow("no output") << "log" << s1 << "" << 2;
    QTest::newRow("file missing") << "missing.DataLog" << s1 << "x.csv" << 3;
    QTest::newRow("file is a folder") << "." << s1 << "x.csv" << 3;
    QTest::newRow("output is a folder") << "log" << s1 << "folder" << 3;
}

void TestCliExport::refused()
{
    QFETCH(QString, file);
    QFETCH(QStringList, choice);
    QFETCH(QString, out);
    QFETCH(int, rc);
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder")));
    const QString input = file == QLatin1String("log") ? log_ : dir_.filePath(file);
    QStringList args{QStringLiteral("export"), input};
    args += choice;
    if (!out.isEmpty())
        args << QStringLiteral("--csv") << dir_.filePath(out);
    QByteArray err;
    QCOMPARE(RunCli(args, &err), rc);
    QVERIFY(!err.isEmpty());
    // A refusal writes nothing.
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("x.csv"))));
    QVERIFY(QFileInfo(dir_.filePath(QStringLiteral("folder"))).isDir());
}

QTEST_GUILESS_MAIN(TestCliExport)
#include "tst_cli_export.moc"
