// The viewer's summary of all sessions, the figures under the chart, the shaded alarm runs, the
// metric units and the session report from the window.
#include "tests/support/datamemoryfixture.h"
#include "tests/support/pdftext.h"
#include "core/technician.h"
#include "ui/controls.h"
#include "viewer/chart.h"
#include "viewer/datamemoryviewer.h"
#include "viewer/report.h"
#include "datalog/sessionstats.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QTimeZone>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// Three sessions: seven minutes with alarms, then two and twelve quiet minutes.
QByteArray ThreeSessions()
{
    DataMemoryFixture f;
    f.header("05.03.2010", "15:00", "734001").statusByte(5, 0xAA);
    f.start(kMarch5th2010At1407).nameTag("MILLER ANNA");
    const quint8 flags[] = {0, 0, 0x02, 0x02, 0, 0x20, 0x60};
    for (int m = 0; m <= 6; ++m)
        f.minute(m, 23, flags[m], 4500 - 100 * m);
    f.start(kMarch5th2010At1407 + 60).minutes(0, 1);
    f.start(kMarch5th2010At1407 + 120).minutes(0, 11);
    return f.bytes();
}

// Six sessions: one with alarms and the evacuation (more figure lines), then five quiet ones.
QByteArray SixSessions()
{
    DataMemoryFixture f;
    f.header("05.03.2010", "15:00", "734001");
    f.start(kMarch5th2010At1407);
    const quint8 flags[] = {0, 0x01, 0x02, 0x02, 0x06, 0x20, 0x60, 0x01};
    for (int m = 0; m <= 7; ++m)
        f.minute(m, 23, flags[m], 4500 - 100 * m);
    for (int s = 1; s < 6; ++s)
        f.start(kMarch5th2010At1407 + 60 * s).minutes(0, 4 + s);
    return f.bytes();
}

}  // namespace

class TestViewerSummary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void summaryListsAndSorts();
    void clickSelectsAndShowsFigures();
    void metricUnits();
    void reportFromWindow();
    void reportNamesItsFile_data();
    void reportNamesItsFile();
    void reportNamesItsMakerAndSource();
    void suggestedReportName_data();
    void suggestedReportName();
    void paneFitsTheScreen_data();
    void paneFitsTheScreen();
    void paneFollowsTheWindowManager();
    void summaryHeightIsRemembered();

private:
    std::unique_ptr<DataMemoryViewer> open(const VekSettings& settings = VekSettings(),
                                           const QByteArray& bytes = ThreeSessions(),
                                           const QSize& size = QSize());
    QTemporaryDir dir_;
};

std::unique_ptr<DataMemoryViewer> TestViewerSummary::open(const VekSettings& settings,
                                                          const QByteArray& bytes,
                                                          const QSize& size)
{
    const QString path = dir_.filePath(QStringLiteral("734001_20100305_1500.DataLog"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return nullptr;
    f.close();
    auto form =
        std::make_unique<DataMemoryViewer>(settings, Folders::at(dir_.path()), TheSystemClock());
    form->setFileName(path);
    if (size.isValid()) {
        // As on a screen of that size: the window fills it.
        form->setMinimumSize(0, 0);
        form->setWindowState(Qt::WindowNoState);
        form->resize(size);
    }
    form->show();
    return form;
}

void TestViewerSummary::summaryListsAndSorts()
{
    auto form = open();
    QVERIFY(form);
    QTableWidget* table = form->summaryTable;
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Start psi"));
    // File order first; the start in ISO order, the session list keeps its own form.
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("2010-03-05 14:07"));
    QVERIFY(form->sessionList->caption(0).startsWith(QLatin1String("05.03.2010 14:07")));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("600"));
    QCOMPARE(table->item(0, 9)->text(),
             QStringLiteral("Motion Alarm, Evacuation, Evacuation confirmed"));
    QCOMPARE(table->item(1, 9)->text(), QStringLiteral("none"));
    QCOMPARE(table->horizontalHeaderItem(8)->text(), QStringLiteral("Low air"));
    QCOMPARE(table->item(0, 8)->text(), QStringLiteral("not reached"));  // 3,900 of 4,500 psi
    // The figures stand right, the texts left.
    for (int c = 0; c < table->columnCount(); ++c)
        QCOMPARE(bool(table->item(0, c)->textAlignment() & Qt::AlignRight), c >= 3 && c <= 7);
    // By duration, as numbers: 2 before 7 before 12 minutes.
    table->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2 minutes"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("7 minutes"));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("12 minutes"));
    table->sortByColumn(5, Qt::DescendingOrder);
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("600"));
}

