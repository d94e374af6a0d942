// The frame of every report page: page numbers counted before drawing, the notices on the pages
// they belong to, the made-on line, the sources with their hash, the closing block on the last
// page, the brigade's logo read once (PNG or SVG) and told when it cannot be, and legend colours
// that read on white paper.
#include "tests/support/pdftext.h"
#include "viewer/chart.h"
#include "viewer/chartparts.h"
#include "viewer/reportpage.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace vek;
using vek::test::PdfPageTexts;

class TestReportPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void madeOnText_data();
    void madeOnText();
    void sourceHash();
    void pagesAndNotices();
    void logo_data();
    void logo();
    void logoIsDrawn();
    void legendReadsOnWhite_data();
    void legendReadsOnWhite();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir_;
};

QString TestReportPage::write(const QString& name, const QByteArray& bytes)
{
    const QString path = dir_.filePath(name);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

void TestReportPage::madeOnText_data()
{
    QTest::addColumn<QDateTime>("madeOn");
    QTest::addColumn<QString>("madeBy");
    QTest::addColumn<QString>("text");
    const QDate day(2027, 1, 4);
    QTest::newRow("east of UTC") << QDateTime(day, QTime(18, 2), QTimeZone(3600)) << "MILLER ANNA"
                                 << "Made on 2027-01-04 18:02 UTC+01:00 by MILLER ANNA";
    QTest::newRow("west, half hours")
        << QDateTime(day, QTime(9, 5), QTimeZone(-(3 * 3600 + 1800))) << "  K. Schmidt "
        << "Made on 2027-01-04 09:05 UTC-03:30 by K. Schmidt";
    QTest::newRow("UTC, no one known") << QDateTime(day, QTime(0, 0), QTimeZone::utc()) << ""
                                       << "Made on 2027-01-04 00:00 UTC";
    // A name is text from outside: its control characters do not reach the page.
    QTest::newRow("control characters")
        << QDateTime(day, QTime(12, 0), QTimeZone::utc()) << "Ann\x1b[2Je"
        << "Made on 2027-01-04 12:00 UTC by Ann[2Je";
}

void TestReportPage::madeOnText()
{
    QFETCH(QDateTime, madeOn);
    QFETCH(QString, madeBy);
    QFETCH(QString, text);
    QCOMPARE(MadeOnText(madeOn, madeBy), text);
}

void TestReportPage::sourceHash()
{
    // SHA-256 of "abc" begins ba7816bf8f01cfea.
    QCOMPARE(ReportSourceOf(QStringLiteral("734001_20100305_1500.DataLog"), "abc").text(),
             QStringLiteral("734001_20100305_1500.DataLog  SHA-256 ba7816bf8f01cfea"));
}

// Two parts of a body, the second with a notice: every page is numbered of the pages there are,
// the notice stands on the second part's pages only and the closing block on the last.
void TestReportPage::pagesAndNotices()
{
    if (vek::test::PdfToText().isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the pages");
    ReportFrame frame;
    frame.title = QStringLiteral("Test Report");
    frame.brigade = QStringLiteral("Brigade Example");
    frame.headerLines = {QStringLiteral("Serial #: 734001"), QStringLiteral("Firmware: 4.0")};
    frame.madeOn = QDateTime(QDate(2027, 1, 4), QTime(18, 2), QTimeZone(3600));
    frame.madeBy = QStringLiteral("MILLER ANNA");
    frame.sources = {ReportSourceOf(QStringLiteral("a.DataLog"), "abc")};
    frame.signatures = {QStringLiteral("Technician"), QStringLiteral("Officer in charge")};
    const QString notice = QStringLiteral("The file is shorter than a full data memory.");
    int secondStarts = 0;  // the page the second part begins on, as drawn
    const QByteArray pdf = RenderReportPdf(frame, [&](ReportPages& pages) {
        for (int i = 1; i <= 70; ++i)
            if (!pages.line(QStringLiteral("First part line %1").arg(i), ReportFont(10)))
                return false;
        pages.newPage();
        pages.setNotices({notice});
        for (int i = 1; i <= 70; ++i) {
            if (!pages.line(QStringLiteral("Second part line %1").arg(i), ReportFont(10)))
                return false;
            if (i == 1 && pages.drawing())
                secondStarts = pages.page();
        }
        return true;
    });
    QVERIFY(!pdf.isEmpty());
    const QString path = write(QStringLiteral("pages.pdf"), pdf);
    const QStringList pages = PdfPageTexts(path);
    QVERIFY2(pages.size() >= 4, qPrintable(pages.join(QLatin1Char('\n'))));
    QVERIFY(secondStarts > 1);
    const qsizetype n = pages.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString& page = pages.at(i);
        const bool second = i + 1 >= secondStarts;
        QVERIFY2(page.contains(PageNumberText(int(i + 1), int(n))), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Made on 2027-01-04 18:02 UTC+01:00 by MILLER ANNA")),
                 qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("Brigade Example")));
        QVERIFY(page.contains(QStringLiteral("Serial #: 734001")));
        QCOMPARE(page.contains(notice), second);
        QCOMPARE(page.contains(QStringLiteral("First part line")), !second);
        QCOMPARE(page.contains(QStringLiteral("Remarks")), i + 1 == n);
        QCOMPARE(page.contains(QStringLiteral("a.DataLog SHA-256 ba7816bf8f01cfea")), i + 1 == n);
    }
    QVERIFY(pages.last().contains(QStringLiteral("Second part line 70")));
    QVERIFY(pages.last().contains(QStringLiteral("Technician: name, date, signature")));
    QVERIFY(pages.last().contains(QStringLiteral("Officer in charge: name, date, signature")));
}

