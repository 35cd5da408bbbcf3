// A number column's quartiles and histogram, from its finite numbers given
// in ascending order with their counts (the merged walk). The count, the
// smallest and the largest are known before the walk from the moments, so
// the ranks the quartiles need and the bins' edges are fixed from the start
// and nothing is held but the bins and six values.
#pragma once

#include "core/ColumnProfile.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bso::profile {

class NumberSpread {
public:
    // `count` finite numbers from `min` to `max`.
    NumberSpread(uint64_t count, double min, double max);

    // The next number in ascending order, `copies` times.
    void add(double number, uint64_t copies);
    // p25, p50, p75 and the histogram, when there was any number.
    void finish(core::ColumnProfile& profile) const;

private:
    static constexpr size_t kQuartiles = 3;

    size_t binOf(double number) const;
    // Where bin `bin` starts; the last bin ends at the largest number.
    double edge(size_t bin) const;

    uint64_t count_;
    double min_;
    double max_;
    double width_ = 0;
    uint64_t seen_ = 0;
    // For each quartile the numbers at the rank below and above its place.
    std::array<uint64_t, kQuartiles * 2> ranks_{};
    std::array<double, kQuartiles * 2> atRank_{};
    std::vector<uint64_t> bins_;
};

} // namespace bso::profile
