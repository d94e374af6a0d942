// The instrument window on the simulated box: what its controls show after a read and a write,
// the access levels, the buttons without a box, the service buttons, the temperature coupling
// and "Show Data Memory" with both of its answers.
#include "core/program.h"
#include "instrument/download.h"
#include "instrument/instrumentwindow.h"
#include "protocol/frame.h"
#include "tests/instrument/windowrig.h"
#include "ui/labellededit.h"
#include "ui/colors.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <cmath>

using namespace vek;
using namespace vek::test;

namespace {

// The fixed moment that the clock expectations rest on. 10 March 2014, 08:05 shows up as the bytes
// 10 03 and 08 05 in the write test, as 20140310_0805 in the data log file name, and as the
// "today" from which the decade of an old instrument's date is worked out. Changing it means
// changing those literals too.
const QDateTime kPcNow(QDate(2014, 3, 10), QTime(8, 5, 0));

// Asks for the widget's own hidden flag, not for visibility on screen: a control inside a hidden
// group still counts as shown here. Tests that care about the group check the group itself.
bool Shown(const QWidget* w)
{
    return !w->isHidden();
}

// Gives the object name of the first checked button, or "none", so a failed comparison prints
// which choice was active. It relies on each object name matching the member name, and it would
// not notice a second checked button later in the list.
QString Checked(std::initializer_list<QAbstractButton*> group)
{
    for (QAbstractButton* b : group)
        if (b->isChecked())
            return b->objectName();
    return QStringLiteral("none");
}

// The texts of the messages that report something, without the questions asked first.
QStringList Reported(const MessageRecorder& messages)
{
    // The filter goes by dialog kind alone. "Load new Data?" is asked with kind Information, so it
    // would count as a report here; the tests of that button therefore compare the full message
    // list instead.
    QStringList texts;
    for (const MessageDialogRequest& r : messages.requests())
        if (r.kind != DialogKind::Confirmation)
            texts << r.text;
    return texts;
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(QColor c)
{
    // Turns an 8-bit sRGB channel into linear light: a straight line near black, a power curve
    // above. 0 gives 0 and 255 gives 1.
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so white comes out as 1.0 and black as 0.0. This is the range
    // that TextContrast starts from.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Contrast of the darkest drawn pixel (the text) against the widget's background colour.
double TextContrast(QWidget* w, QColor background)
{
    // Inside the frame line, which is drawn darker than any text needs to be.
    const QImage image = w->grab().toImage().copy(w->rect().adjusted(2, 2, -2, -2));
    // Starts at the luminance of white, the highest possible. If nothing was drawn or the image is
    // empty, the ratio ends at 1 or thereabouts and the caller's limit fails instead of passing by
    // accident.
    double darkest = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, Luminance(image.pixelColor(x, y)));
    // The offset of 0.05 keeps the division defined for black: black on white gives 1.05 / 0.05 =
    // 21, text in the background colour gives 1. The formula expects text darker than its
    // background; light text on a dark face would come out near 1.
    return (Luminance(background) + 0.05) / (darkest + 0.05);
}

// Hooks of "Show Data Memory" for one test.
struct DataLogHooks {
    // One entry per call, with the parts joined by a bar, so that one list comparison checks the
    // number of calls, their order and their arguments together.
    QStringList opened;  // path|serial per viewer opening
    // Stays empty unless a test sets it; an empty path plays the part of a cancelled file dialog.
    QString pickResult;
    QStringList pickCalls;  // folder|filter per dialog
    // Both hooks capture this object's address, so it must stay where it was built and be alive
    // whenever the window may call them. The tests declare it after the window and use it within
    // the same function.
    explicit DataLogHooks(InstrumentWindow& window)
    {
        // Replaces the real viewer: the request is only written down and no second window opens.
        window.setDataLogViewer([this](QWidget*, const DataLogToShow& log) {
            opened << log.path + QLatin1Char('|') + log.serial;
        });
        // Replaces the file dialog, which would otherwise wait for a user and stop the test run.
        window.setDataLogPicker([this](QWidget*, const QString& folder, const QString& filter) {
            pickCalls << folder + QLatin1Char('|') + filter;
            return pickResult;
        });
    }
};

}  // namespace

// Qt Test runs each private slot as one test. Where a slot with the same name plus "_data" exists,
// it fills a table first and the test runs once per row. The tests build their own rig and window,
// so instrument state does not carry over. The clipboard is shared by the whole process, which is
// why tests that check it clear or set it first.
class TestInstrumentWindow : public QObject {
    Q_OBJECT

private slots:
    // Prepares a distinct value for each group of controls, reads once and compares the whole
    // form, the requests sent and the state left behind. Byte 15 gets a value that fits no option
    // on purpose, to show that the form then checks neither button rather than picking one.
    void readSettingsFillsControls()
    {
        SimRig rig;
        rig.state().date = QDate(2004, 3, 5);
        rig.state().time = QTime(9, 15, 0);
        rig.state().image = sim::GenerateDataMemoryImage();
        rig.state().image[4] = char(254);    // 171 F, shown as 180
        rig.state().image[5] = char(0xBB);   // 3000 PSI
        rig.state().image[12] = char(0xAA);  // keep the tag
        rig.state().image[13] = char(0xAA);  // BMR
        rig.state().image[15] = char(0x01);  // no such choice
        // Emptied so that the serial found there at the end can only come from this read.
        QGuiApplication::clipboard()->clear();
        Window w(rig, 2);
        MessageRecorder& messages = w.messages;

        w->readSettingsClicked();

        QCOMPARE(messages.count(), 0);
        // The order matters: the first request goes to address 0 because the address is not known
        // yet. Its answer supplies 1A, which the radio and settings page requests are then sent
        // to.
        QCOMPARE(rig.requests(),
                 (QList<QByteArray>{Req(0, 0x01), Req(0x1A, 0x0F), Req(0x1A, 0x02)}));
        QCOMPARE(w->addressEdit->text(), QStringLiteral("1A"));
        QCOMPARE(w->serialEdit->text(), QStringLiteral("12345"));
        QCOMPARE(w->hourEdit->text() + w->minuteEdit->text(), QStringLiteral("0915"));
        QCOMPARE(w->dayEdit->text() + w->monthEdit->text() + w->yearEdit->text(),
                 QStringLiteral("050304"));
        // Reads as firmware major 03, minor 12 and type 01, joined into one string.
        QCOMPARE(w->firmwareMajorEdit->text() + w->firmwareMinorEdit->text() + w->typeEdit->text(),
                 QStringLiteral("031201"));
        // 0x003039 is 12345 in decimal, the serial shown in the field. A missing identity falls
        // back to an empty one, so the comparison fails with a message rather than reading an
        // empty optional.
        QCOMPARE(w->flows().identity().value_or(InstrumentIdentity{}).serial, quint32(0x003039));
        for (LabelledEdit* radio : {w->radioSerialEdit, w->radioFirmwareEdit, w->baseIdEdit})
            QVERIFY(Shown(radio));
        QCOMPARE(w->radioSerialEdit->text(), QStringLiteral("654321"));
        QCOMPARE(w->radioFirmwareEdit->text(), QStringLiteral("01.02"));
        QCOMPARE(w->baseIdEdit->text(), QStringLiteral("2A"));
        // Old firmware 3.12: 2004 is moved into the decade that ends a week after today.
        QCOMPARE(w->dateEdit->text(), FormatShortDate(QDate(2014, 3, 5)));
        QCOMPARE(w->timeEdit->text(), QStringLiteral("09:15"));
        QVERIFY(w->temperatureAlarmCheck->isChecked());
        QCOMPARE(w->temperatureEdit->text(), QStringLiteral("180"));
        // The bar counts steps of 10 degrees from 120, so 180 is (180 - 120) / 10 = 6.
        QCOMPARE(w->temperatureSlider->value(), 6);
        QCOMPARE(Checked({w->cylinder4500Radio, w->cylinder3000Radio, w->cylinder2216Radio}),
                 QStringLiteral("cylinder3000Radio"));
        // The value put in byte 15 matches neither option, so both buttons stay unchecked.
        QCOMPARE(Checked({w->timeRemaining0PsiRadio, w->timeRemainingLowAlarmRadio}),
                 QStringLiteral("none"));
        QCOMPARE(Checked({w->tagDeleteRadio, w->tagKeepRadio}), QStringLiteral("tagKeepRadio"));
        QCOMPARE(Checked({w->locationMmrRadio, w->locationBmrRadio}),
                 QStringLiteral("locationBmrRadio"));
        // The clipboard gets the serial padded to eight digits, while the field shows it without
        // leading zeros.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00012345"));
        // The action ran busy (menus off) and ended idle with the wait panel gone.
        QCOMPARE(w.host.busy, (QList<bool>{true, false}));
        QVERIFY(!w->isBusy());
        QVERIFY(!Shown(w->waitPanel));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Firmware 4.00 makes the read skip the radio request 0x0F altogether. The sequence is then
    // two requests instead of three, and the three radio fields are hidden rather than left blank.
    void readWithoutRadioModuleHidesItsFields()
    {
        SimRig rig;
        rig.state().fwMajor = 0x04;
        rig.state().fwMinor = 0x00;
        Window w(rig, 0);
        w->readSettingsClicked();
        QCOMPARE(rig.requests(), (QList<QByteArray>{Req(0, 0x01), Req(0x1A, 0x02)}));
        for (LabelledEdit* radio : {w->radioSerialEdit, w->radioFirmwareEdit, w->baseIdEdit})
            QVERIFY(!Shown(radio));
    }

    // The read fills the form step by step. A failure at the second step must leave the results of
    // the first in place and must not touch what later steps would have filled.
    void radioFailureKeepsClockAndSettings()
    {
        SimRig rig;
        // The first request is answered and the one after it fails. A single failure is enough to
        // end the read at the radio step, unlike the settings page, which takes five failed
        // attempts in failedSettingsReadKeepsSettings.
        rig.failAfter(1, 1);
        Window w(rig, 2);
        MessageRecorder& messages = w.messages;
        // Marker values typed in before the read. If the window went on to the clock or the
        // settings after the radio error, or cleared the form, they would be gone.
        w->dateEdit->setText(FormatShortDate(QDate(2020, 1, 2)));
        w->timeEdit->setText(QStringLiteral("11:22"));
        w->cylinder2216Radio->setChecked(true);

        w->readSettingsClicked();

        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Communication Error.")});
        QCOMPARE(messages.last().kind, DialogKind::Error);
        // Address and serial come from the identity answer, which arrived before the failure, so
        // they are filled in all the same.
        QCOMPARE(w->addressEdit->text(), QStringLiteral("1A"));
        QCOMPARE(w->serialEdit->text(), QStringLiteral("12345"));
        QCOMPARE(w->dateEdit->text(), FormatShortDate(QDate(2020, 1, 2)));
        QCOMPARE(w->timeEdit->text(), QStringLiteral("11:22"));
        QCOMPARE(Checked({w->cylinder4500Radio, w->cylinder3000Radio, w->cylinder2216Radio}),
                 QStringLiteral("cylinder2216Radio"));
        // The busy state has to be released on the error path too, otherwise the menus would stay
        // off after a failed read.
        QCOMPARE(w.host.busy, (QList<bool>{true, false}));
        QVERIFY(!Shown(w->waitPanel));
    }

    // A full round trip: read, change the settings, write, then compare the bytes sent and the
    // form after the read-back. The instrument starts from 1 January 2004, 01:02, so a correct
    // clock afterwards can only come from the write.
    void writeSettingsThenReadBack()
    {
        SimRig rig;
        rig.state().date = QDate(2004, 1, 1);
        rig.state().time = QTime(1, 2, 0);
        Window w(rig, 2);
        MessageRecorder& messages = w.messages;
        w->readSettingsClicked();
        // Marks where the first read ends, so that the write's requests can be cut out of the
        // running list.
        const int before = rig.requests().size();

        w->cylinder2216Radio->setChecked(true);
        w->timeRemainingLowAlarmRadio->setChecked(true);
        w->tagKeepRadio->setChecked(true);
        w->locationBmrRadio->setChecked(true);
        w->temperatureSlider->setValue(6);  // 180: travels as raw 255
        QCOMPARE(w->temperatureEdit->text(), QStringLiteral("180"));
        // Makes the write take date and time from the PC clock instead of the two fields, which
        // still hold what the read put there.
        w->usePcClockCheck->setChecked(true);
        w->writeSettingsClicked();

        QCOMPARE(messages.count(), 0);
        // 3.12 is old firmware: the PC's 10.03.2014 goes out as 10.03.2004.
        const QList<QByteArray> sent = rig.requests().mid(before);
        // Settings commands go to address 0, not to 1A. Date and time travel as decimal digits in
        // hex form: 0x10 0x03 0x04 is 10.03.04 and 0x08 0x05 is 08:05. Then follow the cylinder
        // (0x00 for 2216), the remaining time option, the temperature and two further options. The
        // comparison is by position, so a changed order fails as well.
        QCOMPARE(sent.mid(0, 7),
                 (QList<QByteArray>{Req(0, 0x08, 0x10, 0x03, 0x04), Req(0, 0x09, 0x08, 0x05),
                                    Req(0, 0x05, 0x00), Req(0, 0x06, 0xAA), Req(0, 0x04, 0xFF),
                                    Req(0, 0x0D, 0xAA), Req(0, 0x0E, 0xAA)}));
        // After the seventh command the window runs the same three requests as "Read Settings".
        // The values checked below are therefore what the instrument returned, not what was
        // clicked.
        QCOMPARE(sent.mid(7), (QList<QByteArray>{Req(0, 0x01), Req(0x1A, 0x0F), Req(0x1A, 0x02)}));
        // Read back: what the instrument now holds.
        QCOMPARE(w->addressEdit->text(), QStringLiteral("1A"));
        // The instrument holds 2004 after the write; the read moves the year forward again, so the
        // user sees the date that was meant.
        QCOMPARE(w->dateEdit->text(), FormatShortDate(QDate(2014, 3, 10)));
        QCOMPARE(w->timeEdit->text(), QStringLiteral("08:05"));
        QCOMPARE(w->temperatureEdit->text(), QStringLiteral("180"));
        QCOMPARE(w->temperatureSlider->value(), 6);
        QVERIFY(w->temperatureAlarmCheck->isChecked());
        QCOMPARE(Checked({w->cylinder4500Radio, w->cylinder3000Radio, w->cylinder2216Radio}),
                 QStringLiteral("cylinder2216Radio"));
        QCOMPARE(Checked({w->timeRemaining0PsiRadio, w->timeRemainingLowAlarmRadio}),
                 QStringLiteral("timeRemainingLowAlarmRadio"));
        QCOMPARE(Checked({w->tagDeleteRadio, w->tagKeepRadio}), QStringLiteral("tagKeepRadio"));
        QCOMPARE(Checked({w->locationMmrRadio, w->locationBmrRadio}),
                 QStringLiteral("locationBmrRadio"));
        // One pair for the read and one for the write. The read-back runs inside the write's pair
        // and does not signal busy a second time.
        QCOMPARE(w.host.busy, (QList<bool>{true, false, true, false}));

        // Alarm off travels as 0 and reads back unchecked with 160.
        w->temperatureAlarmCheck->setChecked(false);
        w->writeSettingsClicked();
        // Searching the whole list is enough here, since the first write sent 0xFF with command
        // 0x04 and only the second can have sent 0x00.
        QVERIFY(rig.requests().contains(Req(0, 0x04, 0x00)));
        QVERIFY(!w->temperatureAlarmCheck->isChecked());
        // The earlier 180 is lost when the alarm is switched off: the instrument stores just the
        // 0, and the form falls back to 160.
        QCOMPARE(w->temperatureEdit->text(), QStringLiteral("160"));
    }

    // A write that gets no answer must not leave the old address standing. "1A" from the read
    // before turns into "0", the error is reported once, and the window is idle again.
    void writeFailureLeavesInstrIdZero()
    {
        SimRig rig;
        Window w(rig, 1);
        MessageRecorder& messages = w.messages;
        w->readSettingsClicked();
        // Switched on only after the read, so the form counts as read and the write starts without
        // the confirmation question.
        rig.box().faults().noAnswer = true;
        w->writeSettingsClicked();
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Communication Error.")});
        QCOMPARE(w->addressEdit->text(), QStringLiteral("0"));
        QVERIFY(!w->isBusy());
        QVERIFY(!Shown(w->waitPanel));
    }

    // The form is checked before the first command leaves. Without that, a bad time could leave
    // the instrument with a new date and the rest of its old settings.
    void writeRefusedTimeSendsNothing()
    {
        SimRig rig;
        Window w(rig, 1);
        MessageRecorder& messages = w.messages;
        // A valid date, so that the refusal can only be due to the time, whose hour holds a
        // letter.
        w->dateEdit->setText(FormatShortDate(QDate(2014, 3, 1)));
        w->timeEdit->setText(QStringLiteral("9x:15"));
        // Nothing was read: the question comes first; once answered Yes the time is refused.
        messages.queueAnswer(DialogResult::Yes);
        w->writeSettingsClicked();
        QVERIFY(rig.requests().isEmpty());
        // The question and the refusal. Reported leaves the question out, which is why exactly one
        // message remains there.
        QCOMPARE(messages.count(), 2);
        QCOMPARE(Reported(messages).size(), 1);
        QVERIFY(!w->isBusy());
        QVERIFY(!Shown(w->waitPanel));
    }

    // One row per access level. Shown and enabled are separate columns because the window treats
    // them separately: at level 1 the temperature threshold is enabled yet hidden, and at level 0
    // the cylinder group is shown yet disabled.
    void accessLevelTable_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("tempShown");
        QTest::addColumn<bool>("tempEnabled");
        QTest::addColumn<bool>("cylinderEnabled");
        QTest::addColumn<bool>("serviceShown");
        QTest::addColumn<bool>("writeEnabled");
        QTest::newRow("basic") << 0 << false << false << false << false << false;
        QTest::newRow("extended") << 1 << false << true << false << false << true;
        QTest::newRow("full") << 2 << true << true << true << true << true;
    }

