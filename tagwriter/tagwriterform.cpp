#include "tagwriter/tagwriterform.h"

#include "link/channel.h"
#include "tagwriter/tagflows.h"
#include "ui/cedit.h"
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

TTagWriteMainForm::TTagWriteMainForm(ToolHost* host, QWidget* parent) : ToolWindow(host, parent)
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

TTagWriteMainForm::~TTagWriteMainForm() = default;

void TTagWriteMainForm::BuildControls()
{
    CGroupBox1 = new TCGroupBox(QStringLiteral("Data"), this);
    CGroupBox1->setObjectName(QStringLiteral("CGroupBox1"));
    CGroupBox1->setGeometry(8, 8, 350, 170);

    CGroupBox2 = new TCGroupBox(QStringLiteral("Type"), CGroupBox1);
    CGroupBox2->setObjectName(QStringLiteral("CGroupBox2"));
    CGroupBox2->setGeometry(12, 24, 326, 94);

    // One parent, so the three are one exclusive group.
    cbn = new TCRadioButton(QStringLiteral("Name"), CGroupBox2);
    cbn->setObjectName(QStringLiteral("cbn"));
    cbn->setGeometry(14, 22, 200, 20);
    cbn->setChecked(true);
    cbp = new TCRadioButton(QStringLiteral("Team / Truck"), CGroupBox2);
    cbp->setObjectName(QStringLiteral("cbp"));
    cbp->setGeometry(14, 44, 200, 20);
    s1btn = new TCRadioButton(QStringLiteral("Base station"), CGroupBox2);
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

    TagData = new TCEdit(CGroupBox1);
    TagData->setObjectName(QStringLiteral("TagData"));
    TagData->setCLabelCaption(QStringLiteral("Tag Data"));
    TagData->cLabel()->setLabelWidth(70);
    TagData->setCLabelPosition(clpLeft);
    TagData->setGeometry(82, 138, 256, TCEdit::kDesignHeight);
    TagData->setMaxLength(kTagTextMaxLength);
    TCEditStyle style;
    style.Style = ceNormal;
    style.KeyMask = QString::fromLatin1(kBaseIdKeyMask);
    TagData->setCEditStyle(style);
    TagData->placeLabel();
    connect(TagData, &TCEdit::OnExit, this, [this](TCEdit*) { TagDataExit(); });

    CGroupBox13 = new TCGroupBox(QStringLiteral("Functions"), this);
    CGroupBox13->setObjectName(QStringLiteral("CGroupBox13"));
    CGroupBox13->setGeometry(366, 8, 164, 170);

    ReadTagBtn = new TCButton(QStringLiteral("Read Tag"), CGroupBox13);
    ReadTagBtn->setObjectName(QStringLiteral("ReadTagBtn"));
    ReadTagBtn->setGeometry(12, 32, 140, 40);
    connect(ReadTagBtn, &TCButton::clicked, this, &TTagWriteMainForm::ReadTagBtnClick);

    Bevel1 = new TCBevelLine(Qt::Horizontal, CGroupBox13);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(12, 95, 140, 2);

    WriteTagBtn = new TCButton(QStringLiteral("Write Tag"), CGroupBox13);
    WriteTagBtn->setObjectName(QStringLiteral("WriteTagBtn"));
    WriteTagBtn->setGeometry(12, 120, 140, 40);
    connect(WriteTagBtn, &TCButton::clicked, this, &TTagWriteMainForm::WriteTagBtnClick);

    WaitPanel = new TCWaitPanel(this);
    WaitPanel->animation()->setStopFrame(34);
    WaitPanel->centerInParent();
    WaitPanel->hide();
}

QLabel* TTagWriteMainForm::Waitlabel() const { return WaitPanel->label(); }

TCCopyAnimation* TTagWriteMainForm::Animate1() const { return WaitPanel->animation(); }

void TTagWriteMainForm::FormCreate()
{
    FitFormToScreen(this);
}

