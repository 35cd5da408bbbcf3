// The value of a numeric cell, as pages and sorts read it: decimal in fixed
// or scientific notation, or a word for infinity or NaN, independent of the
// locale; one leading '+' is allowed. NaN when the text is not such a number
// as a whole.
#pragma once

#include <charconv>
#include <limits>
#include <string_view>

namespace bso::parsers::detail {

inline double cellNumber(std::string_view cell)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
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

} // namespace bso::parsers::detail
