/*
 * Turns a column's counts into rows of equal height, with the row's index as the common key.
 * setValues fills the rows, rowRect and itemAt map between index and position, and the other
 * overrides look up the index they are given unchecked, so it must come from a row that exists.
 * Painting measures the counts first, so that the figures line up from row to row.
 */
#include "ui/ProfileValueBars.h"

#include "ui/DisplayText.h"
#include "ui/ProfileFormat.h"

#include <QPainter>

#include <algorithm>

namespace bso::ui {

namespace {

constexpr int kRowPadding = 3;
constexpr int kBarHeight = 4;
constexpr int kBarGap = 2;
constexpr int kColumnGap = 8;
// The narrowest a row's value is shown.
constexpr int kMinimumTextWidth = 80;

} // namespace

ProfileValueBars::ProfileValueBars(QWidget* parent)
    : ProfileChart(parent)
{
}

void ProfileValueBars::setValues(const std::vector<core::ProfileValue>& top, uint64_t other, uint64_t rows)
{
    rows_.clear();
    for (const core::ProfileValue& value : top)
        rows_.append({QString::fromStdString(value.text), value.count, false});
    if (other > 0)
        rows_.append({tr("Other values"), other, true});
    total = rows;
    resetPointer();
}

int ProfileValueBars::rowHeight() const
{
    // With a font 15 high and 12 pixels for padding, gap and bar, a row is 27 high and row 2
    // starts at 54.
    return fontMetrics().height() + px(2 * kRowPadding + kBarGap + kBarHeight);
}

QRect ProfileValueBars::rowRect(int row) const { return {0, row * rowHeight(), width(), rowHeight()}; }

int ProfileValueBars::itemAt(const QPoint& pos) const
{
    if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width())
        return -1;
    // The reverse of rowRect: with rows of 27, a y of 60 is row 2. The lower bound of 1 keeps the
    // divisor from being zero.
    const int row = pos.y() / std::max(rowHeight(), 1);
    return row < rows_.size() ? row : -1;
}

bool ProfileValueBars::isActive(int item) const { return !rows_[item].other; }

// Sends the stored text, not the shortened one that is painted. In the last row that text is a
// translated label and no cell's value, hence isActive's refusal.
void ProfileValueBars::activate(int item) { emit valueActivated(rows_[item].text); }

QString ProfileValueBars::toolTipOf(int item) const
{
    const Row& row = rows_[item];
    const QString counts = tr("%1 rows \u00B7 %2").arg(formatCount(row.count), formatShare(row.count, total));
    if (row.other)
        return tr("The other values: %1").arg(counts);
    // One arg call fills both markers, so a value that itself contains %2 is shown unchanged.
    return tr("%1\n%2\nClick to show only the rows of this value").arg(tooltipExcerpt(row.text), counts);
}

QSize ProfileValueBars::sizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("100.0% 1,000,000"))
        + px(kMinimumTextWidth + 2 * kColumnGap);
    return {width, int(rows_.size()) * rowHeight()};
}

void ProfileValueBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The counts and the shares each take the width of their widest.
    int countWidth = 0;
    for (const Row& row : rows_)
        countWidth = std::max(countWidth, fontMetrics().horizontalAdvance(formatCount(row.count)));
    const int shareWidth = fontMetrics().horizontalAdvance(formatShare(1, 1));
    for (int i = 0; i < rows_.size(); ++i)
        paintRow(painter, i, countWidth, shareWidth);
}

void ProfileValueBars::paintRow(QPainter& painter, int index, int countWidth, int shareWidth)
{
    const Row& row = rows_[index];
    const QRect rect = rowRect(index);
    if (index == hovered())
        painter.fillRect(rect, colours().hover);

    // Flush with the facts above and below: padded only in height.
    const int gap = px(kColumnGap);
    const QRect line(rect.left(), rect.top() + px(kRowPadding), rect.width(), fontMetrics().height());
    // Placed from the right; right() is the last pixel inside, hence the 1. In a width of 300,
    // with a share of 40, a count of 50 and gaps of 8, the share starts at 260, the count at 202,
    // and the value gets 194.
    const QRect shareRect(line.right() - shareWidth + 1, line.top(), shareWidth, line.height());
    const QRect countRect(shareRect.left() - gap - countWidth, line.top(), countWidth, line.height());
    const QRect textRect(line.left(), line.top(), std::max(countRect.left() - gap - line.left(), 0), line.height());

    painter.setPen(row.other ? colours().secondary : colours().text);
    // Italic is set before the text is cut, as the cut uses the painter's metrics, and taken off
    // before the count, whose width was measured upright.
    QFont font = painter.font();
    font.setItalic(row.other);
    painter.setFont(font);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(singleLineDisplayText(row.text), Qt::ElideRight,
                                                      textRect.width()));
    font.setItalic(false);
    painter.setFont(font);
    painter.drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, formatCount(row.count));
    painter.setPen(colours().secondary);
    painter.drawText(shareRect, Qt::AlignRight | Qt::AlignVCenter, formatShare(row.count, total));

    const QRect track(line.left(), line.bottom() + 1 + px(kBarGap), line.width(), px(kBarHeight));
    painter.fillRect(track, colours().barTrack);
    const double share = total == 0 ? 0.0 : double(row.count) / double(total);
    // A value that occurs at all gets at least one pixel: in a track of 300, 250 of 1,000 rows
    // fill 75, while 1 of 1,000,000 rounds to 0 and is raised to 1.
    const int filled = std::max(row.count > 0 ? 1 : 0, int(std::lround(share * track.width())));
    painter.fillRect(QRect(track.topLeft(), QSize(filled, track.height())),
                     row.other ? colours().otherBar : colours().bar);
}

} // namespace bso::ui
