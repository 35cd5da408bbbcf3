// The moments of a column's finite numbers, kept as the cells come: count,
// smallest, largest, sum, and mean and variance by Welford's update, all in
// long double so that 13 million numbers of any spread lose nothing a double
// would show.
#pragma once

#include "core/ColumnProfile.h"

#include <cstdint>

namespace bso::profile {

class ColumnMoments {
public:
    // One cell's finite number.
    void add(double number)
    {
        ++count_;
        if (count_ == 1 || number < min_)
            min_ = number;
        if (count_ == 1 || number > max_)
            max_ = number;
        const long double value = number;
        sum_ += value;
        const long double delta = value - mean_;
        mean_ += delta / static_cast<long double>(count_);
        squares_ += delta * (value - mean_);
    }

    uint64_t count() const { return count_; }
    double min() const { return min_; }
    double max() const { return max_; }
    // min, max, mean, sum and stddev (the sample's, from two numbers on).
    void fill(core::ColumnProfile& profile) const;

private:
    uint64_t count_ = 0;
    double min_ = 0;
    double max_ = 0;
    long double sum_ = 0;
    long double mean_ = 0;
    // The sum of squared distances from the mean.
    long double squares_ = 0;
};

} // namespace bso::profile
