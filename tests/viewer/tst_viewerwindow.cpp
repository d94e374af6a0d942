// The data memory viewer window, driven as the instrument window drives it: a file on disk, the
// window shown, sessions selected, the minute lines asked for, the chart printed.
#include "core/datetimeformat.h"
#include "core/program.h"
#include "tests/support/datamemoryfixture.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"
#include "viewer/chart.h"
#include "viewer/printing.h"
#include "viewer/report.h"
#include "viewer/datamemoryviewer.h"
#include "tests/support/specialfiles.h"
#include "tests/support/tinyfs.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// A paint device that records the texts drawn on it, so that a page can be read back without a
// printer.
class TextRecordingEngine : public QPaintEngine {
public:
    // With all features claimed, QPainter hands each drawing over as it is instead of emulating
    // what an engine lacks, so a text arrives as text and not broken up into paths.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter begins only if the engine agrees. There is nothing to open or flush here, so begin
    // and end just report success.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++shapes; }
    void drawPath(const QPainterPath&) override { ++shapes; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++shapes; }
    // Only the floating-point overloads are overridden. The integer ones of QPaintEngine convert
    // their points and call these, so lines, polygons and rectangles of either kind end up here.
    void drawLines(const QLineF*, int) override { ++shapes; }
    void drawRects(const QRectF*, int) override { ++shapes; }
    // Keeps the characters and drops position and font. The base class would turn the text into
    // glyph shapes, and nothing could then be read back.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }

    // The drawn texts in painting order, one entry for each text item the painter passes on.
    // Blanks that pad a field are still in them.
    QStringList texts;
    int shapes = 0;
};

// The device that lets a QPainter draw into the recording engine. It has no pixels; it only
// answers the size and resolution questions that layout and fonts depend on.
class TextRecordingDevice : public QPaintDevice {
public:
    // QPaintDevice declares this const yet wants a pointer through which the painter can write,
    // which is why the engine member is mutable.
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override
    {
        // The figures describe one A4 page at 300 dpi and must agree with each other: 210 mm /
        // 25.4 * 300 = 2480 pixels across and 297 mm / 25.4 * 300 = 3508 down. If one is changed
        // alone, fonts and margins come out in the wrong proportion.
        switch (m) {
        case PdmWidth: return 2480;
        case PdmHeight: return 3508;
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 300;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        // The same ratio of 1 as above, in the fixed-point form Qt uses for fractional ratios. A
        // bare 1 would be read as a tiny fraction.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        // A metric that the switch does not list reads as 0.
        return 0;
    }
    mutable TextRecordingEngine engine;
};

// Two sessions: six minutes with a name tag and flags, then three minutes.
DataMemoryFixture TwoSessions()
{
    // The fixture itself is returned rather than its bytes, so that a test can still alter it, as
    // firmwareNotDecimal does, or compare with its size. Built as it stands, the file has 212
    // bytes: 84 of upload header, then 128 of data memory.
    DataMemoryFixture f;
    f.header("05.03.2010", "14:30", "123456").setTotals(1234, 56);
    f.start(kMarch5th2010At1407).nameTag("JOHN SMITH");
    // The six minutes are chosen so that series can be told apart by their number of values: the
    // radio link is up in five of them, evacuation is confirmed in three (1, 2 and 5) and the
    // motion alarm stands in one (4).
    f.minute(0, 23, 0x00, 3000);  // radio up, no alarm
    f.minute(1, 23, 0x40, 2900);  // evacuation confirmed
    f.minute(2, 23, 0x40, 2800);
    f.minute(3, 23, 0x80, 2700);  // radio lost
    f.minute(4, 23, 0x02, 2600);  // motion alarm
    f.minute(5, 23, 0x41, 3000);  // evacuation confirmed, pressure bit 8 in the flag byte
    // 600 minutes after 14:07 is 00:07 on the next day, so the second session also checks that the
    // date rolls over. The minutes 0 to 2 are inclusive and make three points.
    f.start(kMarch5th2010At1407 + 600).minutes(0, 2);
    return f;
}

QString Sep()
{
    // Expected time labels are put together with the program's own separator, so the checks hold
    // whatever character it is.
    return QString(TimeSeparator());
}

}  // namespace

// Each test writes its own file through open(), which builds a viewer on the shared settings and
// lets it report to the current recorder. Qt Test calls init before and cleanup after each test
// function and each of its data rows, so what a test changes in the shared members has to be put
// back there or by the test itself.
class TestViewerWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadFillsWindow();
    void noHeaderFile();
    void headerOnlyFile();
    void firmwareNotDecimal();
    void noticeOfAnIncompleteFile_data();
    void noticeOfAnIncompleteFile();
    void unreadableFile_data();
    void unreadableFile();
    void debugSetting_data();
    void debugSetting();
    void selectingSessionCharts();
    void clickAnywhereOnARow_data();
    void clickAnywhereOnARow();
    void longSessionThinsTimeLabels();
    void versionTwoHasNoTemperature();
    void minuteLinesOnDoubleClick();
    void printTitle_data();
    void printTitle();
    void printStartsFromPaperSetting_data();
    void printStartsFromPaperSetting();
    void printToPdf_data();
    void printToPdf();
    void printToFileOnFullDisk();
    void printRect();
    void pagePaintsChart();
    void snapshots();

private:
    // Saved as "f<n>.DataLog" unless a name is given.
    std::unique_ptr<DataMemoryViewer> open(const QByteArray& bytes, const QString& name = {});
    // Runs the value through a real settings file, so the program's own reading of the text is
    // tested and not just a flag. Viewers opened afterwards get the result; those already open
    // keep theirs.
    void setDebug(const QString& value);

    // Holds the data files, the settings file and the printed pages, and is also the root of the
    // viewers' folders. Qt removes it when the test object goes.
    QTemporaryDir dir_;
    // Counts the calls of open() and numbers the unnamed files. It also goes up when a name is
    // given, and loadFillsWindow needs its current value to know the expected caption.
    int files_ = 0;
    VekSettings settings_;                       // what the main window hands the viewer
    std::unique_ptr<MessageRecorder> messages_;  // what the test's viewers say; none is shown
};