void TestViewerSummary::clickSelectsAndShowsFigures()
{
    auto form = open();
    QVERIFY(form);
    QTableWidget* table = form->summaryTable;
    table->sortByColumn(1, Qt::DescendingOrder);  // 12, 7, 2 minutes
    QVERIFY(form->statsLabel->isHidden());
    const QRect cell = table->visualItemRect(table->item(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(form->sessionList->selectedRow(), 0);  // the seven-minute session, first in file
    QVERIFY(!form->statsLabel->isHidden());
    QVERIFY2(form->statsLabel->text().contains(QStringLiteral(
                 "Air used: 600 psi (13.3 % of a 4,500 psi cylinder) in 7 minutes, 100.0 psi/min")),
             qPrintable(form->statsLabel->text()));
    // The alarm runs of that session are shaded, first to last minute each.
    QStringList runs;
    for (const AlarmRun& r : form->chart->shadedRuns())
        runs << QStringLiteral("%1 %2-%3")
                    .arg(SessionAlarmKey(r.alarm))
                    .arg(r.firstMinute)
                    .arg(r.lastMinute);
    const QStringList want = {QStringLiteral("motionAlarm 2-3"), QStringLiteral("evacuation 5-6"),
                              QStringLiteral("evacuationConfirmed 6-6")};
    QCOMPARE(runs, want);
    // Selecting in the session list marks the summary row; deselecting clears both.
    form->sessionList->setSelectedRow(2);
    QCOMPARE(table->selectedItems().value(0)->data(Qt::UserRole).toInt(), 2);
    QVERIFY(form->chart->shadedRuns().isEmpty());
    form->sessionList->setSelectedRow(-1);
    QVERIFY(form->statsLabel->isHidden());
    QVERIFY(table->selectedItems().isEmpty());
}

void TestViewerSummary::metricUnits()
{
    VekSettings settings;
    settings.units = QStringLiteral("bar-c");
    auto form = open(settings);
    QVERIFY(form);
    QCOMPARE(form->summaryTable->horizontalHeaderItem(3)->text(), QStringLiteral("Start bar"));
    QCOMPARE(form->summaryTable->item(0, 3)->text(), QStringLiteral("310.3"));
    QCOMPARE(form->chart->lane(LaneAxis::Pressure)->axis()->label(),
             QStringLiteral("Pressure bar"));
    QCOMPARE(form->chart->lane(LaneAxis::Temperature)->axis()->label(),
             QStringLiteral("Temperature \u00B0C"));
    form->sessionList->setSelectedRow(0);
    QVERIFY(form->statsLabel->text().contains(QStringLiteral("Highest temperature: 5.0 \u00B0C")));
    const QString reading = form->chart->showCursorAt(
        form->chart->timeAxis()->coordToPixel(form->chart->series(1)->data()->constBegin()->key));
    QVERIFY2(reading.contains(QStringLiteral("Pressure: 310.3 bar")), qPrintable(reading));
    QVERIFY(reading.contains(QStringLiteral("Temperature: 5.0 \u00B0C")));
}

void TestViewerSummary::reportFromWindow()
{
    auto form = open();
    QVERIFY(form);
    const QString pdf = dir_.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY(!form->reportTo(false, pdf, &error));
    QCOMPARE(error, QStringLiteral("Select a session to report."));
    QVERIFY(!QFile::exists(pdf));
    form->sessionList->setSelectedRow(1);
    QVERIFY2(form->reportTo(false, pdf, &error), qPrintable(error));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("%PDF"));
    QVERIFY(form->reportTo(true, pdf, &error));
}

void TestViewerSummary::reportNamesItsFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "incident"
                                  << "incident.pdf";
    QTest::newRow("the type's own") << "incident.pdf"
                                    << "incident.pdf";
    QTest::newRow("in capitals") << "incident.PDF"
                                 << "incident.PDF";
    QTest::newRow("another one") << "incident.txt"
                                 << "incident.txt.pdf";
}

