// Reading values off the chart and getting the data out of the viewer: the cursor and its
// reading, zoom reset, the context menu, and the exports as CSV, PNG and PDF.
#include "core/datetimeformat.h"
#include "core/program.h"
#include "tests/support/datamemoryfixture.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"
#include "viewer/chart.h"
#include "viewer/datamemoryviewer.h"
#include "datalog/sessionexport.h"

#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QSet>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// The viewer on a file, shown, with its first session charted.
bool ShowFirstSession(DataMemoryViewer& form, const QString& path)
{
    form.setFileName(path);
    form.resize(1100, 760);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    form.sessionList->setSelectedRow(0);
    form.chart->replot();
    return true;
}

}  // namespace

class TestViewerReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cursorReadsTheNearestMinute();
    void cursorNamesTheListedDate_data();
    void cursorNamesTheListedDate();
    void minutesLeftAndAirFigures();
    void zoomResetAndContextMenu();
    void keyboardReachesExportReportAndChart();
    void zoomLeavesNoCursorLine();
    void navigationStaysInTheSession();
    void timeLabelsNeverOverlap();
    void readingWithoutTemperature();
    void csvOfSelectedAndAllSessions();
    void nothingSelectedIsRefused();
    void exportDialog_data();
    void exportDialog();
    void pngAndPdfOpen();
    void openedFromTheHistory_data();
    void openedFromTheHistory();
    void litresFromTheOpener_data();
    void litresFromTheOpener();

private:
    std::unique_ptr<DataMemoryViewer> open();
    QTemporaryDir dir_;
    MessageRecorder messages_;  // what open()'s viewers say
};

void TestViewerReading::initTestCase()
{
    QVERIFY(dir_.isValid());
}

std::unique_ptr<DataMemoryViewer> TestViewerReading::open()
{
    DataMemoryFixture f;
    f.header("05.03.2010", "14:30", "123456").setTotals(1234, 56);
    f.start(kMarch5th2010At1407).nameTag("SMITH, \"JO\"");
    f.minute(0, 23, 0x00, 3000).minute(1, 23, 0x80, 2900).minute(2, 23, 0x06, 2800);
    f.start(kMarch5th2010At1407 + 600).minutes(0, 2);
    const QString path = dir_.filePath(QStringLiteral("123456_20100305_1430.DataLog"));
    if (!f.save(path))
        return nullptr;
    auto form = std::make_unique<DataMemoryViewer>(VekSettings(), Folders::at(dir_.path()),
                                                   TheSystemClock(), nullptr, messages_.messages());
    form->setFileName(path);
    form->resize(1100, 760);
    form->show();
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
    QVERIFY(chart->showCursorAt(100).isEmpty());  // nothing plotted yet
    QVERIFY(!chart->cursorVisible());
    form->sessionList->setSelectedRow(0);
    chart->replot();
    QCPAxis* time = chart->timeAxis();
    // Just past the third minute's position: the third minute, with its two alarms.
    const QDateTime third(QDate(2010, 3, 5), QTime(14, 9), Qt::UTC);
    const int x = int(time->coordToPixel(double(third.toSecsSinceEpoch()) + 10));
    const QString reading = chart->showCursorAt(x);
    QCOMPARE(reading,
             QStringLiteral("05.03.2010 14:09\nPressure: 2,800 psi\nTemperature: 41 \u00B0F\n"
                            "Alarms: Manual Alarm, Motion Alarm"));
    QVERIFY(chart->cursorVisible());
    QCOMPARE(chart->cursorKey(), double(third.toSecsSinceEpoch()));
    // The second minute: the radio link lost.
    const QDateTime second = third.addSecs(-60);
    QVERIFY(chart->showCursorAt(int(time->coordToPixel(double(second.toSecsSinceEpoch()) - 5)))
                .endsWith(QStringLiteral("Alarms: Radio Link lost")));
    // Far right of the plot: the last minute.
    QVERIFY(chart->showCursorAt(chart->width() - 5).startsWith(QStringLiteral("05.03.2010 14:09")));
    // Moving the mouse over a lane shows it as well.
    const QRect lane = chart->lane(LaneAxis::Pressure)->rect->rect();
    chart->hideCursor();
    QTest::mouseMove(chart, lane.center());
    QVERIFY(chart->cursorVisible());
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
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QDate, stored);
    QFETCH(QString, firstLine);
    const FixedClock clock(QDateTime(QDate(2014, 3, 8), QTime(12, 0)));
    DataMemoryFixture f;
    f.header().setFirmware(major, minor).start(QDateTime(stored, QTime(14, 7))).minutes(0, 3);
    const QString path = dir_.filePath(QStringLiteral("firmware.DataLog"));
    QVERIFY(f.save(path));
    DataMemoryViewer form{VekSettings(), Folders::at(dir_.path()), clock};
    QVERIFY(ShowFirstSession(form, path));
    const QDateTime second(stored, QTime(14, 8), Qt::UTC);
    const QString reading = form.chart->showCursorAt(
        int(form.chart->timeAxis()->coordToPixel(double(second.toSecsSinceEpoch()))));
    QCOMPARE(reading.section(QLatin1Char('\n'), 0, 0), firstLine);
}

