// The widths a table's columns open with: each column as wide as its header
// and the cells of the first page need, and no wider than a cap, so that a
// long text does not push every other column out of sight.
//
// The measure is the font's advance of each cell's one-line display text,
// taken once when a table opens, over the rows the model holds then (the
// first page, or the first batch of a whole table): never on a page move,
// which keeps the widths the user sees, and never through QHeaderView's
// ResizeToContents, which measures every row again on each change. A cell
// is measured only up to the cap's worth of characters, and a column stops
// being measured once it reaches the cap.
#pragma once

#include <QFontMetrics>

#include <vector>

class QAbstractItemModel;
class QHeaderView;

namespace bso::ui {

class ColumnFit {
public:
    // About this many characters of the view's font, at most.
    static constexpr int kMaxChars = 40;
    // No column takes more than this share of the view's width.
    static constexpr int kViewShare = 3;

    // `cells`: the font the cells are drawn with; `padding`: what a cell's
    // delegate adds around its text; `viewWidth`: the width the columns
    // share (0 when not known yet: only the character cap holds).
    ColumnFit(const QFontMetrics& cells, int padding, int viewWidth);

    int cap() const { return cap_; }
    // The width of each of the model's columns (`header`'s logical order),
    // from `header`'s own size hint and the model's display text.
    std::vector<int> widths(const QAbstractItemModel& model, const QHeaderView& header) const;

private:
    int cellWidth(const QAbstractItemModel& model, int column, int floor) const;

    QFontMetrics cells_;
    int padding_;
    int cap_;
};

} // namespace bso::ui
