// The widths a table's columns open with: each column as wide as its header
// and the cells of the first page need, and no wider than a cap, so that a
// long text does not push every other column out of sight.
//
// Taken once when a table opens, over the rows the model holds then (the
// first page, or the first batch of a whole table): never on a page move,
// which keeps the widths the user sees, and never through QHeaderView's
// ResizeToContents, which measures every row again on each change. The
// widest cell of a column is found with the font's advance of each cell's
// display text (up to the cap's worth of characters, and no further once a
// column reaches the cap); only that cell is then measured as the delegate
// draws it, margins and all, so that a fitted text is never elided.
#pragma once

#include <QFontMetrics>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QHeaderView;
class QModelIndex;

namespace bso::ui {

class ColumnFit {
public:
    // About this many characters of the view's font, at most.
    static constexpr int kMaxChars = 40;
    // No column takes more than this share of the view's width.
    static constexpr int kViewShare = 3;

    // The width a cell takes as drawn (the delegate's size hint and the
    // grid's line).
    using CellWidth = std::function<int(const QModelIndex&)>;

    // `cells`: the font the cells are drawn with; `viewWidth`: the width
    // the columns share (0 when not known yet: only the character cap holds).
    ColumnFit(const QFontMetrics& cells, int viewWidth, CellWidth cellWidth);

    int cap() const { return cap_; }
    // The width of each of the model's columns (logical order), from
    // `header`'s own size hint and the model's display text.
    std::vector<int> widths(const QAbstractItemModel& model, const QHeaderView& header) const;

private:
    // The row of the column's widest text; -1 when all are empty.
    int widestRow(const QAbstractItemModel& model, int column) const;

    QFontMetrics cells_;
    int cap_;
    CellWidth cellWidth_;
};

} // namespace bso::ui
