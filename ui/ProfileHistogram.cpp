/*
 * Divides the width evenly among the bins and scales each bar against the fullest one. setBins is
 * the one place that changes the bins and their two totals, so painting and tooltips can rely on
 * these matching. binRect gives a bin's column for painting, and itemAt goes the other way, from a
 * point to a bin. A click passes the bin on through binActivated and filters nothing itself.
 */
#include "ui/ProfileHistogram.h"

#include "ui/ProfileFormat.h"

#include <QPainter>

#include <algorithm>

namespace bso::ui {

namespace {

constexpr int kBarsHeight = 72;
constexpr int kAxisGap = 3;
// Between bars while they are at least kGapFromWidth wide; narrower bars
// touch.
constexpr int kBarGap = 2;
constexpr int kGapFromWidth = 6;
// A bar of a few rows beside one of millions still shows.
constexpr int kLeastBarHeight = 2;
constexpr int kMinimumWidth = 120;

} // namespace

ProfileHistogram::ProfileHistogram(QWidget* parent)
    : ProfileChart(parent)
{
}

void ProfileHistogram::setBins(const std::vector<core::HistogramBin>& newBins, core::ProfileKind newKind)
{
    bins = newBins;
    kind = newKind;
    // Started over on each call, since a running profile hands in whole new sets of bins.
    highest = 0;
    binned = 0;
    for (const core::HistogramBin& bin : bins) {
        highest = std::max(highest, bin.count);
        binned += bin.count;
    }
    resetPointer();
}

QSize ProfileHistogram::sizeHint() const
{
    return {px(kMinimumWidth), px(kBarsHeight + kAxisGap) + fontMetrics().height()};
}

QRect ProfileHistogram::binRect(int bin) const
{
    const int count = std::max(int(bins.size()), 1);
    // Multiplying before dividing spreads the leftover pixels: 100 pixels and 3 bins give edges at
    // 0, 33, 66 and 100. One bin's right edge is the next one's left, so no strip is left between
    // columns.
    const int left = bin * width() / count;
    const int right = (bin + 1) * width() / count;
    return {left, 0, right - left, px(kBarsHeight)};
}

int ProfileHistogram::itemAt(const QPoint& pos) const
{
    // The axis texts below the bars belong to no bin.
    if (bins.empty() || pos.x() < 0 || pos.x() >= width() || pos.y() < 0 || pos.y() >= px(kBarsHeight))
        return -1;
    // The 64-bit product cannot overflow. With 3 bins over 100 pixels, x = 50 gives 150 / 100 = 1,
    // the middle bin.
    return std::min(int(qint64(pos.x()) * qint64(bins.size()) / std::max(width(), 1)), int(bins.size()) - 1);
}

// The signal carries a reference into bins, which the next setBins overwrites; a slot that may
// lead there should copy the bin first.
void ProfileHistogram::activate(int item) { emit binActivated(bins[size_t(item)]); }

QString ProfileHistogram::toolTipOf(int item) const
{
    const core::HistogramBin& bin = bins[size_t(item)];
    return tr("%1\n%2 rows \u00B7 %3\nClick to show only the rows in this range")
        .arg(binRangeText(bin, kind), formatCount(bin.count), formatShare(bin.count, binned));
}

void ProfileHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int height = px(kBarsHeight);
    const bool gaps = width() / std::max(int(bins.size()), 1) >= px(kGapFromWidth);
    const int gap = gaps ? px(kBarGap) : 0;
    for (int i = 0; i < int(bins.size()); ++i) {
        const QRect column = binRect(i);
        if (i == hovered())
            painter.fillRect(column, colours().hover);
        // An empty bin gets no bar, not even the least height, but its hover mark is already
        // painted.
        if (bins[size_t(i)].count == 0 || highest == 0)
            continue;
        const double part = double(bins[size_t(i)].count) / double(highest);
        // At scale 1, 250 rows against a highest of 1000 give 0.25 * 72 = 18 pixels.
        const int bar = std::max(px(kLeastBarHeight), int(std::lround(part * height)));
        painter.fillRect(QRect(column.left() + gap / 2, height - bar, std::max(column.width() - gap, 1), bar),
                         i == hovered() ? colours().barHover : colours().bar);
    }
    // Painted after the bars, so that the line runs unbroken over their feet.
    painter.fillRect(QRect(0, height - 1, width(), std::max(px(1), 1)), colours().border);
    paintAxis(painter);
}

void ProfileHistogram::paintAxis(QPainter& painter)
{
    if (bins.empty())
        return;
    const bool dates = kind == core::ProfileKind::Date;
    const QString first = dates ? dateBinLabel(bins.front()) : formatNumber(bins.front().from);
    const QString last = dates ? dateBinLabel(bins.back()) : formatNumber(bins.back().to);
    const QRect axis(0, px(kBarsHeight + kAxisGap), width(), fontMetrics().height());
    painter.setPen(colours().secondary);
    painter.drawText(axis, Qt::AlignLeft | Qt::AlignVCenter, first);
    // The last bound where it does not run into the first.
    const int room = width() - fontMetrics().horizontalAdvance(first) - fontMetrics().averageCharWidth();
    if (bins.size() > 1 && fontMetrics().horizontalAdvance(last) <= room)
        painter.drawText(axis, Qt::AlignRight | Qt::AlignVCenter, last);
}

} // namespace bso::ui