    // Checks a freshly opened window against the row, then changes the level on the same window.
    // The rules must hold on both paths, at opening and later.
    void accessLevelTable()
    {
        QFETCH(int, level);
        QFETCH(bool, tempShown);
        QFETCH(bool, tempEnabled);
        QFETCH(bool, cylinderEnabled);
        QFETCH(bool, serviceShown);
        QFETCH(bool, writeEnabled);
        SimRig rig;
        Window w(rig, level);
        QCOMPARE(w->accessLevel(), level);
        QVERIFY(Shown(w->alarmGroup) && w->temperatureAlarmCheck->isEnabled());
        QCOMPARE(Shown(w->temperatureEdit), tempShown);
        // The caption is a widget of its own, so it has to be hidden along with the field or it
        // would stand there alone.
        QCOMPARE(Shown(w->temperatureEdit->captionLabel()), tempShown);
        QCOMPARE(Shown(w->temperatureSlider), tempShown);
        QCOMPARE(w->temperatureEdit->isEnabled(), tempEnabled);
        QCOMPARE(w->temperatureSlider->isEnabled(), tempEnabled);
        QVERIFY(Shown(w->cylinderGroup));
        QCOMPARE(w->cylinderGroup->isEnabled(), cylinderEnabled);
        for (Button* b :
             {w->selfTestButton, w->calibrationButton, w->resetButton, w->clearLogButton}) {
            // The service buttons are controlled by hiding them, not by disabling them: they stay
            // enabled at each of the three levels.
            QCOMPARE(Shown(b), serviceShown);
            QVERIFY(b->isEnabled());
        }
        QVERIFY(Shown(w->writeSettingsButton));
        QCOMPARE(w->writeSettingsButton->isEnabled(), writeEnabled);
        // Hidden at all three levels, though a read fills its buttons and a write sends their
        // choice, as the read and write tests show.
        QVERIFY(!Shown(w->locationGroup));

        // "Change User" later: the table follows, the service buttons keep their enabled state
        // and "Write Settings" follows the new level (no read was made).
        const int other = level == 2 ? 0 : 2;
        // Levels 0 and 1 move to 2, and level 2 moves to 0, so each row makes a real change and
        // both directions are covered.
        w->applyAccessLevel(other);
        QCOMPARE(Shown(w->resetButton), other == 2);
        QCOMPARE(Shown(w->temperatureEdit), other == 2);
        QCOMPARE(w->cylinderGroup->isEnabled(), other == 2);
        QCOMPARE(w->writeSettingsButton->isEnabled(), other != 0);
        // A level outside 0..2 is kept and changes nothing else.
        w->applyAccessLevel(7);
        // The number is stored as given, but the controls keep the state of the last level in
        // range.
        QCOMPARE(w->accessLevel(), 7);
        QCOMPARE(Shown(w->resetButton), other == 2);
    }

