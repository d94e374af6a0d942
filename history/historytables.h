#pragma once
// The History tool's tables: sorted by a click on a column heading, numbers and times by their
// values, serials and firmware by their digits, a missing value at one end.
#include <QDateTime>
#include <QStringList>
#include <QTableWidgetItem>
#include <QTreeWidgetItem>
#include <QVariant>

class QTableWidget;
class QWidget;

namespace vek {

// The value a cell sorts by (a number, or a time in milliseconds); none for a missing value,
// which sorts below every value. Cells without one sort by their text.
inline constexpr int kSortRole = Qt::UserRole + 2;

// Digit runs compare as numbers ("999" before "1001", firmware "3.9" before "3.13"), the rest
// without regard to letter case.
bool NaturalLess(const QString& a, const QString& b);

// A cell sorting by kSortRole where it has one, else by its text.
class SortItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override;
};

// A time line row sorting as SortItem, by the tree's sort column.
class SortTreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// A UTC time as a sort value; none when invalid.
QVariant TimeValue(const QDateTime& utc);

// A read-only table of whole rows, first sorted by sortColumn in order.
QTableWidget* NewTable(QWidget* parent, const QStringList& headers, const QString& name,
                       int sortColumn, Qt::SortOrder order);
QTableWidgetItem* Cell(const QString& text, bool right = false);
// A cell that sorts by value rather than by its text; an invalid value sorts as missing.
QTableWidgetItem* ValueCell(const QString& text, const QVariant& value, bool right = false);

}  // namespace vek