// The upload header of the file (serial 123456, 05.03.2010 14:30) is shown and nothing of the
// data memory after it.
void VerifyOnlyUploadHeaderShown(const DataMemoryViewer& form)
{
    QCOMPARE(form.serialLabel->text(), QStringLiteral("123456"));
    QCOMPARE(form.uploadTimeLabel->text(), QStringLiteral("05.03.2010 14:30"));
    // open() blanks these two labels before loading, so an empty text means that loading stopped
    // before it reached them. The serial number was set to "preset" instead, so a value from the
    // file above proves that the upload header was read.
    QCOMPARE(form.pressurizationsLabel->text(), QString());
    QCOMPARE(form.cumulativeTimeLabel->text(), QString());
    QVERIFY(form.hexView->toPlainText().isEmpty());
    QVERIFY(form.recordLog->toPlainText().isEmpty());
    QCOMPARE(form.sessionList->itemCount(), 0);
    QCOMPARE(form.sessionTable->itemCount(), 0);
    QVERIFY(!form.tagLabel->isVisible());
}

void TestViewerWindow::initTestCase()
{
    // Without the folder every later test would fail on writing its file; a failure here makes Qt
    // Test leave them out.
    QVERIFY(dir_.isValid());
    // Tests run with the Debug tabs on unless they say otherwise, since several of them look at
    // that page.
    setDebug(QStringLiteral("True"));
}

void TestViewerWindow::init()
{
    // A new recorder for each test and data row makes the message counts start at 0. The viewers
    // are locals of the tests and are gone by then, so none is left reporting to the old one.
    messages_ = std::make_unique<MessageRecorder>();
}

void TestViewerWindow::cleanup()
{
    // Runs after a failed test too. Without it, a versionTwoHasNoTemperature that stops early
    // would take the temperature lane away from the tests that follow.
    settings_.chartWithoutTemperature = false;
    settings_.paperSize.clear();
}

void TestViewerWindow::setDebug(const QString& value)
{
    // The file is rewritten in full on each call, so no earlier value survives.
    const QString ini = dir_.filePath(QStringLiteral("veklink.ini"));
    QFile f(ini);
    // A failing QVERIFY leaves only this helper. The calling test is marked as failed but goes on
    // with the old setting.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A null value writes nothing and leaves an empty file, so the loader meets no Debug entry at
    // all. That is the "missing" row of debugSetting.
    if (!value.isNull())
        f.write("[Settings]\nDebug=" + value.toLatin1() + "\n");
    f.close();
    // Only the debug flag is taken over. Assigning the whole loaded settings would wipe the paper
    // size or the chart version a test has already set.
    settings_.debug = LoadSettings(ini).debug;
}

std::unique_ptr<DataMemoryViewer> TestViewerWindow::open(const QByteArray& bytes,
                                                         const QString& name)
{
    // A new number for each call keeps two viewers of one test on separate files, as in
    // versionTwoHasNoTemperature.
    ++files_;
    const QString path =
        dir_.filePath(name.isEmpty() ? QStringLiteral("f%1.DataLog").arg(files_) : name);
    QFile f(path);
    // A file that could not be written whole gives null instead of a viewer on half a file, which
    // would fail later in a misleading way.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return nullptr;
    f.close();
    // As the instrument window opens it: serial preset, the other header values emptied.
    auto form = std::make_unique<DataMemoryViewer>(
        settings_, Folders::at(dir_.path()), TheSystemClock(), nullptr, messages_->messages());
    // The preset text must be gone after loading, whatever the file holds: a serial number
    // replaces it, or "----" if the file has none.
    form->serialLabel->setText(QStringLiteral("preset"));
    form->identifierLabel->clear();
    form->uploadTimeLabel->clear();
    form->pressurizationsLabel->clear();
    form->cumulativeTimeLabel->clear();
    form->setFileName(path);
    form->show();
    return form;
}

void TestViewerWindow::loadFillsWindow()
{
    MessageRecorder& messages = *messages_;
    const DataMemoryFixture f = TwoSessions();
    auto form = open(f.bytes());
    QVERIFY(form);
    // The 212-byte file is far shorter than a full memory, yet no message comes up; that case is
    // left to the notice in the window.
    QCOMPARE(messages.count(), 0);
    // The caption names the file.
    QCOMPARE(form->windowTitle(), QStringLiteral("Data Memory - f%1.DataLog").arg(files_));

    QCOMPARE(form->serialLabel->text(), QStringLiteral("123456"));
    QCOMPARE(form->uploadTimeLabel->text(), QStringLiteral("05.03.2010 14:30"));
    // setTotals takes the minutes first and the pressurizations second, so 56 belongs here and
    // 1234 in the next line.
    QCOMPARE(form->pressurizationsLabel->text(), QStringLiteral("56"));
    QCOMPARE(form->cumulativeTimeLabel->text(), QStringLiteral("1234 minutes"));
    // These stay hidden for a file that has an upload header; noHeaderFile finds the tag label
    // visible.
    QVERIFY(!form->tagLabel->isVisible());
    QVERIFY(!form->tagCaption->isVisible());
    QVERIFY(!form->identifierLabel->isVisible());

    // Hex view: the image without the upload header, whole lines of 16 bytes.
    const QStringList hex = form->hexView->lines();
    // (212 - 84) / 16 gives 8 lines.
    QCOMPARE(hex.size(), (f.bytes().size() - 84) / 16);
    QVERIFY(hex.first().startsWith(QStringLiteral("00000000: 00 00")));
    QVERIFY(hex.value(4).startsWith(QStringLiteral("00000064: 01 51 A9 CF 03 4A 4F 48")));
    QCOMPARE(form->hexView->font().pixelSize(), 16);
    QVERIFY(form->hexView->font().bold());
    QVERIFY(form->hexView->isReadOnly());

    // Record log: positions count from the start of the file.
    const QStringList log = form->recordLog->lines();
    QCOMPARE(log.value(0), QString(49, u'-'));
    // This is the record seen at offset 64 in the hex view; here the upload header counts as well,
    // so 84 + 64 = 148. It is four bytes long, and the name tag therefore follows at 152.
    QVERIFY(log.value(1).startsWith(QStringLiteral("[148]  -  01 51 A9 CF  - 05.03.2010 14:07")));
    QVERIFY(log.value(2).startsWith(QStringLiteral("[152]  -  03 4A 4F 48 4E")));

    // Session table and session list, nothing selected.
    QCOMPARE(form->sessionTable->itemCount(), 2);
    QCOMPARE(form->sessionTable->caption(0), QStringLiteral("201003051407"));
    QCOMPARE(form->sessionTable->subItem(0, 0), QStringLiteral("05.03.2010 14:07"));
    QCOMPARE(form->sessionTable->subItem(0, 2), QStringLiteral("6"));
    // The name keeps the blanks that pad it to 18 characters. Tests that compare names either
    // include them or trim both sides.
    QCOMPARE(form->sessionTable->subItem(0, 4), QStringLiteral("JOHN SMITH        "));
    QCOMPARE(form->sessionList->itemCount(), 2);
    QCOMPARE(form->sessionList->caption(0), QStringLiteral("05.03.2010 14:07 - 6 min."));
    // The second session began 600 minutes after the first, so it is listed under the next day.
    QCOMPARE(form->sessionList->caption(1), QStringLiteral("06.03.2010 00:07 - 3 min."));
    QCOMPARE(form->sessionList->selectedRow(), -1);
    QVERIFY(form->chart->titleLines().isEmpty());
    QCOMPARE(form->chart->series(1)->dataCount(), 0);

    // The Diagram page is the one shown.
    QCOMPARE(form->pages->currentWidget(), form->diagramPage);
    QVERIFY(form->pages->tabsVisible());

    // closeAction closes it, and Escape as well, from the list as from the window.
    form->closeAction->trigger();
    // Closing only hides the window. The form still exists, which lets the loop below show it
    // again for each way of pressing Escape.
    QVERIFY(!form->isVisible());
    for (QWidget* target :
         {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->sessionList)}) {
        form->show();
        QVERIFY(form->isVisible());
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        // Escape must take the dialog's reject path also when the list has the focus, not merely
        // hide the window.
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }
}