// The cursor tells the minutes left and the figures name low air, both at the settings' share.
// 3,000 psi type, 100 psi a minute, LowAirPercent 30: low air at 900 psi. At minute 10 (2,000
// psi) the rate over minute 5 leaves (2,000 - 900) / 100 = 11 minutes (33 % would say 10).
void TestViewerReading::minutesLeftAndAirFigures()
{
    DataMemoryFixture f;
    f.header().statusByte(5, 0xBB).start(kMarch5th2010At1407);
    for (int m = 0; m <= 12; ++m)
        f.minute(m, 23, 0, 3000 - 100 * m);
    const QString path = dir_.filePath(QStringLiteral("minutesleft.DataLog"));
    QVERIFY(f.save(path));
    VekSettings settings;
    settings.lowAirPercent = 30;
    DataMemoryViewer form{settings, Folders::at(dir_.path()), TheSystemClock()};
    QVERIFY(ShowFirstSession(form, path));
    const auto readingAt = [&form](int minute) {
        const QDateTime t(QDate(2010, 3, 5), QTime(14, 7 + minute), Qt::UTC);
        return form.chart->showCursorAt(
            int(form.chart->timeAxis()->coordToPixel(double(t.toSecsSinceEpoch()))));
    };
    QCOMPARE(readingAt(10).section(u'\n', -1), QStringLiteral("about 11 min to low air"));
    // Nothing five minutes back yet: no estimate, the alarms' line ends the reading.
    QCOMPARE(readingAt(3).section(u'\n', -1), QStringLiteral("Alarms: none"));
    QVERIFY2(form.statsLabel->text().contains(
                 QStringLiteral("Air drawn from minute 1; low air (900 psi) not reached")),
             qPrintable(form.statsLabel->text()));
}

void TestViewerReading::zoomResetAndContextMenu()
{
    auto form = open();
    QVERIFY(form);
    form->sessionList->setSelectedRow(0);
    SessionChart* chart = form->chart;
    const QCPRange whole = chart->timeAxis()->range();
    chart->timeAxis()->setRange(whole.lower + 10, whole.lower + 70);
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Home);
    QCOMPARE(chart->timeAxis()->range(), whole);

    chart->timeAxis()->setRange(whole.lower + 10, whole.lower + 70);
    QTest::mouseDClick(chart, Qt::LeftButton, {}, chart->rect().center());
    QCOMPARE(chart->timeAxis()->range(), whole);

    // The context menu: "Reset Zoom", "Export…", "Print…" (Ctrl+P).
    QStringList items;
    chart->timeAxis()->setRange(whole.lower + 10, whole.lower + 70);
    QTimer::singleShot(50, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            items << a->text() + QLatin1Char('|') + a->shortcut().toString();
        menu->actions().first()->trigger();
        menu->close();
    });
    // A right click without a drag opens it (a right drag pans).
    QTest::mouseClick(chart, Qt::RightButton, {}, chart->rect().center());
    QCOMPARE(items,
             (QStringList{QStringLiteral("Reset Zoom|Home"), QStringLiteral("Export\u2026|"),
                          QStringLiteral("Print\u2026|Ctrl+P"), QStringLiteral("Report\u2026|")}));
    QCOMPARE(chart->timeAxis()->range(), whole);
    QCOMPARE(form->printAction->shortcut(), QKeySequence(QKeySequence::Print));
}

