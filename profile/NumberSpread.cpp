#include "profile/NumberSpread.h"

#include <algorithm>
#include <cmath>

namespace bso::profile {

namespace {

constexpr double kQuartilePlaces[] = {0.25, 0.5, 0.75};

// The place of quantile q among n sorted numbers, counted from 0, as
// pandas' linear interpolation puts it.
double placeOf(double q, uint64_t count)
{
    return q * static_cast<double>(count - 1);
}

} // namespace

NumberSpread::NumberSpread(uint64_t count, double min, double max) : count_(count), min_(min), max_(max)
{
    if (count_ == 0)
        return;
    for (size_t q = 0; q < kQuartiles; ++q) {
        const auto below = static_cast<uint64_t>(std::floor(placeOf(kQuartilePlaces[q], count_)));
        ranks_[2 * q] = below;
        ranks_[2 * q + 1] = below + 1 < count_ ? below + 1 : below;
    }
    // One bin when every number is the same; the width is taken from the
    // halves so that a span of the whole double range stays finite.
    const size_t bins = min_ < max_ ? core::ColumnProfile::kHistogramBins : 1;
    width_ = (max_ / 2 - min_ / 2) * 2 / static_cast<double>(bins);
    bins_.assign(bins, 0);
}

double NumberSpread::edge(size_t bin) const
{
    return bin == bins_.size() ? max_ : min_ + width_ * static_cast<double>(bin);
}

size_t NumberSpread::binOf(double number) const
{
    if (bins_.size() == 1 || !(width_ > 0))
        return 0;
    const double place = (number / 2 - min_ / 2) * 2 / width_;
    size_t bin = place > 0 ? static_cast<size_t>(place) : 0;
    bin = std::min(bin, bins_.size() - 1);
    // The division may round across an edge: the edges shown decide.
    while (bin > 0 && number < edge(bin))
        --bin;
    while (bin + 1 < bins_.size() && number >= edge(bin + 1))
        ++bin;
    return bin;
}

void NumberSpread::add(double number, uint64_t copies)
{
    if (count_ == 0 || copies == 0)
        return;
    const uint64_t last = seen_ + copies; // ranks [seen_, last)
    for (size_t i = 0; i < ranks_.size(); ++i) {
        if (ranks_[i] >= seen_ && ranks_[i] < last)
            atRank_[i] = number;
    }
    seen_ = last;
    bins_[binOf(number)] += copies;
}

void NumberSpread::finish(core::ColumnProfile& profile) const
{
    if (count_ == 0)
        return;
    std::optional<double>* quartiles[kQuartiles] = {&profile.p25, &profile.p50, &profile.p75};
    for (size_t q = 0; q < kQuartiles; ++q) {
        const double place = placeOf(kQuartilePlaces[q], count_);
        const double fraction = place - std::floor(place);
        const double below = atRank_[2 * q];
        const double above = atRank_[2 * q + 1];
        *quartiles[q] = fraction == 0 ? below : below + (above - below) * fraction;
    }
    profile.histogram.clear();
    for (size_t bin = 0; bin < bins_.size(); ++bin) {
        core::HistogramBin out;
        out.from = edge(bin);
        out.to = edge(bin + 1);
        out.count = bins_[bin];
        profile.histogram.push_back(out);
    }
}

} // namespace bso::profile
