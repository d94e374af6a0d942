// veklink-cli's output files, run as a program: on a full disk (a real tmpfs of 6 KB, as root)
// every command that writes a file exits 3 with the file and the system's reason, and nothing
// cut lies under the file's name; into a missing folder or through a link to nothing the
// message names the path given.
#include "tests/support/datamemoryfixture.h"
#include "tests/support/headlesscli.h"
#include "tests/support/tinyfs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden
                                  | QDir::System);
}

struct Run {
    int code = -1;
    QString out, err;
};

}  // namespace

class TestCliOutputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fullDisk_data();
    void fullDisk();
    void errorsNameThePath_data();
    void errorsNameThePath();

private:
    // The program runs as a copy in the test's folder: the data log and work folders it keeps
    // beside itself are the test's.
    Run cli(const QStringList& args);
    QStringList filled(const QStringList& args, const QString& out) const;
    QTemporaryDir dir_;
    QString program_;
    QString log_;
    QString database_;
};

void TestCliOutputs::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("bin"))));
    program_ = dir_.filePath(QStringLiteral("bin/veklink-cli"));
    QVERIFY(QFile::copy(QStringLiteral(VEKLINK_CLI), program_));

    DataMemoryFixture f;
    f.header("05.03.2010", "15:00", "734001").setTotals(18734, 412);
    f.start(kMarch5th2010At1407).nameTag("MILLER ANNA");
    for (int m = 0; m <= 6; ++m)
        f.minute(m, 23, m == 2 ? 0x02 : 0, 4500 - 100 * m);
    log_ = dir_.filePath(QStringLiteral("734001_20100305_1500.DataLog"));
    QVERIFY(f.save(log_));

    // One download of the simulated box in the history: a whole data log file of 8,276 bytes.
    database_ = dir_.filePath(QStringLiteral("History.sqlite"));
    const QString downloaded = dir_.filePath(QStringLiteral("downloaded.DataLog"));
    const Run r =
        cli({QStringLiteral("--link"), QStringLiteral("Simulator"), QStringLiteral("--database"),
             database_, QStringLiteral("download"), QStringLiteral("--pages"), QStringLiteral("0"),
             QStringLiteral("--out"), downloaded});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(QFileInfo(downloaded).size(), 8276);
}

Run TestCliOutputs::cli(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(vek::test::Headless());
    p.start(program_, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The arguments with LOG, DB and OUT put in (LOG:1 names the log's first session).
QStringList TestCliOutputs::filled(const QStringList& args, const QString& out) const
{
    QStringList full;
    for (const QString& a : args)
        full << (a == QLatin1String("LOG:1") ? log_ + QStringLiteral(":1")
                 : a == QLatin1String("LOG") ? log_
                 : a == QLatin1String("DB")  ? database_
                 : a == QLatin1String("OUT") ? out
                                             : a);
    return full;
}

void TestCliOutputs::fullDisk_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("old");  // a small file of that name lies there before
    const QStringList download{"--link",  "Simulator", "--database", "off", "download",
                               "--pages", "0",         "--out",      "OUT"};
    const QStringList exportPdf{"export", "LOG", "--session", "1", "--pdf", "OUT"};
    const QStringList exportPng{"export", "LOG", "--session", "1", "--png", "OUT"};
    const QStringList report{"report", "LOG", "--session", "1", "--pdf", "OUT"};
    const QStringList datalog{"--database", "DB", "history", "datalog", "1", "--out", "OUT"};
    const QStringList incident{"incident", "--pdf", "OUT", "LOG:1"};
    for (const bool old : {false, true}) {
        const char* where = old ? ", over an old file" : "";
        QTest::addRow("download%s", where) << download << "12345.DataLog" << old;
        QTest::addRow("export --pdf%s", where) << exportPdf << "session.pdf" << old;
        QTest::addRow("export --png%s", where) << exportPng << "session.png" << old;
        QTest::addRow("report%s", where) << report << "report.pdf" << old;
        QTest::addRow("history datalog%s", where) << datalog << "stored.DataLog" << old;
        QTest::addRow("incident%s", where) << incident << "incident.pdf" << old;
    }
}

void TestCliOutputs::fullDisk()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    QFETCH(bool, old);
    vek::test::TinyFileSystem disk(6);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString out = disk.filePath(name);
    const QByteArray before("an older file that must stay whole\n");
    if (old) {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
    }
    const Run r = cli(filled(args, out));
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(out)), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("No space left on device")), qPrintable(r.err));
    QVERIFY2(!r.out.contains(QStringLiteral("Saved")), qPrintable(r.out));
    // The old file as it was, or none; no temporary file beside it.
    if (old)
        QCOMPARE(ReadAll(out), before);
    QCOMPARE(Entries(disk.path()), old ? QStringList{name} : QStringList());
}

void TestCliOutputs::errorsNameThePath_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("place");  // "missing folder" or "dangling link"
    QTest::addColumn<QString>("message");
    const QStringList report{"report", "LOG", "--session", "1", "--pdf", "OUT"};
    const QStringList datalog{"--database", "DB", "history", "datalog", "1", "--out", "OUT"};
    const QStringList csv{"--database", "DB", "history", "sessions", "--csv", "OUT"};
    const QStringList incident{"incident", "--pdf", "OUT", "LOG:1"};
    for (const char* place : {"missing folder", "dangling link"}) {
        const QString message = QLatin1String(place) == QLatin1String("missing folder")
                                    ? QStringLiteral("does not exist")
                                    : QStringLiteral("which does not exist");
        QTest::addRow("report --pdf, %s", place) << report << place << message;
        QTest::addRow("history datalog --out, %s", place) << datalog << place << message;
        QTest::addRow("history sessions --csv, %s", place) << csv << place << message;
        QTest::addRow("incident --pdf, %s", place) << incident << place << message;
    }
}

void TestCliOutputs::errorsNameThePath()
{
    QFETCH(QStringList, args);
    QFETCH(QString, place);
    QFETCH(QString, message);
    QTemporaryDir here;
    QString out = here.filePath(QStringLiteral("gone/out.file"));
    if (place == QLatin1String("dangling link")) {
        out = here.filePath(QStringLiteral("link.file"));
        QVERIFY(QFile::link(here.filePath(QStringLiteral("nowhere/target.file")), out));
    }
    const QStringList before = Entries(here.path());
    const Run r = cli(filled(args, out));
    QCOMPARE(r.code, 3);
    // The path as given and what is wrong with it, not only "No such file or directory".
    QVERIFY2(r.err.contains(QLatin1Char('"') + QDir::toNativeSeparators(out) + QLatin1Char('"')),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(Entries(here.path()), before);
}

QTEST_GUILESS_MAIN(TestCliOutputs)
#include "tst_cli_outputs.moc"
