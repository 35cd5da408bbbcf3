/*
 * Turns mouse moves, clicks and tooltip requests into an item index through the subclass's itemAt,
 * then marks, activates or describes that item. hovered_ is -1 or an item that isActive accepted,
 * and painting reads it through hovered(). A subclass calls resetPointer after replacing its
 * items, since an old index may then mean another item.
 */
#include "ui/ProfileChart.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace bso::ui {

namespace {

constexpr int kNarrowest = 100;

} // namespace

ProfileChart::ProfileChart(QWidget* parent)
    : QWidget(parent)
    , colours_(ProfilePalette::forTheme(false))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without tracking, Qt sends move events only while a button is held, and nothing would be
    // marked on hover.
    setMouseTracking(true);
}

void ProfileChart::setColours(const ProfilePalette& palette, double scale)
{
    colours_ = palette;
    scale_ = scale;
    updateGeometry();
    update();
}

QSize ProfileChart::minimumSizeHint() const { return {px(kNarrowest), sizeHint().height()}; }

void ProfileChart::resetPointer()
{
    // A running profile hands new items often: the pointer keeps marking
    // what it rests on.
    hovered_ = -1;
    // With hovered_ already -1, setHovered(-1) returns early and would leave the old cursor in
    // place.
    unsetCursor();
    if (underMouse())
        setHovered(itemAt(mapFromGlobal(QCursor::pos())));
    updateGeometry();
    update();
}

void ProfileChart::setHovered(int item)
{
    if (item >= 0 && !isActive(item))
        item = -1;
    if (item == hovered_)
        return;
    hovered_ = item;
    setCursor(item >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ProfileChart::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(itemAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ProfileChart::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void ProfileChart::mouseReleaseEvent(QMouseEvent* event)
{
    const int item = itemAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || item < 0 || !isActive(item)) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    activate(item);
}

bool ProfileChart::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int item = itemAt(help->pos());
    if (item < 0)
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), toolTipOf(item), this);
    // Handled here, so that QWidget does not go on to show its own tooltip.
    return true;
}

} // namespace bso::ui