void TestViewerWindow::noHeaderFile()
{
    MessageRecorder& messages = *messages_;
    DataMemoryFixture f;
    // Without a header the fixture starts with 64 bytes; 36 more make 100, a length that is not a
    // multiple of 16.
    f.rec(QByteArray(36, '\x20'));  // 100 bytes in all
    QByteArray bytes = f.bytes();
    // One unprintable byte among the blanks marks the start of the last hex line, since 80 = 5 *
    // 16.
    bytes[80] = char(0x1F);
    QCOMPARE(bytes.size(), 100);
    auto form = open(bytes);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(form->serialLabel->text(), QStringLiteral("----"));
    QCOMPARE(form->uploadTimeLabel->text(), QStringLiteral("----"));
    const QStringList hex = form->hexView->lines();
    // 100 / 16 gives 6 whole lines, which cover 96 bytes.
    QCOMPARE(hex.size(), 6);  // the last four bytes show in no line
    QVERIFY(hex.last().startsWith(QStringLiteral("00000080: 1F 20")));
    // The unprintable 1F shows as a dot, and the 15 bytes of value 20 after it as blanks.
    QVERIFY(hex.last().endsWith(QStringLiteral(" | .") + QString(15, u' ')));
    QCOMPARE(form->sessionList->itemCount(), 0);
    QVERIFY(form->tagLabel->isVisible());
}

void TestViewerWindow::headerOnlyFile()
{
    MessageRecorder& messages = *messages_;
    DataMemoryFixture f;
    f.header("05.03.2010", "14:30", "123456");
    // Cuts exactly behind the upload header, so the header is complete and not one byte of data
    // memory follows.
    const QByteArray bytes = f.bytes().left(84);
    auto form = open(bytes);
    // What a failed download leaves: its header is shown, and the technician is told that no
    // data memory came with it instead of seeing an empty memory of firmware 0.0.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, DialogKind::Error);
    QCOMPARE(messages.last().text, QStringLiteral("The file holds no data memory."));
    VerifyOnlyUploadHeaderShown(*form);
}

void TestViewerWindow::firmwareNotDecimal()
{
    MessageRecorder& messages = *messages_;
    DataMemoryFixture f = TwoSessions();
    // FF is no pair of decimal digits, so no version number can be made of it.
    f.setFirmware(0xFF, 0x00);
    auto form = open(f.bytes());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, DialogKind::Error);
    // The wording is left open; what counts is that exactly one error with some text appears and
    // the window still opens.
    QVERIFY(!messages.last().text.isEmpty());
    QVERIFY(form->isVisible());
    // What was filled before the version byte stays; nothing after it.
    VerifyOnlyUploadHeaderShown(*form);
}

// A file cut short or left by a failed download is shown, with the notice in the status line;
// no dialog stops the technician.
void TestViewerWindow::noticeOfAnIncompleteFile_data()
{
    // The size 8,276 is the 84 bytes of upload header plus 8,192 of data memory. The last row has
    // that full size, so its notice can only come from "_incomplete" in the file name.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("notice");
    QTest::newRow("whole download") << 8276 << "12345_20100305_1430.DataLog"
                                    << "";
    QTest::newRow("cut short") << 3000 << "12345_20100305_1431.DataLog"
                               << "The file is shorter than a full data memory: 3,000 of 8,276 "
                                  "bytes.";
    QTest::newRow("left by a failed download")
        << 8276 << "12345_20100305_1432_incomplete.DataLog"
        << "The file holds what arrived from a failed download.";
}

void TestViewerWindow::noticeOfAnIncompleteFile()
{
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(QString, notice);
    MessageRecorder& messages = *messages_;
    // Fills the 212 bytes up to the wanted size with FF. The last argument would also cut a longer
    // input, but none of the rows is that short. The filling must not be taken for more sessions,
    // which is why both are still counted below.
    auto form = open(TwoSessions().bytes().leftJustified(size, char(0xFF), true), name);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(messages.count(), 0);
    QCOMPARE(form->sessionList->itemCount(), 2);
    QCOMPARE(form->noticeLabel->isVisible(), !notice.isEmpty());
    QCOMPARE(form->noticeLabel->text(), notice);
    // For the whole download this asks whether the print title holds an empty line. It must not,
    // or the page would carry a blank row where the notice goes.
    QCOMPARE(form->printTitleLines().contains(notice), !notice.isEmpty());
    QCOMPARE(form->content().complete(), notice.isEmpty());
}

void TestViewerWindow::unreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // The kinds other than "missing" exist on disk but must be refused before they are read:
    // reading a fifo without a writer would block, /dev/zero never ends, and the sparse file would
    // fill the memory.
    QTest::newRow("missing") << "missing"
                             << "does not exist";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("fifo without writer") << "fifo"
                                         << "not a regular file";
    QTest::newRow("/dev/zero") << "zero"
                               << "not a regular file";
    QTest::newRow("sparse 3 GB file") << "huge"
                                      << "too large";
}

