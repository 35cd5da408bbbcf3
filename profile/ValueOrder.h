// The order of a column's values in runs, in the merge and in the final
// walk. Text and dates sort by their bytes (the code points' order); the
// natural order of text is applied later, to the few values that need it
// (the first, the last, the ties at the end of the most common), because a
// collation key for every value would cost more than the whole pass.
//
// In a column of numbers the values that are finite numbers come first, by
// value, and ties (the texts "1" and "1.0") by bytes; the other values follow
// them by bytes. Each value carries a 64-bit prefix that decides most
// comparisons alone: the number's bits turned into an unsigned order, or the
// first eight bytes of the text big-endian.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bso::profile {

// The prefix of everything in a number column that is no finite number: after
// every number.
constexpr uint64_t kNoNumberPrefix = ~uint64_t(0);

// An unsigned key whose order is the numbers' order; -0 is 0.
inline uint64_t numberPrefix(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value + 0.0);
    constexpr uint64_t kSign = uint64_t(1) << 63;
    return (bits & kSign) ? ~bits : (bits | kSign);
}

// The first eight bytes, big-endian, zeros after a shorter text.
inline uint64_t textPrefix(std::string_view text)
{
    uint64_t prefix = 0;
    const size_t n = text.size() < 8 ? text.size() : 8;
    for (size_t i = 0; i < n; ++i)
        prefix |= uint64_t(static_cast<unsigned char>(text[i])) << (56 - 8 * i);
    return prefix;
}

// The prefix of a value: `numeric` for a column of numbers.
inline uint64_t orderPrefix(bool numeric, double number, std::string_view text)
{
    if (!numeric)
        return textPrefix(text);
    return std::isfinite(number) ? numberPrefix(number) : kNoNumberPrefix;
}

// Below zero, zero or above zero as value a sorts before, with or after b.
inline int compareValues(uint64_t prefixA, std::string_view a, uint64_t prefixB, std::string_view b)
{
    if (prefixA != prefixB)
        return prefixA < prefixB ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace bso::profile
