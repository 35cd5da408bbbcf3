/*
 * Draws the header's sort arrow with the base style's plain up and down arrows and passes every
 * other element, and a header without a sort order, through unchanged.
 */
#include "ui/SortArrowStyle.h"

#include <QStyleOptionHeader>

namespace bso::ui {

void SortArrowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    if (element != PE_IndicatorHeaderArrow || !header || header->sortIndicator == QStyleOptionHeader::None) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // SortDown is what QHeaderView sets for Qt::AscendingOrder.
    const bool ascending = header->sortIndicator == QStyleOptionHeader::SortDown;
    // The plain copy keeps the rectangle, state and palette without the header's own fields.
    QStyleOption arrow(*option);
    QProxyStyle::drawPrimitive(ascending ? PE_IndicatorArrowUp : PE_IndicatorArrowDown, &arrow, painter, widget);
}

} // namespace bso::ui
