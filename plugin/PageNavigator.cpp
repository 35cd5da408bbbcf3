/*
 * Remembers, across a request to the session, where the current cell should go, and puts it there
 * when the page arrives. A page move or a re-read leaves a one-time landing, while go-to and sort
 * leave only a column, as the page itself brings the row. land() uses the landing up, and forget()
 * drops it when no page will come.
 */
#include "plugin/PageNavigator.h"

#include "session/ViewSession.h"
#include "ui/TableRenderer.h"

#include <QModelIndex>

#include <algorithm>
#include <utility>

namespace bso::plugin {

using session::PageCause;
using session::ViewSession;

PageNavigator::PageNavigator(ViewSession& session, ui::TableRenderer& renderer)
    : session_(session)
    , renderer_(renderer)
{
}

void PageNavigator::move(vantor::PageMove move)
{
    // Read before the session is asked to move, while the current cell is still that of the old
    // page.
    const int column = renderer_.currentModelColumn();
    switch (move) {
    case vantor::PageMove::First:
        session_.first();
        break;
    case vantor::PageMove::Previous:
        session_.previous();
        break;
    case vantor::PageMove::Next:
        session_.next();
        break;
    case vantor::PageMove::Last:
        session_.last();
        break;
    }
    // A current cell stays in its column, on the new page's first row.
    if (column >= 0 && session_.state() == ViewSession::State::Paging)
        landing_ = Landing{false, column, std::nullopt};
}

void PageNavigator::moveFromEdge(bool backward)
{
    // Only a move this key started lands where the key says.
    if (session_.state() != ViewSession::State::Ready)
        return;
    const int column = renderer_.currentModelColumn();
    if (backward)
        session_.previous();
    else
        session_.next();
    // At the first or last page the session does not enter Paging, so no landing is left behind
    // for a later page.
    if (session_.state() == ViewSession::State::Paging)
        landing_ = Landing{backward, column, std::nullopt};
}

void PageNavigator::sortBy(int column)
{
    const QModelIndex current = renderer_.currentModelIndex();
    std::optional<int64_t> fileRow;
    // The vertical header's text is taken as the row's number in the file; where it is not a
    // number, the session is asked to sort without a row to return to.
    if (current.isValid()) {
        bool numbered = false;
        const qlonglong number
            = current.model()->headerData(current.row(), Qt::Vertical, Qt::DisplayRole).toLongLong(&numbered);
        if (numbered)
            fileRow = number;
    }
    goToColumn_ = current.isValid() ? current.column() : -1;
    session_.sortBy(column, fileRow);
}

void PageNavigator::goToRow(int64_t row)
{
    goToColumn_ = renderer_.currentModelColumn();
    session_.goToRow(row);
}

void PageNavigator::expectPageReadAgain()
{
    // A move in flight lands where it was asked to.
    const QModelIndex current = renderer_.currentModelIndex();
    const bool readAgain = session_.state() == ViewSession::State::Ready
        && session_.searching() == ViewSession::Background::None;
    if (current.isValid() && readAgain)
        landing_ = Landing{false, current.column(), current.row()};
}

void PageNavigator::land(const session::PageView& page)
{
    // Any page that arrives uses the landing up, even one of another cause, so it cannot act on a
    // later page.
    const std::optional<Landing> landing = std::exchange(landing_, std::nullopt);
    const int64_t rows = static_cast<int64_t>(page.data->rows.size());
    // The row asked for becomes an index in the page: row 1005 on a page starting at 1001 lands on
    // index 4. A row past the page's end lands on its last row, and an empty page has nothing to
    // land on.
    if (page.goToRow && rows > 0) {
        renderer_.landOnRow(static_cast<int>(std::min<int64_t>(*page.goToRow - page.firstRow, rows - 1)),
                            goToColumn_);
        return;
    }
    if (!landing || page.cause != PageCause::Move)
        return;
    if (landing->row)
        renderer_.landOnRow(*landing->row, landing->column);
    else
        renderer_.landOnPage(landing->atBottom ? ui::TableRenderer::PageEdge::Bottom : ui::TableRenderer::PageEdge::Top,
                             landing->column);
}

void PageNavigator::forget() { landing_.reset(); }

} // namespace bso::plugin