void TestViewerWindow::unreadableFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString path = dir_.filePath(QStringLiteral("%1.DataLog").arg(kind));
    // 3LL << 30 is 3,221,225,472 bytes. With a plain int the shift would overflow. For "missing"
    // neither branch runs and the path stays empty.
    if (kind == "huge")
        QVERIFY(vek::test::MakeSpecialFile(QStringLiteral("sparse"), path, 3LL << 30));
    else if (kind != QLatin1String("missing"))
        QVERIFY(vek::test::MakeSpecialFile(kind, path));
    // open() writes a regular file first, so this test builds its viewer by hand, with its own
    // recorder.
    MessageRecorder messages;
    DataMemoryViewer form(settings_, Folders::at(dir_.path()), TheSystemClock(), nullptr,
                          messages.messages());
    form.setFileName(path);
    form.show();
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, DialogKind::Error);
    QVERIFY2(messages.last().text.contains(message), qPrintable(messages.last().text));
    QVERIFY(messages.last().text.contains(QDir::toNativeSeparators(path)));
    QCOMPARE(form.serialLabel->text(), QStringLiteral("----"));
    QCOMPARE(form.sessionList->itemCount(), 0);
    QVERIFY(form.hexView->toPlainText().isEmpty());
    if (kind == "huge")
        QFile::remove(path);
}

void TestViewerWindow::debugSetting_data()
{
    QTest::addColumn<QString>("value");  // null: no settings file
    QTest::addColumn<bool>("tabs");
    // The rows fix which texts count as on: "true" in any case of letters tried here, and "1".
    // Others such as "yes" are off, just like a missing entry.
    QTest::newRow("true lower case") << QStringLiteral("true") << true;
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("yes") << QStringLiteral("yes") << false;
    QTest::newRow("False") << QStringLiteral("False") << false;
    QTest::newRow("missing") << QString() << false;
}

void TestViewerWindow::debugSetting()
{
    QFETCH(QString, value);
    QFETCH(bool, tabs);
    setDebug(value);
    auto form = open(TwoSessions().bytes());
    // Put back before the first check, because a failing QCOMPARE leaves the function at once and
    // would hand this value on to later tests. The viewer already has its own setting, as the next
    // line shows.
    setDebug(QStringLiteral("True"));
    QCOMPARE(form->debugTabs(), tabs);
    QCOMPARE(form->pages->tabBar()->isVisible(), tabs);
    QCOMPARE(form->pages->currentWidget(), form->diagramPage);
    QVERIFY(form->diagramPage->isVisible());
    QVERIFY(!form->debugPage->isVisible());
    // The Debug page is filled either way.
    QCOMPARE(form->sessionTable->itemCount(), 2);
}

