// The table's horizontal header with room for a strip under its sections
// (the filter row). The strip is a child of the header, so it lies exactly
// under the sections, after the vertical header, whatever its width; the
// header grows by the strip's height while the strip is shown, and the
// table below it moves down.
#pragma once

#include <QHeaderView>
#include <QPointer>

namespace bso::ui {

class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget* parent = nullptr);

    // Takes `strip` as the header's child; its height is its size hint.
    void setStrip(QWidget* strip);
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int stripHeight() const;
    // Puts the strip under the sections, and has the table lay the header
    // out again when the strip's height changed.
    void placeStrip();

    QPointer<QWidget> strip_;
    int placedHeight_ = 0;
};

} // namespace bso::ui
