#include "viewer/datamemoryviewer.h"

#include "core/datetimeformat.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/textroutines.h"
#include "ui/colors.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"
#include "viewer/chart.h"
#include "viewer/hexview.h"
#include "viewer/printing.h"
#include "viewer/sessions.h"

#include <QAction>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QResizeEvent>
#include <QShowEvent>

namespace vek {

namespace {

// Designed outer size: client area 1011 x 734, frame and caption bar included.
constexpr int kDesignWidth = 1011 + 8;
constexpr int kDesignHeight = 734 + 8 + 19;
constexpr int kHeaderHeight = 73;
constexpr int kSessionPanelWidth = 175;
constexpr int kLabelHeight = 19;

QFont HeaderFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(15);
    f.setBold(true);
    return f;
}

QFont HexFont()
{
    // Courier New, or its metric twin where it is not installed.
    QFont f(QStringLiteral("Courier New"));
    f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                   QStringLiteral("Cousine")});
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(16);
    f.setBold(true);
    return f;
}

// A page whose controls keep their designed distances to the edges they are anchored to.
class AnchoredPage : public QWidget {
public:
    enum Anchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

    AnchoredPage(const QSize& design, QWidget* parent) : QWidget(parent), design_(design)
    {
        resize(design);
    }

    void place(QWidget* control, const QRect& designRect, int anchors)
    {
        items_.append({control, designRect, anchors});
        control->setGeometry(designRect);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int dx = width() - design_.width();
        const int dy = height() - design_.height();
        for (const Item& item : items_) {
            QRect r = item.rect;
            if (item.anchors & akRight) {
                if (item.anchors & akLeft) r.setWidth(qMax(20, r.width() + dx));
                else r.translate(dx, 0);
            }
            if (item.anchors & akBottom) {
                if (item.anchors & akTop) r.setHeight(qMax(20, r.height() + dy));
                else r.translate(0, dy);
            }
            item.control->setGeometry(r);
        }
    }

private:
    struct Item {
        QWidget* control;
        QRect rect;
        int anchors;
    };
    QSize design_;
    QList<Item> items_;
};

QLabel* HeaderLabel(QWidget* parent, const QString& name, const QString& caption,
                    const QRect& geometry)
{
    auto* label = new Label(caption, parent);
    label->setObjectName(name);
    label->setFont(HeaderFont());
    label->setGeometry(geometry);
    return label;
}

}  // namespace

DataMemoryViewer::DataMemoryViewer(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("EEpromDataViewForm"));
    setWindowTitle(QStringLiteral("Data Memory"));
    setModal(true);
    resize(kDesignWidth, kDesignHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CToolBar1 = new ToolBar(this);
    CToolBar1->setObjectName(QStringLiteral("CToolBar1"));
    DoClose = new QAction(DrawToolImage(ToolImage::Close), QStringLiteral("Close"), this);
    DoClose->setObjectName(QStringLiteral("DoClose"));
    DoClose->setToolTip(QStringLiteral("Close window"));
    connect(DoClose, &QAction::triggered, this, &DataMemoryViewer::DoCloseExecute);
    DoPrint = new QAction(DrawToolImage(ToolImage::Print), QStringLiteral("Print"), this);
    DoPrint->setObjectName(QStringLiteral("DoPrint"));
    DoPrint->setToolTip(QStringLiteral("Print diagram"));
    connect(DoPrint, &QAction::triggered, this, &DataMemoryViewer::DoPrintExecute);
    CToolBar1->addButton(DoClose);
    CToolBar1->addSeparatorItem();
    CToolBar1->addButton(DoPrint);
    layout->addWidget(CToolBar1);

    CPageControl1 = new PageControl(this);
    CPageControl1->setObjectName(QStringLiteral("CPageControl1"));
    layout->addWidget(CPageControl1, 1);
    BuildDiagramPage();
    BuildDebugPage();

    FormCreate();
}

DataMemoryViewer::~DataMemoryViewer() = default;