// Export and Report by Tab and by Ctrl+E and Ctrl+R; the chart by Tab, with Home and the context
// menu key working there.
void TestViewerReading::keyboardReachesExportReportAndChart()
{
    auto form = open();
    QVERIFY(form);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->sessionList->setSelectedRow(0);

    // Tab from the session list around the window reaches the buttons and the chart.
    form->sessionList->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached;
    for (int i = 0; i < 30 && !reached.contains(form->sessionList); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    QVERIFY(reached.contains(form->exportButton));
    QVERIFY(reached.contains(form->reportButton));
    QVERIFY(reached.contains(form->chart));

    // The shortcuts open the menus, wherever the focus is.
    const auto popupAfter = [&](QKeyCombination keys) {
        QTest::keyClick(form->sessionList, keys.key(), keys.keyboardModifiers());
        QWidget* popup = QApplication::activePopupWidget();
        if (popup)
            popup->close();
        return popup;
    };
    QCOMPARE(popupAfter(Qt::CTRL | Qt::Key_E), form->exportMenu);
    QCOMPARE(popupAfter(Qt::CTRL | Qt::Key_R), form->reportMenu);
    QCOMPARE(form->exportAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(form->reportAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // Space on a focused button opens its menu as a click does.
    QWidget* opened = nullptr;
    QTimer::singleShot(50, this, [&] {
        opened = QApplication::activePopupWidget();
        if (opened)
            opened->close();
    });
    form->reportButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->reportButton, Qt::Key_Space);
    QTRY_COMPARE(opened, static_cast<QWidget*>(form->reportMenu));

    // On the chart: Home undoes a zoom, the context menu key opens its menu over the chart.
    SessionChart* chart = form->chart;
    chart->setFocus(Qt::TabFocusReason);
    QVERIFY(chart->hasFocus());
    const QCPRange whole = chart->timeAxis()->range();
    chart->timeAxis()->setRange(whole.lower + 10, whole.lower + 70);
    QTest::keyClick(chart, Qt::Key_Home);
    QCOMPARE(chart->timeAxis()->range(), whole);
    QPoint menuAt;
    QTimer::singleShot(50, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuAt = menu->pos();
            menu->close();
        }
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0),
                          chart->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(chart, &key);
    QVERIFY(!menuAt.isNull());
    QVERIFY2(QRect(chart->mapToGlobal(QPoint(0, 0)), chart->size()).contains(menuAt),
             qPrintable(QStringLiteral("%1,%2").arg(menuAt.x()).arg(menuAt.y())));
}

// The cursor line marks a minute; after a zoom that minute is elsewhere, so the line goes until
// the mouse moves again.
void TestViewerReading::zoomLeavesNoCursorLine()
{
    auto form = open();
    QVERIFY(form);
    form->sessionList->setSelectedRow(1);
    SessionChart* chart = form->chart;
    chart->replot();
    QCPAxis* time = chart->timeAxis();
    const QCPRange whole = time->range();
    const int x = int(time->coordToPixel(chart->series(1)->data()->constBegin()->key));
    QVERIFY(!chart->showCursorAt(x).isEmpty());
    QVERIFY(chart->cursorVisible());
    time->setRange(whole.lower + 30, whole.upper - 30);
    QVERIFY(!chart->cursorVisible());
    // A left press starts the zoom band and takes the line away as well.
    QVERIFY(!chart->showCursorAt(x).isEmpty());
    QTest::mousePress(chart, Qt::LeftButton, {}, time->axisRect()->rect().center());
    QVERIFY(!chart->cursorVisible());
    QTest::mouseRelease(chart, Qt::LeftButton, {}, time->axisRect()->rect().center());
}

// A left drag zooms to its rectangle, a right drag or a Shift drag pans, the wheel zooms; none
// of them leaves the session's extent. The hint under the chart goes with the first of them.
void TestViewerReading::navigationStaysInTheSession()
{
    DataMemoryFixture f;
    f.header().start(kMarch5th2010At1407).minutes(0, 120);
    const QString path = dir_.filePath(QStringLiteral("long.DataLog"));
    QVERIFY(f.save(path));
    DataMemoryViewer form{VekSettings(), Folders::at(dir_.path()), TheSystemClock()};
    form.setFileName(path);
    form.resize(1100, 760);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.chartHint->isVisible());
    QCOMPARE(
        form.chartHint->text(),
        QStringLiteral("Wheel or drag to zoom, right-drag or Shift+drag to pan, Home to reset"));
    form.sessionList->setSelectedRow(0);
    SessionChart* chart = form.chart;
    chart->replot();
    QCPAxis* time = chart->timeAxis();
    const QCPRange whole = time->range();
    QCOMPARE(whole, chart->extent());

    // Zoom rectangle from a quarter to the half of the plot.
    const QRect plot = time->axisRect()->rect();
    const int y = plot.center().y();
    const QPoint from(plot.left() + plot.width() / 4, y), to(plot.left() + plot.width() / 2, y);
    const double wantLower = time->pixelToCoord(from.x()), wantUpper = time->pixelToCoord(to.x());
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, to);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), chart->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    QVERIFY2(
        qAbs(time->range().lower - wantLower) < 60 && qAbs(time->range().upper - wantUpper) < 60,
        qPrintable(QStringLiteral("%1..%2").arg(time->range().lower).arg(time->range().upper)));
    QVERIFY(form.chartHint->isHidden());

    // Panning far to the right with the right button stops at the end of the session, with the
    // zoomed span kept; Shift and the left button pan as well.
    const double span = time->range().size();
    for (const auto& [button, modifiers] :
         {std::pair{Qt::RightButton, Qt::KeyboardModifiers()},
          std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::mousePress(chart, button, modifiers, to);
        for (int step = 1; step <= 10; ++step) {
            const QPointF at(to.x() - step * 150, y);
            QMouseEvent drag(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, button,
                             modifiers);
            QApplication::sendEvent(chart, &drag);
        }
        QTest::mouseRelease(chart, button, modifiers, QPoint(to.x() - 1500, y));
        QCOMPARE(time->range().upper, whole.upper);
        QVERIFY(qAbs(time->range().size() - span) < 1e-3);
        chart->panByPixels(-100000);
        QCOMPARE(time->range().lower, whole.lower);
    }

    // Zooming in stops at two minutes; zooming out stops at the whole session.
    time->setRange(whole.center() - 1, whole.center() + 1);
    QCOMPARE(time->range().size(), SessionChart::kMinimumSpanSeconds);
    time->setRange(whole.lower - 86400, whole.upper + 86400);
    QCOMPARE(time->range(), whole);
    const QString shots = qEnvironmentVariable("VEKLINK_SHOTS");
    if (!shots.isEmpty())
        form.grab().save(QDir(shots).filePath(QStringLiteral("viewer_navigation.png")));
}

