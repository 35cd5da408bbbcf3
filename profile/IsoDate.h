// The ISO 8601 dates a column of dates holds: YYYY-MM-DD, a real day of the
// proleptic Gregorian calendar, alone or followed by 'T' or a space and a
// time (hh:mm, optionally :ss and a fraction, optionally 'Z' or an offset
// ±hh:mm, ±hhmm or ±hh). Dates of this form sort in time by their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bso::profile {

struct IsoDate {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
};

// The date of a cell that is wholly such a date or date and time.
std::optional<IsoDate> readIsoDate(std::string_view text);

// Days from 1970-01-01 to the first of the month (negative before it).
int64_t daysToMonth(int year, int month);

// "YYYY-MM-01", the first day of the month.
std::string monthStartText(int year, int month);

} // namespace bso::profile
