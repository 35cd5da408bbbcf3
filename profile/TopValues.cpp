/*
 * Holds the best values in a heap bounded by the limit and copies a text only when its value gets
 * in. better() rules both the heap and the final sort, so take() hands out exactly the values that
 * won their place.
 */
#include "profile/TopValues.h"

#include <algorithm>

namespace bso::profile {

TopValues::TopValues(size_t limit, TieOrder tieOrder) : limit_(limit), tieOrder_(std::move(tieOrder)) {}

bool TopValues::better(const TopCandidate& a, const TopCandidate& b) const
{
    if (a.count != b.count)
        return a.count > b.count;
    return tieOrder_(a, b) < 0;
}

void TopValues::offer(const TopCandidate& candidate)
{
    if (limit_ == 0)
        return;
    // The heap's front is the worst kept value.
    const auto worseFirst = [this](const Kept& a, const Kept& b) { return better(a.view(), b.view()); };
    if (heap_.size() == limit_) {
        // With a limit of 2 and counts 9 and 5 kept, a 4 leaves by its count, a 5 goes to the tie
        // order, and a 6 replaces the 5.
        if (candidate.count < heap_.front().count || !better(candidate, heap_.front().view()))
            return;
        std::pop_heap(heap_.begin(), heap_.end(), worseFirst);
        heap_.pop_back();
    }
    heap_.push_back({std::string(candidate.text), candidate.count, candidate.number});
    std::push_heap(heap_.begin(), heap_.end(), worseFirst);
}

std::vector<core::ProfileValue> TopValues::take()
{
    std::sort(heap_.begin(), heap_.end(), [this](const Kept& a, const Kept& b) { return better(a.view(), b.view()); });
    std::vector<core::ProfileValue> values;
    values.reserve(heap_.size());
    for (Kept& kept : heap_)
        values.push_back({std::move(kept.text), kept.count});
    heap_.clear();
    return values;
}

} // namespace bso::profile
