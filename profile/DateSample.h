// Whether a text column is a column of dates: its first `sampleCells`
// non-empty cells must all be ISO 8601 dates (profile/IsoDate.h). Past the
// sample a cell that is no date is counted, not decisive: it is a date
// column's "not a date". A column with fewer non-empty cells than the
// sample is one of dates when all of them are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bso::profile {

class DateSample {
public:
    explicit DateSample(size_t sampleCells, bool possible) : sampleCells_(sampleCells), possible_(possible) {}

    // One non-empty cell, a date or not.
    void add(bool isDate)
    {
        if (!possible_)
            return;
        if (isDate)
            ++dates_;
        else if (dates_ + notDates_ < sampleCells_)
            possible_ = false;
        else
            ++notDates_;
    }

    // Nothing so far says the column is not one of dates.
    bool possible() const { return possible_; }
    // The sample is full of dates: the column is one of dates for good.
    bool settled() const { return possible_ && dates_ + notDates_ >= sampleCells_; }
    // The column reads as one of dates: possible, with a date at least.
    bool isDates() const { return possible_ && dates_ > 0; }
    uint64_t dates() const { return dates_; }
    uint64_t notDates() const { return notDates_; }

private:
    size_t sampleCells_;
    bool possible_;
    uint64_t dates_ = 0;
    uint64_t notDates_ = 0;
};

} // namespace bso::profile