// "Report…" adds the extension its file type implies and names the written file in the status
// line, as the exports do.
void TestViewerSummary::reportNamesItsFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    auto form = open();
    QVERIFY(form);
    form->sessionList->setSelectedRow(0);
    QStringList offered;
    QString suggested;
    form->setSaveFileAsker(
        [&](QWidget*, const QString& name, const QStringList& filters, QString*) {
            suggested = name;
            offered = filters;
            return dir_.filePath(typed);
        });
    const QString path = dir_.filePath(written);
    QFile::remove(path);
    form->reportMenu->actions().first()->trigger();
    QCOMPARE(offered, QStringList{QStringLiteral("PDF documents (*.pdf)")});
    QCOMPARE(suggested, QDir(dir_.filePath(QStringLiteral("DataLog")))
                            .filePath(QStringLiteral("734001_20100305_1500_session1_report.pdf")));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    QVERIFY(f.readAll().startsWith("%PDF"));
    QCOMPARE(form->statusLine->currentMessage(),
             QStringLiteral("Report written to ") + QDir::toNativeSeparators(path));
    f.close();
    QFile::remove(path);
}

// The window's report is made on the window's clock by the technician the program keeps, names
// the file it shows by its hash and carries the brigade; a logo that cannot be read is told once
// a window, not with every report.
void TestViewerSummary::reportNamesItsMakerAndSource()
{
    if (vek::test::PdfToText().isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the report");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const Folders folders = Folders::at(root.path());
    const QString technician = DefaultTechnicianFile(folders);
    QVERIFY(QDir().mkpath(QFileInfo(technician).absolutePath()));
    QFile t(technician);
    QVERIFY(t.open(QIODevice::WriteOnly) && t.write("ANNA TECH\n") == 10);
    t.close();
    const QByteArray bytes = ThreeSessions();
    const QString log = root.filePath(QStringLiteral("734001_20100305_1500.DataLog"));
    QFile f(log);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    VekSettings settings;
    settings.reportBrigade = QStringLiteral("Brigade Example");
    settings.reportLogo = root.filePath(QStringLiteral("missing.png"));
    const FixedClock clock(QDateTime(QDate(2027, 1, 4), QTime(18, 2), QTimeZone(3600)));
    MessageRecorder messages;
    DataMemoryViewer form(settings, folders, clock, nullptr, messages.messages());
    form.setFileName(log);
    form.show();
    const QString pdf = root.filePath(QStringLiteral("made.pdf"));
    form.setSaveFileAsker(
        [&](QWidget*, const QString&, const QStringList&, QString*) { return pdf; });
    for (int i = 0; i < 2; ++i)
        form.reportWithDialog(true);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, DialogKind::Warning);
    QVERIFY2(messages.last().text.contains(QLatin1Char('"') + settings.reportLogo
                                           + QStringLiteral("\" does not exist.")),
             qPrintable(messages.last().text));
    const QStringList pages = vek::test::PdfPageTexts(pdf);
    QVERIFY(!pages.isEmpty());
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString& page = pages.at(i);
        QVERIFY2(page.contains(QStringLiteral("Made on 2027-01-04 18:02 UTC+01:00 by ANNA TECH")),
                 qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())));
        QVERIFY(page.contains(QStringLiteral("Brigade Example")));
    }
    QVERIFY2(pages.last().contains(QStringLiteral("734001_20100305_1500.DataLog SHA-256 ")
                                   + sha.left(16)),
             qPrintable(pages.last()));
}

void TestViewerSummary::suggestedReportName_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("session");
    QTest::addColumn<QString>("name");
    const QString log = QStringLiteral("/data/734001_20100305_1500.DataLog");
    QTest::newRow("one session") << log << 1 << "734001_20100305_1500_session2_report.pdf";
    QTest::newRow("all sessions") << log << -1 << "734001_20100305_1500_report.pdf";
    QTest::newRow("no file, one session") << QString() << 0 << "report_session1_report.pdf";
    QTest::newRow("no file, all sessions") << QString() << -1 << "report_report.pdf";
}

void TestViewerSummary::suggestedReportName()
{
    QFETCH(QString, log);
    QFETCH(int, session);
    QFETCH(QString, name);
    QCOMPARE(SuggestedReportName(QFileInfo(log).completeBaseName(), session), name);
}

void TestViewerSummary::paneFitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("rowsShown");
    QTest::newRow("1400x900") << QSize(1400, 900) << 6;
    QTest::newRow("1024x600") << QSize(1024, 600) << 2;
}

