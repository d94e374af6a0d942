// Reading values off the chart and getting the data out of the viewer: the cursor and its
// reading, zoom reset, the context menu, and the exports as CSV, PNG and PDF.
#include "core/datetimeformat.h"
#include "core/program.h"
#include "tests/viewer/datamemoryfixture.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"
#include "viewer/chart.h"
#include "viewer/datamemoryviewer.h"
#include "viewer/sessionexport.h"

#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace vek;
using vektest::DataMemoryFixture;
using vektest::kMarch5th2010At1407;

// Each test builds its own viewer through open(), which writes a small log file into the shared
// temporary folder and returns a window already on screen. The tests then drive the real widgets:
// they select a row in the session list, replot, and compare the chart's reading, the axis range
// or an exported file with expected text. cursorNamesTheListedDate() builds its own log and form
// instead, since it needs other firmware versions and a fixed clock. No test relies on a session
// being selected by another one.
class TestViewerReading : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes QtTest leave out the test functions, so none of them runs without a
    // folder to write to.
    void initTestCase();
    void cursorReadsTheNearestMinute();
    // QtTest pairs this with the slot of the same name without the suffix and runs that slot once
    // per row.
    void cursorNamesTheListedDate_data();
    void cursorNamesTheListedDate();
    void zoomResetAndContextMenu();
    void csvOfSelectedAndAllSessions();
    void nothingSelectedIsRefused();
    void pngAndPdfOpen();

private:
    // Gives null when saving or showing fails. QVERIFY cannot be used inside, as it returns
    // without a value, so the caller has to check the result before using it.
    std::unique_ptr<DataMemoryViewer> open();
    // Lives as long as the test object and removes its folder with it; later tests simply write
    // their files over those of earlier ones.
    QTemporaryDir dir_;
};

void TestViewerReading::initTestCase()
{
    QVERIFY(dir_.isValid());
}

std::unique_ptr<DataMemoryViewer> TestViewerReading::open()
{
    DataMemoryFixture f;
    f.header("05.03.2010", "14:30", "123456").setTotals(1234, 56);
    // The comma and the quotes in the name are there for the CSV test, which checks how they are
    // escaped.
    f.start(kMarch5th2010At1407).nameTag("SMITH, \"JO\"");
    // Three minutes that differ in status and pressure, so a reading shows which minute it came
    // from: 0x00 at 14:07, 0x80 (radio link lost) at 14:08 and 0x06 (manual and motion alarm) at
    // 14:09.
    f.minute(0, 23, 0x00, 3000).minute(1, 23, 0x80, 2900).minute(2, 23, 0x06, 2800);
    // A second session, so that row 1 exists and the export of one session can be told from the
    // export of all.
    f.start(kMarch5th2010At1407 + 600).minutes(0, 2);
    const QString path = dir_.filePath(QStringLiteral("123456_20100305_1430.DataLog"));
    if (!f.save(path))
        return nullptr;
    auto form = std::make_unique<DataMemoryViewer>(VekSettings());
    form->SetFileName(path);
    form->resize(1100, 760);
    form->show();
    // Pixel positions and grabs need a window that has really been laid out and shown.
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

void TestViewerReading::cursorReadsTheNearestMinute()
{
    auto form = open();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Data Memory - 123456_20100305_1430.DataLog"));
    SessionChart* chart = form->chart;
    // With no session selected the cursor has nothing to attach to: the reading is empty and the
    // cursor stays hidden.
    QVERIFY(chart->ShowCursorAt(100).isEmpty());  // nothing plotted yet
    QVERIFY(!chart->CursorVisible());
    form->sessionList->setSelectedRow(0);
    // Replotting brings the axis geometry up to date at once, so the coordToPixel() calls below
    // work with the range of the selected session.
    chart->replot();
    QCPAxis* time = chart->TimeAxis();
    // Just past the third minute's position: the third minute, with its two alarms.
    const QDateTime third(QDate(2010, 3, 5), QTime(14, 9), Qt::UTC);
    // Ten seconds past 14:09 must still read 14:09. The log's wall time is taken as UTC here, so
    // the time zone of the machine does not shift the position.
    const int x = int(time->coordToPixel(double(third.toSecsSinceEpoch()) + 10));
    const QString reading = chart->ShowCursorAt(x);
    QCOMPARE(reading,
             QStringLiteral("05.03.2010 14:09\nPressure: 2800 psi\nTemperature: 41 \u00B0F\n"
                            "Alarms: Manual Alarm, Motion Alarm"));
    QVERIFY(chart->CursorVisible());
    // The cursor snaps to the minute itself and does not stay at the ten seconds' offset that was
    // asked for.
    QCOMPARE(chart->CursorKey(), double(third.toSecsSinceEpoch()));
    // The second minute: the radio link lost.
    const QDateTime second = third.addSecs(-60);
    // Five seconds before 14:08 is 14:07:55, which reads as 14:08. This proves that the nearest
    // minute is taken, not the last one begun.
    QVERIFY(chart->ShowCursorAt(int(time->coordToPixel(double(second.toSecsSinceEpoch()) - 5)))
                .endsWith(QStringLiteral("Alarms: Radio Link lost")));
    // Far right of the plot: the last minute.
    QVERIFY(chart->ShowCursorAt(chart->width() - 5).startsWith(QStringLiteral("05.03.2010 14:09")));
    // Moving the mouse over a lane shows it as well.
    const QRect lane = chart->Lane(LaneAxis::Pressure)->rect->rect();
    // Hidden first, so that the visible cursor checked below can only come from the mouse move.
    chart->HideCursor();
    QTest::mouseMove(chart, lane.center());
    QVERIFY(chart->CursorVisible());
    // VEKLINK_SHOTS=FOLDER keeps a picture of the window for a person to look at.
    const QString shots = qEnvironmentVariable("VEKLINK_SHOTS");
    if (!shots.isEmpty()) {
        QTest::qWait(300);  // the tool tip is a window of its own: take the whole screen
        form->grab().save(QDir(shots).filePath(QStringLiteral("viewer_cursor.png")));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(
                QDir(shots).filePath(QStringLiteral("viewer_cursor_screen.png")));
    }
}

void TestViewerReading::cursorNamesTheListedDate_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<QString>("firstLine");
    // Today 8 March 2014: old firmware's 2004 is shown as 2014, a stored 2011 as no date at all.
    QTest::newRow("old firmware, brought forward")
        << 2 << 0x11 << QDate(2004, 3, 5) << "05.03.2014 14:08";
    QTest::newRow("old firmware, no sound date") << 2 << 0x11 << QDate(2011, 1, 1) << "14:08";
    QTest::newRow("new firmware, as stored")
        << 4 << 0x00 << QDate(2004, 3, 5) << "05.03.2004 14:08";
}

