// veklink-cli report, run as a program: the PDF's text holds the instrument, every figure in
// words and the clock time of every event in time order, in the units asked for; every page its
// number, the made-on line and the notice of a cut file; the source's hash; the paper follows
// PaperSize; a logo that cannot be read is said once; the refusals end with their codes.
#include "tests/support/headlesscli.h"
#include "tests/support/datamemoryfixture.h"
#include "tests/support/pdftext.h"
#include "datalog/datamemory.h"
#include "datalog/sessionstats.h"
#include "datalog/sessionsummary.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

int RunCli(const QStringList& args, QByteArray* err = nullptr)
{
    return vek::test::RunHeadlessCli(args, err);
}

// The same in a locale of its own: Qt takes the territory from LC_ALL and LANG by their names, so
// the locale needs not be generated on the machine.
int RunCliInLocale(const QStringList& args, const QString& locale, QByteArray* err)
{
    QProcessEnvironment env = vek::test::Headless();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("LC_")))
            env.remove(name);
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEKLINK_CLI), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    *err = p.readAllStandardError();
    return p.exitCode();
}

// The text of a PDF as pdftotext finds it, whitespace runs made one space.
QString PdfText(const QString& path, const QStringList& extra = {})
{
    return vek::test::PdfPageTexts(path, extra).join(QLatin1Char(' '));
}

}  // namespace

class TestCliReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void holdsEveryFigure_data();
    void holdsEveryFigure();
    void frameOnEveryPage_data();
    void frameOnEveryPage();
    void labelsReadOnPaper();
    void chartFillsThePage();
    void cylinderThatDoesNotFit_data();
    void cylinderThatDoesNotFit();
    void logoProblemSaidOnce_data();
    void logoProblemSaidOnce();
    void paperSize_data();
    void paperSize();
    void refused_data();
    void refused();

private:
    QString write(const QString& name, const QByteArray& text);
    QTemporaryDir dir_;
    QString log_;
    QByteArray bytes_;
};

void TestCliReport::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The alarms' clock times are the module's stored times, in no zone: a report drawn in a zone
    // far from UTC must show the same (the program inherits TZ; a fixed offset needs no zone
    // data).
    qputenv("TZ", "VEK-05:45");
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the report's text");
    DataMemoryFixture f;
    f.header("05.03.2010", "15:00", "734001").statusByte(5, 0xAA).setTotals(18734, 412);
    f.start(kMarch5th2010At1407).nameTag("MILLER ANNA");
    // 100 psi a minute; motion at 14:09 for two minutes, the radio link lost at 14:10 and back
    // at 14:12, evacuation at 14:12, confirmed 14:13.
    const quint8 flags[] = {0, 0, 0x02, 0x82, 0x80, 0x20, 0x60};
    for (int m = 0; m <= 6; ++m)
        f.minute(m, m == 4 ? 200 : 23, flags[m], 4500 - 100 * m);
    f.start(kMarch5th2010At1407 + 120).minutes(0, 2);
    bytes_ = f.bytes();
    log_ = dir_.filePath(QStringLiteral("734001_20100305_1500.DataLog"));
    QVERIFY(f.save(log_));
}

QString TestCliReport::write(const QString& name, const QByteArray& text)
{
    const QString path = dir_.filePath(name);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() ? path : QString();
}

void TestCliReport::holdsEveryFigure_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("airUsed");
    QTest::addColumn<QString>("cylinder");
    QTest::newRow("psi-f") << "psi-f"
                           << "Air used: 600 psi (13.3 % of a 4,500 psi cylinder) in 7 minutes, "
                              "100.0 psi/min"
                           << "Cylinder Type: 4500 PSI";
    QTest::newRow("bar-c") << "bar-c"
                           << "Air used: 41.4 bar (13.3 % of a 310.3 bar cylinder) in 7 minutes, "
                              "6.9 bar/min"
                           << "Cylinder Type: 310.3 bar (4500 PSI)";
}

