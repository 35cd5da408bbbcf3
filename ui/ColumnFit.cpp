/*
 * Picks a starting width for each column by comparing cell texts with plain font metrics first,
 * then calling the cell measurement just once per column, on the row that won. The constructor
 * fixes a pixel cap, which both ends the row scan early and bounds the final widths.
 */
#include "ui/ColumnFit.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

namespace bso::ui {

ColumnFit::ColumnFit(const QFontMetrics& cells, int viewWidth, CellWidth cellWidth)
    : cells_(cells)
    , cap_(kMaxChars * cells.averageCharWidth())
    , cellWidth_(std::move(cellWidth))
{
    // With 7-pixel average characters the cap starts at 280; a 900-pixel view (share 300) leaves
    // it there, a 600-pixel one lowers it to 200.
    if (viewWidth > 0)
        cap_ = std::min(cap_, viewWidth / kViewShare);
}

int ColumnFit::widestRow(const QAbstractItemModel& model, int column) const
{
    int widest = -1, widestAdvance = 0;
    const int rows = model.rowCount();
    // A text longer than this is cut by the cap whatever its letters.
    const int longest = kMaxChars * 2;
    for (int row = 0; row < rows && widestAdvance < cap_; ++row) {
        const QString text = model.index(row, column).data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const int advance = cells_.horizontalAdvance(text.left(longest));
        if (advance > widestAdvance) {
            widest = row;
            widestAdvance = advance;
        }
    }
    return widest;
}

std::vector<int> ColumnFit::widths(const QAbstractItemModel& model, const QHeaderView& header) const
{
    const int columns = model.columnCount();
    std::vector<int> out;
    out.reserve(static_cast<size_t>(std::max(columns, 0)));
    const int least = header.minimumSectionSize();
    for (int column = 0; column < columns; ++column) {
        const int row = widestRow(model, column);
        const int cell = row < 0 ? 0 : cellWidth_(model.index(row, column));
        const int fitted = std::min(std::max(cell, header.sectionSizeHint(column)), cap_);
        // The header's minimum section size wins over the cap: cap 20 and minimum 30 give 30.
        out.push_back(std::max(fitted, least));
    }
    return out;
}

} // namespace bso::ui