void TestViewerWindow::selectingSessionCharts()
{
    MessageRecorder& messages = *messages_;
    auto form = open(TwoSessions().bytes());
    SessionChart* chart = form->chart;

    // Three lanes by percent of the plot height, counted from the top.
    QCOMPARE(chart->laneAxes().size(), 3);
    QCOMPARE(chart->lane(LaneAxis::Flags)->startPercent, 0);
    QCOMPARE(chart->lane(LaneAxis::Flags)->endPercent, 20);
    QCOMPARE(chart->lane(LaneAxis::Temperature)->startPercent, 25);
    QCOMPARE(chart->lane(LaneAxis::Temperature)->endPercent, 60);
    QCOMPARE(chart->lane(LaneAxis::Pressure)->startPercent, 65);
    QCOMPARE(chart->lane(LaneAxis::Pressure)->endPercent, 100);
    // The value lanes reach a little beyond their ends, so that an extreme point is drawn whole.
    QCOMPARE(chart->lane(LaneAxis::Pressure)->axis()->range(), QCPRange(-180, 4680));
    // Both value lanes reach 4 percent of their scale beyond each end: 180 of 4500 psi and 7.2 of
    // 180 degrees.
    QCOMPARE(chart->lane(LaneAxis::Temperature)->axis()->range(), QCPRange(-7.2, 187.2));
    QCOMPARE(chart->lane(LaneAxis::Flags)->axis()->range(), QCPRange(0, 8));
    QCOMPARE(chart->series(1)->valueAxis(), chart->lane(LaneAxis::Pressure)->axis());
    QCOMPARE(chart->series(2)->valueAxis(), chart->lane(LaneAxis::Temperature)->axis());
    for (int n = 3; n <= 9; ++n)
        QCOMPARE(chart->series(n)->valueAxis(), chart->lane(LaneAxis::Flags)->axis());
    // The lanes lie top to bottom on the screen in that order.
    chart->replot();
    // The positions and the tick vectors below are worked out while QCustomPlot replots. Read
    // before the replot, they would be stale.
    const int flagsTop = chart->lane(LaneAxis::Flags)->rect->top();
    const int tempTop = chart->lane(LaneAxis::Temperature)->rect->top();
    const int pressureTop = chart->lane(LaneAxis::Pressure)->rect->top();
    QVERIFY(flagsTop < tempTop && tempTop < pressureTop);
    // The ticks include both ends of each value lane.
    const QVector<double> psiTicks = chart->lane(LaneAxis::Pressure)->axis()->tickVector();
    const QVector<QString> psiLabels = chart->lane(LaneAxis::Pressure)->axis()->tickVectorLabels();
    QCOMPARE(psiTicks.first(), 0.0);
    QCOMPARE(psiTicks.last(), 4500.0);
    QCOMPARE(psiLabels.last(), QStringLiteral("4500"));
    const QVector<double> tempTicks = chart->lane(LaneAxis::Temperature)->axis()->tickVector();
    QCOMPARE(tempTicks, (QVector<double>{0, 30, 60, 90, 120, 150, 180}));
    QCOMPARE(chart->lane(LaneAxis::Temperature)->axis()->tickVectorLabels().last(),
             QStringLiteral("180"));
    // Points at the ends lie inside their lane with room for the line's width.
    QCPAxis* psi = chart->lane(LaneAxis::Pressure)->axis();
    const QRect psiRect = chart->lane(LaneAxis::Pressure)->rect->rect();
    // Pixels count downwards, so the highest pressure must lie at least 3 below the top edge and
    // zero at least 3 above the bottom edge.
    QVERIFY(psi->coordToPixel(4500) >= psiRect.top() + 3);
    QVERIFY(psi->coordToPixel(0) <= psiRect.bottom() - 3);

    form->sessionList->setSelectedRow(0);
    QCOMPARE(chart->titleLines().size(), 1);
    const QString title = chart->titleLines().first();
    // The month is written between these two pieces of text and is left out, so that the check
    // does not depend on how it is spelled.
    QVERIFY2(title.startsWith(QStringLiteral("Session: 05 ")), qPrintable(title));
    QVERIFY2(title.contains(QStringLiteral(" 2010 14:07 - Duration: 6 minutes")),
             qPrintable(title));
    QVERIFY2(title.endsWith(QStringLiteral(" - Name: JOHN SMITH        ")), qPrintable(title));

    // Every series gets a point for every minute, also where its flag is not set. Such points hold
    // NaN, which QCustomPlot leaves as a gap in the line, so dataCount stays 6 while valueCount
    // counts the real values only.
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(chart->series(n)->dataCount(), 6);
    QCOMPARE(chart->valueCount(1), 6);
    QCOMPARE(chart->valueCount(2), 6);
    QCOMPARE(chart->valueCount(3), 5);  // radio link up in five minutes
    QCOMPARE(chart->valueCount(4), 3);  // evacuation confirmed
    QCOMPARE(chart->valueCount(5), 0);
    QCOMPARE(chart->valueCount(9), 1);  // motion alarm
    // Values: psi, degrees Fahrenheit, lane heights; one point a minute from the session start.
    QCOMPARE(chart->series(1)->data()->at(1)->value, 2900.0);
    QCOMPARE(chart->series(1)->data()->at(5)->value, 3000.0);
    QCOMPARE(chart->series(2)->data()->at(0)->value, 41.0);
    // A flag has no size, so a set one is drawn at a fixed height of its series in the lane from 0
    // to 8: series 4 at 2 and series 9 at 7. The lines thus do not cover each other.
    QCOMPARE(chart->series(4)->data()->at(1)->value, 2.0);
    QVERIFY(std::isnan(chart->series(4)->data()->at(0)->value));
    QCOMPARE(chart->series(9)->data()->at(4)->value, 7.0);
    // The keys are seconds, so two neighbouring minutes lie 60 apart.
    QCOMPARE(chart->series(1)->data()->at(1)->key - chart->series(1)->data()->at(0)->key, 60.0);
    // The labels of series 1 carry seconds, those of series 3 hours and minutes only. The last of
    // the six minutes is 14:07 + 5 = 14:12.
    QCOMPARE(chart->pointLabels(1).first(),
             QStringLiteral("14") + Sep() + QStringLiteral("07") + Sep() + QStringLiteral("00"));
    QCOMPARE(chart->pointLabels(3).last(), QStringLiteral("14") + Sep() + QStringLiteral("12"));
    // The time axis shows the whole session.
    const QCPRange shown = chart->timeAxis()->range();
    QVERIFY(shown.contains(chart->series(1)->data()->at(0)->key));
    QVERIFY(shown.contains(chart->series(1)->data()->at(5)->key));

    // The wheel zooms the time axis of every lane alike; the vertical ranges stay fixed.
    const QRect plot = chart->lane(LaneAxis::Pressure)->rect->rect();
    // An angle of 240 is two notches of an ordinary wheel, turned away from the user. The event is
    // sent straight to the chart and has been handled when sendEvent returns.
    QWheelEvent wheel(QPointF(plot.center()), chart->mapToGlobal(QPointF(plot.center())), QPoint(),
                      QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart, &wheel);
    const QCPRange zoomed = chart->timeAxis()->range();
    QVERIFY(zoomed.size() < shown.size());
    // Each lane has its own bottom axis. If one were not kept in step, points of the same minute
    // would no longer stand above each other.
    for (const LaneAxis& lane : chart->laneAxes())
        QCOMPARE(lane.rect->axis(QCPAxis::atBottom)->range(), zoomed);
    QCOMPARE(chart->lane(LaneAxis::Pressure)->axis()->range(), QCPRange(-180, 4680));
    QCOMPARE(chart->lane(LaneAxis::Flags)->axis()->range(), QCPRange(0, 8));

    // Another session replaces the whole chart, zoom undone.
    form->sessionList->setSelectedRow(1);
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(chart->series(n)->dataCount(), 3);
    QVERIFY(chart->titleLines().first().contains(QStringLiteral("Duration: 3 minutes")));
    QVERIFY(!chart->titleLines().first().contains(QStringLiteral("Name:")));
    QVERIFY(chart->timeAxis()->range().contains(chart->series(1)->data()->at(0)->key));
    QVERIFY(chart->timeAxis()->range().contains(chart->series(1)->data()->at(2)->key));

    // Clicking into the empty part of the list leaves an empty chart without title.
    form->sessionList->resize(175, 400);
    QTest::mouseClick(form->sessionList->viewport(), Qt::LeftButton, {}, QPoint(20, 380));
    QCOMPARE(form->sessionList->selectedRow(), -1);
    QVERIFY(chart->titleLines().isEmpty());
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(chart->series(n)->dataCount(), 0);
    QCOMPARE(messages.count(), 0);
}

void TestViewerWindow::clickAnywhereOnARow_data()
{
    QTest::addColumn<int>("across");  // percent of the list's width
    // 2 and 97 percent fall outside the text of the row, so these rows fail if only the text
    // reacts to a click.
    QTest::newRow("left") << 2;
    QTest::newRow("middle") << 50;
    QTest::newRow("right") << 97;
}

void TestViewerWindow::clickAnywhereOnARow()
{
    QFETCH(int, across);
    auto form = open(TwoSessions().bytes());
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ListView* list = form->sessionList;
    QWidget* viewport = list->viewport();
    // Taken from the item, in the viewport's own coordinates, which mouseClick expects as well; no
    // row height is assumed.
    const int y = list->visualItemRect(list->topLevelItem(1)).center().y();
    const int x = viewport->width() * across / 100;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(x, y));
    // The second row is used because its session has 3 points and the first has 6, so a click that
    // lands on the wrong row shows in the chart too.
    QCOMPARE(list->selectedRow(), 1);
    QCOMPARE(form->chart->series(1)->dataCount(), 3);
    // The highlight spans the row.
    QCOMPARE(list->visualItemRect(list->topLevelItem(1)).width(), viewport->width());
    // Below the last row is the empty part: the selection and the chart are cleared.
    const int below = list->visualItemRect(list->topLevelItem(1)).bottom() + 10;
    // Makes sure that the next click really lands inside the list. Outside it, a lost selection
    // would prove nothing.
    QVERIFY(below < viewport->height());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(x, below));
    QCOMPARE(list->selectedRow(), -1);
    QCOMPARE(form->chart->series(1)->dataCount(), 0);
}

