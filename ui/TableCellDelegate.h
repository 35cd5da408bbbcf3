// Paints the table's cells: a cell that holds no value (SQL NULL) as a dim
// italic "NULL", so that it cannot be taken for empty text; every other
// cell as MatchHighlightDelegate paints it. The mark is only painted: the
// cell's text stays empty for copies and filters.
#pragma once

#include "ui/MatchHighlightDelegate.h"

namespace bso::ui {

class TableCellDelegate : public MatchHighlightDelegate {
    Q_OBJECT
public:
    explicit TableCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace bso::ui
