// The bracketed summary of matches that leads the status line: of the
// whole-file search when one is in force, else of the filter of the rows on
// screen. Texts only, no widgets, so that every wording can be checked
// without a bar.
#pragma once

#include <QString>

#include <optional>

namespace bso::ui {

// What the status line shows of a whole-file search.
struct WholeFileSearchState {
    long long matches = 0;
    // 0 to 1.
    double scanned = 0;
    bool running = false;
    bool stopped = false;
    // Rows of a database table rather than of a file.
    bool inTable = false;
    // The filter row's conditions alone, without a text to match: the
    // rows that meet them rather than matches.
    bool filtered = false;
};

// The filter of the rows on screen.
struct PageFilterState {
    bool active = false;
    // A page of a paged view rather than a whole table.
    bool paged = false;
    int matches = 0;
};

// "[…]  " with what the search or the filter found; empty when neither is
// in force.
QString matchSummary(const std::optional<WholeFileSearchState>& search, const PageFilterState& filter);

} // namespace bso::ui