void TestViewerWindow::longSessionThinsTimeLabels()
{
    DataMemoryFixture f;
    // The second run starts at minute 1 again but has no start record, so it continues the same
    // session: 128 + 60 = 188 points.
    f.header().start(kMarch5th2010At1407).minutes(0, 127).minutes(1, 60);
    auto form = open(f.bytes());
    SessionChart* chart = form->chart;
    // The number of labels depends on the width, so the size is fixed before the session is
    // charted.
    chart->resize(880, 560);
    form->sessionList->setSelectedRow(0);
    QCOMPARE(chart->series(1)->dataCount(), 188);
    chart->replot();
    // The time axis labels some of the points, never all 188 of them in 880 pixels.
    const QVector<double> ticks = chart->timeAxis()->tickVector();
    const QVector<QString> labels = chart->timeAxis()->tickVectorLabels();
    // The lower limit keeps the axis from losing its labels altogether, the upper one from running
    // them into each other.
    QVERIFY2(ticks.size() >= 3 && ticks.size() <= 12, qPrintable(QString::number(ticks.size())));
    const QStringList pointLabels = chart->pointLabels(1);
    // Every label must belong to a recorded minute, so thinning may leave points out but not make
    // up times between them.
    for (const QString& label : labels)
        QVERIFY2(pointLabels.contains(label), qPrintable(label));
}

void TestViewerWindow::versionTwoHasNoTemperature()
{
    // Read when a viewer is built, so it has to be set before open().
    settings_.chartWithoutTemperature = true;
    auto form = open(TwoSessions().bytes());
    SessionChart* chart = form->chart;
    QCOMPARE(chart->laneAxes().size(), 2);
    // lane() gives null for a lane the chart does not have, so code that uses the temperature lane
    // must check first.
    QVERIFY(!chart->lane(LaneAxis::Temperature));
    // The pressure lane grows upwards into the free space: 25 to 100 percent instead of 65 to 100.
    QCOMPARE(chart->lane(LaneAxis::Pressure)->startPercent, 25);
    QCOMPARE(chart->lane(LaneAxis::Pressure)->endPercent, 100);
    // Series 2 still exists, so the numbers of the others do not shift. It is only switched off,
    // hidden and taken out of the legend, which leaves 8 of 9 entries.
    QVERIFY(!chart->seriesActive(2));
    QVERIFY(!chart->series(2)->visible());
    QVERIFY(!chart->legend->hasItemWithPlottable(chart->series(2)));
    QCOMPARE(chart->legend->itemCount(), 8);
    form->sessionList->setSelectedRow(0);
    QCOMPARE(chart->series(1)->dataCount(), 6);

    // The next viewer with Version 1 has it again.
    settings_.chartWithoutTemperature = false;
    auto again = open(TwoSessions().bytes());
    QVERIFY(again->chart->seriesActive(2));
    QCOMPARE(again->chart->legend->itemCount(), 9);
    QVERIFY(again->chart->lane(LaneAxis::Temperature));
}

void TestViewerWindow::minuteLinesOnDoubleClick()
{
    MessageRecorder& messages = *messages_;
    auto form = open(TwoSessions().bytes());
    QString shown;
    int boxes = 0;
    // Plays the user who reads the box and presses OK. If no box is open it does nothing, and the
    // count of boxes stays at 0.
    auto answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++boxes;
        // Read before the click, since OK ends the box and its text is gone with it.
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    };

    // No row selected: nothing to show.
    form->showTableRowMinutes();
    QCOMPARE(boxes, 0);

    form->sessionTable->setSelectedRow(0);
    // The box blocks the call below until it is answered, so the answer must be queued first. The
    // timer then fires inside the event loop of the box.
    QTimer::singleShot(0, this, answer);
    form->showTableRowMinutes();
    QCOMPARE(boxes, 1);
    const QStringList lines = shown.split(u'\n');
    QCOMPARE(lines.size(), 6);
    // The fields are the minute, the temperature in degrees Fahrenheit, seven flags and the
    // pressure, each followed by a semicolon. In the last line the second flag is 1 because minute
    // 5 has evacuation confirmed.
    QCOMPARE(lines.first(), QStringLiteral("0;41;0;0;0;0;0;0;0;3000;"));
    QCOMPARE(lines.last(), QStringLiteral("5;41;0;1;0;0;0;0;0;3000;"));
    QCOMPARE(messages.count(), 0);  // a plain box, not the message dialog
}

void TestViewerWindow::printTitle_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("set-up confirmed") << true;
    QTest::newRow("set-up cancelled") << false;
}

void TestViewerWindow::printTitle()
{
    QFETCH(bool, confirmed);
    MessageRecorder& messages = *messages_;
    auto form = open(TwoSessions().bytes());
    form->sessionList->setSelectedRow(0);
    // Kept from before printing, to check both the first line of the page and that the screen gets
    // its title back.
    const QString sessionLine = form->chart->titleLines().value(0);

    int setups = 0;
    PrintHooks hooks;
    // Stands in for the printer dialog; its return value is the user's OK or Cancel.
    hooks.setup = [&](QPrinter&, QWidget*) {
        ++setups;
        return confirmed;
    };
    QStringList titleAtPrint;
    QStringList painted;
    // Takes the place of real printing but paints through the program's own PaintChartPage. The
    // title is copied here because the longer one is on the chart only while the page is made.
    hooks.printPage = [&](QPrinter&, SessionChart& chart, QString*) {
        titleAtPrint = chart.titleLines();
        TextRecordingDevice device;
        QCPPainter painter(&device);
        PaintChartPage(painter, QRectF(0, 0, device.width(), device.height()), chart);
        painter.end();
        painted = device.engine.texts;
        return true;
    };
    form->setPrintHooks(hooks);
    form->printAction->trigger();

    // The set-up is asked for exactly once, whether it is confirmed or not.
    QCOMPARE(setups, 1);
    // The file is far from a whole memory, and the page says so.
    const QStringList header{
        QStringLiteral("Serial #: 123456"), QStringLiteral("Cumulative pressurizations: 56"),
        QStringLiteral("Cumulative Time: 1234 minutes"),
        QStringLiteral("The file is shorter than a full data memory: 212 of 8,276 bytes.")};
    if (confirmed) {
        // The session line first, then the header lines, then the chart.
        QCOMPARE(titleAtPrint, QStringList{sessionLine} + header);
        // Trailing blanks of the padded name field do not count.
        QStringList drawn;
        // Both sides are trimmed, as the session line ends in the blanks of the padded name.
        for (const QString& text : painted)
            drawn << text.trimmed();
        for (const QString& line : QStringList{sessionLine} + header)
            QVERIFY2(drawn.contains(line.trimmed()), qPrintable(painted.join(u'|')));
        // The page also carries the axes and the legend.
        QVERIFY(painted.contains(QStringLiteral("Pressure psi")));
        QVERIFY(painted.contains(QStringLiteral("Motion Alarm")));
    } else {
        // Cancel prints nothing.
        QVERIFY(titleAtPrint.isEmpty());
        QVERIFY(painted.isEmpty());
    }
    // Either way the chart on the screen is as it was: title and points.
    QCOMPARE(form->chart->titleLines(), QStringList{sessionLine});
    QCOMPARE(form->chart->series(1)->dataCount(), 6);
    QCOMPARE(messages.count(), 0);
}

