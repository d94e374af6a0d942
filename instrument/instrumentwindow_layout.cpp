// The instrument window's controls at their designed places (96 pixels per inch).
#include "instrument/instrumentwindow.h"

#include "ui/labellededit.h"
#include "ui/controls.h"

#include <QFileDialog>

#include <algorithm>
#include <QSlider>

namespace vek {

namespace {

// Builds the instrument window's whole control tree in code at fixed pixel positions, with no
// layout manager behind it. The helpers each create one named control inside its parent, and
// buildControls() calls them group by group, storing the pointers in the window's public members.
// Positions count from the parent's top left corner, so moving a group box moves everything in it.
// Qt's parent ownership deletes the controls along with the window. Starting values are set before
// the temperature signals are connected, and the tab order is chained last, when every group
// exists.
constexpr int kRow = 22;       // pitch of the field rows
constexpr int kVekRow = 24;    // pitch of the identity rows
constexpr int kFirstRow = 22;  // first row below a group's caption
constexpr int kButtonHeight = 25;

// The children are placed relative to this box, whose caption takes up the top strip; that is why
// rows in it start at kFirstRow and not at 0.
GroupBox* Group(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* group = new GroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(place);
    return group;
}

// Where a column's fields start, how wide they are and how wide their captions.
struct Column {
    // All three are pixels, and field counts from the group's left edge. With {188, 40, 48} the
    // edit spans 188 to 228 and its caption gets the 48 pixels before it, which must stay clear of
    // the column to the left: that one ends at 68 + 62 = 130.
    int field, width, label;
};

// A labelled edit with its caption to the left, labelWidth wide, ending where the field starts.
LabelledEdit* Field(QWidget* parent, const char* name, const QString& caption, int fieldLeft,
                    int top, int width, int labelWidth, bool readOnly)
{
    auto* edit = new LabelledEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setLabelCaption(caption);
    edit->setLabelPosition(LabelPosition::Left);
    edit->captionLabel()->setLabelWidth(labelWidth);
    edit->setGeometry(fieldLeft, top, width, LabelledEdit::kDesignHeight);
    if (readOnly) {
        // Shown, never typed into: flat, in the button face colour, but its value as readable
        // as any other text.
        edit->setValueDisplay(true);
    }
    // Comes last because the caption's place depends on its side, its width and the edit's
    // geometry, all set above. Code that moves the edit later has to place the label again.
    edit->placeLabel();
    return edit;
}

// The parent should be the group box of the choice, as left and top are measured in it. The height
// is fixed at 20, so rows with a pitch of 20 touch without overlapping.
RadioButton* Radio(QWidget* parent, const char* name, const QString& caption, int left, int top,
                   int width)
{
    auto* radio = new RadioButton(caption, parent);
    radio->setObjectName(QString::fromLatin1(name));
    radio->setGeometry(left, top, width, 20);
    return radio;
}

// Only top and width vary: the left edge is fixed at 8, so a width of 138 leaves the same 8 pixels
// free on the right of the 154 wide functions group.
Button* makeButton(QWidget* parent, const char* name, const QString& caption, int top, int width)
{
    auto* button = new Button(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(8, top, width, kButtonHeight);
    return button;
}

// "VEK DataLog|*.DataLog" as a file dialog filter: "VEK DataLog (*.DataLog)".
QString DialogFilter(const QString& pairs)
{
    // Captions and patterns alternate, so the parts are taken in twos. "A|*.a|B|*.b" gives "A
    // (*.a);;B (*.b)", where ";;" is Qt's separator between filters. A last caption without a
    // pattern is dropped, and a text without any bar gives no filter at all.
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

void InstrumentWindow::buildControls()
{
    // The window is laid out in pixels at 96 dpi; a pixel-sized font keeps the captions within
    // their places whatever the platform's default font is.
    QFont small = font();
    small.setPixelSize(11);
    // Set on the window before any child is made; Qt hands the font down to children that set none
    // of their own.
    setFont(small);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Left column: identity and clock.
    identityGroup = Group(this, "identityGroup", QStringLiteral("VEK"), QRect(8, 4, 244, 228));
    {
        // Read-only fields in three columns: two beside each other, and the radio module's
        // below them with wide captions.
        const Column left{68, 62, 60}, right{188, 40, 48}, radio{178, 58, 170};
        constexpr int kRadioRow = 5;
        // Each row holds the address of a window member, so the loop below can both create the
        // edit and store it there. A new identity field needs a member and one row here, with a
        // row number that is still free in its column.
        const struct {
            LabelledEdit** edit;
            const char* name;
            const char* caption;
            Column column;
            int row;
        } fields[] = {
            {&addressEdit, "addressEdit", "Instr. ID", left, 0},
            {&serialEdit, "serialEdit", "Serial ID", left, 1},
            {&firmwareMajorEdit, "firmwareMajorEdit", "FF 1", left, 2},
            {&firmwareMinorEdit, "firmwareMinorEdit", "FF 2", left, 3},
            {&typeEdit, "typeEdit", "Type", left, 4},
            {&hourEdit, "hourEdit", "Hour", right, 0},
            {&minuteEdit, "minuteEdit", "Minute", right, 1},
            {&dayEdit, "dayEdit", "Day", right, 2},
            {&monthEdit, "monthEdit", "Month", right, 3},
            {&yearEdit, "yearEdit", "Year", right, 4},
            {&radioSerialEdit, "radioSerialEdit", "Radiomodul serial ID", radio, kRadioRow},
            {&radioFirmwareEdit, "radioFirmwareEdit", "Radiomodul firmware version", radio,
             kRadioRow + 1},
            {&baseIdEdit, "baseIdEdit", "Prefered base ID", radio, kRadioRow + 2},
        };
        // Worked tops: row 0 lies at 22, row 4 at 22 + 4 * 24 = 118, and row 5, the first of the
        // radio module, at 22 + 5 * 24 + 8 = 150. The last one, row 7, lies at 198 in a group 228
        // high.
        for (const auto& f : fields) {
            // The radio module's rows sit a little apart from the identity's.
            const int top = kFirstRow + f.row * kVekRow + (f.row >= kRadioRow ? 8 : 0);
            *f.edit = Field(identityGroup, f.name, QString::fromLatin1(f.caption), f.column.field,
                            top, f.column.width, f.column.label, true);
        }
        // Must follow the loop above, since the list copies the pointers and they are null until
        // then. The explicit hide also keeps these edits hidden when the window itself is shown.
        for (LabelledEdit* module : {radioSerialEdit, radioFirmwareEdit, baseIdEdit})
            module->setVisible(false);
    }

    clockGroup =
        Group(this, "clockGroup", QStringLiteral("Instrument Time"), QRect(258, 94, 194, 96));
    dateEdit = Field(clockGroup, "dateEdit", QStringLiteral("Date"), 68, kFirstRow, 104, 60, false);
    dateEdit->setEditType(EditType::Date);
    timeEdit =
        Field(clockGroup, "timeEdit", QStringLiteral("Time"), 68, kFirstRow + kRow, 64, 60, false);
    timeEdit->setEditType(EditType::Time);
    // Its top is 22 + 2 * 22 + 4 = 70, one row below the time plus a small gap, and it ends at 90
    // in the 96 high group.
    usePcClockCheck = new CheckBox(QStringLiteral("Use PC Date and Time"), clockGroup);
    usePcClockCheck->setObjectName(QStringLiteral("usePcClockCheck"));
    usePcClockCheck->setGeometry(8, kFirstRow + 2 * kRow + 4, 178, 20);
    usePcClockCheck->setChecked(false);

    // Middle column: the settings.
    cylinderGroup =
        Group(this, "cylinderGroup", QStringLiteral("Cylinder Type"), QRect(258, 4, 194, 86));
    cylinder4500Radio =
        Radio(cylinderGroup, "cylinder4500Radio", QStringLiteral("4500 PSI"), 12, kFirstRow, 170);
    cylinder3000Radio = Radio(cylinderGroup, "cylinder3000Radio", QStringLiteral("3000 PSI"), 12,
                              kFirstRow + 20, 170);
    cylinder2216Radio = Radio(cylinderGroup, "cylinder2216Radio", QStringLiteral("2216 PSI"), 12,
                              kFirstRow + 40, 170);
    cylinder4500Radio->setChecked(true);

    timeRemainingGroup =
        Group(this, "timeRemainingGroup", QStringLiteral("Set Time Remaining Calculation"),
              QRect(8, 236, 244, 76));
    timeRemaining0PsiRadio = Radio(timeRemainingGroup, "timeRemaining0PsiRadio",
                                   QStringLiteral("0 PSI"), 12, kFirstRow, 170);
    timeRemainingLowAlarmRadio =
        Radio(timeRemainingGroup, "timeRemainingLowAlarmRadio",
              QStringLiteral("Low Alarm Set Point"), 12, kFirstRow + 20, 170);
    timeRemaining0PsiRadio->setChecked(true);

    alarmGroup =
        Group(this, "alarmGroup", QStringLiteral("Temperature Alarm"), QRect(258, 194, 194, 118));
    temperatureAlarmCheck = new CheckBox(QStringLiteral("Temperature Alarm"), alarmGroup);
    temperatureAlarmCheck->setObjectName(QStringLiteral("temperatureAlarmCheck"));
    temperatureAlarmCheck->setGeometry(12, kFirstRow, 170, 20);
    temperatureAlarmCheck->setChecked(true);
    temperatureEdit = Field(alarmGroup, "temperatureEdit", QStringLiteral("Temperature"), 92,
                            kFirstRow + 26, 44, 80, false);
    temperatureEdit->setEditType(EditType::Numeric);
    temperatureEdit->setKeyMask(QStringLiteral("999"));
    // Filled in before changed is connected, so this starting value cannot run temperatureEdited()
    // while temperatureSlider is still null. It has to agree with the track bar's starting
    // position below.
    temperatureEdit->setText(QStringLiteral("160"));
    connect(temperatureEdit, &LabelledEdit::changed, this,
            [this](LabelledEdit*) { temperatureEdited(); });
    connect(temperatureEdit, &LabelledEdit::keyPressed, this,
            [this](LabelledEdit*, int key, Qt::KeyboardModifiers) { temperatureKeyDown(key); });
    temperatureSlider = new QSlider(Qt::Horizontal, alarmGroup);
    temperatureSlider->setObjectName(QStringLiteral("temperatureSlider"));
    // The bar counts steps, not degrees: positions 0 to 6 stand for 120 to 180 in tens. The start
    // value 4 is therefore 120 + 4 * 10 = 160, the text the field starts with. Changing the range
    // means changing the conversion in the handlers too.
    temperatureSlider->setRange(0, 6);
    temperatureSlider->setSingleStep(1);
    temperatureSlider->setPageStep(1);
    temperatureSlider->setTickInterval(1);
    temperatureSlider->setTickPosition(QSlider::TicksBothSides);
    temperatureSlider->setValue(4);
    temperatureSlider->setGeometry(12, kFirstRow + 50, 170, 40);
    // Connected after setValue(), so the starting position does not call the handler. The
    // connection is kept in a member because that handle is what allows this one link to be cut
    // without touching other connections of the bar.
    trackHandler_ = connect(temperatureSlider, &QSlider::valueChanged, this,
                            &InstrumentWindow::temperatureSliderMoved);

    tagMemoryGroup = Group(this, "tagMemoryGroup", QStringLiteral("Duration of ID Tag Memory"),
                           QRect(8, 316, 444, 86));
    tagDeleteRadio = Radio(tagMemoryGroup, "tagDeleteRadio",
                           QStringLiteral("Delete after 24 hours off"), 12, kFirstRow + 4, 420);
    tagKeepRadio = Radio(tagMemoryGroup, "tagKeepRadio",
                         QStringLiteral("Keep current ID in memory until next ID Tag read"), 12,
                         kFirstRow + 30, 420);
    tagDeleteRadio->setChecked(true);

    // Read from and written to the instrument like the others, but never shown.
    locationGroup = Group(this, "locationGroup", QStringLiteral("Location of regulator"),
                          QRect(258, 240, 194, 66));
    locationMmrRadio =
        Radio(locationGroup, "locationMmrRadio", QStringLiteral("MMR"), 12, kFirstRow, 170);
    locationBmrRadio =
        Radio(locationGroup, "locationBmrRadio", QStringLiteral("BMR"), 12, kFirstRow + 20, 170);
    locationMmrRadio->setChecked(true);
    locationGroup->setVisible(false);

    // Right column: the actions.
    functionsGroup =
        Group(this, "functionsGroup", QStringLiteral("Functions"), QRect(458, 4, 154, 398));
    {
        QWidget* g = functionsGroup;
        const int w = 138;
        readSettingsButton =
            makeButton(g, "readSettingsButton", QStringLiteral("Read Settings"), 24, w);
        writeSettingsButton =
            makeButton(g, "writeSettingsButton", QStringLiteral("Write Settings"), 56, w);
        selfTestButton = makeButton(g, "selfTestButton", QStringLiteral("Selftest"), 104, w);
        calibrationButton =
            makeButton(g, "calibrationButton", QStringLiteral("Start Calibration"), 136, w);
        resetButton = makeButton(g, "resetButton", QStringLiteral("Reset Instrument"), 168, w);
        clearLogButton =
            makeButton(g, "clearLogButton", QStringLiteral("Clear Log Data Memory"), 200, w);
        // Set apart from the others at the bottom: 398 is the group's height, so the top is 365
        // and the button ends at 390, 8 pixels above the edge. A change to the group's height has
        // to be repeated here.
        showDataButton = makeButton(g, "showDataButton", QStringLiteral("Show Data Memory"),
                                    398 - 8 - kButtonHeight, w);
        // The service buttons start hidden but keep their places between 104 and 225, so showing
        // them moves nothing else.
        for (Button* service : {selfTestButton, calibrationButton, resetButton, clearLogButton})
            service->setVisible(false);
    }
    connect(readSettingsButton, &Button::clicked, this, &InstrumentWindow::readSettingsClicked);
    connect(writeSettingsButton, &Button::clicked, this, &InstrumentWindow::writeSettingsClicked);
    connect(selfTestButton, &Button::clicked, this, &InstrumentWindow::selfTestClicked);
    connect(calibrationButton, &Button::clicked, this, &InstrumentWindow::calibrationClicked);
    connect(resetButton, &Button::clicked, this, &InstrumentWindow::resetClicked);
    connect(clearLogButton, &Button::clicked, this, &InstrumentWindow::clearLogClicked);
    connect(showDataButton, &Button::clicked, this, &InstrumentWindow::showDataClicked);

    // Made after all the groups, which puts it above them in Qt's stacking order, so it covers
    // them when shown.
    waitPanel = new WaitPanel(this);
    waitPanel->setObjectName(QStringLiteral("WaitPanel"));
    waitPanel->animation()->setStopFrame(31);
    waitPanel->centerInParent();
    waitPanel->setVisible(false);

    // One dialog is set up here and kept for the window's life; nothing is opened yet.
    // ExistingFile limits the choice to a single file that is there.
    openDialog = new QFileDialog(this);
    openDialog->setObjectName(QStringLiteral("openDialog"));
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    openDialog->setFileMode(QFileDialog::ExistingFile);
    openDialog->setNameFilter(DialogFilter(QString::fromLatin1(kDataLogFilter)));

    // Tab follows the layout: down the left column, then the middle one, then the buttons; in
    // each group from top to bottom, left to right.
    QWidget* previous = nullptr;
    for (GroupBox* group : {identityGroup, timeRemainingGroup, tagMemoryGroup, cylinderGroup,
                            clockGroup, alarmGroup, locationGroup, functionsGroup}) {
        QList<QWidget*> stops;
        // The search goes through all levels, since the widget that takes the focus may sit inside
        // a composite control. A widget with a focus proxy is left out because its focus goes to
        // the proxy, which is found on its own. Hidden widgets are included, so they already have
        // their place in the order if they are shown later.
        for (QWidget* w : group->findChildren<QWidget*>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                stops << w;
        }
        // Nested widgets have positions relative to their own parents, so both are mapped to the
        // group before comparing. Only exactly equal heights count as one row: two stops at y 22
        // go by x, while one at y 23 comes after both. Equal positions keep the order in which
        // they were found.
        std::stable_sort(stops.begin(), stops.end(), [group](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(group, QPoint()), pb = b->mapTo(group, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        for (QWidget* w : stops) {
            if (previous)
                QWidget::setTabOrder(previous, w);
            // Carried over from group to group, so the last stop of one group leads to the first
            // of the next; a group without stops leaves the chain unbroken.
            previous = w;
        }
    }
}

}  // namespace vek
