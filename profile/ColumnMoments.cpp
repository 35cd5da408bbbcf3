/*
 * Copies the running moments into a profile, leaving its fields untouched when no number was
 * added.
 */
#include "profile/ColumnMoments.h"

#include <cmath>

namespace bso::profile {

void ColumnMoments::fill(core::ColumnProfile& profile) const
{
    if (count_ == 0)
        return;
    profile.min = min_;
    profile.max = max_;
    profile.sum = static_cast<double>(sum_);
    profile.mean = static_cast<double>(mean_);
    // The divisor would be zero for a single number.
    if (count_ > 1)
        profile.stddev = static_cast<double>(std::sqrt(squares_ / static_cast<long double>(count_ - 1)));
}

} // namespace bso::profile