    // At level 0 "Write Settings" depends on the latest read: a successful one enables it and a
    // failed one takes that away again.
    void writeSettingsFollowsReadsAtLevelZero()
    {
        SimRig rig;
        Window w(rig, 0);
        MessageRecorder& messages = w.messages;
        QVERIFY(!w->writeSettingsButton->isEnabled());
        w->readSettingsClicked();
        QVERIFY(w->writeSettingsButton->isEnabled());
        rig.box().faults().noAnswer = true;
        w->readSettingsClicked();
        QVERIFY(!w->writeSettingsButton->isEnabled());
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Communication Error.")});
    }

    // Whether "Write Settings" is usable depends on the level and on the reads made. Rows without
    // "read" in their name test the level alone.
    void writeSettingsAfterChangeUser_data()
    {
        QTest::addColumn<int>("levelAtOpen");
        QTest::addColumn<bool>("readBefore");
        QTest::addColumn<int>("levelAfter");
        QTest::addColumn<bool>("readAfter");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("0 -> 1") << 0 << false << 1 << false << true;
        QTest::newRow("0 -> 2") << 0 << false << 2 << false << true;
        QTest::newRow("0, read -> 2") << 0 << true << 2 << false << true;
        QTest::newRow("0 -> 0") << 0 << false << 0 << false << false;
        // Applying level 0 while already at 0 changes nothing, so the read made before still
        // counts.
        QTest::newRow("0, read -> 0") << 0 << true << 0 << false << true;
        QTest::newRow("1 -> 0") << 1 << false << 0 << false << false;
        // Going down to level 0 does not carry over a read made at a higher level. The next row
        // shows that a new read at level 0 enables the button again.
        QTest::newRow("2, read -> 0") << 2 << true << 0 << false << false;
        QTest::newRow("2, read -> 0, read") << 2 << true << 0 << true << true;
        QTest::newRow("1 -> 2") << 1 << false << 2 << false << true;
    }