void TTagWriteMainForm::showEvent(QShowEvent* event)
{
    ToolWindow::showEvent(event);
    // Spontaneous shows (the main window restored) are no new showing of the window; during
    // a flow the buttons stay as the flow set them.
    if (!event->spontaneous() && !IsBusy()) FormShow();
}

void TTagWriteMainForm::resizeEvent(QResizeEvent* event)
{
    ToolWindow::resizeEvent(event);
    if (WaitPanel) WaitPanel->centerInParent();
}

void TTagWriteMainForm::FormShow()
{
    SetFunctionsEnabled(BoxReady());
}

TagKind TTagWriteMainForm::CheckedKind() const
{
    if (s1btn->isChecked()) return TagKind::Base;
    if (cbp->isChecked()) return TagKind::Team;
    return TagKind::Name;
}

void TTagWriteMainForm::cbnClick()
{
    TagData->setEditType(ceNormal);
    TagData->clear();
}

void TTagWriteMainForm::s1btnClick()
{
    TagData->setEditType(ceNumeric);
    TagData->clear();
}

void TTagWriteMainForm::TagDataExit()
{
    SetTagDataMaxLength();
}

void TTagWriteMainForm::SetTagDataMaxLength()
{
    // A text longer than 28 can only come from a tag read without prefix; the edit would cut it
    // when its limit drops below its length, so the limit stays at that length until it is
    // shortened.
    TagData->setMaxLength(qMax<int>(kTagTextMaxLength, int(TagData->text().size())));
}

void TTagWriteMainForm::PutTagText(const QString& text)
{
    if (text.size() > TagData->maxLength()) TagData->setMaxLength(int(text.size()));
    TagData->setText(text);
}

void TTagWriteMainForm::CheckKind(TagKind kind)
{
    checkingFromCode_ = true;
    (kind == TagKind::Base ? s1btn : kind == TagKind::Team ? cbp : cbn)->setChecked(true);
    checkingFromCode_ = false;
}

void TTagWriteMainForm::RunKindHandler(TagKind kind)
{
    if (kind == TagKind::Base)
        s1btnClick();
    else
        cbnClick();
}

void TTagWriteMainForm::SetFunctionsEnabled(bool enabled)
{
    ReadTagBtn->setEnabled(enabled);
    WriteTagBtn->setEnabled(enabled);
}

void TTagWriteMainForm::ShowWait(const QString& text, bool visible)
{
    WaitPanel->centerInParent();
    WaitPanel->ShowWait(text, visible);
}

void TTagWriteMainForm::ShowInformation(const QString& message)
{
    ShowMessageDialog(message, mkInformation, mbOK);
}

TagFailureNotice TTagWriteMainForm::ShowFailure()
{
    return [](const QString& message) { ShowInformation(message); };
}

void TTagWriteMainForm::ReadTagBtnClick()
{
    if (IsBusy()) return;
    ReadFlow();
}

void TTagWriteMainForm::WriteTagBtnClick()
{
    if (IsBusy()) return;
    WriteFlow();
}

void TTagWriteMainForm::ReadFlow()
{
    SetTagDataMaxLength();
    SetFunctionsEnabled(false);
    SetBusy(true);
    ShowWait(QString::fromLatin1(kReadingText), true);

    // A failure is shown while the wait panel is still up, before the exchange is logged; the
    // flow goes on after OK.
    const TagReadOutcome read = ReadTagFlow(nullptr, ShowFailure());

    // A failed or empty read decodes as "Name" with an empty text.
    CheckKind(read.kind);
    RunKindHandler(read.kind);
    PutTagText(read.text);

    ShowWait(QString::fromLatin1(kReadingText), false);
    SetFunctionsEnabled(true);
    SetBusy(false);
}

void TTagWriteMainForm::WriteFlow()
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
    WriteTagRequest(kind, text, nullptr, ShowFailure());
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
                   [](ToolHost& host) -> ToolWindow* { return new TTagWriteMainForm(&host); });
}

}  // namespace vek
