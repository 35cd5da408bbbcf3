/*
 * Lays facts out as lines of equal height, and finds the line under the pointer by dividing by
 * that height. Line height and label width are measured from the current font on each call, so
 * sizing, hit testing and painting agree with no stored layout to refresh. No line is active, so
 * the pointer serves tooltips alone.
 */
#include "ui/ProfileFactList.h"

#include "ui/DisplayText.h"

#include <QPainter>

#include <algorithm>

namespace bso::ui {

namespace {

constexpr int kLinePadding = 2;
constexpr int kLabelGap = 12;
// The narrowest the pane makes the list: the labels and a few characters.
constexpr int kMinimumValueWidth = 60;

} // namespace

ProfileFactList::ProfileFactList(QWidget* parent)
    : ProfileChart(parent)
{
}

void ProfileFactList::setFacts(const QList<ProfileFact>& facts)
{
    facts_ = facts;
    resetPointer();
}

int ProfileFactList::lineHeight() const { return fontMetrics().height() + 2 * px(kLinePadding); }

int ProfileFactList::labelWidth() const
{
    int width = 0;
    for (const ProfileFact& fact : facts_)
        width = std::max(width, fontMetrics().horizontalAdvance(fact.label));
    return width;
}

QSize ProfileFactList::sizeHint() const
{
    return {labelWidth() + px(kLabelGap + kMinimumValueWidth), int(facts_.size()) * lineHeight()};
}

QString ProfileFactList::shownValue(const ProfileFact& fact) const
{
    // At scale 1, a width of 200 with labels 70 wide leaves 200 - 70 - 12 = 118 pixels. A pane
    // narrower than the labels gives a negative room, taken as 0 below.
    const int room = width() - labelWidth() - px(kLabelGap);
    return fontMetrics().elidedText(singleLineDisplayText(fact.value), Qt::ElideRight, std::max(room, 0));
}

int ProfileFactList::itemAt(const QPoint& pos) const
{
    if (pos.y() < 0)
        return -1;
    const int line = pos.y() / std::max(lineHeight(), 1);
    return line < facts_.size() ? line : -1;
}

QString ProfileFactList::toolTipOf(int item) const
{
    const ProfileFact& fact = facts_[item];
    // The exact number goes first, even when the rounded one was not cut.
    if (!fact.exact.isEmpty())
        return fact.exact;
    // An empty tooltip shows none.
    return shownValue(fact) == singleLineDisplayText(fact.value) ? QString() : tooltipExcerpt(fact.value);
}

void ProfileFactList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int height = lineHeight();
    for (int i = 0; i < facts_.size(); ++i) {
        const QRect line(0, i * height, width(), height);
        painter.setPen(colours().secondary);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, facts_[i].label);
        painter.setPen(colours().text);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, shownValue(facts_[i]));
    }
}

} // namespace bso::ui
