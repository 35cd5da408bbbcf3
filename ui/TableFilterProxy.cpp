#include "ui/TableFilterProxy.h"

#include "ui/TableModel.h"

#include <cmath>

namespace bso::ui {

TableFilterProxy::TableFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(SortKeyRole);
    setFilterRole(Qt::DisplayRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Rows arriving by incremental loading are filtered and sorted on entry.
    setDynamicSortFilter(true);
}

void TableFilterProxy::setFilterText(const QString& text)
{
    filterText = text;
    // Matching is ours (filterAcceptsRow); the base setter only re-runs it.
    setFilterFixedString(text);
}

void TableFilterProxy::setColumnScope(int column)
{
    columnScope = column;
    invalidateFilter();
}

void TableFilterProxy::setMatcher(std::shared_ptr<const core::RowMatcher> rules)
{
    matcher = std::move(rules);
    invalidateFilter();
}

int TableFilterProxy::filterMatchCount() const
{
    return rowCount(QModelIndex());
}

bool TableFilterProxy::cellMatches(int sourceRow, int column, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, column, sourceParent);
    if (matcher)
        return matcher->matchesCell(index.data(Qt::DisplayRole).toString().toStdString());
    return index.data(Qt::DisplayRole).toString().contains(filterText, Qt::CaseInsensitive);
}

bool TableFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (filterText.isEmpty())
        return true;
    if (!sourceModel())
        return false;
    if (columnScope >= 0)
        return cellMatches(sourceRow, columnScope, sourceParent);

    const int columns = sourceModel()->columnCount(sourceParent);
    for (int column = 0; column < columns; ++column) {
        if (cellMatches(sourceRow, column, sourceParent))
            return true;
    }
    return false;
}

bool TableFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant l = left.data(SortKeyRole);
    const QVariant r = right.data(SortKeyRole);
    if (l.typeId() == QMetaType::Double && r.typeId() == QMetaType::Double) {
        const double a = l.toDouble();
        const double b = r.toDouble();
        const bool aNaN = std::isnan(a);
        const bool bNaN = std::isnan(b);
        // The base sorts descending through the reversed comparison, so NaN
        // has to compare "small" there to end up last in both orders.
        if (aNaN && bNaN)
            return false;
        if (aNaN)
            return sortOrder() == Qt::DescendingOrder;
        if (bNaN)
            return sortOrder() == Qt::AscendingOrder;
        return a < b;
    }
    return QString::localeAwareCompare(l.toString(), r.toString()) < 0;
}

} // namespace bso::ui
