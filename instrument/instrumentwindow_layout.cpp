// The instrument window's controls at their designed places (96 pixels per inch).
#include "instrument/instrumentwindow.h"

#include "ui/labellededit.h"
#include "ui/controls.h"

#include <QFileDialog>
#include <QSlider>

namespace vek {

namespace {

constexpr int kRow = 22;        // pitch of the field rows
constexpr int kVekRow = 24;     // pitch of the identity rows
constexpr int kFirstRow = 22;   // first row below a group's caption
constexpr int kButtonHeight = 25;

GroupBox* Group(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* group = new GroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(place);
    return group;
}

// A labelled edit with its caption to the left, labelWidth wide, ending where the field starts.
LabelledEdit* Field(QWidget* parent, const char* name, const QString& caption, int fieldLeft, int top,
              int width, int labelWidth, bool readOnly)
{
    auto* edit = new LabelledEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCLabelCaption(caption);
    edit->setCLabelPosition(clpLeft);
    edit->cLabel()->setLabelWidth(labelWidth);
    edit->setGeometry(fieldLeft, top, width, LabelledEdit::kDesignHeight);
    if (readOnly) {
        // Shown, never typed into: flat, in the button face colour, but its value as readable
        // as any other text.
        edit->setValueDisplay(true);
    }
    edit->placeLabel();
    return edit;
}

RadioButton* Radio(QWidget* parent, const char* name, const QString& caption, int left, int top,
                     int width)
{
    auto* radio = new RadioButton(caption, parent);
    radio->setObjectName(QString::fromLatin1(name));
    radio->setGeometry(left, top, width, 20);
    return radio;
}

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
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

void InstrumentWindow::BuildControls()
{
    // The window is laid out in pixels at 96 dpi; a pixel-sized font keeps the captions within
    // their places whatever the platform's default font is.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Left column: identity and clock.
    CGroupBox1 = Group(this, "CGroupBox1", QStringLiteral("VEK"), QRect(8, 4, 244, 228));
    {
        QWidget* g = CGroupBox1;
        const int leftField = 68, leftWidth = 62, leftLabel = 60;
        const int rightField = 188, rightWidth = 40, rightLabel = 48;
        int y = kFirstRow;
        iID = Field(g, "iID", QStringLiteral("Instr. ID"), leftField, y, leftWidth, leftLabel, true);
        d1 = Field(g, "d1", QStringLiteral("Hour"), rightField, y, rightWidth, rightLabel, true);
        y += kVekRow;
        SerialID = Field(g, "SerialID", QStringLiteral("Serial ID"), leftField, y, leftWidth, leftLabel, true);
        d2 = Field(g, "d2", QStringLiteral("Minute"), rightField, y, rightWidth, rightLabel, true);
        y += kVekRow;
        d9 = Field(g, "d9", QStringLiteral("FF 1"), leftField, y, leftWidth, leftLabel, true);
        d3 = Field(g, "d3", QStringLiteral("Day"), rightField, y, rightWidth, rightLabel, true);
        y += kVekRow;
        d10 = Field(g, "d10", QStringLiteral("FF 2"), leftField, y, leftWidth, leftLabel, true);
        d4 = Field(g, "d4", QStringLiteral("Month"), rightField, y, rightWidth, rightLabel, true);
        y += kVekRow;
        d11 = Field(g, "d11", QStringLiteral("Type"), leftField, y, leftWidth, leftLabel, true);
        d5 = Field(g, "d5", QStringLiteral("Year"), rightField, y, rightWidth, rightLabel, true);
        y += kVekRow + 8;
        const int radioField = 178, radioWidth = 58, radioLabel = 170;
        rm1 = Field(g, "rm1", QStringLiteral("Radiomodul serial ID"), radioField, y, radioWidth, radioLabel, true);
        y += kVekRow;
        rm2 = Field(g, "rm2", QStringLiteral("Radiomodul firmware version"), radioField, y, radioWidth,
                    radioLabel, true);
        y += kVekRow;
        rm3 = Field(g, "rm3", QStringLiteral("Prefered base ID"), radioField, y, radioWidth, radioLabel, true);
        for (LabelledEdit* radio : {rm1, rm2, rm3})
            radio->setVisible(false);
    }

    TimeGroup = Group(this, "TimeGroup", QStringLiteral("Instrument Time"), QRect(258, 94, 194, 96));
    iDate = Field(TimeGroup, "iDate", QStringLiteral("Date"), 68, kFirstRow, 104, 60, false);
    iDate->setEditType(ceDate);
    iTime = Field(TimeGroup, "iTime", QStringLiteral("Time"), 68, kFirstRow + kRow, 64, 60, false);
    iTime->setEditType(ceTime);
    UsePCDate = new CheckBox(QStringLiteral("Use PC Date and Time"), TimeGroup);
    UsePCDate->setObjectName(QStringLiteral("UsePCDate"));
    UsePCDate->setGeometry(8, kFirstRow + 2 * kRow + 4, 178, 20);
    UsePCDate->setChecked(false);

    // Middle column: the settings.
    CylinderGroup = Group(this, "CylinderGroup", QStringLiteral("Cylinder Type"), QRect(258, 4, 194, 86));
    ps1 = Radio(CylinderGroup, "ps1", QStringLiteral("4500 PSI"), 12, kFirstRow, 170);
    ps2 = Radio(CylinderGroup, "ps2", QStringLiteral("3000 PSI"), 12, kFirstRow + 20, 170);
    ps3 = Radio(CylinderGroup, "ps3", QStringLiteral("2216 PSI"), 12, kFirstRow + 40, 170);
    ps1->setChecked(true);

    SetTeimeGroup = Group(this, "SetTeimeGroup", QStringLiteral("Set Time Remaining Calculation"),
                          QRect(8, 236, 244, 76));
    tr1 = Radio(SetTeimeGroup, "tr1", QStringLiteral("0 PSI"), 12, kFirstRow, 170);
    tr2 = Radio(SetTeimeGroup, "tr2", QStringLiteral("Low Alarm Set Point"), 12, kFirstRow + 20, 170);
    tr1->setChecked(true);

    AlarmGroup = Group(this, "AlarmGroup", QStringLiteral("Temperature Alarm"), QRect(258, 194, 194, 118));
    taBox = new CheckBox(QStringLiteral("Temperature Alarm"), AlarmGroup);
    taBox->setObjectName(QStringLiteral("taBox"));
    taBox->setGeometry(12, kFirstRow, 170, 20);
    taBox->setChecked(true);
    TempL = Field(AlarmGroup, "TempL", QStringLiteral("Temperature"), 92, kFirstRow + 26, 44, 80, false);
    TempL->setEditType(ceNumeric);
    TempL->setKeyMask(QStringLiteral("999"));
    TempL->setText(QStringLiteral("160"));
    connect(TempL, &LabelledEdit::OnChanged, this, [this](LabelledEdit*) { TempLChanged(); });
    connect(TempL, &LabelledEdit::OnKeyDown, this,
            [this](LabelledEdit*, int key, Qt::KeyboardModifiers) { TempLKeyDown(key); });
    tempTrack = new QSlider(Qt::Horizontal, AlarmGroup);
    tempTrack->setObjectName(QStringLiteral("tempTrack"));
    tempTrack->setRange(0, 6);
    tempTrack->setSingleStep(1);
    tempTrack->setPageStep(1);
    tempTrack->setTickInterval(1);
    tempTrack->setTickPosition(QSlider::TicksBothSides);
    tempTrack->setValue(4);
    tempTrack->setGeometry(12, kFirstRow + 50, 170, 40);
    trackHandler_ = connect(tempTrack, &QSlider::valueChanged, this, &InstrumentWindow::tempTrackChange);

    TimeNameBox = Group(this, "TimeNameBox", QStringLiteral("Duration of ID Tag Memory"), QRect(8, 316, 444, 86));
    tn1 = Radio(TimeNameBox, "tn1", QStringLiteral("Delete after 24 hours off"), 12, kFirstRow + 4, 420);
    tn2 = Radio(TimeNameBox, "tn2", QStringLiteral("Keep current ID in memory until next ID Tag read"), 12,
                kFirstRow + 30, 420);
    tn1->setChecked(true);

    // Read from and written to the instrument like the others, but never shown.
    CGroupBox5 = Group(this, "CGroupBox5", QStringLiteral("Location of regulator"), QRect(258, 240, 194, 66));
    lr1 = Radio(CGroupBox5, "lr1", QStringLiteral("MMR"), 12, kFirstRow, 170);
    lr2 = Radio(CGroupBox5, "lr2", QStringLiteral("BMR"), 12, kFirstRow + 20, 170);
    lr1->setChecked(true);
    CGroupBox5->setVisible(false);

    // Right column: the actions.
    CGroupBox13 = Group(this, "CGroupBox13", QStringLiteral("Functions"), QRect(458, 4, 154, 398));
    {
        QWidget* g = CGroupBox13;
        const int w = 138;
        ReadVEKBtn = makeButton(g, "ReadVEKBtn", QStringLiteral("Read Settings"), 24, w);
        WriteSettingsBtn = makeButton(g, "WriteSettingsBtn", QStringLiteral("Write Settings"), 56, w);
        SelfTestBtn = makeButton(g, "SelfTestBtn", QStringLiteral("Selftest"), 104, w);
        CalibrationBtn = makeButton(g, "CalibrationBtn", QStringLiteral("Start Calibration"), 136, w);
        ResetBtn = makeButton(g, "ResetBtn", QStringLiteral("Reset Instrument"), 168, w);
        ClearLogBtn = makeButton(g, "ClearLogBtn", QStringLiteral("Clear Log Data Memory"), 200, w);
        ShowDataBtn = makeButton(g, "ShowDataBtn", QStringLiteral("Show Data Memory"), 398 - 8 - kButtonHeight, w);
        for (Button* service : {SelfTestBtn, CalibrationBtn, ResetBtn, ClearLogBtn})
            service->setVisible(false);
    }
    connect(ReadVEKBtn, &Button::clicked, this, &InstrumentWindow::ReadVEKBtnClick);
    connect(WriteSettingsBtn, &Button::clicked, this, &InstrumentWindow::WriteSettingsBtnClick);
    connect(SelfTestBtn, &Button::clicked, this, &InstrumentWindow::SelfTestBtnClick);
    connect(CalibrationBtn, &Button::clicked, this, &InstrumentWindow::CalibrationBtnClick);
    connect(ResetBtn, &Button::clicked, this, &InstrumentWindow::ResetBtnClick);
    connect(ClearLogBtn, &Button::clicked, this, &InstrumentWindow::ClearLogBtnClick);
    connect(ShowDataBtn, &Button::clicked, this, &InstrumentWindow::ShowDataBtnClick);

    waitPanel = new WaitPanel(this);
    waitPanel->setObjectName(QStringLiteral("WaitPanel"));
    waitPanel->animation()->setStopFrame(31);
    waitPanel->centerInParent();
    waitPanel->setVisible(false);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilter(DialogFilter(QString::fromLatin1(kDataLogFilter)));
}

}  // namespace vek