void TestViewerWindow::printStartsFromPaperSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("paper");
    // The rows differ in their capitals to show that the setting is read without regard to them.
    // The empty one takes its expected value from the program's function, since it depends on the
    // machine's locale.
    QTest::newRow("Letter") << "Letter" << int(QPageSize::Letter);
    QTest::newRow("A4") << "a4" << int(QPageSize::A4);
    QTest::newRow("not given: the locale's")
        << "" << int(PaperFromSetting(QString(), QLocale::system()));
}

// The printer set-up opens on the paper the report uses, not the printer system's default.
void TestViewerWindow::printStartsFromPaperSetting()
{
    QFETCH(QString, setting);
    QFETCH(int, paper);
    settings_.paperSize = setting;
    auto form = open(TwoSessions().bytes());
    form->sessionList->setSelectedRow(0);
    // -1 and Portrait are values the test must not end with, so it also fails if the set-up is
    // never asked for.
    int offered = -1;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    PrintHooks hooks;
    hooks.setup = [&](QPrinter& printer, QWidget*) {
        offered = int(printer.pageLayout().pageSize().id());
        orientation = printer.pageLayout().orientation();
        // Cancelling is enough, because only what the printer was offered with is looked at, and
        // nothing gets printed.
        return false;
    };
    form->setPrintHooks(hooks);
    form->printAction->trigger();
    QCOMPARE(offered, paper);
    QCOMPARE(orientation, QPageLayout::Landscape);
}

void TestViewerWindow::printToPdf_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("printed") << true;
    QTest::newRow("cancelled") << false;
}

void TestViewerWindow::printToPdf()
{
    QFETCH(bool, confirmed);
    MessageRecorder& messages = *messages_;
    auto form = open(TwoSessions().bytes());
    form->sessionList->setSelectedRow(0);
    const QStringList title = form->chart->titleLines();
    // The two rows share one folder. With a single name, the file printed by the first would make
    // the cancelled one fail.
    const QString pdf =
        dir_.filePath(confirmed ? QStringLiteral("printed.pdf") : QStringLiteral("cancelled.pdf"));
    QPageLayout::Orientation offered = QPageLayout::Portrait;
    PrintHooks hooks;
    hooks.setup = [&](QPrinter& printer, QWidget*) {
        // Read before the printer is changed, to see what the viewer prepared. No printPage hook
        // is set, so the program's own printing writes the file.
        offered = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return confirmed;
    };
    form->setPrintHooks(hooks);
    form->printSession();
    QCOMPARE(messages.count(), 0);
    QCOMPARE(offered, QPageLayout::Landscape);
    QCOMPARE(form->chart->titleLines(), title);
    if (!confirmed) {
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("%PDF"));
    f.close();
    // The page's text as a reader of the file finds it.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the page's text");
    QProcess reader;
    // The last argument sends the text to standard output instead of a file beside the PDF.
    reader.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(30000));
    // Folds line breaks and runs of blanks into single ones, so neither the page layout nor a
    // wrapped title line matters to the search.
    const QString text = QString::fromUtf8(reader.readAllStandardOutput()).simplified();
    for (const QString& line :
         {QStringLiteral("Serial #: 123456"), QStringLiteral("Cumulative pressurizations: 56"),
          QStringLiteral("Cumulative Time: 1234 minutes"), QStringLiteral("Duration: 6 minutes"),
          QStringLiteral("Name: JOHN SMITH"),
          QStringLiteral("The file is shorter than a full data memory: 212 of 8,276 bytes.")})
        QVERIFY2(text.contains(line), qPrintable(text));
}