void TestCliReport::holdsEveryFigure()
{
    QFETCH(QString, units);
    QFETCH(QString, airUsed);
    QFETCH(QString, cylinder);
    const QString pdf = dir_.filePath(units + QStringLiteral(".pdf"));
    QByteArray err;
    QCOMPARE(
        RunCli({QStringLiteral("report"), log_, QStringLiteral("--session"), QStringLiteral("1"),
                QStringLiteral("--pdf"), pdf, QStringLiteral("--units"), units},
               &err),
        0);
    // Nothing on stderr: no note of the toolkit's about a missing runtime folder either.
    QVERIFY2(err.isEmpty(), err.constData());
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains(airUsed), qPrintable(text));
    const Session session = LoadDataMemory(bytes_).walk.sessions.at(0);
    const SessionStats stats = *ComputeSessionStats(session, 4500);
    QStringList wanted = {QStringLiteral("Serial #: 734001"),
                          QStringLiteral("Firmware: 4.0"),
                          QStringLiteral("Instrument Upload Time: 05.03.2010 15:00"),
                          QStringLiteral("Cumulative Time: 18734 minutes"),
                          QStringLiteral("Cumulative pressurizations: 412"),
                          cylinder,
                          QStringLiteral("Name: MILLER ANNA")};
    wanted << StatsSentences(stats, units == QLatin1String("bar-c") ? Units::BarC : Units::PsiF);
    for (const QString& line : wanted)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in: ") + text));
    // The events in time order, whatever their kind.
    qsizetype at = text.indexOf(QStringLiteral("Alarm events"));
    for (const char* event :
         {"14:09 Motion Alarm, 2 minutes (from minute 2)",
          "14:10 Radio link lost, 2 minutes (from minute 3)",
          "14:12 Evacuation, 2 minutes (from minute 5)", "14:12 Radio link regained (minute 5)",
          "14:13 Evacuation confirmed, 1 minute (from minute 6)"}) {
        const qsizetype next = text.indexOf(QLatin1String(event), at + 1);
        QVERIFY2(next > at, qPrintable(QStringLiteral("%1 not after the one before in: %2")
                                           .arg(QLatin1String(event), text)));
        at = next;
    }
    // The second session (16:07) is not in it; --all brings both.
    QVERIFY(!text.contains(QStringLiteral("16:07 - ")));
    const QString all = dir_.filePath(units + QStringLiteral("-all.pdf"));
    QCOMPARE(RunCli({QStringLiteral("report"), log_, QStringLiteral("--all"),
                     QStringLiteral("--pdf"), all, QStringLiteral("--units"), units}),
             0);
    QVERIFY(PdfText(all).contains(QStringLiteral("16:07 - ")));
}

// Each page names itself of the pages there are, when and by whom the report was made and, for a
// file that is no whole download, what it lacks; the last names the source by its hash.
void TestCliReport::frameOnEveryPage_data()
{
    QTest::addColumn<int>("size");        // the file's, padded with erased bytes
    QTest::addColumn<QString>("name");    // of the data log file
    QTest::addColumn<QString>("notice");  // on every page; empty: none
    QTest::newRow("whole download") << 8276 << "734001_20100305_1500.DataLog"
                                    << "";
    QTest::newRow("cut short") << 3000 << "734001_20100305_1501.DataLog"
                               << "The file is shorter than a full data memory: 3,000 of 8,276 "
                                  "bytes.";
    QTest::newRow("failed download") << 8276 << "734001_20100305_1502_incomplete.DataLog"
                                     << "The file holds what arrived from a failed download.";
}

