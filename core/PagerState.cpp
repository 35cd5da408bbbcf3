/*
 * Works out the page count, the moves open to the user and the row numbers from plain paging
 * state, without touching any data.
 */
#include "core/PagerState.h"

#include <algorithm>

namespace bso::core {

int64_t PagerState::pages() const
{
    if (!total || pageRows <= 0)
        return 0;
    const int64_t full = *total / pageRows;
    // A partly filled last page counts: 1001 rows at 500 a page make 2 full pages and 1 more, so
    // 3.
    const int64_t count = full + (*total % pageRows != 0 ? 1 : 0);
    return std::max<int64_t>(count, 1);
}

bool PagerState::canFirst() const { return page > 1; }

bool PagerState::canPrev() const { return page > 1; }

bool PagerState::canNext() const
{
    if (total)
        return page < pages();
    return hasMore || cameBack;
}

bool PagerState::canLast() const { return total.has_value() && page < pages(); }

int normalizePageRows(std::optional<int64_t> configured)
{
    if (!configured)
        return kDefaultPageRows;
    return static_cast<int>(std::clamp<int64_t>(*configured, kMinPageRows, kMaxPageRows));
}

int64_t firstRowOnPage(int64_t page, int64_t pageRows) { return pageRows * (page - 1) + 1; }

} // namespace bso::core
