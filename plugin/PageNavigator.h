// Moves between the pages of a paged view and puts the current cell where
// the user expects it on the page that arrives: a page button keeps the
// cell's column on the new page's first row; Page Up at the top of a page
// shows the page before from its end and Page Down at the bottom the page
// after from its start; a go-to selects its row; a page read again in place
// keeps the cell where it was.
#pragma once

#include "contract/ViewerAutomation.h"

#include <cstdint>
#include <optional>

namespace bso::session {
class ViewSession;
struct PageView;
} // namespace bso::session

namespace bso::ui {
class TableRenderer;
}

namespace bso::plugin {

class PageNavigator {
public:
    PageNavigator(session::ViewSession& session, ui::TableRenderer& renderer);

    // A page button's move.
    void move(vantor::PageMove move);
    // Page Up at the top of a page (backward), Page Down at its bottom.
    // Nothing moves from the first or last page, or while a request runs.
    void moveFromEdge(bool backward);
    void goToRow(int64_t row);
    // A header click on a sortable view: back in the file's order, the
    // current cell's row is landed on in its column.
    void sortBy(int column);
    // The source reads the file another way now: a quiet view reads the page
    // on screen again next, and the current cell stays where it is.
    void expectPageReadAgain();
    // A page is on screen: lands where the request that brought it says.
    void land(const session::PageView& page);
    // The move in flight brings no page (it failed, or found the end).
    void forget();

private:
    // Where the user lands on the page a move brings.
    struct Landing {
        bool atBottom = false;
        int column = -1;
        // The page read again in place: this model row, not an edge.
        std::optional<int> row;
    };

    session::ViewSession& session_;
    ui::TableRenderer& renderer_;
    std::optional<Landing> landing_;
    // The column of the current cell when a go-to was asked for: its row is
    // landed on in that column.
    int goToColumn_ = -1;
};

} // namespace bso::plugin
