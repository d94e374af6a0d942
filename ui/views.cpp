// Page control, tool bar, list view and memo of the in-house family.
#include <QCoreApplication>
#include <QHeaderView>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>

#include "ui/colors.h"
#include "ui/controls.h"

namespace vek {

// ---------------------------------------------------------------- PageControl

PageControl::PageControl(QWidget* parent) : QTabWidget(parent)
{
    setDocumentMode(true);
    tabBar()->setDrawBase(false);
    const ColorScheme& c = Colors();
    // Flat button tabs in the family's colours.
    setStyleSheet(
        QStringLiteral("QTabBar::tab { background: %1; border: 1px solid %2; padding: 3px 12px;"
                       " margin: 2px 2px 2px 0px; }"
                       "QTabBar::tab:selected { background: %3; }"
                       "QTabBar::tab:hover { background: %3; }")
            .arg(c.buttonFace.name(), c.border.name(), c.fieldFocused.name()));
}

void PageControl::setTabsVisible(bool visible)
{
    // Kept as a flag of its own for keyPressEvent(): the tab bar's isVisible() would also be false
    // while the whole window is hidden.
    tabsVisible_ = visible;
    tabBar()->setVisible(visible);
    // The page area takes the tab bar's room at once, not only at the next resize.
    QResizeEvent relayout(size(), size());
    // sendEvent() delivers before it returns and takes no ownership, so the event can live on the
    // stack. Old and new size are equal; the event serves only to make the base class lay out its
    // page again.
    QCoreApplication::sendEvent(this, &relayout);
}

void PageControl::keyPressEvent(QKeyEvent* event)
{
    // Without tabs the technician cannot switch pages, not even with Ctrl+Tab.
    if (!tabsVisible_
        && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab
            || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)
        && (event->modifiers() & Qt::ControlModifier)) {
        // Skipping the base class stops the page switch, and ignoring the event lets the key
        // travel on to the parent widget.
        event->ignore();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- ToolBar

ToolBar::ToolBar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 24));
    const ColorScheme& c = Colors();
    // The idle button has a transparent border of the same width as the hover border, so the icon
    // does not shift when the pointer enters.
    setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; padding: 2px; }"
                                 "QToolButton:hover { background: %1; border: 1px solid %2; }"
                                 "QToolButton:pressed { background: %3; border: 1px solid %2; }")
                      .arg(c.fieldFocused.name(), c.border.name(), c.buttonPressed.name()));
}

// The tool bar shows the action without taking ownership, so the action's owner must keep it
// alive. It is returned to let the caller create and keep it in one expression.
QAction* ToolBar::addButton(QAction* action)
{
    if (action->toolTip().isEmpty())
        action->setToolTip(action->text());
    addAction(action);
    return action;
}

// Replaces the base class's painting: a plain face with a shadow line in the last pixel row,
// height() - 1. The buttons are child widgets and paint themselves on top.
void ToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Colors().buttonFace);
    p.setPen(Colors().buttonShadow);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

// Coordinates are fractions of the size, so the images scale: at size 24 the door starts at x = 24
// * 0.15 = 3.6 and is 10.8 wide. The scheme colours are read at the time of the call; an icon
// already made keeps its old ones.
QIcon DrawToolImage(ToolImage image, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined content, so it must be cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QColor border = Colors().border;
    switch (image) {
    case ToolImage::Close: {
        // A door with an arrow leaving it.
        p.setPen(QPen(border, 1.2));
        p.setBrush(QColor(182, 99, 105));
        p.drawRect(QRectF(s * 0.15, s * 0.1, s * 0.45, s * 0.8));
        p.setBrush(border);
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.04, s * 0.04);
        QPen arrow(QColor(0, 146, 64), s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(arrow);
        // The shaft and both barbs end at the same point (0.9, 0.5), where the round caps merge
        // them into one tip.
        p.drawLine(QPointF(s * 0.55, s * 0.5), QPointF(s * 0.9, s * 0.5));
        p.drawLine(QPointF(s * 0.75, s * 0.35), QPointF(s * 0.9, s * 0.5));
        p.drawLine(QPointF(s * 0.75, s * 0.65), QPointF(s * 0.9, s * 0.5));
        break;
    }
    case ToolImage::Print:
        p.setPen(QPen(border, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.25, s * 0.08, s * 0.5, s * 0.35));
        p.setBrush(Colors().buttonShadow);
        // The order of drawing gives the depth: the body covers the end of the upper sheet (0.08 +
        // 0.35 = 0.43, below the body's top at 0.38), and the lower sheet is then drawn over the
        // body.
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.38, s * 0.84, s * 0.35), s * 0.06, s * 0.06);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.25, s * 0.6, s * 0.5, s * 0.32));
        p.drawLine(QPointF(s * 0.32, s * 0.72), QPointF(s * 0.68, s * 0.72));
        p.drawLine(QPointF(s * 0.32, s * 0.82), QPointF(s * 0.6, s * 0.82));
        break;
    case ToolImage::Open:
        p.setPen(QPen(border, 1.2));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(s * 0.08, s * 0.25, s * 0.84, s * 0.6));
        p.setBrush(QColor(250, 220, 120));
        // The front flap stands on the bottom edge of the back, 0.25 + 0.6 = 0.85, and leans to
        // the right.
        p.drawPolygon(QPolygonF({QPointF(s * 0.08, s * 0.85), QPointF(s * 0.22, s * 0.45),
                                 QPointF(s * 0.98, s * 0.45), QPointF(s * 0.92, s * 0.85)}));
        break;
    case ToolImage::Info:
        p.setPen(Qt::NoPen);
        p.setBrush(Colors().selection);
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s * 0.5, s * 0.3), s * 0.07, s * 0.07);
        // The stem is centred under the dot: 0.43 + 0.14 / 2 = 0.5.
        p.drawRect(QRectF(s * 0.43, s * 0.42, s * 0.14, s * 0.36));
        break;
    }
    // Painting has to be finished before the pixmap is copied into the icon.
    p.end();
    return QIcon(pm);
}

