// The header's sort arrow: up for an ascending column, down for a
// descending one, as the host's platform (Windows) shows them, on every
// style.
//
// QHeaderView hands an ascending column to the style as SortDown and a
// descending one as SortUp, and the styles disagree on what that draws:
// Fusion (the style of the Linux and offscreen builds) points SortDown's
// arrow down, while the Windows styles read SortDown as "sorted up" and point
// it up. This proxy draws the header's arrow itself, through the base
// style's own plain arrows, from the order the header means, so the drawing
// no longer depends on how a style reads the flag. Everything else is the
// base style's.
#pragma once

#include <QProxyStyle>

namespace bso::ui {

class SortArrowStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The application's style, with the header's arrow drawn as above.
    SortArrowStyle() = default;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace bso::ui
