// The one walk over a column's distinct values in their order (the merge's
// output) that makes what needs them all: the distinct count, the most
// common values, and the spread of numbers (quartiles, histogram) or of
// dates (histogram by month or year).
#pragma once

#include "core/ColumnProfile.h"
#include "profile/NumberSpread.h"
#include "profile/TopValues.h"
#include "profile/ValueRuns.h"

#include <cstdint>
#include <map>
#include <optional>

namespace bso::profile {

class ValueWalk {
public:
    struct Setup {
        core::ProfileKind kind = core::ProfileKind::Text;
        TopValues::TieOrder tieOrder;
        // The finite numbers counted, and their range (numbers only).
        uint64_t numbers = 0;
        double min = 0;
        double max = 0;
        // A value longer than this is a long cell's prefix and digest.
        size_t maxValueBytes = 0;
    };

    explicit ValueWalk(Setup setup);

    void add(const ValueRecord& record);
    // distinct, top, other, and the quartiles and histogram.
    void finish(core::ColumnProfile& profile);

private:
    core::ProfileKind kind_;
    size_t maxValueBytes_;
    uint64_t distinct_ = 0;
    uint64_t values_ = 0;
    TopValues top_;
    std::optional<NumberSpread> numbers_;
    std::map<int64_t, uint64_t> months_;
};

// The text a value shows: a long cell's kept prefix without its digest.
std::string_view shownText(std::string_view value, size_t maxValueBytes);

} // namespace bso::profile
