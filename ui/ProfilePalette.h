// The colours of the profile pane and of the bars it paints, for the light
// and the dark theme: the cell detail's text and background, and the
// viewer's accent for the bars, which read on both backgrounds.
#pragma once

#include <QColor>

namespace bso::ui {

struct ProfilePalette {
    QColor text;
    // Labels and the notes beside the figures.
    QColor secondary;
    QColor background;
    QColor border;
    QColor link;
    // A value's share and a histogram's bars.
    QColor bar;
    // The share of the values beyond the most common: a tint of the bar.
    QColor otherBar;
    // Under a value's bar: the whole of the rows.
    QColor barTrack;
    // The row or the histogram's column under the pointer, and its bar.
    QColor hover;
    QColor barHover;

    static ProfilePalette forTheme(bool dark);
};

} // namespace bso::ui