void TestCliReport::frameOnEveryPage()
{
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(QString, notice);
    const QByteArray bytes = bytes_.leftJustified(size, char(0xFF), true);
    const QString log = write(name, bytes);
    const QString pdf = dir_.filePath(name + QStringLiteral(".pdf"));
    QByteArray err;
    QCOMPARE(RunCli({QStringLiteral("report"), log, QStringLiteral("--all"),
                     QStringLiteral("--technician"), QStringLiteral("K. Schmidt"),
                     QStringLiteral("--pdf"), pdf},
                    &err),
             0);
    QVERIFY2(err.isEmpty(), err.constData());
    const QStringList pages = vek::test::PdfPageTexts(pdf);
    // Two sessions, each on a page of its own, then the closing block.
    QVERIFY2(pages.size() >= 2, qPrintable(pages.join(QLatin1Char('\n'))));
    // The program runs in the zone of TZ, 5:45 east of UTC.
    const QRegularExpression madeOn(
        QStringLiteral(R"(Made on \d{4}-\d\d-\d\d \d\d:\d\d UTC\+05:45 by K\. Schmidt)"));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString& page = pages.at(i);
        QVERIFY2(page.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())),
                 qPrintable(page));
        QVERIFY2(page.contains(madeOn), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Serial #: 734001")), qPrintable(page));
        if (!notice.isEmpty())
            QVERIFY2(page.contains(notice), qPrintable(page));
        QVERIFY(!page.contains(QStringLiteral("shorter than a full data memory"))
                || !notice.isEmpty());
    }
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QVERIFY2(pages.last().contains(name + QStringLiteral(" SHA-256 ") + sha.left(16)),
             qPrintable(pages.last()));
    QVERIFY(pages.last().contains(QStringLiteral("Technician: name, date, signature")));
}

// The chart's lane labels and legend stand at least 8 points high on paper: pdftotext's boxes
// are about 1.13 times the font's size.
void TestCliReport::labelsReadOnPaper()
{
    const QString pdf = dir_.filePath(QStringLiteral("labels.pdf"));
    QCOMPARE(RunCli({QStringLiteral("report"), log_, QStringLiteral("--session"),
                     QStringLiteral("1"), QStringLiteral("--pdf"), pdf}),
             0);
    QProcess reader;
    reader.start(vek::test::PdfToText(), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(30000));
    const QString boxes = QString::fromUtf8(reader.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">(Motion|Manual|Battery|Radio|Link)<)re"));
    int seen = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double height = m.captured(2).toDouble() - m.captured(1).toDouble();
        QVERIFY2(height >= 8.0 * 1.1, qPrintable(m.captured(0)));
        ++seen;
    }
    QVERIFY2(seen > 0, qPrintable(boxes.left(2000)));
}

// A session that is not the last one has its page to itself: its chart reaches down to the
// page's foot, the time axis' labels less than 15 mm above the page number.
void TestCliReport::chartFillsThePage()
{
    const QString pdf = dir_.filePath(QStringLiteral("fills.pdf"));
    QCOMPARE(RunCli({QStringLiteral("report"), log_, QStringLiteral("--all"),
                     QStringLiteral("--pdf"), pdf}),
             0);
    QProcess reader;
    reader.start(vek::test::PdfToText(),
                 {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                  QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(30000));
    const QString boxes = QString::fromUtf8(reader.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]+)<)re"));
    static const QRegularExpression clock(QStringLiteral(R"(^\d\d:\d\d:\d\d$)"));
    double lowestLabel = 0, footer = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (clock.match(m.captured(3)).hasMatch())
            lowestLabel = std::max(lowestLabel, m.captured(2).toDouble());
        if (m.captured(3) == QLatin1String("Page"))
            footer = m.captured(1).toDouble();
    }
    QVERIFY2(lowestLabel > 0 && footer > lowestLabel, qPrintable(boxes.left(3000)));
    QVERIFY2(footer - lowestLabel < 15 / 25.4 * 72,
             qPrintable(QStringLiteral("%1 pt between").arg(footer - lowestLabel)));
}

// The module was set to 3000 PSI cylinders when the data was read: a session that starts above
// 3,300 psi (110 %) was worn with another, and its report says so where the figures stand; a
// change of cylinder is told with its clock time.
void TestCliReport::cylinderThatDoesNotFit_data()
{
    QTest::addColumn<int>("session");
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QString>("unwanted");
    const QString misfit = QStringLiteral(
        "The cylinder type set when the data was read (3,000 "
        "psi) does not fit this session (it starts at %1).");
    QTest::newRow("starts above it")
        << 1 << QStringList{misfit.arg(QStringLiteral("4,500 psi"))} << "Cylinder changed";
    // 2,200 psi fits; after the change at minute 3 (16:10) the second cylinder does not.
    QTest::newRow("changed to one above it")
        << 2
        << QStringList{QStringLiteral("cylinder changed at 16:10"),
                       misfit.arg(QStringLiteral("4,400 psi"))}
        << "starts at 2,200 psi";
}