    // Sets up the row's history through real clicks, then checks both the look of the button and
    // what a click on it does.
    void writeSettingsAfterChangeUser()
    {
        QFETCH(int, levelAtOpen);
        QFETCH(bool, readBefore);
        QFETCH(int, levelAfter);
        QFETCH(bool, readAfter);
        QFETCH(bool, enabled);
        SimRig rig;
        Window w(rig, levelAtOpen);
        MessageRecorder& messages = w.messages;
        QCOMPARE(w->writeSettingsButton->isEnabled(), levelAtOpen != 0);
        if (readBefore)
            QTest::mouseClick(w->readSettingsButton, Qt::LeftButton);
        // "Change User" as the main window does it.
        w.host.level = levelAfter;
        w->applyAccessLevel(levelAfter);
        if (readAfter)
            QTest::mouseClick(w->readSettingsButton, Qt::LeftButton);
        QCOMPARE(w->writeSettingsButton->isEnabled(), enabled);
        // isVisible is stricter than Shown: it also needs the window and every parent in between
        // to be on screen.
        QVERIFY(w->writeSettingsButton->isVisible());
        QCOMPARE(messages.count(), 0);
        // Usable means usable: the click writes, after a Yes when nothing was read.
        const int before = rig.requests().size();
        // Queued in every row, though only rows that ask a question use it. A click on a disabled
        // button does nothing at all, so there the answer is left over.
        messages.queueAnswer(DialogResult::Yes);
        QTest::mouseClick(w->writeSettingsButton, Qt::LeftButton);
        QCOMPARE(rig.requests().size() > before, enabled);
        // The question appears only if no read was made at any point. A read from before the level
        // change is enough to avoid it, as in the row "0, read -> 2".
        QCOMPARE(messages.count(), enabled && !readBefore && !readAfter ? 1 : 0);
    }

    // Each row gives the steps taken beforehand, the answer and the expected outcome. The answer
    // is No in rows that expect no question, so a question that did appear would also stop the
    // write and fail the row.
    void writeWithoutReadAsks_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("before");  // what the window did first
        QTest::addColumn<int>("answer");      // to the question, when asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        const int yes = int(DialogResult::Yes), no = int(DialogResult::No);
        // No answer is queued for this value, so the message recorder falls back to the dialog's
        // default button.
        const int enter = int(DialogResult::None);  // the default button
        QTest::newRow("level 1, nothing read, No") << 1 << "" << no << true << false;
        QTest::newRow("level 2, nothing read, Enter") << 2 << "" << enter << true << false;
        QTest::newRow("level 2, nothing read, Yes") << 2 << "" << yes << true << true;
        QTest::newRow("level 1, read") << 1 << "read" << no << false << true;
        // A read that gets no answer takes back the earlier successful one, so the question comes
        // again.
        QTest::newRow("level 2, read, then nothing answers")
            << 2 << "read,silent" << no << true << false;
        // The read-back after the first write fills the form from the instrument. The second write
        // therefore counts as based on a read.
        QTest::newRow("level 2, written after Yes, then again")
            << 2 << "write" << no << false << true;
    }

