#include "ui/TableFilterProxy.h"

#include "ui/TableModel.h"

#include <algorithm>
#include <cmath>

namespace bso::ui {

TableFilterProxy::TableFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
    , collator(QLocale(QLocale::English))
{
    // English tailors nothing of the root collation (CLDR); QCollator over
    // the C locale would compare UTF-16 units instead.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseSensitive);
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

void TableFilterProxy::setTextOrder(core::TextOrder order)
{
    if (order == textOrder)
        return;
    textOrder = order;
    invalidate();
}

bool TableFilterProxy::textLess(const QString& left, const QString& right) const
{
    if (textOrder == core::TextOrder::Natural)
        return collator.compare(left, right) < 0;
    // UTF-16 units order as code points but for surrogates (characters
    // above U+FFFF) against U+E000..U+FFFF: at the first difference the
    // surrogates are moved above those, as ICU's code point order does.
    const auto mismatch = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    if (mismatch.first == left.end() || mismatch.second == right.end())
        return mismatch.second != right.end();
    const auto rank = [](QChar c) {
        const char16_t unit = c.unicode();
        return unit >= 0xE000 ? unit - 0x800 : (QChar::isSurrogate(unit) ? unit + 0x2000 : unit);
    };
    return rank(*mismatch.first) < rank(*mismatch.second);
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
    const QString a = l.toString();
    const QString b = r.toString();
    // An empty cell compares "small" when descending for the same reason.
    if (a.isEmpty() || b.isEmpty()) {
        if (a.isEmpty() == b.isEmpty())
            return false;
        return a.isEmpty() == (sortOrder() == Qt::DescendingOrder);
    }
    return textLess(a, b);
}

} // namespace bso::ui
