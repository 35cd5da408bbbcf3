// The histogram of a date column from its dates counted by month: months
// when the dates span at most kMonthBinsSpan months, years when they span at
// most kYearBinsSpan years, else round groups of years (2, 5, 10, 20, 50…,
// aligned on their multiples) so that there are at most kYearBinsSpan bins. A bin's from/to
// are the days from 1970-01-01 to its first day and to the first day after
// it; fromText/toText those days as dates.
#pragma once

#include "core/ColumnProfile.h"

#include <cstdint>
#include <map>
#include <vector>

namespace bso::profile {

constexpr int kMonthBinsSpan = 36;
constexpr int kYearBinsSpan = 60;

// A month as one number: year * 12 + (month - 1).
inline int64_t monthIndex(int year, int month)
{
    return int64_t(year) * 12 + (month - 1);
}

// Bins over the months in `counts` (by monthIndex), from the first month
// counted to the last; empty when there is none.
std::vector<core::HistogramBin> dateHistogram(const std::map<int64_t, uint64_t>& counts);

} // namespace bso::profile
