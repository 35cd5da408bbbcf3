/*
 * Holds one head per unfinished cursor in a heap, the smallest value in front. The first next()
 * fills the heap through start(); each call then moves the front record out, refills that head
 * from its own cursor and adds the counts of equal values until the front differs. The caller's
 * record may already be changed when a failure comes, so it counts only when the answer is true.
 */
#include "profile/ValueMerge.h"

#include "profile/ValueOrder.h"

#include <algorithm>

namespace bso::profile {

ValueMerge::ValueMerge(std::vector<std::unique_ptr<ValueCursor>> cursors, bool numeric)
    : cursors_(std::move(cursors)), numeric_(numeric)
{
}

bool ValueMerge::after(const Head& a, const Head& b) const
{
    return compareValues(a.prefix, a.record.text, b.prefix, b.record.text) > 0;
}

core::Result<bool> ValueMerge::advance(size_t cursor, Head& head)
{
    core::Result<bool> more = cursors_[cursor]->next(head.record);
    if (!more || !more.value())
        return more;
    head.prefix = orderPrefix(numeric_, head.record.number, head.record.text);
    head.cursor = cursor;
    return true;
}

core::Failure ValueMerge::start()
{
    started_ = true;
    for (size_t cursor = 0; cursor < cursors_.size(); ++cursor) {
        Head head;
        core::Result<bool> more = advance(cursor, head);
        if (!more)
            return more.failure();
        if (more.value())
            heap_.push_back(std::move(head));
    }
    // Standard heaps keep the largest in front; comparing by "after" puts the smallest there.
    const auto later = [this](const Head& a, const Head& b) { return after(a, b); };
    std::make_heap(heap_.begin(), heap_.end(), later);
    return {};
}

core::Result<bool> ValueMerge::next(ValueRecord& record)
{
    if (!started_) {
        if (core::Failure failed = start(); failed.failed())
            return failed;
    }
    if (heap_.empty())
        return false;
    const auto later = [this](const Head& a, const Head& b) { return after(a, b); };
    std::pop_heap(heap_.begin(), heap_.end(), later);
    record = std::move(heap_.back().record);
    // Kept aside because the refill overwrites this head while the equality test still needs its
    // prefix.
    const uint64_t prefix = heap_.back().prefix;
    // Refill the emptied head from its cursor, then take in the copies of
    // the same value the other runs hold.
    for (;;) {
        // pop_heap left this head at the back, outside the heap, from where push_heap takes it in
        // again.
        Head& head = heap_.back();
        core::Result<bool> more = advance(head.cursor, head);
        if (!more)
            return more.failure();
        if (more.value())
            std::push_heap(heap_.begin(), heap_.end(), later);
        else
            heap_.pop_back();
        if (heap_.empty() || compareValues(heap_.front().prefix, heap_.front().record.text, prefix, record.text) != 0)
            return true;
        std::pop_heap(heap_.begin(), heap_.end(), later);
        record.count += heap_.back().record.count;
    }
}

} // namespace bso::profile
