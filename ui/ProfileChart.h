// What the profile pane's painted lists of items have in common (the common
// values and the histogram's bars): the palette and ratio they are painted
// with, the item under the pointer (marked, with a pointing hand where a
// click does something), its tooltip, and a left click on it. A subclass
// says where its items are and what each shows and does.
#pragma once

#include "ui/ProfilePalette.h"

#include <QWidget>

namespace bso::ui {

class ProfileChart : public QWidget {
    Q_OBJECT
public:
    explicit ProfileChart(QWidget* parent = nullptr);

    void setColours(const ProfilePalette& palette, double scale);

    // As high as the items need, and as narrow as a pane gets: what does
    // not fit is cut with an ellipsis, not scrolled sideways.
    QSize minimumSizeHint() const override;

protected:
    // The item at `pos`, or -1.
    virtual int itemAt(const QPoint& pos) const = 0;
    // Whether a click on `item` does something: on any, unless a subclass
    // says otherwise.
    virtual bool isActive(int) const { return true; }
    virtual QString toolTipOf(int item) const = 0;
    virtual void activate(int item) = 0;

    // The items changed: the pointer marks the one it rests on now.
    void resetPointer();
    int hovered() const { return hovered_; }
    const ProfilePalette& colours() const { return colours_; }
    double scale() const { return scale_; }
    int px(int pixels) const { return qRound(pixels * scale_); }

    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(int item);

    ProfilePalette colours_;
    double scale_ = 1.0;
    int hovered_ = -1;
};

} // namespace bso::ui
