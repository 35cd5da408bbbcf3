// Page-navigation state shared by the controller and the page bar, and the
// small page rules several parts of the viewer apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bso::core {

// Rows on a page when none is configured, and the bounds of a configured size.
constexpr int32_t kDefaultPageRows = 500;
constexpr int32_t kMinPageRows = 100;
constexpr int32_t kMaxPageRows = 3000;

struct PagerState {
    int64_t page = 1;
    int32_t pageRows = kDefaultPageRows;
    std::optional<int64_t> total;
    bool hasMore = false;
    bool cameBack = false;

    // Pages when the total is known (at least 1); 0 otherwise.
    int64_t pages() const;
    bool canFirst() const;
    bool canPrev() const;
    bool canNext() const;
    bool canLast() const;
};

// The configured page size clamped to kMinPageRows..kMaxPageRows;
// kDefaultPageRows when none is configured.
int normalizePageRows(std::optional<int64_t> configured);
// The 1-based number of the first row on a 1-based page.
int64_t firstRowOnPage(int64_t page, int64_t pageRows);

} // namespace bso::core
