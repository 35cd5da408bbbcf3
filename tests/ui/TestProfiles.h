// Column profiles made up for the pane's tests and pictures: a column of
// prices, one of text, one of dates, and a price column halfway through.
#pragma once

#include "core/ColumnProfile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bso::ui::test {

using core::ColumnProfile;
using core::HistogramBin;
using core::ProfileKind;
using core::ProfileValue;

// A complete profile of `rows` rows, `empty` of them empty.
inline ColumnProfile completeProfile(ProfileKind kind, uint64_t rows, uint64_t empty, uint64_t distinct)
{
    ColumnProfile p;
    p.kind = kind;
    p.complete = true;
    // A share from 0 to 1; runningProfile sets 0.43 for 43 %.
    p.done = 1;
    p.rows = rows;
    p.empty = empty;
    p.distinct = distinct;
    return p;
}

inline ColumnProfile numberProfile()
{
    // The counts are tied together: 1250000 rows less 1200 empty and 300 NULL leave 1248500
    // values, which numbers and notNumbers add up to, as do the top counts with other. Change one
    // and the rest has to follow.
    ColumnProfile p = completeProfile(ProfileKind::Number, 1250000, 1200, 48213);
    p.nulls = 300;
    p.top = {{"9.99", 41250}, {"19.99", 30110}, {"4.5", 12004}, {"1234567.891", 3}};
    p.other = 1248500 - 41250 - 30110 - 12004 - 3;
    p.numbers = 1248480;
    p.notNumbers = 20;
    p.min = 0.01;
    p.max = 1234567.891;
    p.mean = 57.123456789;
    p.sum = 71316234.5678;
    p.stddev = 401.5;
    p.p25 = 4.5;
    p.p50 = 19.99;
    p.p75 = 49.0;
    const double width = 5;
    for (int i = 0; i < int(ColumnProfile::kHistogramBins); ++i) {
        // A peak in bin 4, from 20 to 25: it holds 200000, its neighbours 100000 each, and bin 0
        // gets 200000 / 17, cut to 11764. The two empty fields are the labels that date bins fill
        // instead of the bounds.
        const uint64_t count = uint64_t(200000.0 / (1 + (i - 4) * (i - 4)));
        p.histogram.push_back({i * width, (i + 1) * width, {}, {}, count});
    }
    return p;
}

inline ColumnProfile textProfile()
{
    ColumnProfile p = completeProfile(ProfileKind::Text, 5000, 12, 1830);
    // Values that are awkward to show: a bar, a line break, a text of 74 characters, which is
    // where maxLength comes from, and a letter outside ASCII.
    p.top = {{"Lisbon", 900},
             {"a|b", 400},
             {"two\nlines", 350},
             {"A city whose name is far too long to fit beside its count in a narrow pane", 120},
             {"Zürich", 80}};
    p.other = 5000 - 12 - 900 - 400 - 350 - 120 - 80;
    p.minLength = 1;
    p.maxLength = 74;
    p.first = "Aachen";
    p.last = "Zwolle";
    return p;
}

inline ColumnProfile dateProfile()
{
    ColumnProfile p = completeProfile(ProfileKind::Date, 730, 0, 365);
    p.top = {{"2024-03-01", 5}, {"2024-12-24", 4}};
    p.other = 730 - 9 - 2;
    p.numbers = 728;
    p.notNumbers = 2;
    p.first = "2024-01-01";
    p.last = "2024-12-31";
    for (int month = 1; month <= 12; ++month) {
        // Bins run to the first day of the next month, so month 12 calls day(13), which has to
        // give 2025-01-01. Months below 10 get a leading zero.
        const auto day = [](int m) {
            const int year = m > 12 ? 2025 : 2024;
            const int mm = m > 12 ? 1 : m;
            return std::to_string(year) + (mm < 10 ? "-0" : "-") + std::to_string(mm) + "-01";
        };
        p.histogram.push_back({0, 0, day(month), day(month + 1), uint64_t(40 + 5 * month)});
    }
    return p;
}

// Counted up to 43 %: no distinct count, quartiles or histogram yet.
inline ColumnProfile runningProfile()
{
    ColumnProfile p = numberProfile();
    p.complete = false;
    p.done = 0.43;
    // Reset and not set to 0, so that "not known yet" differs from a real zero.
    p.distinct.reset();
    p.p25.reset();
    p.p50.reset();
    p.p75.reset();
    p.histogram.clear();
    return p;
}

} // namespace bso::ui::test
