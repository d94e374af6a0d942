// veklink-cli export, run as a program: the same CSV as the viewer's export, the viewer's chart
// as PNG and PDF, and the refusals.
#include "core/datetimeformat.h"
#include "tests/support/headlesscli.h"
#include "tests/support/datamemoryfixture.h"
#include "viewer/chartexport.h"
#include "datalog/datamemory.h"
#include "datalog/sessionexport.h"
#include "tests/support/specialfiles.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// Runs the program with these arguments and returns the exit code the tests compare. `err`
// receives what it wrote to standard error; callers that check only the code leave it null.
int RunCli(const QStringList& args, QByteArray* err = nullptr)
{
    return vek::test::RunHeadlessCli(args, err);
}

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// in the caller instead of an error here.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs initTestCase() first, then the other slots in their declared order, each test once
// per row of the `_data` slot that shares its name. The log, the sessions and the options made at
// the start are only read after that. What the program writes is compared with what the viewer's
// own functions give for the same sessions.
class TestCliExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writesTheViewersCsv();
    void drawsTheViewersChart_data();
    void drawsTheViewersChart();
    void refused_data();
    void refused();

private:
    // One folder serves every test and every row and is removed with the object, so files made by
    // one row are still there for the next.
    QTemporaryDir dir_;
    QString log_;
    // Counted from 0, while `--session` counts from 1: `--session 2` is sessions_[1].
    QList<vek::Session> sessions_;
    vek::StatsOptions options_;
};

// Builds a log of two sessions, the first with two minutes and the second with three, and saves it
// for the program. The expected sessions are decoded from the same bytes, so both sides start from
// identical data. The comma and the quotes in the name tag are there for the CSV quoting check.
void TestCliExport::initTestCase()
{
    QVERIFY(dir_.isValid());
    DataMemoryFixture f;
    f.header("05.03.2010", "15:00", "0815")
        .start(kMarch5th2010At1407)
        .nameTag("SMITH, \"JO\"")
        .minute(0)
        .minute(1, 30, 0x08, 2500)
        .start(kMarch5th2010At1407 + 30)
        .minutes(0, 2);
    log_ = dir_.filePath(QStringLiteral("0815_20100305_1500.DataLog"));
    QVERIFY(f.save(log_));
    const vek::DataMemoryContent content = vek::LoadDataMemory(f.bytes());
    sessions_ = content.walk.sessions;
    options_ = vek::StatsOptionsFor(content.ratedPressurePsi);
    // The refusals rely on this count: session 3 is the first one past the last.
    QCOMPARE(sessions_.size(), 2);
}

void TestCliExport::writesTheViewersCsv()
{
    const QString one = dir_.filePath(QStringLiteral("one.csv"));
    QByteArray err;
    QCOMPARE(RunCli({QStringLiteral("export"), log_, QStringLiteral("--session"),
                     QStringLiteral("2"), QStringLiteral("--csv"), one},
                    &err),
             0);
    // The file is far from a whole memory: exported, and said.
    QCOMPARE(err, QByteArray("The file is shorter than a full data memory: 196 of 8,276 bytes.\n"));
    QCOMPARE(ReadAll(one),
             vek::SessionCsv(sessions_[1], false, vek::TheSystemClock().today(), options_));
    // The second session was built with minutes 0 to 2, hence three data lines, and the last line
    // ends in CR LF too.
    QCOMPARE(ReadAll(one).count("\r\n"), 4);  // header and three minutes

    const QString all = dir_.filePath(QStringLiteral("all.csv"));
    QCOMPARE(RunCli({QStringLiteral("export"), log_, QStringLiteral("--all"),
                     QStringLiteral("--csv"), all}),
             0);
    QCOMPARE(ReadAll(all),
             vek::AllSessionsCsv(sessions_, false, vek::TheSystemClock().today(), options_));
    // A comma in the name forces quotes around the field, and each quote inside it is doubled:
    // SMITH, "JO" becomes "SMITH, ""JO""".
    QVERIFY(ReadAll(all).contains("1,\"SMITH, \"\"JO\"\"\","));
    // Written again over an older file.
    QCOMPARE(RunCli({QStringLiteral("export"), log_, QStringLiteral("--session"),
                     QStringLiteral("1"), QStringLiteral("--csv"), all}),
             0);
    // The older file held both sessions and was longer. Comparing the whole content shows that no
    // tail of it is left behind the new text.
    QCOMPARE(ReadAll(all),
             vek::SessionCsv(sessions_[0], false, vek::TheSystemClock().today(), options_));
}

