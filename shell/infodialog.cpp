#include "shell/infodialog.h"

#include "link/channel.h"
#include "protocol/boxversion.h"
#include "shell/pictures.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"

#include <QAction>
#include <QLabel>

namespace vek {

namespace {
constexpr int kHeaderHeight = 67;
constexpr int kHeaderPicture = 63;  // each picture, stretched into the header's height
}  // namespace

InfoDialog::InfoDialog(Channel& channel, QWidget* parent, Messages messages)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      channel_(channel),
      messages_(std::move(messages))
{
    setObjectName(QStringLiteral("infoDialog"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Designed outer size; FitToScreen turns it into the client area.
    resize(629, 334);
    fitAndShowOwnVersion();

    toolBar = new ToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->addSeparatorItem();
    closeAction =
        new QAction(DrawToolImage(ToolImage::Close), QStringLiteral("Close window"), this);
    closeAction->setObjectName(QStringLiteral("closeAction"));
    closeAction->setToolTip(QStringLiteral("Close window"));
    connect(closeAction, &QAction::triggered, this, &InfoDialog::closeTriggered);
    toolBar->addButton(closeAction);
    toolBar->addSeparatorItem();
    toolBar->setGeometry(0, 0, width(), toolBar->sizeHint().height());

    headerPanel = new Panel(this);
    headerPanel->setObjectName(QStringLiteral("headerPanel"));
    headerPanel->setBevel(Bevel::None);
    headerPanel->setColor(Qt::white);
    headerPanel->setGeometry(0, toolBar->height(), width(), kHeaderHeight);
    // Two pictures at the top right of the header.
    const QPixmap pictures[2] = {ModulePicture(250), IdTagPicture(250)};
    for (int i = 0; i < 2; ++i) {
        auto* image = new QLabel(headerPanel);
        image->setObjectName(i == 0 ? QStringLiteral("leftImage") : QStringLiteral("rightImage"));
        image->setScaledContents(true);
        image->setPixmap(pictures[i]);
        const int right = headerPanel->width() - 4 - (1 - i) * (kHeaderPicture + 4);
        image->setGeometry(right - kHeaderPicture, 2, kHeaderPicture, kHeaderPicture);
    }

    versionButton = new Button(QStringLiteral("Firmware version"), this);
    versionButton->setObjectName(QStringLiteral("versionButton"));
    QFont bold = versionButton->font();
    bold.setBold(true);
    versionButton->setFont(bold);
    versionButton->setGeometry(390, 282, 211, 19);
    connect(versionButton, &Button::clicked, this, &InfoDialog::versionClicked);
}

InfoDialog::~InfoDialog() = default;

QString InfoDialog::captionFor(const VersionResource& v)
{
    return QStringLiteral("Info Version: ") + v.major1 + QStringLiteral(".") + v.major2
           + QStringLiteral(" ") + QStringLiteral("Build") + QStringLiteral(" ") + v.minor2;
}

void InfoDialog::fitAndShowOwnVersion()
{
    FitToScreen(this);
    setFixedSize(size());
    versionResource.read(QString());
    setWindowTitle(captionFor(versionResource));
}

void InfoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

void InfoDialog::versionClicked()
{
    // The channel lets clicks through while it waits; a second request must not start inside
    // the first.
    if (!versionButton->isEnabled())
        return;
    versionButton->setEnabled(false);
    reading_ = true;
    stopRequested_ = false;
    // Closing the window may stop the request between read calls.
    channel_.setWatchers({}, [this] { return stopRequested_; });
    const BoxVersionResult result = ReadBoxVersion(channel_);
    channel_.setWatchers({}, {});
    reading_ = false;
    versionButton->setEnabled(true);
    if (closePending_) {
        closePending_ = false;
        QDialog::reject();
        return;
    }
    if (!result.attempted)
        return;  // box not ready: nothing, without a message
    messages_.show(result.message, DialogKind::Information, DialogButton::OK);
}

bool InfoDialog::mayCloseNow()
{
    if (!reading_)
        return true;
    if (!closePending_
        && messages_.ask(versionButton->text() + QStringLiteral(" is running. Stop it and close?"),
                         DialogKind::Confirmation, DialogButton::Yes | DialogButton::No,
                         DialogButton::No)
               == DialogResult::Yes) {
        if (!reading_)
            return true;  // the answer came meanwhile
        stopRequested_ = true;
        closePending_ = true;
    }
    return false;
}

void InfoDialog::reject()
{
    if (mayCloseNow())
        QDialog::reject();
}

void InfoDialog::closeTriggered()
{
    close();
}

}  // namespace vek