    // At levels 1 and 2 "Write Settings" is usable before a read; the form then holds its
    // defaults, not the module's settings, so the window asks first and Enter means No.
    void writeWithoutReadAsks()
    {
        QFETCH(int, level);
        QFETCH(QString, before);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        SimRig rig;
        rig.state().image[5] = char(0xBB);  // the module holds 3000 PSI; the form says 4500
        Window w(rig, level);
        MessageRecorder& messages = w.messages;
        // Plays the steps in order. "read,silent" becomes two steps, and an empty string gives
        // none because empty parts are skipped.
        for (const QString& step : before.split(u',', Qt::SkipEmptyParts)) {
            if (step == QLatin1String("read")) {
                w->readSettingsClicked();
            } else if (step == QLatin1String("silent")) {
                // The box falls silent for this one read only. It has to answer again afterwards,
                // so that a missing write can be put down to the question and not to the fault.
                rig.box().faults().noAnswer = true;
                w->readSettingsClicked();
                rig.box().faults().noAnswer = false;
            } else if (step == QLatin1String("write")) {
                messages.queueAnswer(DialogResult::Yes);
                w->writeSettingsClicked();
            }
        }
        // Drops the messages of the preparation, so the counts below cover only the click being
        // tested.
        messages.clear();
        const int sentBefore = rig.requests().size();
        if (answer != int(DialogResult::None))
            messages.queueAnswer(DialogResult(answer));
        QTest::mouseClick(w->writeSettingsButton, Qt::LeftButton);
        QCOMPARE(messages.count(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(messages.last().text,
                     QStringLiteral("The form holds no settings read from the instrument. Write "
                                    "these settings to it anyway?"));
            QCOMPARE(messages.last().kind, DialogKind::Confirmation);
            QCOMPARE(messages.last().defaultResult(), DialogResult::No);
        }
        QCOMPARE(rig.requests().size() > sentBefore, written);
        // 0xAA stands for 4500 PSI, the form's default, and 0xBB for 3000. A write from an unread
        // form replaces BB with AA. In the row "level 1, read" the form took over 3000 first, so
        // the write sends BB back and the byte does not change.
        QCOMPARE(quint8(rig.state().image[5]),
                 written && !before.contains(QLatin1String("read")) ? quint8(0xAA) : quint8(0xBB));
        QVERIFY(!w->isBusy());
    }

    // A read that breaks off at the settings page must keep the settings from the previous read.
    // This matters most at level 1, where the threshold is hidden: a silent reset to a default
    // would go out with the next write without the user seeing it.
    void failedSettingsReadKeepsSettings()
    {
        SimRig rig;
        rig.state().image = sim::GenerateDataMemoryImage();
        const quint8 raw150 = quint8(FahrenheitToRaw(150, 0));
        // Guards the test itself: if 150 and 120 had the same raw value, the check of the sent
        // byte further down could not tell a kept threshold from a reset one.
        QVERIFY(raw150 != quint8(FahrenheitToRaw(120, 0)));
        rig.state().image[4] = char(raw150);
        rig.state().image[5] = char(0xBB);  // 3000 PSI
        Window w(rig, 1);
        MessageRecorder& messages = w.messages;
        QTest::mouseClick(w->readSettingsButton, Qt::LeftButton);
        QCOMPARE(w->temperatureEdit->text(), QStringLiteral("150"));
        QVERIFY(!Shown(w->temperatureEdit));  // level 1: the threshold is not on screen
        // The choices are remembered as names, so the check after the failed read compares with
        // what was really shown rather than with fixed expectations.
        const QString cylinder =
            Checked({w->cylinder4500Radio, w->cylinder3000Radio, w->cylinder2216Radio});
        const QString remaining =
            Checked({w->timeRemaining0PsiRadio, w->timeRemainingLowAlarmRadio});
        const QString tag = Checked({w->tagDeleteRadio, w->tagKeepRadio});
        QCOMPARE(cylinder, QStringLiteral("cylinder3000Radio"));

        // Identity and radio answer, then all five settings page attempts fail.
        rig.failAfter(rig.requests().size() + 2, 5);
        QTest::mouseClick(w->readSettingsButton, Qt::LeftButton);
        // Five failed attempts lead to one message, not five.
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Communication Error.")});
        QCOMPARE(w->temperatureEdit->text(), QStringLiteral("150"));
        // 150 is (150 - 120) / 10 = 3 steps above the lower end.
        QCOMPARE(w->temperatureSlider->value(), 3);
        QVERIFY(w->temperatureAlarmCheck->isChecked());
        QCOMPARE(Checked({w->cylinder4500Radio, w->cylinder3000Radio, w->cylinder2216Radio}),
                 cylinder);
        QCOMPARE(Checked({w->timeRemaining0PsiRadio, w->timeRemainingLowAlarmRadio}), remaining);
        QCOMPARE(Checked({w->tagDeleteRadio, w->tagKeepRadio}), tag);

        // The write sends the threshold the instrument had, not one the user never saw.
        const int before = rig.requests().size();
        // No answer is queued, so a question would be taken as No and nothing would be sent. The
        // form still counts as read here, because only the settings page failed. In
        // writeWithoutReadAsks, where the box answers nothing at all, the question does come back.
        QTest::mouseClick(w->writeSettingsButton, Qt::LeftButton);
        const QList<QByteArray> sent = rig.requests().mid(before);
        QVERIFY(sent.contains(Req(0, 0x04, raw150)));
        QVERIFY(sent.contains(Req(0, 0x05, 0xBB)));
    }

    // The identity fields show values and take no input. This checks that they are locked and
    // still easy to read, since a plainly disabled field is often drawn in pale grey.
    void identityControlsReadable()
    {
        SimRig rig;
        Window w(rig, 2);
        w->readSettingsClicked();
        for (LabelledEdit* field :
             {w->addressEdit, w->hourEdit, w->minuteEdit, w->dayEdit, w->monthEdit, w->yearEdit,
              w->serialEdit, w->firmwareMajorEdit, w->firmwareMinorEdit, w->typeEdit,
              w->radioSerialEdit, w->radioFirmwareEdit, w->baseIdEdit}) {
            // An empty field would have no dark pixels to measure, so the contrast check needs
            // text to be there.
            QVERIFY2(!field->text().isEmpty(), qPrintable(field->objectName()));
            // Still no input: no focus, typing changes nothing.
            const QString shown = field->text();
            QTest::keyClicks(field, QStringLiteral("77"));
            QCOMPARE(field->text(), shown);
            // Either way of keeping the focus out is accepted, disabling the field or refusing
            // focus.
            QVERIFY(!field->isEnabled() || field->focusPolicy() == Qt::NoFocus);
            // The button face background, the text as readable as any other.
            QCOMPARE(field->backgroundColor(), Colors().buttonFace);
            const double contrast = TextContrast(field, Colors().buttonFace);
            // 4.5 to 1 is the usual minimum contrast for text of normal size. The measured value
            // is added to the message, so a failure shows how far off it was.
            QVERIFY2(contrast >= 4.5, qPrintable(field->objectName() + QString::number(contrast)));
            const double captionContrast = TextContrast(field->captionLabel(), Colors().buttonFace);
            QVERIFY2(captionContrast >= 4.5,
                     qPrintable(field->objectName() + QString::number(captionContrast)));
        }
    }

    void buttonsNeedTheBox_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("basic") << 0;
        QTest::newRow("full") << 2;
    }

    // Built without a rig, so no box is ready. At level 2 the buttons would otherwise be usable,
    // which leaves the missing box as the reason for their state.
    void buttonsNeedTheBox()
    {
        QFETCH(int, level);
        Window w(level);  // no box behind its channel
        for (Button* b : {w->readSettingsButton, w->writeSettingsButton, w->selfTestButton,
                          w->calibrationButton, w->resetButton, w->clearLogButton})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Stays enabled because it can also open a saved file, which needs no instrument.
        QVERIFY(w->showDataButton->isEnabled());
        // A higher level does not make the box ready.
        w->applyAccessLevel(2);
        QVERIFY(!w->writeSettingsButton->isEnabled());
    }

