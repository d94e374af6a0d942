#include "shell/infodialog.h"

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

InfoDialog::InfoDialog(Channel& channel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      channel_(channel)
{
    setObjectName(QStringLiteral("InfoMainForm"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Designed outer size; FitFormToScreen turns it into the client area.
    resize(629, 334);
    FormCreate();

    ToolBar1 = new ToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addSeparatorItem();
    DoClose = new QAction(DrawToolImage(ToolImage::Close), QStringLiteral("Close window"), this);
    DoClose->setObjectName(QStringLiteral("DoClose"));
    DoClose->setToolTip(QStringLiteral("Close window"));
    connect(DoClose, &QAction::triggered, this, &InfoDialog::DoCloseExecute);
    ToolBar1->addButton(DoClose);
    ToolBar1->addSeparatorItem();
    ToolBar1->setGeometry(0, 0, width(), ToolBar1->sizeHint().height());

    HeaderPanel = new Panel(this);
    HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    HeaderPanel->setBevel(Bevel::None);
    HeaderPanel->setColor(Qt::white);
    HeaderPanel->setGeometry(0, ToolBar1->height(), width(), kHeaderHeight);
    // Two pictures at the top right of the header.
    const QPixmap pictures[2] = {ModulePicture(250), IdTagPicture(250)};
    for (int i = 0; i < 2; ++i) {
        auto* image = new QLabel(HeaderPanel);
        image->setObjectName(i == 0 ? QStringLiteral("Image1") : QStringLiteral("Image2"));
        image->setScaledContents(true);
        image->setPixmap(pictures[i]);
        const int right = HeaderPanel->width() - 4 - (1 - i) * (kHeaderPicture + 4);
        image->setGeometry(right - kHeaderPicture, 2, kHeaderPicture, kHeaderPicture);
    }

    VersionBtn = new Button(QStringLiteral("Firmware version"), this);
    VersionBtn->setObjectName(QStringLiteral("VersionBtn"));
    QFont bold = VersionBtn->font();
    bold.setBold(true);
    VersionBtn->setFont(bold);
    VersionBtn->setGeometry(390, 282, 211, 19);
    connect(VersionBtn, &Button::clicked, this, &InfoDialog::VersionBtnClick);
}

InfoDialog::~InfoDialog() = default;

QString InfoDialog::CaptionFor(const VersionResource& v)
{
    return QStringLiteral("Info Version: ") + v.MajorVersion1 + QStringLiteral(".") + v.MajorVersion2
           + QStringLiteral(" ") + QStringLiteral("Build") + QStringLiteral(" ") + v.MinorVersion2;
}

void InfoDialog::FormCreate()
{
    FitFormToScreen(this);
    setFixedSize(size());
    aVersionRes.GetVersionInfo(QString());
    setWindowTitle(CaptionFor(aVersionRes));
}

void InfoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

void InfoDialog::VersionBtnClick()
{
    // The channel lets clicks through while it waits; a second request must not start inside
    // the first.
    if (!VersionBtn->isEnabled()) return;
    VersionBtn->setEnabled(false);
    const BoxVersionResult result = ReadBoxVersion(channel_);
    VersionBtn->setEnabled(true);
    if (!result.attempted) return;  // box not ready: nothing, without a message
    ShowMessageDialog(result.message, mkInformation, mbOK);
}

void InfoDialog::DoCloseExecute()
{
    close();
}

}  // namespace vek
