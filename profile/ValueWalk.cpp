/*
 * Each distinct value comes in once with its count and feeds the totals, the top list and, by the
 * column's kind, the number spread or the counts per month; finish() then writes the results into
 * the profile.
 */
#include "profile/ValueWalk.h"

#include "profile/DateHistogram.h"
#include "profile/IsoDate.h"

#include <cmath>

namespace bso::profile {

std::string_view shownText(std::string_view value, size_t maxValueBytes)
{
    return value.size() > maxValueBytes ? value.substr(0, maxValueBytes) : value;
}

ValueWalk::ValueWalk(Setup setup)
    : kind_(setup.kind), maxValueBytes_(setup.maxValueBytes),
      top_(core::ColumnProfile::kTopValues, std::move(setup.tieOrder))
{
    if (kind_ == core::ProfileKind::Number)
        numbers_.emplace(setup.numbers, setup.min, setup.max);
}

void ValueWalk::add(const ValueRecord& record)
{
    ++distinct_;
    values_ += record.count;
    top_.offer({shownText(record.text, maxValueBytes_), record.count, record.number});
    // NaN and infinite numbers still count as values and are offered to the top list, but stay out
    // of the spread, which was set up with the range of the finite ones.
    if (numbers_ && std::isfinite(record.number)) {
        numbers_->add(record.number, record.count);
        return;
    }
    if (kind_ != core::ProfileKind::Date)
        return;
    if (const std::optional<IsoDate> date = readIsoDate(record.text))
        months_[monthIndex(date->year, date->month)] += record.count;
}

void ValueWalk::finish(core::ColumnProfile& profile)
{
    profile.distinct = distinct_;
    profile.top = top_.take();
    uint64_t inTop = 0;
    for (const core::ProfileValue& value : profile.top)
        inTop += value.count;
    // With 10 values in all and top counts of 5 and 3, other is 2.
    profile.other = values_ - inTop;
    if (numbers_)
        numbers_->finish(profile);
    if (kind_ == core::ProfileKind::Date)
        profile.histogram = dateHistogram(months_);
}

} // namespace bso::profile
