// The viewer's summary of all sessions, the figures under the chart, the shaded alarm runs, the
// metric units and the incident report from the window.
#include "tests/support/datamemoryfixture.h"
#include "ui/controls.h"
#include "viewer/chart.h"
#include "viewer/datamemoryviewer.h"
#include "viewer/sessionstats.h"

#include <QFile>
#include <QHeaderView>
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

}  // namespace

class TestViewerSummary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void summaryListsAndSorts();
    void clickSelectsAndShowsFigures();
    void metricUnits();
    void reportFromWindow();

private:
    std::unique_ptr<DataMemoryViewer> open(const VekSettings& settings = VekSettings());
    QTemporaryDir dir_;
};

std::unique_ptr<DataMemoryViewer> TestViewerSummary::open(const VekSettings& settings)
{
    const QString path = dir_.filePath(QStringLiteral("734001_20100305_1500.DataLog"));
    QFile f(path);
    const QByteArray bytes = ThreeSessions();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return nullptr;
    f.close();
    auto form =
        std::make_unique<DataMemoryViewer>(settings, Folders::At(dir_.path()), TheSystemClock());
    form->SetFileName(path);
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
    // File order first; the start reads as the session list shows it.
    QVERIFY(form->sessionList->caption(0).startsWith(table->item(0, 0)->text()));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("600"));
    QCOMPARE(table->item(0, 8)->text(),
             QStringLiteral("Motion Alarm, Evacuation, Evacuation confirmed"));
    QCOMPARE(table->item(1, 8)->text(), QStringLiteral("none"));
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
    for (const AlarmRun& r : form->chart->ShadedRuns())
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
    QVERIFY(form->chart->ShadedRuns().isEmpty());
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
    QCOMPARE(form->chart->Lane(LaneAxis::Pressure)->axis()->label(),
             QStringLiteral("Pressure bar"));
    QCOMPARE(form->chart->Lane(LaneAxis::Temperature)->axis()->label(),
             QStringLiteral("Temperature \u00B0C"));
    form->sessionList->setSelectedRow(0);
    QVERIFY(form->statsLabel->text().contains(QStringLiteral("Highest temperature: 5.0 \u00B0C")));
    const QString reading = form->chart->ShowCursorAt(
        form->chart->TimeAxis()->coordToPixel(form->chart->Series(1)->data()->constBegin()->key));
    QVERIFY2(reading.contains(QStringLiteral("Pressure: 310.3 bar")), qPrintable(reading));
    QVERIFY(reading.contains(QStringLiteral("Temperature: 5.0 \u00B0C")));
}

void TestViewerSummary::reportFromWindow()
{
    auto form = open();
    QVERIFY(form);
    const QString pdf = dir_.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY(!form->ReportTo(false, pdf, &error));
    QCOMPARE(error, QStringLiteral("Select a session to report."));
    QVERIFY(!QFile::exists(pdf));
    form->sessionList->setSelectedRow(1);
    QVERIFY2(form->ReportTo(false, pdf, &error), qPrintable(error));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("%PDF"));
    QVERIFY(form->ReportTo(true, pdf, &error));
}

QTEST_MAIN(TestViewerSummary)
#include "tst_viewer_summary.moc"
