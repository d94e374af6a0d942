// The incident window, offscreen at the smallest screen it must fit: the legend names each
// wearer, the cursor reads every wearer at its minute (or "-" outside a session), the table
// lists them, and "Report…" writes the PDF where the save dialog says.
#include "tests/support/datamemoryfixture.h"
#include "core/clock.h"
#include "viewer/incidentchart.h"
#include "viewer/incidentwindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;
using vek::test::DataMemoryFixture;

namespace {

QDateTime At(int hour, int minute)
{
    return QDateTime(QDate(2026, 10, 2), QTime(hour, minute), Qt::UTC);
}

IncidentWearer Wearer(const QByteArray& name, const QDateTime& start, int minutes, int first,
                      int fall)
{
    DataMemoryFixture f;
    f.header("02.10.2026", "15:00", "1001");
    f.start(start).nameTag(name);
    for (int m = 0; m < minutes; ++m)
        f.minute(m, 23, m == 10 ? 0x20 : 0, first - fall * m);
    return *IncidentWearerOf(LoadDataMemory(f.bytes()), 0, QDate(2026, 10, 3), "x:1", "x");
}

}  // namespace

class TestIncidentWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void legendNamesEachWearer();
    void cursorReadsEachWearer_data();
    void cursorReadsEachWearer();
    void cursorFollowsTheMouse();
    void fitsTheSmallScreen();
    void reportIsWritten();

private:
    Incident incident_;
    FixedClock clock_{QDateTime(QDate(2026, 10, 3), QTime(9, 0), Qt::UTC)};
    QTemporaryDir dir_;
};

void TestIncidentWindow::init()
{
    // Given out of start order: the window lists them by start.
    incident_ = Incident{{"26-114", "House fire", {}, {}, {}},
                         {Wearer("OKAFOR J", At(13, 50), 30, 4500, 50),
                          Wearer("MILLER ANNA", At(13, 40), 40, 4500, 60),
                          Wearer("SCHMIDT K", At(13, 45), 35, 4400, 80)}};
}

void TestIncidentWindow::legendNamesEachWearer()
{
    IncidentWindow w(incident_, {}, Folders::at(dir_.path()), clock_);
    QCOMPARE(w.chart->legendNames(), (QStringList{"MILLER ANNA", "SCHMIDT K", "OKAFOR J"}));
    // Drawn in the legend itself, not only named on the graphs.
    for (int i = 0; i < w.chart->graphCount(); ++i)
        QVERIFY(w.chart->legend->itemWithPlottable(w.chart->graph(i)));
    QCOMPARE(w.wearerTable->item(0, 0)->text(), QStringLiteral("MILLER ANNA"));
    QCOMPARE(w.wearerTable->item(2, 0)->text(), QStringLiteral("OKAFOR J"));
    QCOMPARE(w.numberEdit->text(), QStringLiteral("26-114"));
}

void TestIncidentWindow::cursorReadsEachWearer_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("reading");
    // 13:42: ANNA's minute 2 (4500 - 120); the others have not started.
    QTest::newRow("only the first")
        << At(13, 42) << "13:42  MILLER ANNA 4,380 psi, SCHMIDT K -, OKAFOR J -";
    // 14:05: ANNA minute 25 (4500 - 1500), SCHMIDT 20 (4400 - 1600), OKAFOR 15 (4500 - 750).
    QTest::newRow("all three") << At(
        14, 5) << "14:05  MILLER ANNA 3,000 psi, SCHMIDT K 2,800 psi, OKAFOR J 3,750 psi";
    // The seconds of a mouse position fall to the minute.
    QTest::newRow("within a minute")
        << At(14, 5).addSecs(40)
        << "14:05  MILLER ANNA 3,000 psi, SCHMIDT K 2,800 psi, OKAFOR J 3,750 psi";
    // ANNA's last minute is 14:19; 14:20 is past every session.
    QTest::newRow("after all") << At(14, 20) << "14:20  MILLER ANNA -, SCHMIDT K -, OKAFOR J -";
}

void TestIncidentWindow::cursorReadsEachWearer()
{
    QFETCH(QDateTime, at);
    IncidentWindow w(incident_, {}, Folders::at(dir_.path()), clock_);
    QTEST(w.chart->showCursorAtTime(at), "reading");
    QTEST(w.reading->text(), "reading");
}

void TestIncidentWindow::cursorFollowsTheMouse()
{
    IncidentWindow w(incident_, {}, Folders::at(dir_.path()), clock_);
    w.resize(1000, 560);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.chart->replot();
    const int x = int(w.chart->xAxis->coordToPixel(IncidentChart::keyOf(At(14, 5))));
    const int y = w.chart->axisRect()->rect().center().y();
    QTest::mouseMove(w.chart, QPoint(x, y));
    QTRY_VERIFY(w.reading->text().startsWith(QStringLiteral("14:05  MILLER ANNA 3,000 psi")));
    // Off the plot, no reading.
    QCOMPARE(w.chart->showCursorAt(0), QString());
}

void TestIncidentWindow::fitsTheSmallScreen()
{
    IncidentWindow w(incident_, {}, Folders::at(dir_.path()), clock_);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.width() <= 1024 && w.height() <= 600);
    QVERIFY(w.minimumSizeHint().height() <= 560);
    for (QWidget* c :
         std::initializer_list<QWidget*>{w.reportButton, w.wearerTable, w.chart, w.notesEdit}) {
        QVERIFY(c->isVisible());
        const QRect inWindow(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(w.rect().contains(inWindow), qPrintable(c->objectName()));
    }
    // The chart keeps most of the height.
    QVERIFY(w.chart->height() > w.wearerTable->height());
}

void TestIncidentWindow::reportIsWritten()
{
    IncidentWindow w(incident_, {}, Folders::at(dir_.path()), clock_);
    QString suggested;
    w.setSaveFileAsker([&](QWidget*, const QString& offered, const QStringList&, QString*) {
        suggested = offered;
        return dir_.filePath(QStringLiteral("crew"));
    });
    w.titleEdit->setText(QStringLiteral("Barn fire"));
    QCOMPARE(w.currentIncident().details.title, QStringLiteral("Barn fire"));
    QTest::mouseClick(w.reportButton, Qt::LeftButton);
    // The number names the offered file; the one type adds its extension.
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("incident_26-114.pdf"));
    QFile pdf(dir_.filePath(QStringLiteral("crew.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY2(w.statusLine->text().contains(QStringLiteral("crew.pdf")),
             qPrintable(w.statusLine->text()));
}

QTEST_MAIN(TestIncidentWindow)
#include "tst_incidentwindow.moc"