// "Print to File" on a full disk (a real tmpfs, as root): the page is written whole or not at
// all, and the message names the file and the system's reason.
void TestViewerWindow::printToFileOnFullDisk()
{
    // Mounting needs rights that a normal run lacks; the test is then skipped with the reason
    // rather than failed.
    vek::test::TinyFileSystem disk(8);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    MessageRecorder& messages = *messages_;
    auto form = open(TwoSessions().bytes());
    form->sessionList->setSelectedRow(0);
    const QString pdf = disk.filePath(QStringLiteral("printed.pdf"));
    PrintHooks hooks;
    // Confirms the set-up with a file on the small disk as its target, so the failure comes from
    // the program's own writing.
    hooks.setup = [&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    form->setPrintHooks(hooks);
    form->printSession();
    QCOMPARE(messages.count(), 1);
    const QString text = messages.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("The diagram could not be printed.")),
             qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(pdf)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("No space left on device")), qPrintable(text));
    // Hidden entries are listed too, so a leftover temporary file fails the test just like a
    // half-written page.
    QCOMPARE(QDir(disk.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestViewerWindow::printRect()
{
    // Margins 15, 26, 15, 26 percent, then the chart's proportions, centred.
    const QMarginsF m = SessionChart::printMarginsPercent();
    // The margins leave 700 x 480 at (150, 260). A chart twice as wide as high is limited by the
    // width: 700 x 350, moved down by half the rest, 260 + (480 - 350) / 2 = 325.
    QCOMPARE(ChartPrintRect(QRectF(0, 0, 1000, 1000), QSizeF(800, 400), m),
             QRectF(150, 325, 700, 350));
    // Here the height limits: 240 x 480, moved right by (700 - 240) / 2 to 380.
    QCOMPARE(ChartPrintRect(QRectF(0, 0, 1000, 1000), QSizeF(400, 800), m),
             QRectF(380, 260, 240, 480));
    // The page's own origin is added: 100 + 150 = 250 and 50 + 260 = 310. The chart has exactly
    // the free size, so nothing is scaled.
    QCOMPARE(ChartPrintRect(QRectF(100, 50, 1000, 1000), QSizeF(700, 480), m),
             QRectF(250, 310, 700, 480));
}

void TestViewerWindow::pagePaintsChart()
{
    auto form = open(TwoSessions().bytes());
    form->sessionList->setSelectedRow(0);
    QImage page(1000, 1400, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the filling, the search for ink would count
    // them.
    page.fill(Qt::white);
    QCPPainter painter(&page);
    PaintChartPage(painter, QRectF(0, 0, 1000, 1400), *form->chart);
    painter.end();
    // The page inside the margins: 150..850 across, 364..1036 down.
    const QRect chartRect =
        ChartPrintRect(QRectF(page.rect()), QSizeF(), SessionChart::printMarginsPercent())
            .toAlignedRect();
    // An empty chart size means no proportions to keep, so the whole area inside the margins is
    // used: 1400 * 0.26 = 364 from the top and 1400 * 0.48 = 672 high.
    QCOMPARE(chartRect, QRect(150, 364, 700, 672));
    int inked = 0, outside = 0;
    QRect ink;
    // Each third pixel in both directions is enough to find the chart's extent and keeps the loop
    // short.
    for (int y = 0; y < page.height(); y += 3)
        for (int x = 0; x < page.width(); x += 3) {
            if (page.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            ink |= QRect(x, y, 1, 1);
            // Two pixels of tolerance allow for the width and smoothing of lines drawn on the edge
            // itself.
            if (chartRect.adjusted(-2, -2, 2, 2).contains(x, y))
                ++inked;
            else
                ++outside;
        }
    // A floor well above a few stray marks, so that an empty frame or a lost chart does not pass.
    QVERIFY(inked > 500);
    QCOMPARE(outside, 0);  // the margins stay blank
    // The chart fills that area, not a strip of it.
    QVERIFY2(ink.height() > chartRect.height() * 9 / 10, qPrintable(QString::number(ink.height())));
    QVERIFY2(ink.width() > chartRect.width() * 9 / 10, qPrintable(QString::number(ink.width())));
    // Painting a page leaves the chart on the screen as it was.
    QCOMPARE(form->chart->viewport(), form->chart->rect());
}

void TestViewerWindow::snapshots()
{
    // Pictures of the window and a page for a look by eye; only on request.
    const QString out = qEnvironmentVariable("VEK_VIEWER_SNAPSHOTS");
    if (out.isEmpty())
        QSKIP("set VEK_VIEWER_SNAPSHOTS to a folder to write the pictures");
    auto form = open(TwoSessions().bytes());
    // A window that opens maximised would not keep the size set in the next line.
    form->setWindowState(Qt::WindowNoState);
    form->resize(1011, 734);
    // Lets the pending resize and layout happen before the chart is filled and grabbed.
    QCoreApplication::processEvents();
    form->sessionList->setSelectedRow(0);
    form->chart->replot();
    QVERIFY(form->grab().save(out + QStringLiteral("/viewer_diagram.png")));
    form->pages->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QVERIFY(form->grab().save(out + QStringLiteral("/viewer_debug.png")));
    form->pages->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // An A4 page at 150 dpi.
    QImage page(1240, 1754, QImage::Format_RGB32);
    page.fill(Qt::white);
    // Sets by hand the title that printing would put on for the page, as PaintChartPage draws the
    // chart with the title it has.
    form->chart->setTitle({form->chart->titleLines().value(0), QStringLiteral("Serial #: 123456"),
                           QStringLiteral("Cumulative pressurizations: 56"),
                           QStringLiteral("Cumulative Time: 1234 minutes")});
    QCPPainter painter(&page);
    PaintChartPage(painter, QRectF(page.rect()), *form->chart);
    painter.end();
    QVERIFY(page.save(out + QStringLiteral("/viewer_page.png")));

    // A long session from a full cylinder (4500 psi) with the temperature reaching the top of
    // its lane, selected by a click on the right part of its row, then printed to a PDF file.
    DataMemoryFixture longSession;
    longSession.header("05.03.2010", "14:30", "123456").setTotals(1234, 56);
    longSession.start(kMarch5th2010At1407).nameTag("JOHN SMITH");
    for (int m = 0; m < 150; ++m) {
        // Gives evacuation confirmed in minutes 60 to 74, the motion alarm in 120 to 123 and a
        // lost radio link at 5, 42, 79 and 116, so the picture shows long, short and single-minute
        // runs.
        const quint8 flags = m >= 60 && m < 75     ? 0x40
                             : m >= 120 && m < 124 ? 0x02
                             : m % 37 == 5         ? 0x80
                                                   : 0x00;
        // Multiplying before dividing lets the raw temperature climb evenly from 23 to exactly 223
        // in minute 149. The pressure falls by 28 a minute, from 4500 to 328 psi.
        longSession.minute(m, quint8(23 + (m * 200) / 149), flags, 4500 - m * 28);
    }
    auto big = open(longSession.bytes());
    big->setWindowState(Qt::WindowNoState);
    big->resize(1011, 734);
    QCoreApplication::processEvents();
    const int y = big->sessionList->visualItemRect(big->sessionList->topLevelItem(0)).center().y();
    // Four pixels from the right edge, beyond the text of the row, so the picture also shows that
    // a click there selects it.
    QTest::mouseClick(big->sessionList->viewport(), Qt::LeftButton, {},
                      QPoint(big->sessionList->viewport()->width() - 4, y));
    big->chart->replot();
    QVERIFY(big->grab().save(out + QStringLiteral("/viewer_long_session.png")));
    PrintHooks hooks;
    hooks.setup = [&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out + QStringLiteral("/viewer_print.pdf"));
        return true;
    };
    big->setPrintHooks(hooks);
    big->printSession();
    QVERIFY(QFile::exists(out + QStringLiteral("/viewer_print.pdf")));
}

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestViewerWindow)
#include "tst_viewerwindow.moc"
