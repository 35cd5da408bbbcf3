// Filters the rows of a TableModel by a typed text over their one-line
// display texts, and sorts them by a column, numbers as numbers with empty
// and non-numeric cells last in both orders, text in the order chosen
// (core/TextOrder.h) with empty cells last in both orders. The natural order
// is QCollator's over the root locale with numbers in text as numbers, which
// Qt on Debian takes from ICU as the paged sources do.
#pragma once

#include "core/RowMatcher.h"
#include "core/TextOrder.h"

#include <QCollator>
#include <QSortFilterProxyModel>

#include <memory>

namespace bso::ui {

class TableFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TableFilterProxy(QObject* parent = nullptr);

    // Case-insensitive substring; no trimming, no wildcards. Empty shows all.
    void setFilterText(const QString& text);
    // -1 searches every column, otherwise only that source column.
    void setColumnScope(int column);
    // Rules other than the plain text's (a pattern, or case), matched on the
    // same display texts; null goes back to the plain text.
    void setMatcher(std::shared_ptr<const core::RowMatcher> matcher);
    int filterMatchCount() const;
    // Sorts again when a column is sorted.
    void setTextOrder(core::TextOrder order);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool cellMatches(int sourceRow, int column, const QModelIndex& sourceParent) const;
    // Whether text `left` goes before `right` in the text order, ascending.
    bool textLess(const QString& left, const QString& right) const;

    int columnScope = -1;
    QString filterText;
    std::shared_ptr<const core::RowMatcher> matcher;
    core::TextOrder textOrder = core::TextOrder::Natural;
    QCollator collator;
};

} // namespace bso::ui
