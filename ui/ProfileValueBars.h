// The most common values of a column, painted one a row: the value (cut
// with an ellipsis, whole in the tooltip), its count and its share of the
// rows, and under them a bar as long as the share. A last row, "Other
// values", holds the rest. A click on a value's row asks for the rows whose
// cell is exactly that value.
#pragma once

#include "core/ColumnProfile.h"
#include "ui/ProfileChart.h"

#include <QList>

#include <vector>

namespace bso::ui {

class ProfileValueBars : public ProfileChart {
    Q_OBJECT
public:
    explicit ProfileValueBars(QWidget* parent = nullptr);

    // The values and their counts out of `rows`; `other`: the count of the
    // values beyond them.
    void setValues(const std::vector<core::ProfileValue>& top, uint64_t other, uint64_t rows);

    int rowCount() const { return int(rows_.size()); }
    // Where row `row` is painted (a value's, then "Other values").
    QRect rowRect(int row) const;

    QSize sizeHint() const override;

signals:
    // The whole text of the value clicked, as the file holds it.
    void valueActivated(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    int itemAt(const QPoint& pos) const override;
    bool isActive(int item) const override;
    QString toolTipOf(int item) const override;
    void activate(int item) override;

private:
    struct Row {
        QString text; // as the file holds it
        uint64_t count = 0;
        bool other = false;
    };

    int rowHeight() const;
    void paintRow(QPainter& painter, int row, int countWidth, int shareWidth);

    QList<Row> rows_;
    uint64_t total = 0;
};

} // namespace bso::ui
