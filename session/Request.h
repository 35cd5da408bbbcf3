// What a view waits for: one record per kind of request in flight, and the
// records of a view that waits for nothing (none open, a page on screen,
// failed, unusable). The session holds exactly one of them; its State is
// read from the record, a page's cause is the record's, and what a page's
// answer does is decided by the record it answers.
//
// A record carries what belongs to its request only: the page a move goes
// to, the order a sort asks for. Whatever outlives a request (the pager, the
// order in force, the search) stays with the session.
#pragma once

#include "core/TextOrder.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace bso::session {

// A column and direction a paged view is sorted by, and how its text is
// ordered.
struct SortOrder {
    int32_t column = 0;
    bool ascending = true;
    core::TextOrder text = core::TextOrder::Natural;

    bool operator==(const SortOrder&) const = default;
};

// The request a page on screen answers.
enum class PageCause {
    // The first page of the view.
    Load,
    // A page move, a go-to or the return from a search.
    Move,
    // The first page in a new order.
    Sort,
    // The first page of a whole-file search's matches.
    Search,
};

namespace request {

// Nothing is open.
struct Closed {};
// The source of a new view opens.
struct Open {};
// The first page of the view.
struct FirstPage {};
// A page is on screen and nothing is in flight.
struct Quiet {};
// A page move: first, previous, next, last, a go-to, the page on screen
// read again, or the return to the page left when a search ends.
struct PageMove {
    // The 1-based page the answer becomes.
    int64_t page = 1;
    // The move went backwards (the view lands on the page's end).
    bool cameBack = false;
    // The 1-based row of the view a go-to asked for.
    std::optional<int64_t> goToRow;
};
// A go-to went past the rows while the total was unknown: the last page is
// asked for once the count has it.
struct LastPageWhenCounted {
    int64_t goToRow = 0;
};
// A sort, then the first page in its order; no order: back to the file's
// own order.
struct Sort {
    std::optional<SortOrder> order;
    // Where its page goes: the first, or back in the file's order the page
    // of the row that was current, landed on.
    PageMove page;
};
// The first page of a search's matches: it may have no rows, and the pager
// starts over with it.
struct SearchPage {};
// After a cancelled or failed sort: the source reopens with the last
// confirmed order, then runs the search in force again.
struct Recovery {
    // The reopened source searches again; the recovery ends with it.
    bool searchingAgain = false;
};
// The open or the first page failed.
struct Failed {};
// A sort's recovery failed: nothing more until the view is opened again.
struct Unusable {};

} // namespace request

using Request = std::variant<request::Closed, request::Open, request::FirstPage, request::Quiet, request::PageMove,
                             request::LastPageWhenCounted, request::Sort, request::SearchPage, request::Recovery,
                             request::Failed, request::Unusable>;

// The cause of the page that answers `request`; none when no page is asked
// for.
std::optional<PageCause> pageCause(const Request& request);

// Where the page that answers `request` goes: the move's or the sort's page,
// or the first page for a load or a search.
request::PageMove pageTarget(const Request& request);

} // namespace bso::session
