#include "tagwriter/tagwriterwindow.h"

#include "link/channel.h"
#include "tagwriter/tagflows.h"
#include "tagwriter/taghistory.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QStyle>

namespace vek {

namespace {

const char* const kReadingText = "Reading Data...";
const char* const kWritingText = "Writing Data...";
const char* const kBaseIdKeyMask = "99999999";
constexpr int kBaseIdDigits = 8;
// On a wearer's row of the completer: the text written on the tag.
constexpr int kWearerTextRole = Qt::UserRole + 1;

// Matches a wearer by name and offers the name, id and station; what goes into the field is the
// wearer's tag text.
class WearerCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;
    QString pathFromIndex(const QModelIndex& index) const override
    {
        return index.data(kWearerTextRole).toString();
    }
};

}  // namespace

TagWriterWindow::TagWriterWindow(ToolHost* host, Channel& channel, QWidget* parent)
    : ToolWindow(host, parent), channel_(channel)
{
    setObjectName(QStringLiteral("tagWriterWindow"));
    setWindowTitle(QStringLiteral("Tag Writer"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    buildControls();
    // Designed outer size (client area, 4-pixel frame, 19-pixel caption).
    resize(kDesignClientWidth + 8, kDesignClientHeight + 8 + 19);
    FitToScreen(this);
}

TagWriterWindow::~TagWriterWindow() = default;

void TagWriterWindow::buildControls()
{
    dataGroup = new GroupBox(QStringLiteral("Data"), this);
    dataGroup->setObjectName(QStringLiteral("dataGroup"));
    dataGroup->setGeometry(8, 8, 350, 170);

    kindGroup = new GroupBox(QStringLiteral("Type"), dataGroup);
    kindGroup->setObjectName(QStringLiteral("kindGroup"));
    kindGroup->setGeometry(12, 24, 326, 94);

    // One parent, so the three are one exclusive group.
    nameChoice = new RadioButton(QStringLiteral("Name"), kindGroup);
    nameChoice->setObjectName(QStringLiteral("nameChoice"));
    nameChoice->setGeometry(14, 22, 200, 20);
    nameChoice->setChecked(true);
    teamChoice = new RadioButton(QStringLiteral("Team / Truck"), kindGroup);
    teamChoice->setObjectName(QStringLiteral("teamChoice"));
    teamChoice->setGeometry(14, 44, 200, 20);
    baseStationChoice = new RadioButton(QStringLiteral("Base station"), kindGroup);
    baseStationChoice->setObjectName(QStringLiteral("baseStationChoice"));
    baseStationChoice->setGeometry(14, 66, 200, 20);
    // A click runs the handler only when it checks a button that was not checked; checking
    // from code runs none.
    const auto onToggled = [this](TagKind kind) {
        return [this, kind](bool checked) {
            if (checked && !checkingFromCode_)
                runKindHandler(kind);
        };
    };
    connect(nameChoice, &QRadioButton::toggled, this, onToggled(TagKind::Name));
    connect(nameChoice, &QRadioButton::toggled, this, [this] {
        offerWearers();
        showTagLimit();
    });
    connect(teamChoice, &QRadioButton::toggled, this, onToggled(TagKind::Team));
    connect(baseStationChoice, &QRadioButton::toggled, this, onToggled(TagKind::Base));
    connect(baseStationChoice, &QRadioButton::toggled, this, [this] { showTagLimit(); });

    tagDataEdit = new LabelledEdit(dataGroup);
    tagDataEdit->setObjectName(QStringLiteral("tagDataEdit"));
    tagDataEdit->setMessages(messenger());
    tagDataEdit->setLabelCaption(QStringLiteral("Tag Data"));
    tagDataEdit->captionLabel()->setLabelWidth(70);
    tagDataEdit->setLabelPosition(LabelPosition::Left);
    tagDataEdit->setGeometry(82, 138, 212, LabelledEdit::kDesignHeight);
    tagDataEdit->setMaxLength(kTagTextMaxLength);
    EditStyle style;
    style.type = EditType::Normal;
    style.keyMask = QString::fromLatin1(kBaseIdKeyMask);
    tagDataEdit->setEditStyle(style);
    tagDataEdit->placeLabel();
    connect(tagDataEdit, &LabelledEdit::editingLeft, this,
            [this](LabelledEdit*) { tagDataExited(); });
    tagLimitLabel = new QLabel(dataGroup);
    tagLimitLabel->setObjectName(QStringLiteral("tagLimitLabel"));
    tagLimitLabel->setGeometry(298, 138, 44, LabelledEdit::kDesignHeight);
    tagLimitLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(tagDataEdit, &QLineEdit::textChanged, this, &TagWriterWindow::showTagLimit);
    showTagLimit();

    wearers_ = new QStandardItemModel(this);
    completer_ = new WearerCompleter(wearers_, this);
    completer_->setObjectName(QStringLiteral("wearerCompleter"));
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionRole(Qt::UserRole);
    offerWearers();

    functionsGroup = new GroupBox(QStringLiteral("Functions"), this);
    functionsGroup->setObjectName(QStringLiteral("functionsGroup"));
    functionsGroup->setGeometry(366, 8, 164, 170);

    readTagButton = new Button(QStringLiteral("Read Tag"), functionsGroup);
    readTagButton->setObjectName(QStringLiteral("readTagButton"));
    readTagButton->setGeometry(12, 32, 140, 40);
    connect(readTagButton, &Button::clicked, this, &TagWriterWindow::readTagClicked);

    separatorLine = new BevelLine(Qt::Horizontal, functionsGroup);
    separatorLine->setObjectName(QStringLiteral("separatorLine"));
    separatorLine->setGeometry(12, 95, 140, 2);

    writeTagButton = new Button(QStringLiteral("Write Tag"), functionsGroup);
    writeTagButton->setObjectName(QStringLiteral("writeTagButton"));
    writeTagButton->setGeometry(12, 120, 140, 40);
    connect(writeTagButton, &Button::clicked, this, &TagWriterWindow::writeTagClicked);

    waitPanel = new WaitPanel(this);
    waitPanel->animation()->setStopFrame(34);
    waitPanel->centerInParent();
    waitPanel->hide();
}

QLabel* TagWriterWindow::waitLabel() const
{
    return waitPanel->label();
}

CopyAnimation* TagWriterWindow::waitAnimation() const
{
    return waitPanel->animation();
}

void TagWriterWindow::showEvent(QShowEvent* event)
{
    ToolWindow::showEvent(event);
    // Spontaneous shows (the main window restored) are no new showing of the window; during
    // a flow the buttons stay as the flow set them.
    if (!event->spontaneous() && !isBusy())
        enableForLink();
}

void TagWriterWindow::resizeEvent(QResizeEvent* event)
{
    ToolWindow::resizeEvent(event);
    if (waitPanel)
        waitPanel->centerInParent();
}

void TagWriterWindow::enableForLink()
{
    setFunctionsEnabled(channel_.boxReady());
}

TagKind TagWriterWindow::checkedKind() const
{
    if (baseStationChoice->isChecked())
        return TagKind::Base;
    if (teamChoice->isChecked())
        return TagKind::Team;
    return TagKind::Name;
}

void TagWriterWindow::nameChoiceClicked()
{
    tagDataEdit->setEditType(EditType::Normal);
    tagDataEdit->clear();
}

void TagWriterWindow::baseStationChoiceClicked()
{
    tagDataEdit->setEditType(EditType::Numeric);
    tagDataEdit->clear();
}

void TagWriterWindow::tagDataExited()
{
    setTagDataMaxLength();
}

void TagWriterWindow::setTagDataMaxLength()
{
    // A text longer than 28 can only come from a tag read without prefix; the edit would cut it
    // when its limit drops below its length, so the limit stays at that length until it is
    // shortened.
    tagDataEdit->setMaxLength(qMax<int>(kTagTextMaxLength, int(tagDataEdit->text().size())));
}

void TagWriterWindow::putTagText(const QString& text)
{
    if (text.size() > tagDataEdit->maxLength())
        tagDataEdit->setMaxLength(int(text.size()));
    tagDataEdit->setText(text);
}

void TagWriterWindow::showTagLimit()
{
    const int limit = checkedKind() == TagKind::Base ? kBaseIdDigits : kTagTextMaxLength;
    const int length = int(tagDataEdit->text().size());
    tagLimitLabel->setText(QStringLiteral("%1/%2").arg(length).arg(limit));
    tagLimitLabel->setToolTip(QStringLiteral("A tag holds %1 characters.").arg(limit));
    // A text read from a tag may be longer than a new one may be.
    tagLimitLabel->setStyleSheet(length > limit ? QStringLiteral("color: rgb(170, 0, 0);")
                                                : QString());
}

void TagWriterWindow::setWearers(const QList<TagWearer>& wearers)
{
    wearers_->clear();
    for (const TagWearer& w : wearers) {
        QStringList about{w.id};
        if (!w.station.isEmpty())
            about << w.station;
        auto* item = new QStandardItem(
            QStringLiteral("%1 (%2)").arg(w.name, about.join(QStringLiteral(", "))));
        item->setData(w.name, Qt::UserRole);
        item->setData(w.tagText.isEmpty() ? w.name.left(kTagTextMaxLength) : w.tagText,
                      kWearerTextRole);
        item->setEditable(false);
        wearers_->appendRow(item);
    }
    // The popup is as wide as the field unless told otherwise, which cuts a long name with
    // its id and station; it may reach past the field instead.
    QAbstractItemView* popup = completer_->popup();
    int widest = 0;
    for (int r = 0; r < wearers_->rowCount(); ++r)
        widest =
            std::max(widest, popup->fontMetrics().horizontalAdvance(wearers_->item(r)->text()));
    popup->setMinimumWidth(widest + 2 * popup->frameWidth()
                           + popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12);
}

void TagWriterWindow::offerWearers()
{
    tagDataEdit->setCompleter(checkedKind() == TagKind::Name ? completer_ : nullptr);
}

void TagWriterWindow::checkKind(TagKind kind)
{
    checkingFromCode_ = true;
    (kind == TagKind::Base   ? baseStationChoice
     : kind == TagKind::Team ? teamChoice
                             : nameChoice)
        ->setChecked(true);
    checkingFromCode_ = false;
}

void TagWriterWindow::runKindHandler(TagKind kind)
{
    if (kind == TagKind::Base)
        baseStationChoiceClicked();
    else
        nameChoiceClicked();
}

void TagWriterWindow::setFunctionsEnabled(bool enabled)
{
    readTagButton->setEnabled(enabled);
    writeTagButton->setEnabled(enabled);
}

void TagWriterWindow::showWait(const QString& text, bool visible)
{
    waitPanel->centerInParent();
    waitPanel->showWait(text, visible);
}

void TagWriterWindow::showInformation(const QString& message) const
{
    messenger().show(message, DialogKind::Information, DialogButton::OK);
}

TagFailureNotice TagWriterWindow::showFailure()
{
    // A read stopped because the program closes needs no message.
    return [this](const QString& message) {
        if (!stopRequested_)
            showInformation(message);
    };
}

void TagWriterWindow::cancelWork()
{
    if (reading_)
        stopRequested_ = true;
}

void TagWriterWindow::readTagClicked()
{
    if (isBusy())
        return;
    readFlow();
}

void TagWriterWindow::writeTagClicked()
{
    if (isBusy())
        return;
    writeFlow();
}

void TagWriterWindow::beginFlow(const QString& action)
{
    setTagDataMaxLength();
    setFunctionsEnabled(false);
    running_ = action;
    stopRequested_ = false;
    setBusy(true);
}

void TagWriterWindow::endFlow()
{
    setFunctionsEnabled(true);
    running_.clear();
    reading_ = false;
    setBusy(false);
}

void TagWriterWindow::showReadBack(const TagReadOutcome& read)
{
    // A failed or empty read decodes as "Name" with an empty text.
    checkKind(read.kind);
    runKindHandler(read.kind);
    putTagText(read.text);
}

void TagWriterWindow::readFlow()
{
    beginFlow(QStringLiteral("Read Tag"));
    reading_ = true;
    showWait(QString::fromLatin1(kReadingText), true);

    // A failure is shown while the wait panel is still up, before the exchange is logged; the
    // flow goes on after OK. A close of the program may stop the read between read calls.
    channel_.setWatchers({}, [this] { return stopRequested_; });
    const TagReadOutcome read = ReadTagFlow(channel_, showFailure());
    channel_.setWatchers({}, {});
    const QString note = RecordTagRead(recorder_, read);
    showReadBack(read);

    showWait(QString::fromLatin1(kReadingText), false);
    if (host())
        host()->reportOutcome(TagReadOutcomeText(read)
                              + (note.isEmpty() ? QString() : QStringLiteral("; ") + note));
    endFlow();
}

void TagWriterWindow::writeFlow()
{
    beginFlow(QStringLiteral("Write Tag"));

    TagWriteHooks hooks;
    // Only a real request puts the wait panel up; refusals come back before it.
    hooks.sending = [this] { showWait(QString::fromLatin1(kWritingText), true); };
    hooks.notice = showFailure();
    hooks.readingBack = [this] {
        showWait(QString::fromLatin1(kReadingText), false);
        tagDataEdit->clear();
        checkKind(TagKind::Name);
        setTagDataMaxLength();
        showWait(QString::fromLatin1(kReadingText), true);
    };
    const TagKind kind = checkedKind();
    const QString text = tagDataEdit->text();
    const TagWriteOutcome out = WriteTagFlow(channel_, kind, text, hooks);
    // The history learns of the write even when the window shows a refusal or a mismatch.
    const QString note = RecordTagWrite(recorder_, kind, text, out);
    if (out.refused) {
        showInformation(out.messages.value(0));
    } else {
        showReadBack(out.readBack);
        showWait(QString::fromLatin1(kReadingText), false);
        // The technician sees what the tag now holds, and is told when it is not what was sent.
        if (!out.mismatch.isEmpty())
            messenger().show(out.mismatch, DialogKind::Warning, DialogButton::OK);
    }
    if (host())
        host()->reportOutcome(TagWriteOutcomeText(out)
                              + (note.isEmpty() ? QString() : QStringLiteral("; ") + note));
    endFlow();
}

ToolFactory TagWriterToolFactory()
{
    return [](ToolHost& host, Channel& channel, const VekSettings&) -> ToolWindow* {
        return new TagWriterWindow(&host, channel);
    };
}

}  // namespace vek
