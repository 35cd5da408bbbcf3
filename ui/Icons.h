// Themed icons from SVG templates: every "currentColor" of the template is
// replaced by the colour asked for, and the result rendered at a pixel size.
#pragma once

#include <QColor>
#include <QIcon>

namespace bso::ui {

// Normal pixmap for mode Normal (on and off), active pixmap for Active and
// Selected, and the normal colour at alpha 100 for Disabled.
QIcon createMultiStateIcon(const char* svg, const QColor& normal, const QColor& active, int size);
QIcon createMultiStateIcon(const char* svg, const QColor& color, int size);
QIcon createIcon(const char* svg, const QColor& color, int size);

} // namespace bso::ui
