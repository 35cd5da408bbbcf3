// The viewer's look around the table: the palette of its bars for the light
// and the dark theme, the style sheets of the search bar and the status bar,
// and the "View in Text viewer" button the viewer puts in the host's tool
// row. The table, page bar and cell detail style themselves from the same
// (dark, ratio) pair.
#pragma once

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

    // The gap between the viewer's bars.
    int spacing() const;
    void styleBars(SearchBar& searchBar, StatusBar& statusBar) const;
    void styleTextViewButton(QPushButton& button) const;
};

} // namespace bso::ui