// Minutes that lie unevenly (a long pause within the session) still get labels that keep a
// label's width apart.
void TestViewerReading::timeLabelsNeverOverlap()
{
    DataMemoryFixture f;
    // Two hours, then twelve records that each stand for 127 minutes, then half an hour.
    f.header().start(kMarch5th2010At1407).minutes(0, 126);
    for (int i = 0; i < 12; ++i)
        f.minute(127);
    f.minutes(0, 30);
    const QString path = dir_.filePath(QStringLiteral("pause.DataLog"));
    QVERIFY(f.save(path));
    for (const int width : {700, 1100, 1600}) {
        DataMemoryViewer form{VekSettings(), Folders::at(dir_.path()), TheSystemClock()};
        form.setFileName(path);
        form.resize(width, 760);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.sessionList->setSelectedRow(0);
        form.chart->replot();
        form.chart->replot();  // the second with the axis as laid out
        QCPAxis* time = form.chart->timeAxis();
        const QVector<double> ticks = time->tickVector();
        const QVector<QString> labels = time->tickVectorLabels();
        QVERIFY(ticks.size() >= 2);
        const QFontMetrics metrics(time->tickLabelFont());
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            const double gap = time->coordToPixel(ticks[i]) - time->coordToPixel(ticks[i - 1]);
            QVERIFY2(gap > metrics.horizontalAdvance(labels[i]),
                     qPrintable(QStringLiteral("width %1: %2 and %3 are %4 px apart")
                                    .arg(width)
                                    .arg(labels[i - 1], labels[i])
                                    .arg(gap)));
        }
    }
}

