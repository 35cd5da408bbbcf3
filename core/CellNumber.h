// The value of a numeric cell, as pages and sorts read it: decimal in fixed
// or scientific notation, or a word for infinity or NaN, independent of the
// locale; one leading '+' is allowed. NaN when the text is not such a number
// as a whole. A column of decimal commas reads its comma as the point.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>

namespace bso::core {

// Whether the cell is a number written with a decimal comma or none: an
// optional sign, digits, and a comma with digits after it ("-2,75", "3").
inline bool isDecimalCommaNumber(std::string_view cell, bool& hasComma)
{
    hasComma = false;
    if (!cell.empty() && (cell.front() == '-' || cell.front() == '+'))
        cell.remove_prefix(1);
    const size_t comma = cell.find(',');
    const std::string_view whole = cell.substr(0, comma);
    const std::string_view fraction = comma == std::string_view::npos ? std::string_view() : cell.substr(comma + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    hasComma = comma != std::string_view::npos;
    return digits(whole) && (!hasComma || digits(fraction));
}

inline double cellNumber(std::string_view cell, bool decimalComma = false)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::string pointed;
    if (decimalComma && cell.find(',') != std::string_view::npos) {
        pointed.assign(cell);
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        cell = pointed;
    }
    if (!cell.empty() && cell.front() == '+') {
        cell.remove_prefix(1);
        if (!cell.empty() && cell.front() == '-')
            return nan; // "+-5" is not a number
    }
    if (cell.empty())
        return nan;
    double value = 0;
    const char* end = cell.data() + cell.size();
    const auto [stop, code] = std::from_chars(cell.data(), end, value, std::chars_format::general);
    if (code != std::errc() || stop != end)
        return nan;
    return value;
}

} // namespace bso::core
