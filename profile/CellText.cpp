/*
 * Counts UTF-8 characters and digests bytes in pieces cut anywhere, with the same result as for
 * the whole text at once. Utf8Length carries an unfinished sequence from one add() to the next,
 * and CellDigest the bytes of an unfinished word. In both, finish() settles what is left over but
 * does not clear the totals, so a new text needs a fresh object.
 */
#include "profile/CellText.h"

#include <cstring>

namespace bso::profile {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLaneMultiplier[2] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full};

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The continuation bytes a lead byte wants; -1 for a byte that leads nothing.
int wantedAfter(unsigned char lead)
{
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they
    // lead nothing.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

// The second byte's range, narrower after the leads that could otherwise
// write overlong forms, surrogates or code points past U+10FFFF.
bool secondFits(unsigned char lead, unsigned char byte)
{
    switch (lead) {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return isContinuation(byte);
    }
}

uint64_t mix(uint64_t value)
{
    // Each step can be undone (the multiplier is odd), so different inputs give different outputs.
    value ^= value >> 31;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 29;
    return value;
}

} // namespace

void Utf8Length::add(std::string_view piece)
{
    const char* at = piece.data();
    const char* const end = at + piece.size();
    while (at < end) {
        // Whole words of ASCII between sequences.
        if (wanted_ == 0) {
            uint64_t word = 0;
            // Eight bytes without a high bit are eight ASCII characters. This holds only between
            // sequences: with one under way, addByte must first see the byte that breaks it.
            // memcpy allows any alignment.
            while (end - at >= 8 && (std::memcpy(&word, at, 8), (word & kHighBits) == 0)) {
                count_ += 8;
                at += 8;
            }
            if (at == end)
                break;
        }
        addByte(static_cast<unsigned char>(*at++));
    }
}

void Utf8Length::addByte(unsigned char byte)
{
    // For E2 82 41, E2 wants two bytes and 82 fits; 41 does not, so E2 and 82 add 2 and 41 then
    // counts by itself, 3 in all.
    if (wanted_ > 0) {
        const bool fits = seen_ == 0 ? secondFits(lead_, byte) : isContinuation(byte);
        if (fits) {
            ++seen_;
            if (--wanted_ == 0) {
                ++count_;
                seen_ = 0;
            }
            return;
        }
        // The sequence broke: its lead and the bytes after it count alone,
        // and this byte starts afresh.
        count_ += 1 + static_cast<uint64_t>(seen_);
        wanted_ = 0;
        seen_ = 0;
    }
    if (byte < 0x80) {
        ++count_;
        return;
    }
    const int wanted = wantedAfter(byte);
    if (wanted < 0) {
        ++count_;
        return;
    }
    wanted_ = wanted;
    lead_ = byte;
}

uint64_t Utf8Length::finish()
{
    if (wanted_ > 0)
        count_ += 1 + static_cast<uint64_t>(seen_);
    wanted_ = 0;
    seen_ = 0;
    return count_;
}

void CellDigest::add(std::string_view piece)
{
    total_ += piece.size();
    size_t at = 0;
    // Tops up the pending word first, so that words start at multiples of 8 in the whole text
    // however it is cut. With 3 bytes pending, a piece of 7 gives 5 to that word and leaves 2
    // pending.
    while (pendingBytes_ > 0 && pendingBytes_ < 8 && at < piece.size())
        pending_[pendingBytes_++] = static_cast<unsigned char>(piece[at++]);
    if (pendingBytes_ == 8) {
        uint64_t word = 0;
        std::memcpy(&word, pending_, 8);
        addWord(word);
        pendingBytes_ = 0;
    }
    for (; piece.size() - at >= 8; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, piece.data() + at, 8);
        addWord(word);
    }
    while (at < piece.size())
        pending_[pendingBytes_++] = static_cast<unsigned char>(piece[at++]);
}

void CellDigest::addWord(uint64_t word)
{
    for (int lane = 0; lane < 2; ++lane) {
        lanes_[lane] = (lanes_[lane] ^ word) * kLaneMultiplier[lane];
        lanes_[lane] ^= lanes_[lane] >> (lane == 0 ? 29 : 32);
    }
}

void CellDigest::finish(std::string& out)
{
    uint64_t tail = 0;
    std::memcpy(&tail, pending_, pendingBytes_);
    // At most 7 bytes are pending here, so on a little-endian machine the top byte is free to hold
    // their number; a tail of one zero byte thus differs from an empty one.
    addWord(tail ^ (uint64_t(pendingBytes_) << 56));
    const uint64_t words[2] = {mix(lanes_[0] ^ total_), mix(lanes_[1] ^ mix(total_ + lanes_[0]))};
    out.append(reinterpret_cast<const char*>(words), kBytes);
}

} // namespace bso::profile
