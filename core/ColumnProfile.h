// What one column holds over a whole file or table, or over the rows of a
// filtered view: counts, the most common values, and for numbers and dates
// their spread. A profile is made in one pass by a ColumnProfiler
// (profile/ColumnProfiler.h) and handed from the engines to the viewer as
// this plain record; a partial one (complete false) holds what was counted
// so far, and the fields that need the whole pass are empty in it.
//
// Empty cells and NULLs are counted apart and are no values: `distinct` and
// `top` count the other cells only, so rows = empty + nulls + the values'
// counts, and `other` is what the values beyond `top` hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bso::core {

// How a column's cells are read for their spread. Number for a column typed
// as a number; Date for a column of text whose first cells all read as ISO
// 8601 dates (YYYY-MM-DD, with or without a time); Text otherwise.
enum class ProfileKind : int32_t { Text = 0, Number = 1, Date = 2 };

struct ProfileValue {
    std::string text;
    uint64_t count = 0;

    bool operator==(const ProfileValue&) const = default;
};

// A histogram bin: the numbers from `from` (included) to `to` (excluded, the
// last bin includes it). For dates the bins are months or years, and
// fromText/toText their first day and the first day after them
// ("2024-03-01", "2024-04-01"); for numbers they are empty.
struct HistogramBin {
    double from = 0;
    double to = 0;
    std::string fromText;
    std::string toText;
    uint64_t count = 0;

    bool operator==(const HistogramBin&) const = default;
};

struct ColumnProfile {
    // The most common values kept: ties at the end are broken by the sort
    // order (numbers by value, text by the natural order, dates in time).
    static constexpr size_t kTopValues = 10;
    // About this many bins in a number's histogram.
    static constexpr size_t kHistogramBins = 20;

    ProfileKind kind = ProfileKind::Text;
    // Every row of the scope was counted; false for a profile still running
    // or stopped before its end.
    bool complete = false;
    // How far the pass has got, 0 to 1.
    double done = 0;

    uint64_t rows = 0;
    uint64_t empty = 0;
    uint64_t nulls = 0;
    // Unknown in a partial profile whose values did not fit in memory.
    std::optional<uint64_t> distinct;
    // By count, most first; ties in the sort order. Empty when unknown.
    std::vector<ProfileValue> top;
    // The values' count beyond `top` (known with `top`).
    uint64_t other = 0;

    // Number and Date: the cells that read as one, and those that do not
    // (text, and for numbers also NaN and the infinities).
    uint64_t numbers = 0;
    uint64_t notNumbers = 0;
    // Number: over the finite numbers; stddev is the sample's (n - 1).
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> mean;
    std::optional<double> sum;
    std::optional<double> stddev;
    // Number: quartiles by linear interpolation between the two closest
    // ranks, as spreadsheets and pandas compute them.
    std::optional<double> p25;
    std::optional<double> p50;
    std::optional<double> p75;
    std::vector<HistogramBin> histogram;

    // Text: lengths in characters of the values; first and last value in
    // the natural sort order. Date: first and last date.
    std::optional<uint64_t> minLength;
    std::optional<uint64_t> maxLength;
    std::optional<std::string> first;
    std::optional<std::string> last;
};

} // namespace bso::core