    // One row per button with the exact request expected. The last column tells whether a failure
    // produces a message.
    void serviceButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("reported");
        QTest::newRow("Selftest") << 0 << Req(0x1A, 0x07) << false;
        QTest::newRow("Start Calibration") << 1 << Req(0x1A, 0x0C) << false;
        QTest::newRow("Reset Instrument") << 2 << Req(0x1A, 0x0A, 1) << false;
        QTest::newRow("Clear Log Data Memory") << 3 << Req(0x1A, 0x0B) << true;
    }

    void serviceButtons()
    {
        QFETCH(int, button);
        QFETCH(QByteArray, request);
        QFETCH(bool, reported);
        SimRig rig;
        Window w(rig, 2);
        MessageRecorder& messages = w.messages;
        // The row's number is an index into this list, so the order here has to match the order of
        // the table.
        Button* b = QList<Button*>{w->selfTestButton, w->calibrationButton, w->resetButton,
                                   w->clearLogButton}[button];

        // Before the first read "Instr. ID" is empty: nothing is sent.
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(rig.requests().isEmpty());
        // The window must not even turn busy, which would make the menus flicker for an action
        // that does nothing.
        QVERIFY(w.host.busy.isEmpty());

        w->readSettingsClicked();
        const int before = rig.requests().size();
        messages.queueAnswer(DialogResult::Yes);  // the question of "Clear Log Data Memory"
        QTest::mouseClick(b, Qt::LeftButton);
        // Exactly one request, sent to the address taken from the read just before. None of these
        // commands triggers a read-back.
        QCOMPARE(rig.requests().mid(before), QList<QByteArray>{request});
        QCOMPARE(Reported(messages), QStringList());
        // Skips the first two entries, which belong to the read.
        QCOMPARE(w.host.busy.mid(2), (QList<bool>{true, false}));

        // A failure is reported only by "Clear Log Data Memory".
        rig.box().faults().noAnswer = true;
        messages.queueAnswer(DialogResult::Yes);
        QTest::mouseClick(b, Qt::LeftButton);
        // For the three quiet buttons a lost command shows nothing to the user; the test pins this
        // down along with the return to idle.
        QCOMPARE(Reported(messages),
                 reported ? QStringList{QStringLiteral("Communication Error.")} : QStringList());
        QVERIFY(!w->isBusy());
    }

    // Every way out of the question other than a clear Yes has to leave the data memory alone,
    // including the close box and a bare Enter.
    void clearLogAsksFirst_data()
    {
        QTest::addColumn<int>("answer");  // 0: none queued, the default button
        QTest::addColumn<bool>("sent");
        QTest::newRow("Yes") << int(DialogResult::Yes) << true;
        QTest::newRow("No") << int(DialogResult::No) << false;
        QTest::newRow("close box") << int(DialogResult::Cancel) << false;
        QTest::newRow("Enter") << 0 << false;
    }

    void clearLogAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, sent);
        SimRig rig;
        Window w(rig, 2);
        MessageRecorder& messages = w.messages;
        w->readSettingsClicked();
        const int before = rig.requests().size();
        // With nothing queued the recorder answers with the default button, which is how Enter is
        // played here.
        if (answer != 0)
            messages.queueAnswer(DialogResult(answer));
        QTest::mouseClick(w->clearLogButton, Qt::LeftButton);
        // The question names the address from the last read, so the user can see which instrument
        // would lose its sessions.
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Clear the data memory of instrument 1A? Sessions that "
                                            "were not downloaded are lost.")});
        QCOMPARE(messages.last().kind, DialogKind::Confirmation);
        QCOMPARE(messages.last().buttonNames(),
                 (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        QCOMPARE(messages.last().defaultResult(), DialogResult::No);
        QCOMPARE(rig.requests().mid(before),
                 sent ? QList<QByteArray>{Req(0x1A, 0x0B)} : QList<QByteArray>());
        QVERIFY(!w->isBusy());

        // The other three service commands still go out at once.
        messages.clear();
        // Shows that the question belongs to clearing alone: the self test is sent without any
        // message.
        QTest::mouseClick(w->selfTestButton, Qt::LeftButton);
        QCOMPARE(messages.count(), 0);
        QCOMPARE(rig.requests().last(), Req(0x1A, 0x07));
    }

    // While a write waits for its answer, further clicks can reach the window. They have to be
    // dropped, or their requests would mix with the write's commands.
    void clickDuringAWriteStartsNothing()
    {
        SimRig rig;
        Window w(rig, 1);
        MessageRecorder& messages = w.messages;
        w->readSettingsClicked();
        const int before = rig.requests().size();
        int clicks = 0;
        // Called while the window waits for the box. The size test picks the wait after the first
        // write command, and the counter makes sure that the four clicks are made only once even
        // if that wait calls back several times.
        rig.onRead = [&] {
            if (rig.requests().size() == before + 1 && clicks++ == 0) {
                w->readSettingsClicked();
                w->showDataClicked();
                w->resetClicked();
                w->writeSettingsClicked();
            }
        };
        w->writeSettingsClicked();
        // The hook holds references to local variables of this test, so it is removed before they
        // go out of scope.
        rig.onRead = nullptr;
        // Proves that the clicks took place; without it the test would also pass if the hook had
        // never run.
        QVERIFY(clicks > 0);
        QCOMPARE(messages.count(), 0);  // "Load new Data?" was never asked
        // The write's seven commands and its read-back, nothing else.
        QCOMPARE(rig.requests().size() - before, 7 + 3);
        QCOMPARE(w.host.busy, (QList<bool>{true, false, true, false}));
    }

    // The accepted range is 120 to 180. Values outside go to the nearer end. 125 is kept as typed
    // although the bar cannot show it: it lies half a step above 120, and the bar goes to 1.
    void temperatureField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("position");
        QTest::newRow("below") << "95"
                               << "120" << 0;
        QTest::newRow("above") << "200"
                               << "180" << 6;
        QTest::newRow("between steps") << "125"
                                       << "125" << 1;
        QTest::newRow("a step") << "150"
                                << "150" << 3;
    }

    void temperatureField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, position);
        Window w(2);
        // Emptied first, because the typed characters would otherwise be added to the text already
        // there.
        w->temperatureEdit->clear();
        QTest::keyClicks(w->temperatureEdit, typed);
        // The text is left alone while typing. Correcting on each key would make it impossible to
        // type 150, whose first digit is already below 120. Return applies the limits.
        QCOMPARE(w->temperatureEdit->text(), typed);
        QTest::keyClick(w->temperatureEdit, Qt::Key_Return);
        QCOMPARE(w->temperatureEdit->text(), shown);
        QCOMPARE(w->temperatureSlider->value(), position);
        QVERIFY(w->coupled());
        // Moving the bar writes multiples of 10.
        w->temperatureSlider->setValue(position == 2 ? 5 : 2);
        // No row ends at position 2, so each run moves the bar there and the field must read 120 +
        // 10 * 2 = 140. A move to the position it already has would send no signal and test
        // nothing.
        QCOMPARE(w->temperatureEdit->text(),
                 QString::number(120 + 10 * w->temperatureSlider->value()));
    }

    // Covers a missing entry and entries that cannot be used. A negative number falls back to 7,
    // while text and a missing entry give 0, which the download test uses for fetching the data
    // memory in one request.
    void pageCountFromSettings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << QString() << 0;
        QTest::newRow("seven") << "7" << 7;
        QTest::newRow("negative") << "-3" << 7;
        QTest::newRow("text") << "abc" << 0;
    }

    void pageCountFromSettings()
    {
        QFETCH(QString, value);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("veklink.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\n");
        // A null string leaves the line out altogether, which is a different case from a line with
        // an unusable value.
        if (!value.isNull())
            f.write("ReadPageCount=" + value.toLatin1() + "\n");
        // Closing writes the buffered text to disk; LoadSettings opens the file by its path and
        // would otherwise find it incomplete.
        f.close();
        Window w(0, LoadSettings(ini));
        QCOMPARE(w->pageCount(), pages);
    }

    void showDataDownloadsAndOpensViewer_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("requests");
        QTest::newRow("one request") << 0 << 1;
        QTest::newRow("seven pages") << 7 << 37;
    }

    // Answers Yes to "Load new Data?" and follows the data to the end: requests sent, file
    // written, viewer opened. Both ways of downloading must give the same file.
    void showDataDownloadsAndOpensViewer()
    {
        QFETCH(int, pages);
        QFETCH(int, requests);
        SimRig rig;
        Window w(rig, 0);
        MessageRecorder& messages = w.messages;
        DataLogHooks hooks(*w.form);
        w->flows().setPageCount(pages);
        w->readSettingsClicked();
        const int before = rig.requests().size();
        // Cleared along with the clipboard below, so that the checks see only what "Show Data
        // Memory" did and not the read before it.
        w.host.busy.clear();
        QGuiApplication::clipboard()->clear();

        messages.queueAnswer(DialogResult::Yes);
        w->showDataClicked();
        // The identity read's first answer puts the serial on the clipboard again.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00012345"));

        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Load new Data?")});
        QCOMPARE(messages.last().kind, DialogKind::Information);
        QCOMPARE(messages.last().buttons, DialogButtons(DialogButton::Yes | DialogButton::No));
        // The identity is read again (no settings page), then the data memory.
        const QList<QByteArray> sent = rig.requests().mid(before);
        QCOMPARE(sent.mid(0, 2), (QList<QByteArray>{Req(0, 0x01), Req(0x1A, 0x0F)}));
        // The two identity requests are taken off; the rest is the download.
        QCOMPARE(sent.size() - 2, requests);
        // Command 0x02 also reads the settings page when sent without arguments. With 0 and 255 it
        // asks for the data memory in one go.
        if (pages == 0)
            QCOMPARE(sent.last(), Req(0x1A, 0x02, 0, 255));
        const QString expected = DataLogFilePath(rig.folders, QStringLiteral("12345"), kPcNow);
        QCOMPARE(QFileInfo(expected).fileName(), QStringLiteral("12345_20140310_0805.DataLog"));
        // The viewer gets the path of the file just written and the serial in its short form,
        // without the zeros used on the clipboard.
        QCOMPARE(hooks.opened, QStringList{expected + QStringLiteral("|12345")});
        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file is the upload header followed directly by the memory image, byte for byte.
        // Together the two comparisons cover its whole length.
        QCOMPARE(bytes.left(kUploadHeaderSize), BuildUploadHeader(QStringLiteral("12345"), kPcNow));
        QCOMPARE(bytes.mid(kUploadHeaderSize), rig.state().image);
        QVERIFY(hooks.pickCalls.isEmpty());
        QCOMPARE(w.host.busy, (QList<bool>{true, false}));
        QVERIFY(!Shown(w->waitPanel));
    }

    // The identity read fails, but the download is still tried with the address known from the
    // earlier read. The test follows the messages and requests in order and checks that no viewer
    // opens.
    void showDataFailedDownload()
    {
        SimRig rig;
        Window w(rig, 0);
        MessageRecorder& messages = w.messages;
        DataLogHooks hooks(*w.form);
        w->readSettingsClicked();
        rig.box().faults().noAnswer = true;
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // Each message with the data memory requests sent before it.
        const int before = rig.requests().size();
        QList<int> downloadsBefore;
        messages.queueAnswer(DialogResult::Yes);
        // Puts a counting step in front of the recorder: each message first notes how many
        // download requests had gone out, then gets its answer as usual. That ties the order of
        // messages to the order of requests, which the two separate lists could not show.
        w.host.messages = Messages([&](const MessageDialogRequest& r) {
            downloadsBefore << int(rig.requests().mid(before).count(Req(0x1A, 0x02, 0, 255)));
            return messages.answer(r);
        });
        w->showDataClicked();
        // "Load new Data?", the identity read's failure before the download, the download's after,
        // then where what arrived went.
        QCOMPARE(messages.texts().mid(0, 3), (QStringList{QStringLiteral("Load new Data?"),
                                                          QStringLiteral("Communication Error."),
                                                          QStringLiteral("Communication Error.")}));
        // The question and the identity error come before any download request. The download error
        // and the closing note come after the one and only attempt.
        QCOMPARE(downloadsBefore, (QList<int>{0, 0, 1, 1}));
        // The serial is copied only when an identity answer arrives, so the user's own clipboard
        // text survives a failed read.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        // The failed identity read keeps the instrument read before.
        QCOMPARE(w->serialEdit->text(), QStringLiteral("12345"));
        QCOMPARE(w->flows().identity().value_or(InstrumentIdentity{}).serial, quint32(12345));
        // The identity read reports its failure, then the download's own message, then where
        // the header that was written went: never over a good file.
        const QStringList texts = messages.texts();
        QCOMPARE(texts.size(), 4);
        QVERIFY2(texts.last().startsWith(
                     QStringLiteral("What arrived was saved as an incomplete data log file: "))
                     && texts.last().endsWith(QStringLiteral("_incomplete.DataLog")),
                 qPrintable(texts.last()));
        QCOMPARE(messages.last().kind, DialogKind::Information);
        QVERIFY(hooks.opened.isEmpty());
        QVERIFY(!w->isBusy());
        QVERIFY(!Shown(w->waitPanel));
    }

    // Yes is answered, but without an address there is nothing to ask the instrument. The user is
    // told to read the settings first, and no request, viewer, file dialog or busy state follows.
    void showDataWithoutInstrId()
    {
        SimRig rig;
        Window w(rig, 0);
        MessageRecorder& messages = w.messages;
        DataLogHooks hooks(*w.form);
        messages.queueAnswer(DialogResult::Yes);
        w->showDataClicked();
        QCOMPARE(messages.texts(),
                 (QStringList{QStringLiteral("Load new Data?"),
                              QStringLiteral("No Instr. ID.\rPlease execute \"Read Settings\"")}));
        QCOMPARE(messages.last().kind, DialogKind::Information);
        QVERIFY(rig.requests().isEmpty());
        QVERIFY(hooks.opened.isEmpty() && hooks.pickCalls.isEmpty());
        QVERIFY(w.host.busy.isEmpty());
    }

    // Closing the question counts as No, so both lead to the file dialog. The other two rows end
    // without a viewer: one by cancelling, one because the file's content is refused.
    void showDataPicksAFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("text");  // the picked file holds text, not a data log
        QTest::newRow("No") << int(DialogResult::No) << false << false;
        QTest::newRow("close box") << int(DialogResult::Cancel) << false << false;
        QTest::newRow("No, dialog cancelled") << int(DialogResult::No) << true << false;
        QTest::newRow("No, a text file") << int(DialogResult::No) << false << true;
    }

    void showDataPicksAFile()
    {
        QFETCH(int, answer);
        QFETCH(bool, cancel);
        QFETCH(bool, text);
        // No box at all: picking a saved file needs none.
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("old.DataLog"));
        QFile f(saved);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Both variants have the same name and extension, so it is the content that decides. The
        // good one is an upload header followed by 8192 bytes of 0xFF.
        if (text)
            f.write(QByteArray("Notes of the service on 14.12.2026\n").repeated(4));
        else
            f.write(BuildUploadHeader(QStringLiteral("777"), kPcNow) + QByteArray(8192, '\xFF'));
        f.close();

        Window w(0);
        MessageRecorder& messages = w.messages;
        DataLogHooks hooks(*w.form);
        hooks.pickResult = cancel ? QString() : saved;
        QVERIFY(w->showDataButton->isEnabled());
        messages.queueAnswer(DialogResult(answer));
        w->showDataClicked();

        // Cancelling the dialog is silent, whereas the refused file adds one message after the
        // question.
        QCOMPARE(messages.count(), text ? 2 : 1);
        if (text)
            QCOMPARE(messages.last().text, QDir::toNativeSeparators(saved)
                                               + QStringLiteral(" is not a data log file: "
                                                                "it holds text."));
        // The dialog starts in the data log folder, given with a closing slash, and offers only
        // the data log type.
        QCOMPARE(hooks.pickCalls,
                 QStringList{w.folders.dataLog() + QStringLiteral("/|VEK DataLog|*.DataLog")});
        // Nothing follows the bar: for a picked file the window passes no serial to the viewer,
        // even though this file's header was built with one.
        QCOMPARE(hooks.opened,
                 cancel || text ? QStringList() : QStringList{saved + QLatin1Char('|')});
    }

    // Tab goes down the left column, then the middle one, then the buttons.
    void tabFollowsTheLayout()
    {
        SimRig rig;
        Window w(rig, 2);
        QList<QWidget*> chain;
        QWidget* at = w->temperatureAlarmCheck;
        // The focus chain is a ring, so the walk stops at the first widget it meets again. The
        // limit of 200 is a safeguard against a chain that never gets back to a known widget.
        for (int i = 0; i < 200 && !chain.contains(at); ++i) {
            chain << at;
            at = at->nextInFocusChain();
        }
        // Gives the position in the chain, or -1 for a widget that is not in it. The caller checks
        // for -1 before using the result.
        const auto pos = [&chain](QWidget* widget) {
            // A labelled edit takes the focus in its field.
            for (qsizetype i = 0; i < chain.size(); ++i)
                if (chain[i] == widget || widget->isAncestorOf(chain[i]))
                    return i;
            return qsizetype(-1);
        };
        // Only the relative order is tested. Other widgets may stand in between, and controls
        // missing from this list are not covered.
        const QList<QWidget*> expected{w->timeRemaining0PsiRadio,
                                       w->timeRemainingLowAlarmRadio,
                                       w->tagDeleteRadio,
                                       w->tagKeepRadio,
                                       w->cylinder4500Radio,
                                       w->cylinder3000Radio,
                                       w->cylinder2216Radio,
                                       w->dateEdit,
                                       w->timeEdit,
                                       w->usePcClockCheck,
                                       w->temperatureAlarmCheck,
                                       w->temperatureEdit,
                                       w->temperatureSlider,
                                       w->readSettingsButton,
                                       w->writeSettingsButton,
                                       w->selfTestButton,
                                       w->showDataButton};
        // Read from the start of the left column: positions ascend in the expected order.
        const qsizetype start = pos(expected.first());
        QVERIFY(start >= 0);
        QList<qsizetype> order;
        for (QWidget* widget : expected) {
            const qsizetype p = pos(widget);
            QVERIFY2(p >= 0, qPrintable(widget->objectName()));
            // A ring has no natural first element, so positions are counted from the first
            // expected widget. With 100 widgets and a start at 90, position 95 becomes 5 and
            // position 5 becomes 15, which keeps the order across the point where the walk began.
            order << (p - start + chain.size()) % chain.size();
        }
        QVERIFY2(std::is_sorted(order.cbegin(), order.cend()),
                 qPrintable(QStringLiteral("positions %1").arg([&] {
                     // Built in a lambda that is called on the spot, so the failure message lists
                     // all positions and shows which widget is out of line.
                     QStringList t;
                     for (qsizetype p : order)
                         t << QString::number(p);
                     return t.join(u',');
                 }())));
    }

    void renderLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("basic") << 0;
        QTest::newRow("full") << 2;
    }

    // Checks the layout by geometry and leaves pictures in the temp directory for a look by eye.
    // Saving them is no part of the verdict: the results of save are not tested.
    void renderLevels()
    {
        QFETCH(int, level);
        SimRig rig;
        Window w(rig, level);
        w->readSettingsClicked();
        // The position checks below mean something only at the size the layout was designed for.
        QCOMPARE(w->size(), QSize(InstrumentWindow::kDesignClientWidth,
                                  InstrumentWindow::kDesignClientHeight));
        // Every shown control lies inside the window and inside its group.
        for (QWidget* child : w->findChildren<QWidget*>()) {
            // Leaves out controls hidden at this level, whose position does not matter, and child
            // windows, which are placed on the screen and not inside their parent.
            if (!child->isVisibleTo(w.form.get()) || child->isWindow())
                continue;
            QWidget* parent = child->parentWidget();
            // A child's geometry is given in its parent's coordinates, so comparing with the
            // parent's rectangle checks each level of nesting in turn.
            QVERIFY2(parent->rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
        const QImage image = w->grab().toImage();
        QVERIFY(!image.isNull());
        image.save(
            QDir::temp().filePath(QStringLiteral("veklink-instrument-level%1.png").arg(level)));
        // Shown by hand, since during a real read the panel is gone again before the test gets
        // control back.
        w->showWait(QStringLiteral("Reading Data..."), true);
        w->grab().toImage().save(
            QDir::temp().filePath(QStringLiteral("veklink-instrument-wait.png")));
        w->showWait(QStringLiteral("Reading Data..."), false);
    }
};

// Supplies main with a QApplication, which widgets need, and runs the slots of the class. The
// include after it brings in the generated meta-object code; it is needed because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestInstrumentWindow)
#include "tst_instrumentwindow.moc"