void DataMemoryViewer::BuildDiagramPage()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    CPageControl1->addPage(TabSheet1, QStringLiteral("Diagram"));
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    Panel1 = new Panel(TabSheet1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setColor(Qt::white);
    Panel1->setFixedHeight(kHeaderHeight);
    page->addWidget(Panel1);

    const int h = kLabelHeight;
    Label1 = HeaderLabel(Panel1, QStringLiteral("Label1"), QStringLiteral("Serial #:"), {12, 6, 178, h});
    lSerial = HeaderLabel(Panel1, QStringLiteral("lSerial"), QString(), {192, 6, 226, h});
    Label7 = HeaderLabel(Panel1, QStringLiteral("Label7"), QStringLiteral("TAG:"), {12, 24, 178, h});
    lTag = HeaderLabel(Panel1, QStringLiteral("lTag"), QString(), {192, 24, 226, h});
    Label3 = HeaderLabel(Panel1, QStringLiteral("Label3"), QStringLiteral("Instrument Upload Time:"),
                         {12, 42, 178, h});
    lUploadTime = HeaderLabel(Panel1, QStringLiteral("lUploadTime"), QString(), {192, 42, 226, h});
    Label4 = HeaderLabel(Panel1, QStringLiteral("Label4"), QStringLiteral("Cumulative pressurizations:"),
                         {420, 6, 202, h});
    lCumPressure = HeaderLabel(Panel1, QStringLiteral("lCumPressure"), QString(), {624, 6, 150, h});
    Label5 = HeaderLabel(Panel1, QStringLiteral("Label5"), QStringLiteral("Cumulative Time:"),
                         {420, 24, 202, h});
    LCumTime = HeaderLabel(Panel1, QStringLiteral("LCumTime"), QString(), {624, 24, 139, h});
    Label6 = HeaderLabel(Panel1, QStringLiteral("Label6"), QStringLiteral("Identifier:"), {780, 54, 160, h});
    lIdentifier = HeaderLabel(Panel1, QStringLiteral("lIdentifier"), QString(), {942, 54, 60, h});
    // The tag row belongs to files without sessions; the identifier is never shown.
    Label7->hide();
    lTag->hide();
    Label6->hide();
    lIdentifier->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    page->addLayout(row, 1);

    Chart1 = new SessionChart(TabSheet1);
    row->addWidget(Chart1, 1);

    Panel2 = new Panel(TabSheet1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(kSessionPanelWidth);
    row->addWidget(Panel2);
    auto* side = new QVBoxLayout(Panel2);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    Panel3 = new Panel(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setColor(Colors().selection);
    Panel3->setCaptionColor(Qt::white);
    Panel3->setFont(HeaderFont());
    Panel3->setCaption(QStringLiteral("Session"));
    Panel3->setFixedHeight(25);
    side->addWidget(Panel3);

    glist = new ListView(Panel2);
    glist->setObjectName(QStringLiteral("glist"));
    glist->addColumn(QStringLiteral("Session"), 150);
    glist->setColumnHeadersVisible(false);
    // The one column spans the list: a click anywhere on a row hits the row, and the highlight
    // covers all of it.
    glist->header()->setStretchLastSection(true);
    glist->setBorderVisible(false);
    glist->setBackgroundColor(Colors().fieldNormal);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setStyleHint(QFont::SansSerif);
    listFont.setPixelSize(12);
    glist->setFont(listFont);
    side->addWidget(glist, 1);
    connect(glist, &ListView::OnSelectItem, this, &DataMemoryViewer::glistSelectItem);
}

void DataMemoryViewer::BuildDebugPage()
{
    auto* sheet = new AnchoredPage(QSize(1003, 692), nullptr);
    TabSheet2 = sheet;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    CPageControl1->addPage(TabSheet2, QStringLiteral("Debug"));

    da = new Memo(sheet);
    da->setObjectName(QStringLiteral("da"));
    da->setReadOnly(true);
    da->setBorderVisible(false);
    da->setFont(HexFont());
    da->setBackgroundColor(Colors().fieldNormal);
    da->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sheet->place(da, {12, 6, 817, 223}, AnchoredPage::akLeft | AnchoredPage::akTop);

    Memo1 = new Memo(sheet);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setBorderVisible(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sheet->place(Memo1, {6, 234, 967, 289},
                 AnchoredPage::akLeft | AnchoredPage::akTop | AnchoredPage::akRight
                     | AnchoredPage::akBottom);

    cl = new ListView(sheet);
    cl->setObjectName(QStringLiteral("cl"));
    cl->addColumn(QStringLiteral("Date"), 100);
    cl->addColumn(QStringLiteral("incident"), 300);
    cl->addColumn(QString(), 150);
    cl->addColumn(QString(), 150);
    cl->addColumn(QString(), 70);
    cl->addColumn(QString(), 100);
    cl->setBorderVisible(false);
    cl->setBackgroundColor(Colors().fieldNormal);
    sheet->place(cl, {12, 534, 961, 150},
                 AnchoredPage::akLeft | AnchoredPage::akRight | AnchoredPage::akBottom);
    connect(cl, &ListView::OnDblClick, this, [this](int) { clDblClick(); });
}

void DataMemoryViewer::FormCreate()
{
    const QString debug = ReadIniValue(SettingsPath(), QStringLiteral("Settings"),
                                       QStringLiteral("Debug"), QStringLiteral("False"));
    debugTabs_ = TextToBool(debug);
    CPageControl1->setTabsVisible(debugTabs_);
    CPageControl1->setCurrentIndex(0);
    FitFormToScreen(this);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void DataMemoryViewer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void DataMemoryViewer::keyPressEvent(QKeyEvent* event)
{
    // A window, not a question: Escape does not close it; DoClose and the close box do.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DataMemoryViewer::FormShow()
{
    const bool withTemperature = VersionSetting() != 2;
    Chart1->ClearSeries();
    Chart1->SetTitle({});
    Chart1->SetSeriesActive(2, withTemperature);
    da->clear();
    // A second showing starts from scratch as well.
    Memo1->clear();
    cl->clearItems();
    glist->clearItems();
    Label7->hide();
    lTag->hide();
    lTag->clear();
    lCumPressure->clear();
    LCumTime->clear();
    content_ = DataMemoryContent();

    QByteArray bytes;
    QString readError;
    if (!ReadDataMemoryFile(FileName, &bytes, &readError)) {
        lSerial->setText(QStringLiteral("----"));
        lUploadTime->setText(QStringLiteral("----"));
        ShowMessageDialog(readError, mkError, mbOK);
        return;
    }

    content_ = LoadDataMemory(bytes);
    const UploadHeader& hd = content_.header;
    const HeaderSummary summary = MakeHeaderSummary(
        hd.present, hd.serial, hd.uploadDate, hd.uploadTime,
        content_.status.cumulativePressurizations, content_.status.cumulativeTime,
        !content_.walk.sessions.isEmpty(), content_.firstNameTag);
    lSerial->setText(summary.serial);
    lUploadTime->setText(summary.uploadTime);
    if (!content_.statusOk) {
        // The firmware version cannot be read: loading ends here.
        ShowMessageDialog(content_.error, mkError, mbOK);
        return;
    }
    LCumTime->setText(summary.cumulativeTime);
    lCumPressure->setText(summary.cumulativePressurizations);

    da->setPlainText(HexViewLines(bytes, content_.dataStart).join(QLatin1Char('\n')));
    da->moveCursor(QTextCursor::Start);

    Memo1->setPlainText(content_.walk.recordLog.join(QLatin1Char('\n')));
    Memo1->moveCursor(QTextCursor::Start);
    for (const SessionRow& r : SessionTableRows(content_.walk.sessions))
        cl->addItem(r.caption, r.subItems, r.minuteLines);
    for (const SessionRow& r : SessionListRows(content_.walk.sessions, content_.oldFirmware, Today()))
        glist->addItem(r.caption, r.subItems, r.minuteLines);
    glist->setSelectedRow(-1);

    if (summary.tagVisible) {
        lTag->setText(summary.tag);
        Label7->show();
        lTag->show();
    }
    Chart1->SetupChartAxes(withTemperature);
    Chart1->replot();
}

void DataMemoryViewer::glistSelectItem(int row, bool selected)
{
    Chart1->ClearSeries();
    if (!selected || row < 0 || row >= glist->itemCount()) {
        Chart1->SetTitle({});
        Chart1->replot();
        return;
    }
    Chart1->SetTitle({SessionTitle(glist->caption(row), glist->subItem(row, 1),
                                   glist->subItem(row, 2))});
    const QDateTime base = SessionTimeBase(glist->subItem(row, 0));
    const QStringList lines = glist->itemData(row).toStringList();
    for (const QString& line : lines)
        Chart1->AddMinutePoint(MinutePointTime(base, line), line);
    Chart1->UndoZoom();
    Chart1->replot();
}

void DataMemoryViewer::clDblClick()
{
    const int row = cl->selectedRow();
    if (row < 0) return;
    const QStringList lines = cl->itemData(row).toStringList();
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    lines.join(QLatin1Char('\n')), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("MinuteLinesBox"));
    box.exec();
}

void DataMemoryViewer::DoCloseExecute()
{
    close();
}

void DataMemoryViewer::DoPrintExecute()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // Cancel means cancel: nothing printed, nothing changed.
    if (!RunPrinterSetup(printer, this)) return;
    const QStringList shown = Chart1->TitleLines();
    Chart1->AppendTitleLine(Label1->text() + QStringLiteral(" ") + lSerial->text());
    Chart1->AppendTitleLine(Label4->text() + QStringLiteral(" ") + lCumPressure->text());
    Chart1->AppendTitleLine(Label5->text() + QStringLiteral(" ") + LCumTime->text());
    const bool printed = PrintChartPage(printer, *Chart1);
    // The window stays as it was: the session line is still the chart's title.
    Chart1->SetTitle(shown);
    Chart1->replot();
    if (!printed) ShowMessageDialog(QStringLiteral("The diagram could not be printed."), mkError, mbOK);
}

}  // namespace vek