void TestCliReport::cylinderThatDoesNotFit()
{
    QFETCH(int, session);
    QFETCH(QStringList, wanted);
    QFETCH(QString, unwanted);
    DataMemoryFixture f;
    f.header("05.03.2010", "15:00", "734001").statusByte(5, 0xBB);
    f.start(kMarch5th2010At1407);
    for (int m = 0; m <= 3; ++m)
        f.minute(m, 23, 0, 4500 - 100 * m);
    f.start(kMarch5th2010At1407 + 120);
    const int psi[] = {2200, 2100, 2000, 4400, 4300};
    for (int m = 0; m <= 4; ++m)
        f.minute(m, 23, 0, psi[m]);
    const QString log = dir_.filePath(QStringLiteral("734001_20100305_1503.DataLog"));
    QVERIFY(f.save(log));
    const QString pdf = dir_.filePath(QStringLiteral("misfit.pdf"));
    QCOMPARE(RunCli({QStringLiteral("report"), log, QStringLiteral("--session"),
                     QString::number(session), QStringLiteral("--pdf"), pdf}),
             0);
    const QString text = PdfText(pdf);
    for (const QString& line : wanted)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in: ") + text));
    QVERIFY2(!text.contains(unwanted), qPrintable(text));
    // Each told once at most: a change by the clock, not again by the minute; the misfit once.
    for (const char* once : {"changed at", "does not fit this session"})
        QVERIFY2(text.count(QLatin1String(once), Qt::CaseInsensitive) <= 1, qPrintable(text));
}

void TestCliReport::logoProblemSaidOnce_data()
{
    QTest::addColumn<QString>("logo");  // the key's value, in the test's folder
    QTest::addColumn<QString>("said");  // on stderr after "veklink-cli: report: "
    QTest::newRow("missing") << "missing.png"
                             << "ReportLogo: \"DIR/missing.png\" does not exist. The report is "
                                "made without the logo.";
    QTest::newRow("not a picture") << "text.png"
                                   << "ReportLogo: \"DIR/text.png\" is no PNG picture: ";
    QTest::newRow("another kind") << "logo.gif"
                                  << "ReportLogo=DIR/logo.gif is not a PNG or SVG file; no logo "
                                     "is used.";
}

void TestCliReport::logoProblemSaidOnce()
{
    QFETCH(QString, logo);
    QFETCH(QString, said);
    write(QStringLiteral("text.png"), "not a picture\n");
    write(QStringLiteral("logo.gif"), "GIF89a");
    const QString settings = write(QString::fromLatin1(QTest::currentDataTag()) + ".ini",
                                   "[Settings]\nReportBrigade=Brigade Example\nReportLogo="
                                       + dir_.filePath(logo).toUtf8() + "\n");
    const QString pdf = dir_.filePath(QStringLiteral("logo.pdf"));
    QByteArray err;
    QCOMPARE(
        RunCli({QStringLiteral("--ini"), settings, QStringLiteral("report"), log_,
                QStringLiteral("--session"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf},
               &err),
        0);
    const QString text = QString::fromUtf8(err);
    const QString expected = QStringLiteral("veklink-cli: report: ")
                             + QString(said).replace(QStringLiteral("DIR"), dir_.path());
    QVERIFY2(text.contains(expected), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("ReportLogo")), 1);
    // The report is made all the same, with the brigade's name.
    QVERIFY(PdfText(pdf).contains(QStringLiteral("Brigade Example")));
}