// The reading names the date the session list and the chart's title name.
void TestViewerReading::cursorNamesTheListedDate()
{
    // The names and types must match the columns added in the data function.
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QDate, stored);
    QFETCH(QString, firstLine);
    // Must be set before the file is loaded, because what counts as a believable date depends on
    // today's date.
    SetClockOverride(QDateTime(QDate(2014, 3, 8), QTime(12, 0)));
    DataMemoryFixture f;
    f.header().setFirmware(major, minor).start(QDateTime(stored, QTime(14, 7))).minutes(0, 3);
    const QString path = dir_.filePath(QStringLiteral("firmware.DataLog"));
    QVERIFY(f.save(path));
    DataMemoryViewer form{VekSettings()};
    form.SetFileName(path);
    form.resize(1100, 760);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.sessionList->setSelectedRow(0);
    form.chart->replot();
    // Built from the stored date even in the rows where another date, or none, is displayed: only
    // the text is corrected, while the time axis keeps the stored time.
    const QDateTime second(stored, QTime(14, 8), Qt::UTC);
    const QString reading = form.chart->ShowCursorAt(
        int(form.chart->TimeAxis()->coordToPixel(double(second.toSecsSinceEpoch()))));
    // Restored before the comparison, since a failing QCOMPARE returns at once and would leave the
    // changed clock to the tests that follow.
    SetClockOverride(QDateTime());
    // Only the first line carries the date and time; the lines after it hold the values.
    QCOMPARE(reading.section(QLatin1Char('\n'), 0, 0), firstLine);
}

void TestViewerReading::zoomResetAndContextMenu()
{
    auto form = open();
    QVERIFY(form);
    form->sessionList->setSelectedRow(0);
    SessionChart* chart = form->chart;
    const QCPRange whole = chart->TimeAxis()->range();
    // Zooms to a one-minute window, from 10 to 70 seconds after the start, so that a reset has
    // something to undo. The same is done again before the double click and the menu.
    chart->TimeAxis()->setRange(whole.lower + 10, whole.lower + 70);
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Home);
    QCOMPARE(chart->TimeAxis()->range(), whole);

    chart->TimeAxis()->setRange(whole.lower + 10, whole.lower + 70);
    QTest::mouseDClick(chart, Qt::LeftButton, {}, chart->rect().center());
    QCOMPARE(chart->TimeAxis()->range(), whole);

    // The context menu: "Reset Zoom", "Export…", "Print…" (Ctrl+P).
    QStringList items;
    chart->TimeAxis()->setRange(whole.lower + 10, whole.lower + 70);
    // Armed before the event is sent, because the open menu runs its own event loop inside
    // sendEvent(). The timer fires in that loop, reads the entries and closes the menu, which lets
    // sendEvent() return.
    QTimer::singleShot(50, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a menu the list stays empty and the comparison below fails.
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            items << a->text();
        // The first entry is the zoom reset; its effect is checked through the axis range
        // afterwards.
        menu->actions().first()->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, chart->rect().center(),
                            chart->mapToGlobal(chart->rect().center()));
    QApplication::sendEvent(chart, &event);
    QCOMPARE(items, (QStringList{QStringLiteral("Reset Zoom"), QStringLiteral("Export\u2026"),
                                 QStringLiteral("Print\u2026"), QStringLiteral("Report\u2026")}));
    QCOMPARE(chart->TimeAxis()->range(), whole);
    QCOMPARE(form->printAction->shortcut(), QKeySequence(QKeySequence::Print));
}