void TestCliExport::drawsTheViewersChart_data()
{
    QTest::addColumn<int>("version");  // the settings file's Version: 2 draws no temperature
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QList<int>>("pages");  // sessions drawn, from 0
    QTest::newRow("png of session 1")
        << 1 << QStringList{"--session", "1"} << "one.png" << QList<int>{0};
    QTest::newRow("pdf of session 2")
        << 1 << QStringList{"--session", "2"} << "two.pdf" << QList<int>{1};
    QTest::newRow("pdf of all, a page each")
        << 1 << QStringList{"--all"} << "all.pdf" << QList<int>{0, 1};
    QTest::newRow("pdf without temperature")
        << 2 << QStringList{"--session", "1"} << "v2.pdf" << QList<int>{0};
}

// The ending of `out` chooses both the option and the checks: a PNG is tested for its size and one
// colour, a PDF for its page count and the text on each page.
void TestCliExport::drawsTheViewersChart()
{
    QFETCH(int, version);
    QFETCH(QStringList, choice);
    QFETCH(QString, out);
    QFETCH(QList<int>, pages);
    const bool png = out.endsWith(QLatin1String(".png"));
    const QString path = dir_.filePath(out);
    const QString ini = dir_.filePath(QStringLiteral("version%1.ini").arg(version));
    QFile settings(ini);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[Settings]\nVersion=%1\n").arg(version).toLatin1());
    // Closed before the program starts, since buffered text might otherwise not be on disk when it
    // reads the settings.
    settings.close();
    // Global options before the command are passed over in finding what it draws.
    QByteArray err;
    QCOMPARE(
        RunCli(QStringList{QStringLiteral("--ini"), ini, QStringLiteral("export"), log_} + choice
                   + QStringList{png ? QStringLiteral("--png") : QStringLiteral("--pdf"), path},
               &err),
        0);
    // The notice about the short file is expected on standard error, so the test looks only for
    // the program's own error prefix and does not ask for silence.
    QVERIFY2(!err.contains("veklink-cli:"), err.constData());
    if (png) {
        const QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), vek::kDetachedChartSize);
        // A chart, not an empty page: the pressure line's blue is drawn.
        bool blue = false;
        // Only a pure blue pixel counts, not a blended one at the edge of a line. Both loops stop
        // at the first hit.
        for (int y = 0; y < image.height() && !blue; ++y)
            for (int x = 0; x < image.width() && !blue; ++x)
                blue = image.pixelColor(x, y) == QColor(0, 0, 255);
        QVERIFY(blue);
        return;
    }
    // Checked ahead of the search for pdftotext, so that a machine without the tool still tests
    // that a PDF was written.
    QVERIFY(ReadAll(path).startsWith("%PDF-"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QProcess p;
    // The last argument, a single dash, sends the text to standard output instead of a file.
    p.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends every page with a form feed.
    const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Has to hold before the loop, which uses one index for both lists.
    QCOMPARE(pageTexts.size(), pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString& page = pageTexts.at(i);
        QVERIFY2(page.contains(QStringLiteral("Serial #: 0815")), qPrintable(page));
        const QString title =
            vek::SessionTitle(sessions_.at(pages.at(i)), false, vek::TheSystemClock().today())
                .trimmed();
        QVERIFY2(page.contains(title), qPrintable(title + QStringLiteral(" in ") + page));
        // Tests both directions: the axis label must be there with version 1 and absent with
        // version 2.
        QCOMPARE(page.contains(QStringLiteral("Temperature \u00B0F")), version != 2);
        // Each page says that the file is no whole download.
        QVERIFY2(page.contains(QStringLiteral("The file is shorter than a full data memory")),
                 qPrintable(page));
    }
}

// Code 2 stands for a usage error, which includes an unusable output place; code 3 for an input
// that cannot be read. "log" in the first column means the log built at the start, any other value
// a name inside the test folder.
void TestCliExport::refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<QStringList>("out");  // output options; file names inside the test folder
    QTest::addColumn<int>("rc");
    const QStringList s1{QStringLiteral("--session"), QStringLiteral("1")};
    // No successful export uses the x names, so finding one of them after a run means that a
    // refusal has written something.
    const QStringList csv{QStringLiteral("--csv"), QStringLiteral("x.csv")};
    const QStringList png{QStringLiteral("--png"), QStringLiteral("x.png")};
    const QStringList pdf{QStringLiteral("--pdf"), QStringLiteral("x.pdf")};
    QTest::newRow("session past the last") << "log" << QStringList{"--session", "3"} << csv << 2;
    QTest::newRow("session 0") << "log" << QStringList{"--session", "0"} << csv << 2;
    QTest::newRow("session not a number") << "log" << QStringList{"--session", "one"} << csv << 2;
    QTest::newRow("neither session nor all") << "log" << QStringList{} << csv << 2;
    QTest::newRow("both") << "log" << QStringList{"--all", "--session", "1"} << csv << 2;
    QTest::newRow("session twice")
        << "log" << QStringList{"--session", "1", "--session", "2"} << csv << 2;
    QTest::newRow("no output") << "log" << s1 << QStringList{} << 2;
    QTest::newRow("file missing") << "missing.DataLog" << s1 << csv << 3;
    QTest::newRow("file is a folder") << "." << s1 << csv << 3;
    // The output place is checked first, as a usage matter, and named.
    QTest::newRow("output is a folder") << "log" << s1 << QStringList{"--csv", "folder"} << 2;
    QTest::newRow("output in a missing folder")
        << "log" << s1 << QStringList{"--csv", "nowhere/x.csv"} << 2;
    QTest::newRow("output below a plain file")
        << "log" << s1 << QStringList{"--csv", "plain/x.csv"} << 2;
    // Opening a FIFO for writing normally waits for a reader, so the program has to refuse it by
    // its kind, not by trying to open it.
    QTest::newRow("output is a FIFO") << "log" << s1 << QStringList{"--csv", "fifo"} << 2;
    QTest::newRow("missing folder before a missing input")
        << "missing.DataLog" << s1 << QStringList{"--pdf", "nowhere/x.pdf"} << 2;
    QTest::newRow("png: session past the last")
        << "log" << QStringList{"--session", "3"} << png << 2;
    QTest::newRow("pdf: session 0") << "log" << QStringList{"--session", "0"} << pdf << 2;
    // Session choice and output are each valid alone; `--all` is accepted with CSV and PDF, as the
    // tests above show, but not with PNG.
    QTest::newRow("png of all sessions") << "log" << QStringList{"--all"} << png << 2;
    QTest::newRow("two outputs") << "log" << s1 << csv + png << 2;
    QTest::newRow("pdf: file missing") << "missing.DataLog" << s1 << pdf << 3;
    QTest::newRow("png: output is a folder") << "log" << s1 << QStringList{"--png", "folder"} << 2;
}