void TestCliReport::paperSize_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("locale");    // of the program
    QTest::addColumn<QString>("pageSize");  // as pdfinfo names it
    QTest::addColumn<QString>("notice");    // on stderr; empty: nothing
    const QString us = QStringLiteral("en_US.UTF-8"), de = QStringLiteral("de_DE.UTF-8");
    // The key wins over the locale.
    QTest::newRow("A4") << QByteArray("[Settings]\nPaperSize=A4\nUnits=bar-c\n") << us << "A4"
                        << "";
    QTest::newRow("Letter") << QByteArray("[Settings]\nPaperSize=letter\n") << de << "letter"
                            << "";
    // Without it, the locale's usual paper.
    QTest::newRow("no key, US") << QByteArray("[Settings]\n") << us << "letter"
                                << "";
    QTest::newRow("no key, Germany") << QByteArray("[Settings]\n") << de << "A4"
                                     << "";
    QTest::newRow("unknown paper, Germany")
        << QByteArray("[Settings]\nPaperSize=A5\n") << de << "A4"
        << "PaperSize=A5 is not a paper size; A4 is used.";
    QTest::newRow("unknown paper, US")
        << QByteArray("[Settings]\nPaperSize=Legal\n") << us << "letter"
        << "PaperSize=Legal is not a paper size; Letter is used.";
}

void TestCliReport::paperSize()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, locale);
    QFETCH(QString, pageSize);
    QFETCH(QString, notice);
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        QSKIP("pdfinfo (poppler-utils) is needed to read the page size");
    const QString settings = write(QString::fromLatin1(QTest::currentDataTag()) + ".ini", ini);
    const QString pdf = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pdf");
    QByteArray err;
    QCOMPARE(RunCliInLocale(
                 {QStringLiteral("--ini"), settings, QStringLiteral("report"), log_,
                  QStringLiteral("--session"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf},
                 locale, &err),
             0);
    // Said once, or not at all (a machine without the locale may add the toolkit's own note).
    const QString said = QString::fromUtf8(err);
    QCOMPARE(said.count(QStringLiteral("is not a paper size")), notice.isEmpty() ? 0 : 1);
    QVERIFY2(!said.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(said));
    if (!notice.isEmpty())
        QVERIFY2(said.contains(QStringLiteral("veklink-cli: report: ") + notice), qPrintable(said));
    QProcess info;
    info.start(pdfinfo, {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Page size:.*") + pageSize)),
             qPrintable(out));
    // The key's units reach the report when no --units is given.
    QCOMPARE(PdfText(pdf).contains(QStringLiteral(" bar ")), ini.contains("bar-c"));
}

void TestCliReport::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    const QString out = QStringLiteral("/nonexistent-folder/x.pdf");
    QTest::newRow("no such session") << QStringList{
        QStringLiteral("--session"), QStringLiteral("3"), QStringLiteral("--pdf"),
        QStringLiteral("OUT")} << 2;
    QTest::newRow("session and all")
        << QStringList{QStringLiteral("--session"), QStringLiteral("1"), QStringLiteral("--all"),
                       QStringLiteral("--pdf"), QStringLiteral("OUT")}
        << 2;
    QTest::newRow("no output") << QStringList{QStringLiteral("--all")} << 2;
    QTest::newRow("unknown units")
        << QStringList{QStringLiteral("--all"), QStringLiteral("--pdf"), QStringLiteral("OUT"),
                       QStringLiteral("--units"), QStringLiteral("kpa")}
        << 2;
    QTest::newRow("empty technician")
        << QStringList{QStringLiteral("--all"), QStringLiteral("--pdf"), QStringLiteral("OUT"),
                       QStringLiteral("--technician"), QStringLiteral(" ")}
        << 2;
    QTest::newRow("unreadable file") << QStringList{
        QStringLiteral("MISSING"), QStringLiteral("--all"), QStringLiteral("--pdf"),
        QStringLiteral("OUT")} << 3;
}

void TestCliReport::refused()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const QString out = dir_.filePath(QStringLiteral("refused.pdf"));
    for (QString& a : args)
        a = a == QLatin1String("OUT")       ? out
            : a == QLatin1String("MISSING") ? dir_.filePath(QStringLiteral("missing.DataLog"))
                                            : a;
    if (!args.contains(dir_.filePath(QStringLiteral("missing.DataLog"))))
        args.prepend(log_);
    QByteArray err;
    QCOMPARE(RunCli(QStringList{QStringLiteral("report")} + args, &err), code);
    QVERIFY(!err.isEmpty());
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