// With the chart of Version 2 the reading leaves out the temperature, as the chart does.
void TestViewerReading::readingWithoutTemperature()
{
    for (const int version : {1, 2}) {
        auto form = open();
        QVERIFY(form);
        form.reset();
        VekSettings settings;
        settings.chartWithoutTemperature = version == 2;
        DataMemoryViewer viewer(settings, Folders::at(dir_.path()), TheSystemClock());
        viewer.setFileName(dir_.filePath(QStringLiteral("123456_20100305_1430.DataLog")));
        viewer.resize(1100, 760);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.sessionList->setSelectedRow(0);
        viewer.chart->replot();
        const QString reading = viewer.chart->showCursorAt(viewer.chart->width() / 3);
        QVERIFY(reading.contains(QStringLiteral("Pressure: ")));
        QCOMPARE(reading.contains(QStringLiteral("Temperature: ")), version != 2);
    }
}

void TestViewerReading::csvOfSelectedAndAllSessions()
{
    auto form = open();
    QVERIFY(form);
    form->sessionList->setSelectedRow(1);
    const QString one = dir_.filePath(QStringLiteral("one.csv"));
    QString error;
    QVERIFY2(form->exportTo(DataMemoryViewer::ExportKind::SessionCsv, one, &error),
             qPrintable(error));
    QFile f(one);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             SessionCsv(form->content().walk.sessions.at(1), false, TheSystemClock().today(),
                        StatsOptionsFor(form->content().ratedPressurePsi)));
    f.close();
    const QString all = dir_.filePath(QStringLiteral("all.csv"));
    QVERIFY(form->exportTo(DataMemoryViewer::ExportKind::AllSessionsCsv, all, &error));
    QFile g(all);
    QVERIFY(g.open(QIODevice::ReadOnly));
    const QByteArray csv = g.readAll();
    QCOMPARE(csv, AllSessionsCsv(form->content().walk.sessions, false, TheSystemClock().today(),
                                 StatsOptionsFor(form->content().ratedPressurePsi)));
    QVERIFY(
        csv.contains("\r\n1,\"SMITH, \"\"JO\"\"\",2010-03-05T14:07:00,2010-03-05T14:07:00,0,3000,"
                     "41,1,0,0,0,0,0,0,206.8,5.0,,\r\n"));
}

void TestViewerReading::nothingSelectedIsRefused()
{
    auto form = open();
    QVERIFY(form);
    QCOMPARE(form->sessionList->selectedRow(), -1);
    for (auto kind : {DataMemoryViewer::ExportKind::SessionCsv, DataMemoryViewer::ExportKind::Png,
                      DataMemoryViewer::ExportKind::Pdf}) {
        const QString path = dir_.filePath(QStringLiteral("none%1").arg(int(kind)));
        QString error;
        QVERIFY(!form->exportTo(kind, path, &error));
        QCOMPARE(error, QStringLiteral("Select a session to export."));
        QVERIFY(!QFile::exists(path));
    }
}

void TestViewerReading::exportDialog_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("filter");   // the type chosen in the dialog
    QTest::addColumn<QString>("typed");    // the name typed there
    QTest::addColumn<QString>("written");  // the file written, empty: none (and no dialog)
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<QString>("message");
    using K = DataMemoryViewer::ExportKind;
    QTest::newRow("session, nothing selected")
        << int(K::SessionCsv) << -1 << ""
        << ""
        << "" << QByteArray() << "Select a session to export.";
    QTest::newRow("picture, nothing selected")
        << int(K::Png) << -1 << ""
        << ""
        << "" << QByteArray() << "Select a session to export.";
    QTest::newRow("all sessions as CSV, typed name ends .png")
        << int(K::AllSessionsCsv) << -1 << "CSV files (*.csv)"
        << "all.png"
        << "all.png.csv" << QByteArray("session,name,time") << "";
    QTest::newRow("all sessions, PDF chosen")
        << int(K::AllSessionsCsv) << -1 << "PDF documents (*.pdf)"
        << "all"
        << "all.pdf" << QByteArray("%PDF-") << "";
    QTest::newRow("session, PNG chosen, extension added")
        << int(K::SessionCsv) << 0 << "PNG pictures (*.png)"
        << "chart"
        << "chart.png" << QByteArray("\x89PNG") << "";
    QTest::newRow("session, extension in capitals kept")
        << int(K::Pdf) << 1 << "PDF documents (*.pdf)"
        << "S.PDF"
        << "S.PDF" << QByteArray("%PDF-") << "";
}

