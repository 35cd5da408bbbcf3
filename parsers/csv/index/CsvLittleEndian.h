// Integers in the engine's temporary files (index, view lists, sort runs):
// little-endian, whatever the machine.
#pragma once

#include <cstdint>

namespace bso::parsers::detail {

inline void putLE(char* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint64_t getLE(const char* in, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

} // namespace bso::parsers::detail