// Sets up the places the rows name, runs the program and checks code, message and folder. For
// `nowhere/x.csv` the message must contain the path of `nowhere`, the first part of the name. Rows
// with an ordinary x name skip that check, because there the output is not what is refused.
void TestCliExport::refused()
{
    QFETCH(QString, file);
    QFETCH(QStringList, choice);
    QFETCH(QStringList, out);
    QFETCH(int, rc);
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder")));
    QFile plain(dir_.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    // This runs for every row, so the FIFO is made only when it is not there yet. The folder and
    // the plain file can simply be made again.
    QVERIFY(QFileInfo::exists(fifo) || vek::test::MakeSpecialFile(QStringLiteral("fifo"), fifo));
    const QString input = file == QLatin1String("log") ? log_ : dir_.filePath(file);
    QStringList args{QStringLiteral("export"), input};
    args += choice;
    for (const QString& o : out)
        args << (o.startsWith(QLatin1String("--")) ? o : dir_.filePath(o));
    QByteArray err;
    QCOMPARE(RunCli(args, &err), rc);
    QVERIFY(!err.isEmpty());
    // A refused output names its place: the file, or the folder that is not one.
    if (out.size() == 2 && rc == 2 && out[1] != QLatin1String("x.csv")
        && out[1] != QLatin1String("x.png") && out[1] != QLatin1String("x.pdf"))
        QVERIFY2(err.contains(QFile::encodeName(
                     QDir::toNativeSeparators(dir_.filePath(out[1].section(u'/', 0, 0))))),
                 err.constData());
    // A refusal writes nothing.
    for (const char* name : {"x.csv", "x.png", "x.pdf"})
        QVERIFY(!QFile::exists(dir_.filePath(QString::fromLatin1(name))));
    // The folder given as output must still be one, not replaced by an exported file.
    QVERIFY(QFileInfo(dir_.filePath(QStringLiteral("folder"))).isDir());
}

// Needs no display: QImage and QColor work without a GUI application object.
QTEST_GUILESS_MAIN(TestCliExport)
#include "tst_cli_export.moc"
