// A count as the messages of a refused save write it: 1,048,575.
#pragma once

#include <cstdint>
#include <string>

namespace bso::exporting {

inline std::string groupedNumber(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

} // namespace bso::exporting