void TestReportPage::logo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // none: no file is written
    QTest::addColumn<bool>("svg");
    QTest::addColumn<QString>("problem");  // after the path; empty: the logo is read
    QTest::addColumn<double>("aspect");
    QImage image(250, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' "
        "viewBox='0 0 200 100'><rect width='200' height='100' "
        "fill='red'/></svg>";
    QTest::newRow("PNG") << "logo.png" << png << false << "" << 2.5;
    QTest::newRow("SVG") << "logo.svg" << svg << true << "" << 2.0;
    QTest::newRow("missing") << "missing.png" << QByteArray() << false << " does not exist." << 0.0;
    QTest::newRow("text named .png")
        << "text.png" << QByteArray("not a picture\n") << false << " is no PNG picture: " << 0.0;
    QTest::newRow("broken SVG") << "broken.svg" << QByteArray("<svg") << true
                                << " is no SVG picture that can be drawn." << 0.0;
}

void TestReportPage::logo()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, svg);
    QFETCH(QString, problem);
    QFETCH(double, aspect);
    if (svg && !ReportLogo::drawsSvg())
        QSKIP("this build draws no SVG logos");
    const QString path = bytes.isEmpty() ? dir_.filePath(name) : write(name, bytes);
    QString said = QStringLiteral("left over");
    const ReportLogo logo = ReportLogo::load(path, &said);
    QCOMPARE(logo.isNull(), !problem.isEmpty());
    if (problem.isEmpty()) {
        QCOMPARE(said, QString());
        QCOMPARE(logo.aspect(), aspect);
        return;
    }
    // The key, the path and the reason, and what happens instead.
    const QString shown = QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
    QVERIFY2(said.startsWith(QStringLiteral("ReportLogo: ")), qPrintable(said));
    QVERIFY2(said.contains(shown + problem), qPrintable(said));
    QVERIFY2(said.endsWith(QStringLiteral("The report is made without the logo.")),
             qPrintable(said));
    // No key, no logo, nothing to say.
    QCOMPARE(ReportLogo::load(QString(), &said).isNull(), true);
    QCOMPARE(said, QString());
}

// The logo lands in the page's top right corner.
void TestReportPage::logoIsDrawn()
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to look at the page");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir_.filePath(QStringLiteral("red.png"))));
    ReportFrame frame;
    frame.title = QStringLiteral("Logo");
    QString problem;
    frame.logo = ReportLogo::load(dir_.filePath(QStringLiteral("red.png")), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString path = write(QStringLiteral("logo.pdf"),
                               RenderReportPdf(frame, [](ReportPages&) { return true; }));
    QProcess p;
    p.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"),
                       QStringLiteral("-singlefile"), path, dir_.filePath(QStringLiteral("logo"))});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    const QImage page(dir_.filePath(QStringLiteral("logo.png")));
    QVERIFY(!page.isNull());
    const auto redAt = [&page](double fx, double fy) {
        const QColor c = page.pixelColor(int(page.width() * fx), int(page.height() * fy));
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    // Inside the margin of 15 mm (5 % of the height), 16 mm high, at the right; nothing red at the
    // left.
    QVERIFY(redAt(0.85, 0.07));
    QVERIFY(!redAt(0.15, 0.07));
}

void TestReportPage::legendReadsOnWhite_data()
{
    QTest::addColumn<int>("series");
    for (int i = 1; i <= SessionChart::kSeriesCount; ++i)
        QTest::addRow("%s", qPrintable(SessionChart::seriesTitle(i))) << i;
}

void TestReportPage::legendReadsOnWhite()
{
    QFETCH(int, series);
    const QColor color = SessionChart::seriesColor(series);
    const QColor readable = ReadableOnWhite(color);
    QVERIFY2(ContrastOnWhite(readable) >= 4.5, qPrintable(readable.name()));
    // Its own hue, and no darker than it must be: a colour that reads already stays as it is.
    if (color.hslHue() >= 0)
        QVERIFY(qAbs(readable.hslHue() - color.hslHue()) <= 3);
    if (ContrastOnWhite(color) >= 4.5)
        QCOMPARE(readable, color);
    else
        QVERIFY(ContrastOnWhite(readable) < 6.0);
}

QTEST_MAIN(TestReportPage)
#include "tst_reportpage.moc"
