/*
 * Reads from the request record why a page was asked for and where it goes.
 */
#include "session/Request.h"

namespace bso::session {

std::optional<PageCause> pageCause(const Request& asked)
{
    if (std::holds_alternative<request::FirstPage>(asked))
        return PageCause::Load;
    if (std::holds_alternative<request::PageMove>(asked))
        return PageCause::Move;
    if (std::holds_alternative<request::Sort>(asked))
        return PageCause::Sort;
    if (std::holds_alternative<request::SearchPage>(asked))
        return PageCause::Search;
    return std::nullopt;
}

request::PageMove pageTarget(const Request& asked)
{
    if (const auto* sort = std::get_if<request::Sort>(&asked))
        return sort->page;
    const auto* move = std::get_if<request::PageMove>(&asked);
    // FirstPage and SearchPage get the default move: page 1, forwards, with no row to go to.
    // Records that ask for no page get the same.
    return move ? *move : request::PageMove{};
}

} // namespace bso::session