// "Session as …" asks for no file name while nothing is selected; the type chosen in the dialog
// decides the format, the extension is added when missing, and the status line names the file.
void TestViewerReading::exportDialog()
{
    QFETCH(int, kind);
    QFETCH(int, selected);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, magic);
    QFETCH(QString, message);
    auto form = open();
    QVERIFY(form);
    if (selected >= 0)
        form->sessionList->setSelectedRow(selected);
    QTemporaryDir out;
    QStringList offered;
    QString suggestedName;
    int asked = 0;
    form->setSaveFileAsker(
        [&](QWidget*, const QString& suggested, const QStringList& filters, QString* chosen) {
            ++asked;
            offered = filters;
            suggestedName = QFileInfo(suggested).fileName();
            *chosen = filter;
            return out.filePath(typed);
        });
    MessageRecorder& messages = messages_;
    messages.clear();
    form->exportWithDialog(DataMemoryViewer::ExportKind(kind));
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(asked, written.isEmpty() ? 0 : 1);
    if (written.isEmpty())
        return;
    QCOMPARE(suggestedName, selected < 0 ? QStringLiteral("123456_20100305_1430.csv")
                                         : QStringLiteral("123456_20100305_1430_session%1%2")
                                               .arg(selected + 1)
                                               .arg(kind == int(DataMemoryViewer::ExportKind::Pdf)
                                                        ? QStringLiteral(".pdf")
                                                        : QStringLiteral(".csv")));
    // Pictures hold one session: "All Sessions" offers no PNG.
    QCOMPARE(offered.contains(QStringLiteral("PNG pictures (*.png)")),
             kind != int(DataMemoryViewer::ExportKind::AllSessionsCsv));
    QFile f(out.filePath(written));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(written));
    QVERIFY(f.readAll().startsWith(magic));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(form->statusLine->currentMessage(),
             QStringLiteral("Exported to ") + QDir::toNativeSeparators(out.filePath(written)));
}

void TestViewerReading::pngAndPdfOpen()
{
    auto form = open();
    QVERIFY(form);
    form->sessionList->setSelectedRow(0);
    const QString title = form->chart->titleLines().value(0);
    QVERIFY(title.startsWith(QStringLiteral("Session: 05 ")));

    const QString png = dir_.filePath(QStringLiteral("chart.png"));
    QString error;
    QVERIFY2(form->exportTo(DataMemoryViewer::ExportKind::Png, png, &error), qPrintable(error));
    const QImage image(png);
    QVERIFY(!image.isNull());
    const double ratio = form->chart->devicePixelRatioF();
    QCOMPARE(image.size(),
             QSize(qRound(form->chart->width() * ratio), qRound(form->chart->height() * ratio)));
    const QString shots = qEnvironmentVariable("VEKLINK_SHOTS");
    if (!shots.isEmpty())
        QFile::copy(png, QDir(shots).filePath(QStringLiteral("exported.png")));

    const QString pdf = dir_.filePath(QStringLiteral("chart.pdf"));
    QVERIFY2(form->exportTo(DataMemoryViewer::ExportKind::Pdf, pdf, &error), qPrintable(error));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF-"));
    // The window keeps its one title line.
    QCOMPARE(form->chart->titleLines(), QStringList{title});
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Serial #: 123456")), qPrintable(text));
    QVERIFY2(text.contains(title.trimmed()), qPrintable(text));
}

