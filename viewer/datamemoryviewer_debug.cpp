/*
 * Builds the page that shows a hex view, a record log and a session table, and opens a message box
 * with the stored lines of a double-clicked table row. AnchoredPage remembers the rectangle each
 * control had at the design size and recomputes its geometry on a resize. buildDebugPage creates
 * the page first, since the controls are made as its children and then handed to place(). The
 * table's double-click signal leads to showTableRowMinutes, which goes by the table's selection
 * rather than by the row in the signal.
 */
#include "viewer/datamemoryviewer.h"

#include "ui/colors.h"
#include "ui/controls.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QResizeEvent>

// The Debug page: the hex view, the record log and the session table.
namespace vek {

namespace {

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
        // The page takes the design size at once, so width() and height() start with no difference
        // from design_.
        resize(design);
    }

    // The anchors first count at the next resize event; until then the control sits at its design
    // rectangle. The list keeps plain pointers, so a placed control has to live as long as the
    // page can still be resized.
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
            // Each pass starts again from the design rectangle, so shrinking and growing the page
            // leaves no drift, even after the 20-pixel minimum has cut in. At 1103 by 792, dx and
            // dy are both 100: the record log grows from 967x289 to 1067x389, the session table
            // widens to 1061 and moves down by 100, and the hex view stays put.
            QRect r = item.rect;
            if (item.anchors & akRight) {
                // Anchored to both sides a control stretches; to the right alone it keeps its
                // width and moves.
                if (item.anchors & akLeft)
                    r.setWidth(qMax(20, r.width() + dx));
                else
                    r.translate(dx, 0);
            }
            if (item.anchors & akBottom) {
                if (item.anchors & akTop)
                    r.setHeight(qMax(20, r.height() + dy));
                else
                    r.translate(0, dy);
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
}  // namespace

void DataMemoryViewer::buildDebugPage()
{
    auto* sheet = new AnchoredPage(QSize(1003, 692), nullptr);
    debugPage = sheet;
    debugPage->setObjectName(QStringLiteral("debugPage"));
    pages->addPage(debugPage, QStringLiteral("Debug"));

    hexView = new Memo(sheet);
    hexView->setObjectName(QStringLiteral("hexView"));
    hexView->setReadOnly(true);
    hexView->setBorderVisible(false);
    hexView->setFont(HexFont());
    hexView->setBackgroundColor(Colors().fieldNormal);
    hexView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sheet->place(hexView, {12, 6, 817, 223}, AnchoredPage::akLeft | AnchoredPage::akTop);

    recordLog = new Memo(sheet);
    recordLog->setObjectName(QStringLiteral("recordLog"));
    recordLog->setBorderVisible(true);
    recordLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sheet->place(recordLog, {6, 234, 967, 289},
                 AnchoredPage::akLeft | AnchoredPage::akTop | AnchoredPage::akRight
                     | AnchoredPage::akBottom);

    sessionTable = new ListView(sheet);
    sessionTable->setObjectName(QStringLiteral("sessionTable"));
    sessionTable->addColumn(QStringLiteral("Date"), 100);
    sessionTable->addColumn(QStringLiteral("incident"), 300);
    sessionTable->addColumn(QString(), 150);
    sessionTable->addColumn(QString(), 150);
    sessionTable->addColumn(QString(), 70);
    sessionTable->addColumn(QString(), 100);
    sessionTable->setBorderVisible(false);
    sessionTable->setBackgroundColor(Colors().fieldNormal);
    sheet->place(sessionTable, {12, 534, 961, 150},
                 AnchoredPage::akLeft | AnchoredPage::akRight | AnchoredPage::akBottom);
    connect(sessionTable, &ListView::rowDoubleClicked, this,
            [this](int) { showTableRowMinutes(); });
}

void DataMemoryViewer::showTableRowMinutes()
{
    const int row = sessionTable->selectedRow();
    if (row < 0)
        return;
    const QStringList lines = sessionTable->itemData(row).toStringList();
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    lines.join(QLatin1Char('\n')), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("MinuteLinesBox"));
    box.exec();
}
}  // namespace vek
