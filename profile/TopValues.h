// The most common values of a column: a heap of the best `limit` values
// offered, the worst on top, so that a value that cannot enter is turned
// away by its count alone. Ties in count are decided by the order the owner
// gives; it is only asked about values whose count equals the worst kept,
// which keeps the natural order's comparisons few.
#pragma once

#include "core/ColumnProfile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bso::profile {

struct TopCandidate {
    std::string_view text;
    uint64_t count = 0;
    double number = 0;
};

class TopValues {
public:
    // Below zero when a comes before b in the column's order (a wins a tie).
    using TieOrder = std::function<int(const TopCandidate& a, const TopCandidate& b)>;

    TopValues(size_t limit, TieOrder tieOrder);

    void offer(const TopCandidate& candidate);
    // The values kept, most common first, ties in the order; empties this.
    std::vector<core::ProfileValue> take();

private:
    struct Kept {
        std::string text;
        uint64_t count = 0;
        double number = 0;

        TopCandidate view() const { return {text, count, number}; }
    };
    bool better(const TopCandidate& a, const TopCandidate& b) const;

    size_t limit_;
    TieOrder tieOrder_;
    std::vector<Kept> heap_;
};

} // namespace bso::profile