void TestViewerReading::openedFromTheHistory_data()
{
    QTest::addColumn<int>("session");  // the session asked for; -1: a download, none
    QTest::addColumn<QString>("title");
    QTest::newRow("a session") << 1 << "123456 2010-03-06 00-07";
    QTest::newRow("a download") << -1 << "123456 2010-03-05 14-30";
}

// The service history shows a copy of a stored download: the window, its exports and reports are
// named by the instrument and the time, and the session it was opened for is selected.
void TestViewerReading::openedFromTheHistory()
{
    QFETCH(int, session);
    QFETCH(QString, title);
    DataMemoryFixture f;
    f.header("05.03.2010", "14:30", "123456");
    f.start(kMarch5th2010At1407).minutes(0, 3);
    f.start(kMarch5th2010At1407 + 600).minutes(0, 2);
    const QString path = dir_.filePath(QStringLiteral("history-7-123456_20100305_1430.DataLog"));
    QVERIFY(f.save(path));
    DataMemoryViewer form(VekSettings(), Folders::at(dir_.path()), TheSystemClock(), nullptr,
                          messages_.messages());
    DataLogToShow log{path, QStringLiteral("123456"), title, std::nullopt};
    if (session >= 0)
        log.sessionStart = quint32(kMarch5th2010At1407 + 600 * session);
    form.setDataLog(log);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Data Memory - ") + title);
    QCOMPARE(form.sessionList->selectedRow(), session);
    QCOMPARE(form.chart->titleLines().isEmpty(), session < 0);
    QStringList suggested;
    form.setSaveFileAsker([&](QWidget*, const QString& name, const QStringList&, QString*) {
        suggested << QFileInfo(name).fileName();
        return QString();
    });
    form.exportWithDialog(DataMemoryViewer::ExportKind::AllSessionsCsv);
    form.reportWithDialog(true);
    QCOMPARE(suggested,
             (QStringList{title + QStringLiteral(".csv"), title + QStringLiteral("_report.pdf")}));
}

void TestViewerReading::litresFromTheOpener_data()
{
    QTest::addColumn<double>("capacity");  // 0: the opener knows none
    QTest::addColumn<QString>("litres");   // what the air line tells; empty: no litres
    QTest::newRow("register knows the cylinder") << 1800.0 << "about 720 L, 60 L/min";
    QTest::newRow("register knows nothing") << 0.0 << "";
}

// The History tool hands the register's capacity with the file: 1,200 of 3,000 psi in 12
// minutes of a 1,800 L cylinder. A file opened by its path alone knows no capacity, even in a
// window that showed one before.
void TestViewerReading::litresFromTheOpener()
{
    QFETCH(double, capacity);
    QFETCH(QString, litres);
    DataMemoryFixture f;
    f.header().statusByte(5, 0xBB).start(kMarch5th2010At1407);
    for (int m = 0; m <= 12; ++m)
        f.minute(m, 23, 0, 3000 - 100 * m);
    const QString path = dir_.filePath(QStringLiteral("history-8-litres.DataLog"));
    QVERIFY(f.save(path));
    DataMemoryViewer form(VekSettings(), Folders::at(dir_.path()), TheSystemClock(), nullptr,
                          messages_.messages());
    DataLogToShow log;
    log.path = path;
    log.serial = QStringLiteral("123456");
    log.sessionStart = quint32(kMarch5th2010At1407);
    if (capacity > 0)
        log.freeAirLitres = capacity;
    form.setDataLog(log);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.sessionList->selectedRow(), 0);
    const QString air = form.statsLabel->text().section(u'\n', 0, 0);
    QVERIFY2(air.startsWith(QLatin1String("Air used: 1,200 psi")), qPrintable(air));
    QVERIFY2(litres.isEmpty() ? !air.contains(QLatin1String(" L")) : air.contains(litres),
             qPrintable(air));

    form.hide();
    form.setFileName(path);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.sessionList->setSelectedRow(0);
    QVERIFY2(!form.statsLabel->text().contains(QLatin1String(" L")),
             qPrintable(form.statsLabel->text()));
}

QTEST_MAIN(TestViewerReading)
#include "tst_viewerwindow_reading.moc"
