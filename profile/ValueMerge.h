// Merges sorted cursors of values into one sequence in the values' order
// (profile/ValueOrder.h), each value once with the counts of all its copies
// added: a heap of the cursors by the value each holds next.
#pragma once

#include "core/Result.h"
#include "profile/ValueRuns.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bso::profile {

class ValueMerge {
public:
    // `numeric` for a column of numbers.
    ValueMerge(std::vector<std::unique_ptr<ValueCursor>> cursors, bool numeric);

    // The next value: false after the last, an Io failure when a run cannot
    // be read (the merge is then of no further use).
    core::Result<bool> next(ValueRecord& record);

private:
    struct Head {
        ValueRecord record;
        uint64_t prefix = 0;
        size_t cursor = 0;
    };
    // Moves cursor `cursor` on and puts its value in the heap; false at its
    // end.
    core::Result<bool> advance(size_t cursor, Head& head);
    bool after(const Head& a, const Head& b) const;
    core::Failure start();

    std::vector<std::unique_ptr<ValueCursor>> cursors_;
    std::vector<Head> heap_;
    bool numeric_;
    bool started_ = false;
};

} // namespace bso::profile