void TestViewerReading::csvOfSelectedAndAllSessions()
{
    auto form = open();
    QVERIFY(form);
    // Row 1 is the second session, so an export that took the first one regardless would be
    // noticed.
    form->sessionList->setSelectedRow(1);
    const QString one = dir_.filePath(QStringLiteral("one.csv"));
    QString error;
    QVERIFY2(form->ExportTo(DataMemoryViewer::ExportKind::SessionCsv, one, &error),
             qPrintable(error));
    QFile f(one);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), SessionCsv(form->content().walk.sessions.at(1)));
    f.close();
    const QString all = dir_.filePath(QStringLiteral("all.csv"));
    QVERIFY(form->ExportTo(DataMemoryViewer::ExportKind::AllSessionsCsv, all, &error));
    QFile g(all);
    QVERIFY(g.open(QIODevice::ReadOnly));
    const QByteArray csv = g.readAll();
    QCOMPARE(csv, AllSessionsCsv(form->content().walk.sessions));
    // The leading line break shows that this row is not the file's first line. Quotes inside the
    // name are doubled and its padding blanks are kept. The same values appear in both unit
    // systems: 3000 psi as 206.8 bar and 41 °F as 5.0 °C.
    QVERIFY(
        csv.contains("\r\n1,\"SMITH, \"\"JO\"\"       "
                     "\",2010-03-05T14:07:00,0,3000,41,1,0,0,0,0,0,0,206.8,5.0\r\n"));
}

void TestViewerReading::nothingSelectedIsRefused()
{
    auto form = open();
    QVERIFY(form);
    QCOMPARE(form->sessionList->selectedRow(), -1);
    // These kinds export a single session and therefore need a selection.
    for (auto kind : {DataMemoryViewer::ExportKind::SessionCsv, DataMemoryViewer::ExportKind::Png,
                      DataMemoryViewer::ExportKind::Pdf}) {
        // A path of its own for each kind, so that the check for a missing file cannot be confused
        // by another kind's output.
        const QString path = dir_.filePath(QStringLiteral("none%1").arg(int(kind)));
        QString error;
        QVERIFY(!form->ExportTo(kind, path, &error));
        QCOMPARE(error, QStringLiteral("Select a session to export."));
        // The refusal has to come before the file is created, not leave an empty one behind.
        QVERIFY(!QFile::exists(path));
    }
}

void TestViewerReading::pngAndPdfOpen()
{
    auto form = open();
    QVERIFY(form);
    form->sessionList->setSelectedRow(0);
    // value(0) gives an empty string when there is no title, so the next check fails instead of
    // the program stopping on a bad index.
    const QString title = form->chart->TitleLines().value(0);
    QVERIFY(title.startsWith(QStringLiteral("Session: 05 ")));

    const QString png = dir_.filePath(QStringLiteral("chart.png"));
    QString error;
    QVERIFY2(form->ExportTo(DataMemoryViewer::ExportKind::Png, png, &error), qPrintable(error));
    const QImage image(png);
    QVERIFY(!image.isNull());
    // The picture is expected in device pixels: at a ratio of 1.5, a chart 800 wide gives an image
    // 1200 wide.
    const double ratio = form->chart->devicePixelRatioF();
    QCOMPARE(image.size(),
             QSize(qRound(form->chart->width() * ratio), qRound(form->chart->height() * ratio)));
    const QString shots = qEnvironmentVariable("VEKLINK_SHOTS");
    if (!shots.isEmpty())
        QFile::copy(png, QDir(shots).filePath(QStringLiteral("exported.png")));

    const QString pdf = dir_.filePath(QStringLiteral("chart.pdf"));
    QVERIFY2(form->ExportTo(DataMemoryViewer::ExportKind::Pdf, pdf, &error), qPrintable(error));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF-"));
    // The window keeps its one title line.
    QCOMPARE(form->chart->TitleLines(), QStringList{title});
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Reached only after the checks that need no outside tool have passed.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QProcess p;
    // The final dash sends the text to standard output, and -layout keeps the words of one printed
    // line together, so that whole lines can be searched for.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Serial #: 123456")), qPrintable(text));
    // Trimmed, because text extraction does not keep blanks at the ends of a line.
    QVERIFY2(text.contains(title.trimmed()), qPrintable(text));
}

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestViewerReading)
#include "tst_viewerwindow_reading.moc"
