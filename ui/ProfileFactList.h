// A painted list of a profile's facts, one a line: the label on the left in
// the secondary colour, the value on the right, cut with an ellipsis when
// the pane is narrow. The tooltip of a line holds its exact value, or the
// whole of a value that was cut. Painted rather than made of labels, so
// that a value of any length keeps to the pane's width.
#pragma once

#include "ui/ProfileChart.h"
#include "ui/ProfileFormat.h"

namespace bso::ui {

class ProfileFactList : public ProfileChart {
    Q_OBJECT
public:
    explicit ProfileFactList(QWidget* parent = nullptr);

    void setFacts(const QList<ProfileFact>& facts);
    const QList<ProfileFact>& facts() const { return facts_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    int itemAt(const QPoint& pos) const override;
    bool isActive(int) const override { return false; }
    QString toolTipOf(int item) const override;
    void activate(int) override {}

private:
    int lineHeight() const;
    int labelWidth() const;
    // The value as it fits beside the labels at the current width.
    QString shownValue(const ProfileFact& fact) const;

    QList<ProfileFact> facts_;
};

} // namespace bso::ui