// ---------------------------------------------------------------- ListView

ListView::ListView(QWidget* parent) : QTreeWidget(parent)
{
    // A tree widget starts with one column; removing it makes the first addColumn() return index
    // 0.
    setColumnCount(0);
    setHeaderLabels({});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, Colors().selection);
    pal.setColor(QPalette::HighlightedText, Colors().selectionText);
    // The inactive group gets the same colours, so the selected row looks the same while another
    // window is active.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Colors().selection);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Colors().selectionText);
    setPalette(pal);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListView::selectionChangedRows);
}

int ListView::addColumn(const QString& caption, int width)
{
    const int index = columnCount();
    // The column must exist before its caption and width can be set.
    setColumnCount(index + 1);
    headerItem()->setText(index, caption);
    setColumnWidth(index, width);
    return index;
}

void ListView::setColumnHeadersVisible(bool visible)
{
    setHeaderHidden(!visible);
}

void ListView::setBorderVisible(bool visible)
{
    setFrameShape(visible ? QFrame::StyledPanel : QFrame::NoFrame);
}

void ListView::setBackgroundColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

// The caption goes to column 0 and subItems[i] to column i + 1; itemData hangs invisibly on column
// 0 under Qt::UserRole. The result is the new row's index: the fourth item added gives 3.
int ListView::addItem(const QString& caption, const QStringList& subItems, const QVariant& itemData)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, caption);
    for (int i = 0; i < subItems.size(); ++i)
        item->setText(i + 1, subItems[i]);
    item->setData(0, Qt::UserRole, itemData);
    // From here the tree owns the item. Filling it first means the view gets a finished row.
    addTopLevelItem(item);
    return topLevelItemCount() - 1;
}

void ListView::clearItems()
{
    // Removes the rows; the columns and their captions stay.
    clear();
}

QString ListView::caption(int row) const
{
    // topLevelItem() gives null for a row out of range, so a negative or too large row yields an
    // empty result here and in the two getters below.
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(0) : QString();
}

QString ListView::subItem(int row, int index) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // index does not count the caption: 0 reads column 1, the first sub item.
    return item ? item->text(index + 1) : QString();
}

QVariant ListView::itemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, Qt::UserRole) : QVariant();
}

int ListView::selectedRow() const
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : indexOfTopLevelItem(items.first());
}

void ListView::setSelectedRow(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    // A row that does not exist, such as the -1 from selectedRow(), clears the selection, so a
    // saved value can be passed back as it is.
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    // setCurrentItem() moves the keyboard position; this makes sure that the row is selected as
    // well.
    item->setSelected(true);
}

// Turns the model's selection change into one itemSelected() per row, whether mouse, keyboard or
// code caused it. Deselected rows come first: going from row 2 to row 5 emits (2, false), then (5,
// true).
void ListView::selectionChangedRows(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    auto rows = [](const QItemSelection& s) {
        QList<int> list;
        for (const QModelIndex& index : s.indexes()) {
            // A selected row brings one index per column, three in a list of three columns, so
            // repeated row numbers are dropped. Indexes with a parent are not top-level rows and
            // are skipped.
            if (!index.parent().isValid() && !list.contains(index.row()))
                list.append(index.row());
        }
        return list;
    };
    for (int row : rows(deselected))
        emit itemSelected(row, false);
    for (int row : rows(selected))
        emit itemSelected(row, true);
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    // A click into the empty part of the list clears the selection.
    if (!itemAt(event->position().toPoint())) {
        clearSelection();
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(event);
    // A double-click below the last row is reported too, with -1, so receivers must check the row.
    emit rowDoubleClicked(item ? indexOfTopLevelItem(item) : -1);
}

// ---------------------------------------------------------------- Memo

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Each line of text stays one line on screen; long ones are reached by scrolling sideways.
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void Memo::setBorderVisible(bool visible)
{
    setFrameShape(visible ? QFrame::StyledPanel : QFrame::NoFrame);
}

void Memo::setBackgroundColor(const QColor& color)
{
    // palette() gives a read-only reference, so a copy is changed and set back. Base is the role
    // that text and item views fill their background with.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

QStringList Memo::lines() const
{
    const QString text = toPlainText();
    // split() on an empty string would give a list with one empty line, hence the check. A final
    // line break does count: "a\n" gives "a" and an empty line.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

}  // namespace vek
