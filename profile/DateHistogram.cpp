/*
 * Turns counts keyed by month index into adjoining bins, keeping those where nothing was counted.
 * The span from the first key to the last picks the bin width, the bins are laid out at zero, and
 * a second pass finds each month's bin by division.
 */
#include "profile/DateHistogram.h"

#include "profile/IsoDate.h"

namespace bso::profile {

namespace {

int yearOf(int64_t month)
{
    return static_cast<int>(month / 12);
}

core::HistogramBin binBetween(int64_t first, int64_t after)
{
    core::HistogramBin bin;
    const int fromYear = yearOf(first);
    const int fromMonth = static_cast<int>(first % 12) + 1;
    const int toYear = yearOf(after);
    const int toMonth = static_cast<int>(after % 12) + 1;
    bin.from = static_cast<double>(daysToMonth(fromYear, fromMonth));
    bin.to = static_cast<double>(daysToMonth(toYear, toMonth));
    bin.fromText = monthStartText(fromYear, fromMonth);
    bin.toText = monthStartText(toYear, toMonth);
    return bin;
}

// Years per bin: one, or the first round group that makes at most
// kYearBinsSpan bins aligned on its multiples.
int64_t yearsPerBin(int64_t firstYear, int64_t lastYear)
{
    constexpr int64_t kGroups[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
    for (const int64_t group : kGroups) {
        // From 1950 to 2024, group 1 needs 75 bins and group 2 needs 1012 - 975 + 1 = 38, so 2 is
        // taken.
        if (lastYear / group - firstYear / group + 1 <= kYearBinsSpan)
            return group;
    }
    return 10000;
}

} // namespace

std::vector<core::HistogramBin> dateHistogram(const std::map<int64_t, uint64_t>& counts)
{
    std::vector<core::HistogramBin> bins;
    if (counts.empty())
        return bins;
    const int64_t first = counts.begin()->first;
    const int64_t last = counts.rbegin()->first;
    // A bin's width in months, and where the first bin starts.
    int64_t months = 1;
    int64_t start = first;
    if (last - first + 1 > kMonthBinsSpan) {
        const int64_t group = yearsPerBin(yearOf(first), yearOf(last));
        months = 12 * group;
        // Dividing and multiplying back rounds down: with groups of 5, 1987 starts the bins at
        // 1985.
        start = int64_t(yearOf(first) / group * group) * 12;
    }
    for (int64_t from = start; from <= last; from += months) {
        bins.push_back(binBetween(from, from + months));
        bins.back().count = 0;
    }
    // No month lies before start, and the bins reach past last, so the index stays in range.
    for (const auto& [month, count] : counts)
        bins[static_cast<size_t>((month - start) / months)].count += count;
    return bins;
}

} // namespace bso::profile
