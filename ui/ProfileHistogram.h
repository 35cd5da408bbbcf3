// A column's histogram painted as bars, as high as their counts against the
// highest, over a line with the first and the last bound: numbers, or the
// months or years of a column of dates. The pointer over a bar shows its
// range and count; a click on it asks for the rows in that range. Each bar
// answers over the whole height, so that a bin of a few rows beside one of
// millions can still be pointed at.
#pragma once

#include "core/ColumnProfile.h"
#include "ui/ProfileChart.h"

#include <vector>

namespace bso::ui {

class ProfileHistogram : public ProfileChart {
    Q_OBJECT
public:
    explicit ProfileHistogram(QWidget* parent = nullptr);

    void setBins(const std::vector<core::HistogramBin>& bins, core::ProfileKind kind);

    int binCount() const { return int(bins.size()); }
    // Where bin `bin` answers the pointer: its column, the whole height of
    // the bars.
    QRect binRect(int bin) const;

    QSize sizeHint() const override;

signals:
    void binActivated(const bso::core::HistogramBin& bin);

protected:
    void paintEvent(QPaintEvent* event) override;
    int itemAt(const QPoint& pos) const override;
    QString toolTipOf(int item) const override;
    void activate(int item) override;

private:
    void paintAxis(QPainter& painter);

    std::vector<core::HistogramBin> bins;
    core::ProfileKind kind = core::ProfileKind::Number;
    uint64_t highest = 0;
    uint64_t binned = 0; // the bins' counts together
};

} // namespace bso::ui
