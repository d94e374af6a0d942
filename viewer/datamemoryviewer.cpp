/*
 * Shows a data memory file in a window: device totals on top, the chart of one session with its
 * figures, a summary table of the sessions, and a session list at the side. The constructor builds
 * the controls; each programmatic show then runs loadFile, which empties them, decodes the file
 * into content_ and fills them again. The list's selection drives selectSession, and a click in
 * the summary table is handed to the list, so both take one path. The split between chart and
 * table follows the window until it is dragged, and done stores a dragged height. The path must be
 * set before showing.
 */
#include "viewer/datamemoryviewer.h"

#include "core/datetimeformat.h"
#include "core/settings.h"
#include "core/textroutines.h"
#include "ui/colors.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"
#include "core/paths.h"
#include "viewer/chart.h"
#include "viewer/chartexport.h"
#include "datalog/hexview.h"
#include "viewer/printing.h"
#include "viewer/report.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"
#include "datalog/sessionsummary.h"
#include "viewer/viewerlayout.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QBoxLayout>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QSplitter>
#include <QTableWidget>

namespace vek {

namespace {

// Designed outer size: client area 1011 x 734, frame and caption bar included.
constexpr int kDesignWidth = 1011 + 8;
constexpr int kDesignHeight = 734 + 8 + 19;
// Fits the lowest label row: the identifier labels start at y 54 and are 19 high, which ends at
// 73.
constexpr int kHeaderHeight = 73;
constexpr int kSessionPanelWidth = 175;
// The header rows are 18 pixels apart (y 6, 24, 42), so neighbouring labels overlap by one pixel.
constexpr int kLabelHeight = 19;
// Lines the figures under the chart have room for: the four every session has and one more.
constexpr int kFigureLines = 5;
// Rows of the Summary shown without scrolling when there is room: at least two, up to six.
constexpr int kSummaryLeastRows = 2;
// With kSummaryLeastRows this bounds the row count placeSummarySplit makes room for.
constexpr int kSummaryRows = 6;

// Sized in pixels, not points, because the header labels sit in fixed pixel rectangles.
QFont HeaderFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(15);
    f.setBold(true);
    return f;
}

// A summary cell sorts by its value, not by its text ("9 minutes" before "10 minutes").
constexpr int kSortRole = Qt::UserRole + 1;
class SummaryItem : public QTableWidgetItem {
public:
    // The table calls this when it sorts. Equal keys and keys that cannot be compared both count
    // as "not less".
    bool operator<(const QTableWidgetItem& other) const override
    {
        return QVariant::compare(data(kSortRole), other.data(kSortRole)) == QPartialOrdering::Less;
    }
};

// A tool bar button with a menu and a text, reached by Tab as well.
QToolButton* MenuButton(QToolBar* bar, QAction* action)
{
    // The tool bar makes the button when the action is added, so the action has to be on the bar
    // before this call. A null result is passed on, and PopupUnder copes with it.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    if (!button)
        return nullptr;
    // With InstantPopup a press opens the menu without triggering the action, so the triggered
    // handlers that call PopupUnder do not open it a second time.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Opens the menu at the button's lower left corner. Without a visible button there is no place to
// hang it from, so it opens at the mouse pointer.
void PopupUnder(QMenu* menu, QWidget* button)
{
    if (button && button->isVisible())
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    else
        menu->popup(QCursor::pos());
}

// Places a label at a fixed rectangle, outside any layout; the parent owns it.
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

// Takes its own copies of the settings it needs, so a later change of the settings does not reach
// an open viewer. The clock is kept as a reference and has to outlive the window. No file is
// touched here apart from the remembered layout.
DataMemoryViewer::DataMemoryViewer(const VekSettings& settings, const Folders& folders,
                                   const Clock& clock, QWidget* parent, Messages messages)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      folders_(folders),
      clock_(clock),
      messages_(std::move(messages)),
      debugTabs_(settings.debug),
      withTemperature_(!settings.chartWithoutTemperature),
      units_(UnitsFromSetting(settings.units)),
      lowAirPercent_(settings.lowAirPercent),
      paper_(PaperFromSetting(settings.paperSize)),
      reportSettings_(settings)
{
    setObjectName(QStringLiteral("dataMemoryViewer"));
    // 0 stands for "no height remembered" and lets placeSummarySplit work out a height from the
    // number of rows.
    rememberedSummary_ = RememberedSummaryHeight(ViewerLayoutPath(folders_)).value_or(0);
    setWindowTitle(QStringLiteral("Data Memory"));
    setModal(true);
    resize(kDesignWidth, kDesignHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBar = new ToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    closeAction = new QAction(DrawToolImage(ToolImage::Close), QStringLiteral("Close"), this);
    closeAction->setObjectName(QStringLiteral("closeAction"));
    closeAction->setToolTip(QStringLiteral("Close window"));
    connect(closeAction, &QAction::triggered, this, &DataMemoryViewer::closeWindow);
    printAction = new QAction(DrawToolImage(ToolImage::Print), QStringLiteral("Print"), this);
    printAction->setObjectName(QStringLiteral("printAction"));
    printAction->setToolTip(QStringLiteral("Print diagram"));
    connect(printAction, &QAction::triggered, this, &DataMemoryViewer::printSession);
    toolBar->addButton(closeAction);
    toolBar->addSeparatorItem();
    toolBar->addButton(printAction);
    printAction->setShortcut(QKeySequence::Print);
    addAction(printAction);  // Ctrl+P anywhere in the window
    toolBar->addSeparatorItem();
    exportMenu = new QMenu(this);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    exportMenu->addAction(QStringLiteral("Session as CSV\u2026"), this,
                          [this] { exportWithDialog(ExportKind::SessionCsv); });
    exportMenu->addAction(QStringLiteral("All Sessions as CSV\u2026"), this,
                          [this] { exportWithDialog(ExportKind::AllSessionsCsv); });
    exportMenu->addAction(QStringLiteral("Diagram as PNG\u2026"), this,
                          [this] { exportWithDialog(ExportKind::Png); });
    exportMenu->addAction(QStringLiteral("Diagram as PDF\u2026"), this,
                          [this] { exportWithDialog(ExportKind::Pdf); });
    exportAction = new QAction(QStringLiteral("Export"), this);
    exportAction->setObjectName(QStringLiteral("exportAction"));
    exportAction->setToolTip(QStringLiteral("Export the session or all sessions (Ctrl+E)"));
    exportAction->setMenu(exportMenu);
    // The shortcut works because the action is added to the tool bar just below; an action that
    // sits on no widget gets no shortcut events.
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    toolBar->addAction(exportAction);
    exportButton = MenuButton(toolBar, exportAction);
    reportMenu = new QMenu(this);
    reportMenu->setObjectName(QStringLiteral("reportMenu"));
    reportMenu->addAction(QStringLiteral("Selected Session\u2026"), this,
                          [this] { reportWithDialog(false); });
    reportMenu->addAction(QStringLiteral("All Sessions\u2026"), this,
                          [this] { reportWithDialog(true); });
    reportAction = new QAction(QStringLiteral("Report\u2026"), this);
    reportAction->setObjectName(QStringLiteral("reportAction"));
    reportAction->setToolTip(
        QStringLiteral("Incident report of the session or of all sessions (Ctrl+R)"));
    reportAction->setMenu(reportMenu);
    reportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    toolBar->addAction(reportAction);
    reportButton = MenuButton(toolBar, reportAction);
    // The shortcuts open the menus under their buttons; a click on a button opens it itself.
    connect(exportAction, &QAction::triggered, this,
            [this] { PopupUnder(exportMenu, exportButton); });
    connect(reportAction, &QAction::triggered, this,
            [this] { PopupUnder(reportMenu, reportButton); });
    layout->addWidget(toolBar);

    pages = new PageControl(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages, 1);
    buildDiagramPage();
    // Built whatever debugTabs_ says: loadFile clears and fills hexView, recordLog and
    // sessionTable without asking whether the tabs are shown.
    buildDebugPage();
    // What a cut file lacks stands on its own line, so that no export message hides it.
    noticeLabel = new QLabel(this);
    noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel->setTextFormat(Qt::PlainText);
    noticeLabel->setWordWrap(true);
    noticeLabel->setContentsMargins(6, 2, 6, 2);
    noticeLabel->hide();
    layout->addWidget(noticeLabel);
    statusLine = new QStatusBar(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setSizeGripEnabled(false);
    layout->addWidget(statusLine);

    buildWindow();
}

DataMemoryViewer::~DataMemoryViewer() = default;

// Stacks the white header over a row that holds the splitter on the left and the session list on
// the right. In the splitter, index 0 is the chart column and index 1 the summary pane; sizes,
// stretch factors and placeSummarySplit rely on that order.
void DataMemoryViewer::buildDiagramPage()
{
    diagramPage = new QWidget;
    diagramPage->setObjectName(QStringLiteral("diagramPage"));
    pages->addPage(diagramPage, QStringLiteral("Diagram"));
    auto* page = new QVBoxLayout(diagramPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    headerPanel = new Panel(diagramPage);
    headerPanel->setObjectName(QStringLiteral("headerPanel"));
    headerPanel->setColor(Qt::white);
    headerPanel->setFixedHeight(kHeaderHeight);
    page->addWidget(headerPanel);

    const int h = kLabelHeight;
    // Captions and values form two pairs of columns. On the left the caption spans x 12 to 190 and
    // the value 192 to 418, so the right-hand captions can start at 420.
    serialCaption = HeaderLabel(headerPanel, QStringLiteral("serialCaption"),
                                QStringLiteral("Serial #:"), {12, 6, 178, h});
    serialLabel =
        HeaderLabel(headerPanel, QStringLiteral("serialLabel"), QString(), {192, 6, 226, h});
    tagCaption = HeaderLabel(headerPanel, QStringLiteral("tagCaption"), QStringLiteral("TAG:"),
                             {12, 24, 178, h});
    tagLabel = HeaderLabel(headerPanel, QStringLiteral("tagLabel"), QString(), {192, 24, 226, h});
    uploadTimeCaption = HeaderLabel(headerPanel, QStringLiteral("uploadTimeCaption"),
                                    QStringLiteral("Instrument Upload Time:"), {12, 42, 178, h});
    uploadTimeLabel =
        HeaderLabel(headerPanel, QStringLiteral("uploadTimeLabel"), QString(), {192, 42, 226, h});
    pressurizationsCaption =
        HeaderLabel(headerPanel, QStringLiteral("pressurizationsCaption"),
                    QStringLiteral("Cumulative pressurizations:"), {420, 6, 202, h});
    pressurizationsLabel = HeaderLabel(headerPanel, QStringLiteral("pressurizationsLabel"),
                                       QString(), {624, 6, 150, h});
    cumulativeTimeCaption = HeaderLabel(headerPanel, QStringLiteral("cumulativeTimeCaption"),
                                        QStringLiteral("Cumulative Time:"), {420, 24, 202, h});
    cumulativeTimeLabel = HeaderLabel(headerPanel, QStringLiteral("cumulativeTimeLabel"), QString(),
                                      {624, 24, 139, h});
    identifierCaption = HeaderLabel(headerPanel, QStringLiteral("identifierCaption"),
                                    QStringLiteral("Identifier:"), {780, 54, 160, h});
    identifierLabel =
        HeaderLabel(headerPanel, QStringLiteral("identifierLabel"), QString(), {942, 54, 60, h});
    // The tag row belongs to files without sessions; the identifier is never shown.
    tagCaption->hide();
    tagLabel->hide();
    identifierCaption->hide();
    identifierLabel->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    page->addLayout(row, 1);

    // The chart with the selected session's figures under it, above the summary of all.
    chartSplitter = new QSplitter(Qt::Vertical, diagramPage);
    chartSplitter->setObjectName(QStringLiteral("chartSplitter"));
    chartSplitter->setChildrenCollapsible(true);
    row->addWidget(chartSplitter, 1);
    auto* chartColumn = new QWidget(chartSplitter);
    auto* chartLayout = new QVBoxLayout(chartColumn);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(0);
    // Lanes keep the height their labels need: on a low screen the chart scrolls instead.
    chartScroll = new QScrollArea(chartColumn);
    chartScroll->setObjectName(QStringLiteral("chartScroll"));
    // The chart grows with the scroll area but is not squeezed below its own minimum height; when
    // the area is lower than that, the vertical scroll bar appears.
    chartScroll->setWidgetResizable(true);
    chartScroll->setFrameShape(QFrame::NoFrame);
    chartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chartScroll->setFocusPolicy(Qt::NoFocus);
    chartScroll->setBackgroundRole(QPalette::Base);
    // This floor also enters the chart column's minimumSizeHint, which placeSummarySplit keeps
    // free for the chart when a remembered height is used.
    chartScroll->setMinimumHeight(80);
    chart = new SessionChart;
    chart->setUnits(units_);
    chartScroll->setWidget(chart);
    chartLayout->addWidget(chartScroll, 1);
    // Until the technician has zoomed or panned once, a line says how.
    chartHint = new QLabel(
        QStringLiteral("Wheel or drag to zoom, right-drag or Shift+drag to pan, Home to reset"),
        chartColumn);
    chartHint->setObjectName(QStringLiteral("chartHint"));
    chartHint->setContentsMargins(8, 2, 8, 4);
    chartHint->setStyleSheet(QStringLiteral("color: #505050; background: white;"));
    chartLayout->addWidget(chartHint);
    // Nothing in loadFile shows the hint again, so once hidden it stays away even when the window
    // is shown a second time.
    connect(chart, &SessionChart::navigated, chartHint, &QLabel::hide);
    // The figures take the same room whatever their number of lines, so that the chart keeps
    // its height from one session to the next; more lines than that scroll.
    statsBox = new QScrollArea(chartColumn);
    statsBox->setObjectName(QStringLiteral("statsBox"));
    statsBox->setWidgetResizable(true);
    statsBox->setFrameShape(QFrame::NoFrame);
    statsBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statsBox->setFocusPolicy(Qt::NoFocus);
    auto* statsPage = new QWidget;
    // The page is white as well as the label, so the box does not turn grey while statsLabel is
    // hidden for want of a selected session.
    statsPage->setAutoFillBackground(true);
    QPalette pagePalette = statsPage->palette();
    pagePalette.setColor(QPalette::Window, Qt::white);
    statsPage->setPalette(pagePalette);
    auto* statsLayout = new QVBoxLayout(statsPage);
    statsLayout->setContentsMargins(0, 0, 0, 0);
    statsLabel = new QLabel(statsPage);
    statsLabel->setObjectName(QStringLiteral("statsLabel"));
    statsLabel->setWordWrap(true);
    statsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statsLabel->setContentsMargins(10, 4, 10, 6);
    statsLabel->setAutoFillBackground(true);
    QPalette statsPalette = statsLabel->palette();
    statsPalette.setColor(QPalette::Window, Qt::white);
    statsLabel->setPalette(statsPalette);
    statsLayout->addWidget(statsLabel);
    // Takes up the spare height, so that a short text stays at the top of the box.
    statsLayout->addStretch(1);
    statsBox->setWidget(statsPage);
    // The 10 is the label's top and bottom margin (4 + 6), the 2 a little slack. With a line
    // spacing of 16 pixels the box is 5 * 16 + 12 = 92 high.
    statsBox->setFixedHeight(kFigureLines * statsLabel->fontMetrics().lineSpacing() + 10 + 2);
    chartLayout->addWidget(statsBox);
    chartSplitter->addWidget(chartColumn);
    buildSummaryPane(chartSplitter);
    // The Summary keeps its height as the window changes; the chart takes the rest. It keeps at
    // least two rows.
    chartSplitter->setChildrenCollapsible(false);
    chartSplitter->setStretchFactor(0, 1);
    chartSplitter->setStretchFactor(1, 0);
    // Installed after both panes exist: a resize event leads to placeSummarySplit, which uses the
    // chart, the hint, the figures box and the summary table.
    chartSplitter->installEventFilter(this);
    // The signal comes from dragging the handle, not from setSizes, so the placing done by
    // placeSummarySplit is not mistaken for the technician's choice. From the first drag on,
    // eventFilter leaves the split alone.
    connect(chartSplitter, &QSplitter::splitterMoved, this, [this] {
        rememberedSummary_ = chartSplitter->sizes().value(1);
        summaryMoved_ = true;
    });
    connect(chart, &SessionChart::printRequested, this, &DataMemoryViewer::printSession);
    connect(chart, &SessionChart::exportRequested, this, &DataMemoryViewer::exportChooseKind);
    connect(chart, &SessionChart::reportRequested, this,
            [this] { reportMenu->popup(QCursor::pos()); });

    sessionPanel = new Panel(diagramPage);
    sessionPanel->setObjectName(QStringLiteral("sessionPanel"));
    sessionPanel->setFixedWidth(kSessionPanelWidth);
    row->addWidget(sessionPanel);
    auto* side = new QVBoxLayout(sessionPanel);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    sessionTitleBar = new Panel(sessionPanel);
    sessionTitleBar->setObjectName(QStringLiteral("sessionTitleBar"));
    sessionTitleBar->setColor(Colors().selection);
    sessionTitleBar->setCaptionColor(Qt::white);
    sessionTitleBar->setFont(HeaderFont());
    sessionTitleBar->setCaption(QStringLiteral("Session"));
    sessionTitleBar->setFixedHeight(25);
    side->addWidget(sessionTitleBar);

    sessionList = new ListView(sessionPanel);
    sessionList->setObjectName(QStringLiteral("sessionList"));
    sessionList->addColumn(QStringLiteral("Session"), 150);
    sessionList->setColumnHeadersVisible(false);
    // The one column spans the list: a click anywhere on a row hits the row, and the highlight
    // covers all of it.
    sessionList->header()->setStretchLastSection(true);
    sessionList->setBorderVisible(false);
    sessionList->setBackgroundColor(Colors().fieldNormal);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setStyleHint(QFont::SansSerif);
    listFont.setPixelSize(12);
    sessionList->setFont(listFont);
    side->addWidget(sessionList, 1);
    // Row changes arrive here with a selected flag, and selectSession handles both choosing and
    // leaving a row.
    connect(sessionList, &ListView::itemSelected, this, &DataMemoryViewer::selectSession);
}

// `parent` has to be a QSplitter: the cast at the end is unchecked. The chart column must have
// been added before, so that this pane becomes index 1.
void DataMemoryViewer::buildSummaryPane(QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("summaryPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    summaryTitleBar = new Panel(pane);
    summaryTitleBar->setObjectName(QStringLiteral("summaryTitleBar"));
    summaryTitleBar->setColor(Colors().selection);
    summaryTitleBar->setCaptionColor(Qt::white);
    summaryTitleBar->setFont(HeaderFont());
    summaryTitleBar->setCaption(QStringLiteral("Summary"));
    summaryTitleBar->setFixedHeight(25);
    layout->addWidget(summaryTitleBar);
    summaryTable = new QTableWidget(pane);
    summaryTable->setObjectName(QStringLiteral("summaryTable"));
    summaryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    summaryTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    summaryTable->setSelectionMode(QAbstractItemView::SingleSelection);
    summaryTable->verticalHeader()->setVisible(false);
    // Rows as high as their text needs, so that six of them fit under the chart.
    summaryTable->verticalHeader()->setDefaultSectionSize(summaryTable->fontMetrics().height() + 8);
    summaryTable->horizontalHeader()->setStretchLastSection(true);
    summaryTable->setAlternatingRowColors(true);
    summaryTable->setFrameShape(QFrame::NoFrame);
    QPalette palette = summaryTable->palette();
    palette.setColor(QPalette::Base, Colors().fieldNormal);
    summaryTable->setPalette(palette);
    layout->addWidget(summaryTable, 1);
    // A first value, taken while the table has no columns yet. placeSummarySplit sets it again
    // once the headings and column widths are known.
    pane->setMinimumHeight(summaryHeightFor(kSummaryLeastRows));
    // Reacts to clicks, not to selection changes, so the selectRow in selectSession does not come
    // back here.
    connect(summaryTable, &QTableWidget::cellClicked, this,
            [this](int tableRow, int) { summaryRowClicked(tableRow); });
    static_cast<QSplitter*>(parent)->addWidget(pane);
}

// Put together anew on each call, because the rated pressure comes from content_ and changes with
// loading. The summary table and the figures under the chart both use it, so they are worked out
// from the same limits and capacity.
StatsOptions DataMemoryViewer::statsOptionsOf() const
{
    StatsOptions options = StatsOptionsFor(content_.ratedPressurePsi, lowAirPercent_);
    options.freeAirLitres = freeAirLitres_;
    return options;
}

// Rebuilds the table from content_, so it has to run after the file is decoded. Rows are entered
// in file order, which makes the loop index the session index that each cell carries along when
// the table is sorted.
void DataMemoryViewer::fillSummary()
{
    // With sorting on, setItem could move a row as soon as its sort column is filled, and the
    // remaining cells would land in another session's row.
    summaryTable->setSortingEnabled(false);
    // Removes the headings along with the cells, so the titles are set again below.
    summaryTable->clear();
    const QStringList titles = SummaryColumnTitles(units_);
    summaryTable->setColumnCount(int(titles.size()));
    summaryTable->setHorizontalHeaderLabels(titles);
    const QList<QList<SummaryCell>> rows = SummaryRows(
        content_.walk.sessions, statsOptionsOf(), content_.oldFirmware, clock_.today(), units_);
    summaryTable->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const SummaryCell& cell = rows.at(r).at(c);
            // The table takes ownership in setItem and deletes the item when it is cleared or
            // refilled.
            auto* item = new SummaryItem;
            item->setData(Qt::DisplayRole, cell.text);
            item->setData(kSortRole, cell.sortKey);
            item->setData(Qt::UserRole, r);  // the session's index in file order
            if (SummaryColumnRightAligned(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            summaryTable->setItem(r, c, item);
        }
    }
    // Widths with room for the sort arrow, so that a sorted heading is not cut.
    summaryTable->horizontalHeader()->setSortIndicatorShown(true);
    summaryTable->resizeColumnsToContents();
    summaryTable->setSortingEnabled(true);
    // Column -1 leaves no heading marked with the sort arrow until one is clicked.
    summaryTable->sortByColumn(-1, Qt::AscendingOrder);
}

// Adds up title bar, headings, rows, frame and 2 pixels of slack. With headings and rows of 24
// pixels and no frame, two rows need 25 + 24 + 48 + 2 = 99 and six rows 195. The result depends on
// the current column widths and on the viewport width, so it can change after filling or resizing.
int DataMemoryViewer::summaryHeightFor(int rows) const
{
    const QHeaderView* header = summaryTable->horizontalHeader();
    int height = summaryTitleBar->height() + header->sizeHint().height()
                 + rows * summaryTable->verticalHeader()->defaultSectionSize()
                 + 2 * summaryTable->frameWidth() + 2;
    // Columns wider than the pane bring a scroll bar along.
    if (header->length() > summaryTable->viewport()->width())
        height += summaryTable->horizontalScrollBar()->sizeHint().height();
    return height;
}

// Divides the splitter's height between chart and summary. A remembered height is the starting
// point if there is one, otherwise the height for the rows present; either way the summary keeps
// its least height and the chart column gets its share first. Called after loading, when the row
// count has changed, and on each resize before the first drag.
void DataMemoryViewer::placeSummarySplit()
{
    const int total = chartSplitter->height();
    // Before the first layout there is no height to divide; a later resize event brings the call
    // back.
    if (total <= 0)
        return;
    // An empty table counts as 2 rows, 4 sessions as 4, and 12 sessions as 6, the rest being
    // scrolled.
    const int rows = qBound(kSummaryLeastRows, summaryTable->rowCount(), kSummaryRows);
    const int least = summaryHeightFor(kSummaryLeastRows);
    // Set again because a horizontal scroll bar, needed or not depending on the columns, changes
    // the least height.
    summaryTable->parentWidget()->setMinimumHeight(least);
    int wanted = rememberedSummary_ > 0 ? rememberedSummary_ : summaryHeightFor(rows);
    // Unless the technician chose otherwise, the chart comes first: on a low screen the
    // Summary gives up rows (down to two) before the chart has to scroll.
    const int chartWanted =
        rememberedSummary_ > 0
            ? chartSplitter->widget(0)->minimumSizeHint().height()
            : chart->minimumHeight() + chartHint->sizeHint().height() + statsBox->height();
    // The outer qMax makes the least height win over the chart. With 99 as least, 195 wanted and
    // 450 for the chart, a total of 600 leaves the summary 150; a total of 500 would leave 50, so
    // it gets 99 and the chart scrolls.
    wanted = qMax(least, qMin(wanted, total - chartWanted));
    // The handle's own width is not taken off; QSplitter fits the two sizes to the room it really
    // has.
    chartSplitter->setSizes({total - wanted, wanted});
}

bool DataMemoryViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager may size the window more than once as it shows it (placed, then
    // maximised): the split follows each size until the technician moves it.
    if (watched == chartSplitter && event->type() == QEvent::Resize && !summaryMoved_)
        placeSummarySplit();
    // The event goes on to the splitter, which still has to lay out its panes. The filter runs
    // before that, but the splitter's height is already the new one.
    return QDialog::eventFilter(watched, event);
}

// Closing by button, by Escape or by the tool bar ends here, since QDialog turns a close into a
// reject. A height is written only if the handle was dragged in this window, so an automatic
// placing does not become a remembered one.
void DataMemoryViewer::done(int result)
{
    if (summaryMoved_ && rememberedSummary_ > 0)
        RememberSummaryHeight(ViewerLayoutPath(folders_), rememberedSummary_);
    QDialog::done(result);
}

// After sorting, the table row is not the session index, so the index is read from the cell. If
// session 5 has been sorted to the top, a click on row 0 selects list row 5. The list is changed
// and not the chart, so that list, chart and table stay in step.
void DataMemoryViewer::summaryRowClicked(int tableRow)
{
    const QTableWidgetItem* item = summaryTable->item(tableRow, 0);
    if (!item)
        return;
    sessionList->setSelectedRow(item->data(Qt::UserRole).toInt());
}

void DataMemoryViewer::buildWindow()
{
    pages->setTabsVisible(debugTabs_);
    // Hidden tabs take no focus: Tab would stop at them and go no further.
    pages->setFocusPolicy(debugTabs_ ? Qt::TabFocus : Qt::NoFocus);
    pages->setCurrentIndex(0);
    // Fitted before the maximised state is added, so that the size the window returns to when
    // restored suits the screen as well.
    FitToScreen(this);
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Loading on those would throw away the selection, so they are passed over; hiding and
// showing the window by code does load the file again.
void DataMemoryViewer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        loadFile();
}

void DataMemoryViewer::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window as its close button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeWindow();
        // The key is used up here, so QDialog does not also act on Escape. With a modifier held it
        // goes to QDialog like other keys.
        return;
    }
    QDialog::keyPressEvent(event);
}

// Empties the window, then fills it as far as the file allows. There are three ways out: an
// unreadable file leaves dashes in the header, an unreadable status block leaves just serial
// number and upload time, and otherwise totals, service pages, list, summary and chart are filled.
// Emptying comes first so that neither early return leaves values of an earlier showing behind.
void DataMemoryViewer::loadFile()
{
    chart->clearSeries();
    chart->setTitle({});
    // Series 2 is the temperature curve, switched off when the settings ask for charts without it.
    chart->setSeriesActive(2, withTemperature_);
    hexView->clear();
    // A second showing starts from scratch as well.
    recordLog->clear();
    sessionTable->clearItems();
    sessionList->clearItems();
    tagCaption->hide();
    tagLabel->hide();
    tagLabel->clear();
    pressurizationsLabel->clear();
    cumulativeTimeLabel->clear();
    // Put back to its initial state before reading, so that content() and the notices do not
    // describe the previous file if reading fails.
    content_ = DataMemoryContent();
    showNotices();
    statsLabel->clear();
    statsLabel->hide();
    summaryTable->setRowCount(0);

    QByteArray bytes;
    QString readError;
    if (!ReadDataMemoryFile(filePath_, &bytes, &readError)) {
        serialLabel->setText(QStringLiteral("----"));
        uploadTimeLabel->setText(QStringLiteral("----"));
        messages_.show(readError, DialogKind::Error, DialogButton::OK);
        return;
    }

    // Decodes the whole file in one go; the steps below just present content_ and do not parse the
    // bytes again, the hex view apart.
    content_ = LoadDataMemory(bytes, filePath_);
    showNotices();
    const UploadHeader& hd = content_.header;
    // Worked out before statusOk is checked, because serial number and upload time come from the
    // upload header, which is filled even when the status block is not. The totals in it are shown
    // only after that check.
    const HeaderSummary summary =
        MakeHeaderSummary(hd.present, hd.serial, hd.uploadDate, hd.uploadTime,
                          content_.status.cumulativePressurizations, content_.status.cumulativeTime,
                          !content_.walk.sessions.isEmpty(), content_.firstNameTag);
    serialLabel->setText(summary.serial);
    uploadTimeLabel->setText(summary.uploadTime);
    if (!content_.statusOk) {
        // The firmware version cannot be read: loading ends here.
        messages_.show(content_.error, DialogKind::Error, DialogButton::OK);
        return;
    }
    cumulativeTimeLabel->setText(summary.cumulativeTime);
    pressurizationsLabel->setText(summary.cumulativePressurizations);

    hexView->setPlainText(HexViewLines(bytes, content_.dataStart).join(QLatin1Char('\n')));
    // Shows the first line; the same is done for the record log below.
    hexView->moveCursor(QTextCursor::Start);

    recordLog->setPlainText(RecordLogLines(content_.walk).join(QLatin1Char('\n')));
    recordLog->moveCursor(QTextCursor::Start);
    for (const SessionRow& r : SessionTableRows(content_.walk.sessions))
        sessionTable->addItem(r.caption, r.subItems, r.minuteLines);
    for (const SessionRow& r :
         SessionListRows(content_.walk.sessions, content_.oldFirmware, clock_.today()))
        sessionList->addItem(r.caption, r.subItems, r.minuteLines);
    // Starts without a selection; a session is chosen below only if the creator named a start
    // time.
    sessionList->setSelectedRow(-1);

    // The tag takes the place of sessions: it is looked for only when the file yields none.
    if (summary.tagVisible) {
        tagLabel->setText(summary.tag);
        tagCaption->show();
        tagLabel->show();
    }
    // Has to come before placeSummarySplit, which reads the row count and the column widths.
    fillSummary();
    chart->setupChartAxes(withTemperature_);
    chart->replot();
    // Called directly because filling the table changes the wanted height without any resize
    // event.
    placeSummarySplit();
    // List rows and decoded sessions are one to one.
    for (int i = 0; selectStart_ && i < content_.walk.sessions.size(); ++i)
        if (content_.walk.sessions.at(i).startMinutes == *selectStart_)
            sessionList->setSelectedRow(i);
}

// Runs twice per loading: with empty content to take away old notices, and again after decoding.
// Several notices become one wrapped paragraph, and without any the line takes no room.
void DataMemoryViewer::showNotices()
{
    noticeLabel->setText(content_.notices.join(QLatin1Char(' ')));
    noticeLabel->setVisible(!content_.notices.isEmpty());
    // A warning, not a remark: it stands out from the window's grey.
    noticeLabel->setStyleSheet(content_.complete() ? QString()
                                                   : QStringLiteral("QLabel { color: #9c0006; "
                                                                    "font-weight: bold; }"));
}

// Only records the path and derives the names from it; reading waits until the window is shown.
void DataMemoryViewer::setFileName(const QString& path)
{
    filePath_ = path;
    // Drops the last extension only: "12345_20261214_0930.DataLog" gives "12345_20261214_0930",
    // and "a.b.DataLog" gives "a.b".
    nameBase_ = QFileInfo(path).completeBaseName();
    // The start and the capacity belong to the log set before and must not be applied to another
    // file.
    selectStart_.reset();
    freeAirLitres_.reset();
    setWindowTitle(path.isEmpty() ? QStringLiteral("Data Memory")
                                  : QStringLiteral("Data Memory - ") + QFileInfo(path).fileName());
}

void DataMemoryViewer::setDataLog(const DataLogToShow& log)
{
    // Must come first: setFileName resets the start and the capacity and sets name and caption
    // from the file, all of which the lines below replace.
    setFileName(log.path);
    if (!log.title.isEmpty()) {
        nameBase_ = log.title;
        setWindowTitle(QStringLiteral("Data Memory - ") + log.title);
    }
    // loadFile compares this with each session's startMinutes. Without a match nothing is
    // selected; if several sessions share the start, the last of them stays selected.
    selectStart_ = log.sessionStart;
    freeAirLitres_ = log.freeAirLitres;
    // A preset for the time before loading; loadFile overwrites it with the file's serial number,
    // or with dashes if the file cannot be read.
    serialLabel->setText(log.serial);
    for (QLabel* label :
         {identifierLabel, uploadTimeLabel, pressurizationsLabel, cumulativeTimeLabel})
        label->clear();
}

// Shows one session in the chart, under it and in the summary table, or empties all three when the
// row is deselected or out of range. The old curves and figures go first, so a session without
// figures does not keep those of the one before.
void DataMemoryViewer::selectSession(int row, bool selected)
{
    chart->clearSeries();
    statsLabel->clear();
    statsLabel->hide();
    // Row -1, which loadFile sets after filling the list, ends here too.
    if (!selected || row < 0 || row >= sessionList->itemCount()) {
        summaryTable->clearSelection();
        chart->setTitle({});
        chart->replot();
        return;
    }
    // List rows and decoded sessions are one to one: both hold every session with a minute.
    if (row < content_.walk.sessions.size()) {
        const Session& session = content_.walk.sessions.at(row);
        ShowSession(*chart, session, SessionTitle(session, content_.oldFirmware, clock_.today()));
        // The reading names the date the list and the title show.
        chart->setReadingStart(ShownStart(session, content_.oldFirmware, clock_.today()));
        // Without a value the label stays hidden and no time left is given to the chart.
        const std::optional<SessionStats> stats = ComputeSessionStats(session, statsOptionsOf());
        if (stats) {
            statsLabel->setText(StatsSentences(session, *stats, units_).join(QStringLiteral("\n")));
            statsLabel->show();
            chart->setTimeLeft(stats->timeLeft);
        }
        // The session's table row has to be searched for, because sorting may have moved it; the
        // index kept in the first cell identifies it.
        for (int r = 0; r < summaryTable->rowCount(); ++r) {
            const QTableWidgetItem* item = summaryTable->item(r, 0);
            if (item && item->data(Qt::UserRole).toInt() == row && !item->isSelected()) {
                // Keeps the table's own signals quiet while it merely follows the list. A row that
                // is already selected, as after a click in the table, is not touched at all.
                const QSignalBlocker quiet(summaryTable);
                summaryTable->selectRow(r);
            }
        }
    }
    // One redraw after title, curves and time left are all set.
    chart->replot();
}

// Goes through close() like the window's own button, so done runs and a dragged summary height is
// stored.
void DataMemoryViewer::closeWindow()
{
    close();
}

}  // namespace vek
