// Page-navigation state shared by the controller and the page bar, and the
// small page rules several parts of the viewer apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bso::core {

struct PagerState {
    int64_t page = 1;
    int32_t pageRows = 500;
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

// The configured page size clamped to 100..3000; 500 when none is configured.
int normalizePageRows(std::optional<int64_t> configured);
// The 1-based number of the first row on a 1-based page.
int64_t firstRowOnPage(int64_t page, int64_t pageRows);

} // namespace bso::core