// A window manager sizes a window more than once as it shows it (placed small, then
// maximised): the Summary follows the last size until the technician moves the split.
void TestViewerSummary::paneFollowsTheWindowManager()
{
    QFile::remove(dir_.filePath(QStringLiteral("Work/viewer.layout")));
    auto form = open(VekSettings(), SixSessions(), QSize(1024, 600));
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(1400, 900);
    QTRY_COMPARE(form->summaryTable->verticalScrollBar()->maximum(), 0);
}

// Six sessions show in the Summary without scrolling on a 1400x900 screen, at least two on a
// 1024x600 one, where the chart scrolls rather than squeezing its lanes. The chart keeps its
// height whatever the number of figure lines, and a sorted heading keeps its room.
void TestViewerSummary::paneFitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, rowsShown);
    QFile::remove(dir_.filePath(QStringLiteral("Work/viewer.layout")));
    auto form = open(VekSettings(), SixSessions(), screen);
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTableWidget* table = form->summaryTable;
    QCOMPARE(table->rowCount(), 6);
    QTRY_VERIFY(table->viewport()->height() > 0);
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    QVERIFY2(table->viewport()->height() >= rowsShown * rowHeight,
             qPrintable(QStringLiteral("%1 px for rows of %2 px")
                            .arg(table->viewport()->height())
                            .arg(rowHeight)));
    if (rowsShown == 6)
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);

    // Every lane has the height its labels need; what the window lacks, the chart scrolls.
    SessionChart* chart = form->chart;
    QVERIFY(chart->height() >= SessionChart::minimumChartHeight(true));
    if (form->chartScroll->viewport()->height() < chart->height())
        QVERIFY(form->chartScroll->verticalScrollBar()->maximum() > 0);

    // A session with alarms has more figure lines than a quiet one; the chart's height stays.
    form->sessionList->setSelectedRow(0);
    const int lines = int(form->statsLabel->text().count(u'\n')) + 1;
    const int height = chart->height();
    form->sessionList->setSelectedRow(1);
    QVERIFY(int(form->statsLabel->text().count(u'\n')) + 1 < lines);
    QCOMPARE(chart->height(), height);
    form->sessionList->setSelectedRow(-1);
    QCOMPARE(chart->height(), height);

    // Sorted by any column, its heading still has the room it asks for with the sort arrow.
    QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < table->columnCount() - 1; ++c) {
        table->sortByColumn(c, Qt::DescendingOrder);
        QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                 qPrintable(table->horizontalHeaderItem(c)->text()));
    }
    const QString shots = qEnvironmentVariable("VEKLINK_SHOTS");
    if (!shots.isEmpty()) {
        form->grab().save(QDir(shots).filePath(
            QStringLiteral("viewer_summary_%1x%2.png").arg(screen.width()).arg(screen.height())));
        // The file as well, to look at it in the program itself.
        QFile::copy(form->fileName(), QDir(shots).filePath(QStringLiteral("six_sessions.DataLog")));
    }
}

// The split between chart and Summary as the technician leaves it is where the next viewer
// opens.
void TestViewerSummary::summaryHeightIsRemembered()
{
    const QString kept = dir_.filePath(QStringLiteral("Work/viewer.layout"));
    QFile::remove(kept);
    QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("Work"))));
    int left = 0;
    {
        auto form = open(VekSettings(), SixSessions(), QSize(1400, 900));
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QSplitterHandle* handle = form->chartSplitter->handle(1);
        QTRY_VERIFY(handle->height() > 0);
        const int before = form->chartSplitter->sizes().value(1);
        // Dragged 80 pixels up: a taller Summary.
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QMouseEvent drag(QEvent::MouseMove, QPointF(grip - QPoint(0, 80)),
                         handle->mapToGlobal(QPointF(grip - QPoint(0, 80))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &drag);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 80));
        left = form->chartSplitter->sizes().value(1);
        QVERIFY2(left > before + 40, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(left)));
        form->closeAction->trigger();
    }
    QVERIFY(QFile::exists(kept));
    auto again = open(VekSettings(), SixSessions(), QSize(1400, 900));
    QVERIFY(again);
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QTRY_COMPARE(again->chartSplitter->sizes().value(1), left);
    QFile::remove(kept);
}

QTEST_MAIN(TestViewerSummary)
#include "tst_viewer_summary.moc"
