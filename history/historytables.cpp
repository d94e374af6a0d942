/*
 * Makes the item tables and gives them their order. NewTable returns a read-only table with
 * sorting switched on, Cell and ValueCell make its items, and ValueCell also stores a number under
 * kSortRole. When Qt sorts, it calls operator< of the items, which passes the sort value and text
 * of both sides to SortsBefore; two cells without values are left to NaturalLess. Since sorting is
 * on from the start, code that fills a table has to turn it off first and on again afterwards.
 */
#include "history/historytables.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>

namespace vek {

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool SortsBefore(const QVariant& a, const QString& aText, const QVariant& b, const QString& bText)
{
    // With a value on one side only, the side without it is the smaller: first when ascending,
    // last when descending.
    if (a.isValid() != b.isValid())
        return !a.isValid();
    if (a.isValid())
        return a.toDouble() < b.toDouble();
    return NaturalLess(aText, bText);
}

}  // namespace

bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsAsciiDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsAsciiDigit(b[ej]))
                ++ej;
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // Leading zeros go, but one digit stays: "007" becomes "7" and "000" becomes "0". The
            // longer run is then the larger number, so digits of any length compare without a
            // conversion that could overflow.
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size();
            // For "3.9" and "3.13" the first runs are equal and the loop goes on; then "9" is
            // shorter than "13" and sorts first.
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    // One text is used up, and the one with less left sorts first: "12" before "12a". Two equal
    // texts give false, as a sort's ordering requires.
    return a.size() - i < b.size() - j;
}

bool SortItem::operator<(const QTableWidgetItem& other) const
{
    return SortsBefore(data(kSortRole), text(), other.data(kSortRole), other.text());
}

bool SortTreeItem::operator<(const QTreeWidgetItem& other) const
{
    // An item outside a tree has no sort column to ask for and compares by its first.
    const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
    return SortsBefore(data(c, kSortRole), text(c), other.data(c, kSortRole), other.text(c));
}

QVariant TimeValue(const QDateTime& utc)
{
    return utc.isValid() ? QVariant(double(utc.toMSecsSinceEpoch())) : QVariant();
}

QTableWidget* NewTable(QWidget* parent, const QStringList& headers, const QString& name,
                       int sortColumn, Qt::SortOrder order)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    // Rows as high as their text needs: a tall window shows more of them.
    const int rowHeight = t->fontMetrics().height() + 6;
    t->verticalHeader()->setMinimumSectionSize(rowHeight);
    t->verticalHeader()->setDefaultSectionSize(rowHeight);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setAlternatingRowColors(true);
    // The indicator comes before setSortingEnabled, which sorts at once by the column and order
    // the indicator shows.
    t->horizontalHeader()->setSortIndicator(sortColumn, order);
    t->setSortingEnabled(true);
    return t;
}

QTableWidgetItem* Cell(const QString& text, bool right)
{
    auto* item = new SortItem(text);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* ValueCell(const QString& text, const QVariant& value, bool right)
{
    QTableWidgetItem* item = Cell(text, right);
    // Left unset, the role reads back as an invalid QVariant, which SortsBefore takes as missing.
    if (value.isValid())
        item->setData(kSortRole, value.toDouble());
    return item;
}

}  // namespace vek
