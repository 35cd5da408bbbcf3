// The viewer's look around the table: the palette of its bars for the light
// and the dark theme, the style sheets of the search bar and the status bar,
// and the "View in Text viewer" button the viewer puts in the host's tool
// row. The table, page bar and cell detail style themselves from the same
// (dark, ratio) pair.
#pragma once

#include <QColor>

class QPushButton;
class QWidget;

namespace bso::ui {

class SearchBar;
class StatusBar;

struct ViewerTheme {
    bool dark = false;
    double dpr = 1.0;

    // The system's own theme, for a host that leaves it to the system.
    static bool systemIsDark();

    // The one colour of every link the viewer shows, in each theme, and the
    // background of the bars the links are drawn on. The link reads on that
    // background and on the fields beside it with a contrast of at least
    // kLinkContrast.
    static QColor linkColour(bool dark);
    static QColor barBackground(bool dark);
    static QColor fieldBackground(bool dark);
    // WCAG 2's contrast ratio of two opaque colours, from 1 to 21.
    static double contrastRatio(const QColor& a, const QColor& b);
    // WCAG 2's least ratio for normal text (level AA).
    static constexpr double kLinkContrast = 4.5;

    // The gap between the viewer's bars.
    int spacing() const;
    void styleBars(SearchBar& searchBar, StatusBar& statusBar) const;
    void styleTextViewButton(QPushButton& button) const;
};

} // namespace bso::ui
