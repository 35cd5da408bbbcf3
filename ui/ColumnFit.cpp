#include "ui/ColumnFit.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

namespace bso::ui {

ColumnFit::ColumnFit(const QFontMetrics& cells, int padding, int viewWidth)
    : cells_(cells)
    , padding_(padding)
    , cap_(kMaxChars * cells.averageCharWidth() + padding)
{
    if (viewWidth > 0)
        cap_ = std::min(cap_, viewWidth / kViewShare);
}

int ColumnFit::cellWidth(const QAbstractItemModel& model, int column, int floor) const
{
    int widest = floor;
    const int rows = model.rowCount();
    // A text longer than this is cut by the cap whatever its letters.
    const int longest = kMaxChars * 2;
    for (int row = 0; row < rows && widest < cap_; ++row) {
        const QString text = model.index(row, column).data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const int width = cells_.horizontalAdvance(text.left(longest)) + padding_;
        widest = std::max(widest, width);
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
        const int title = header.sectionSizeHint(column);
        const int fitted = std::min(cellWidth(model, column, title), cap_);
        out.push_back(std::max(fitted, least));
    }
    return out;
}

} // namespace bso::ui
