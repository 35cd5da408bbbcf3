// What the profiler reads from a cell's text besides its bytes: its length
// in characters, counted piece by piece, and the 128-bit digest that stands
// for the part of a long cell that is not kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bso::profile {

// Counts the code points of UTF-8 text given in pieces that may split a
// character. A well-formed sequence is one character; every byte of an
// ill-formed one (a stray continuation byte, a lead byte cut short, an
// overlong or surrogate form) is one character on its own.
class Utf8Length {
public:
    void add(std::string_view piece);
    // The count, with an unfinished sequence at the end counted byte by byte.
    uint64_t finish();

private:
    void addByte(unsigned char byte);

    uint64_t count_ = 0;
    // The sequence under way: continuation bytes still wanted, those seen,
    // and the lead byte (which narrows the second byte's range).
    int wanted_ = 0;
    int seen_ = 0;
    unsigned char lead_ = 0;
};

// A 128-bit digest of bytes given in pieces, with the total length mixed
// in: two multiply-xorshift lanes over 8-byte words. Not a cryptographic
// hash; it tells apart the long cells of one column.
class CellDigest {
public:
    static constexpr size_t kBytes = 16;

    void add(std::string_view piece);
    // Appends the 16 bytes of the digest to `out`.
    void finish(std::string& out);

private:
    void addWord(uint64_t word);

    uint64_t lanes_[2] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull};
    uint64_t total_ = 0;
    // Bytes of a word not yet complete.
    unsigned char pending_[8] = {};
    size_t pendingBytes_ = 0;
};

} // namespace bso::profile
