#include "tagwriter/tagwriterwindow.h"

#include "link/channel.h"
#include "tagwriter/tagflows.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"

#include <QShowEvent>

namespace vek {

namespace {

const char* const kReadingText = "Reading Data...";
const char* const kWritingText = "Writing Data...";
const char* const kBaseIdKeyMask = "99999999";

}  // namespace

TagWriterWindow::TagWriterWindow(ToolHost* host, Channel& channel, QWidget* parent)
    : ToolWindow(host, parent), channel_(channel)
{
    setObjectName(QStringLiteral("TagWriteMainForm"));
    setWindowTitle(QStringLiteral("Tag Writer"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    BuildControls();
    // Designed outer size (client area, 4-pixel frame, 19-pixel caption).
    resize(kDesignClientWidth + 8, kDesignClientHeight + 8 + 19);
    FormCreate();
}

TagWriterWindow::~TagWriterWindow() = default;

void TagWriterWindow::BuildControls()
{
    CGroupBox1 = new GroupBox(QStringLiteral("Data"), this);
    CGroupBox1->setObjectName(QStringLiteral("CGroupBox1"));
    CGroupBox1->setGeometry(8, 8, 350, 170);

    CGroupBox2 = new GroupBox(QStringLiteral("Type"), CGroupBox1);
    CGroupBox2->setObjectName(QStringLiteral("CGroupBox2"));
    CGroupBox2->setGeometry(12, 24, 326, 94);

    // One parent, so the three are one exclusive group.
    cbn = new RadioButton(QStringLiteral("Name"), CGroupBox2);
    cbn->setObjectName(QStringLiteral("cbn"));
    cbn->setGeometry(14, 22, 200, 20);
    cbn->setChecked(true);
    cbp = new RadioButton(QStringLiteral("Team / Truck"), CGroupBox2);
    cbp->setObjectName(QStringLiteral("cbp"));
    cbp->setGeometry(14, 44, 200, 20);
    s1btn = new RadioButton(QStringLiteral("Base station"), CGroupBox2);
    s1btn->setObjectName(QStringLiteral("s1btn"));
    s1btn->setGeometry(14, 66, 200, 20);
    // A click runs the handler only when it checks a button that was not checked; checking
    // from code runs none.
    const auto onToggled = [this](TagKind kind) {
        return [this, kind](bool checked) {
            if (checked && !checkingFromCode_) RunKindHandler(kind);
        };
    };
    connect(cbn, &QRadioButton::toggled, this, onToggled(TagKind::Name));
    connect(cbp, &QRadioButton::toggled, this, onToggled(TagKind::Team));
    connect(s1btn, &QRadioButton::toggled, this, onToggled(TagKind::Base));

    TagData = new LabelledEdit(CGroupBox1);
    TagData->setObjectName(QStringLiteral("TagData"));
    TagData->setCLabelCaption(QStringLiteral("Tag Data"));
    TagData->cLabel()->setLabelWidth(70);
    TagData->setCLabelPosition(clpLeft);
    TagData->setGeometry(82, 138, 256, LabelledEdit::kDesignHeight);
    TagData->setMaxLength(kTagTextMaxLength);
    EditStyle style;
    style.Style = ceNormal;
    style.KeyMask = QString::fromLatin1(kBaseIdKeyMask);
    TagData->setCEditStyle(style);
    TagData->placeLabel();
    connect(TagData, &LabelledEdit::OnExit, this, [this](LabelledEdit*) { TagDataExit(); });

    CGroupBox13 = new GroupBox(QStringLiteral("Functions"), this);
    CGroupBox13->setObjectName(QStringLiteral("CGroupBox13"));
    CGroupBox13->setGeometry(366, 8, 164, 170);

    ReadTagBtn = new Button(QStringLiteral("Read Tag"), CGroupBox13);
    ReadTagBtn->setObjectName(QStringLiteral("ReadTagBtn"));
    ReadTagBtn->setGeometry(12, 32, 140, 40);
    connect(ReadTagBtn, &Button::clicked, this, &TagWriterWindow::ReadTagBtnClick);

    Bevel1 = new BevelLine(Qt::Horizontal, CGroupBox13);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(12, 95, 140, 2);

    WriteTagBtn = new Button(QStringLiteral("Write Tag"), CGroupBox13);
    WriteTagBtn->setObjectName(QStringLiteral("WriteTagBtn"));
    WriteTagBtn->setGeometry(12, 120, 140, 40);
    connect(WriteTagBtn, &Button::clicked, this, &TagWriterWindow::WriteTagBtnClick);

    waitPanel = new WaitPanel(this);
    waitPanel->animation()->setStopFrame(34);
    waitPanel->centerInParent();
    waitPanel->hide();
}

QLabel* TagWriterWindow::Waitlabel() const { return waitPanel->label(); }

CopyAnimation* TagWriterWindow::Animate1() const { return waitPanel->animation(); }

void TagWriterWindow::FormCreate()
{
    FitFormToScreen(this);
}

void TagWriterWindow::showEvent(QShowEvent* event)
{
    ToolWindow::showEvent(event);
    // Spontaneous shows (the main window restored) are no new showing of the window; during
    // a flow the buttons stay as the flow set them.
    if (!event->spontaneous() && !IsBusy()) FormShow();
}

void TagWriterWindow::resizeEvent(QResizeEvent* event)
{
    ToolWindow::resizeEvent(event);
    if (waitPanel) waitPanel->centerInParent();
}

void TagWriterWindow::FormShow()
{
    SetFunctionsEnabled(channel_.boxReady());
}

TagKind TagWriterWindow::CheckedKind() const
{
    if (s1btn->isChecked()) return TagKind::Base;
    if (cbp->isChecked()) return TagKind::Team;
    return TagKind::Name;
}

void TagWriterWindow::cbnClick()
{
    TagData->setEditType(ceNormal);
    TagData->clear();
}

void TagWriterWindow::s1btnClick()
{
    TagData->setEditType(ceNumeric);
    TagData->clear();
}

void TagWriterWindow::TagDataExit()
{
    SetTagDataMaxLength();
}

void TagWriterWindow::SetTagDataMaxLength()
{
    // A text longer than 28 can only come from a tag read without prefix; the edit would cut it
    // when its limit drops below its length, so the limit stays at that length until it is
    // shortened.
    TagData->setMaxLength(qMax<int>(kTagTextMaxLength, int(TagData->text().size())));
}

void TagWriterWindow::PutTagText(const QString& text)
{
    if (text.size() > TagData->maxLength()) TagData->setMaxLength(int(text.size()));
    TagData->setText(text);
}

void TagWriterWindow::CheckKind(TagKind kind)
{
    checkingFromCode_ = true;
    (kind == TagKind::Base ? s1btn : kind == TagKind::Team ? cbp : cbn)->setChecked(true);
    checkingFromCode_ = false;
}

void TagWriterWindow::RunKindHandler(TagKind kind)
{
    if (kind == TagKind::Base)
        s1btnClick();
    else
        cbnClick();
}

void TagWriterWindow::SetFunctionsEnabled(bool enabled)
{
    ReadTagBtn->setEnabled(enabled);
    WriteTagBtn->setEnabled(enabled);
}

void TagWriterWindow::ShowWait(const QString& text, bool visible)
{
    waitPanel->centerInParent();
    waitPanel->ShowWait(text, visible);
}

void TagWriterWindow::ShowInformation(const QString& message)
{
    ShowMessageDialog(message, mkInformation, mbOK);
}

TagFailureNotice TagWriterWindow::ShowFailure()
{
    return [](const QString& message) { ShowInformation(message); };
}

void TagWriterWindow::ReadTagBtnClick()
{
    if (IsBusy()) return;
    ReadFlow();
}

void TagWriterWindow::WriteTagBtnClick()
{
    if (IsBusy()) return;
    WriteFlow();
}

void TagWriterWindow::ReadFlow()
{
    SetTagDataMaxLength();
    SetFunctionsEnabled(false);
    SetBusy(true);
    ShowWait(QString::fromLatin1(kReadingText), true);

    // A failure is shown while the wait panel is still up, before the exchange is logged; the
    // flow goes on after OK.
    const TagReadOutcome read = ReadTagFlow(channel_, ShowFailure());

    // A failed or empty read decodes as "Name" with an empty text.
    CheckKind(read.kind);
    RunKindHandler(read.kind);
    PutTagText(read.text);

    ShowWait(QString::fromLatin1(kReadingText), false);
    SetFunctionsEnabled(true);
    SetBusy(false);
}

void TagWriterWindow::WriteFlow()
{
    SetTagDataMaxLength();
    SetFunctionsEnabled(false);
    SetBusy(true);

    const TagKind kind = CheckedKind();
    const QString text = TagData->text();
    // Refusals come back before anything is sent; only a real request puts the wait panel up.
    const TagPayload check = BuildTagPayload(kind, text);
    if (!check.ok()) {
        ShowInformation(check.message);
        SetFunctionsEnabled(true);
        SetBusy(false);
        return;
    }

    ShowWait(QString::fromLatin1(kWritingText), true);
    WriteTagRequest(channel_, kind, text, ShowFailure());
    ShowWait(QString::fromLatin1(kReadingText), false);

    TagData->clear();
    CheckKind(TagKind::Name);
    // The technician sees what the tag now holds; nothing is compared with what was sent.
    ReadFlow();

    SetFunctionsEnabled(true);
    SetBusy(false);
}

void RegisterTagWriterTool()
{
    SetToolFactory(ToolKind::TagWriter,
                   [](ToolHost& host, Channel& channel, const VekSettings&) -> ToolWindow* {
                       return new TagWriterWindow(&host, channel);
                   });
}

}  // namespace vek
