#include "parsers/csv/text/CsvTextDecoding.h"

#include "core/CaseVariants.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bso::parsers::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code points of bytes 0x80..0x9F in Windows-1252; 0 where none is
// assigned. The bytes from 0xA0 on are the same as in Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

uint16_t unitAt(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

bool isHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The length of the UTF-8 sequence that starts with `lead`, 0 when no
// sequence starts with it.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether the continuation bytes of a sequence are valid so far: the second
// byte's range depends on the lead (no overlong forms, no surrogates, nothing
// past U+10FFFF).
bool validContinuation(const unsigned char* p, size_t available, size_t length)
{
    for (size_t k = 1; k < length && k < available; ++k) {
        unsigned char low = 0x80, high = 0xBF;
        if (k == 1) {
            if (p[0] == 0xE0)
                low = 0xA0;
            else if (p[0] == 0xED)
                high = 0x9F;
            else if (p[0] == 0xF0)
                low = 0x90;
            else if (p[0] == 0xF4)
                high = 0x8F;
        }
        if (p[k] < low || p[k] > high)
            return false;
    }
    return true;
}

} // namespace

bool isUtf8(std::string_view bytes, bool atEnd)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        // ASCII eight bytes at a time.
        if (i + 8 <= size) {
            uint64_t word = 0;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t length = sequenceLength(p[i]);
        if (length == 0)
            return false;
        const size_t available = size - i;
        if (!validContinuation(p + i, available, length))
            return false;
        if (available < length)
            return !atEnd;
        i += length;
    }
    return true;
}

void appendWindows1252(std::string_view bytes, std::string& out)
{
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out.push_back(byte);
        } else if (c < 0xA0) {
            const char16_t mapped = kWindows1252High[c - 0x80];
            core::appendUtf8(mapped != 0 ? mapped : kReplacement, out);
        } else {
            core::appendUtf8(c, out);
        }
    }
}

void appendUtf16(std::string_view bytes, bool bigEndian, std::string& out, uint16_t& pendingHigh)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint16_t unit = unitAt(p + i, bigEndian);
        if (pendingHigh != 0) {
            if (isLowSurrogate(unit)) {
                core::appendUtf8(0x10000 + ((char32_t(pendingHigh) - 0xD800) << 10) + (unit - 0xDC00), out);
                pendingHigh = 0;
                continue;
            }
            core::appendUtf8(kReplacement, out);
            pendingHigh = 0;
        }
        if (isHighSurrogate(unit))
            pendingHigh = unit;
        else if (isLowSurrogate(unit))
            core::appendUtf8(kReplacement, out);
        else
            core::appendUtf8(unit, out);
    }
}

void flushUtf16(std::string& out, uint16_t& pendingHigh)
{
    if (pendingHigh == 0)
        return;
    core::appendUtf8(kReplacement, out);
    pendingHigh = 0;
}

void utf16ScanView(std::string_view bytes, bool bigEndian, std::string& view)
{
    const size_t units = bytes.size() / 2;
    view.resize(units);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen units at a time: each unit is capped at 0x80 as a signed
    // number (units from 0x8000 on become negative, then 0 when packed), so
    // ASCII stays itself and every other unit becomes 0x80 or 0.
    const __m128i cap = _mm_set1_epi16(0x80);
    for (; i + 16 <= units; i += 16) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
        if (bigEndian) {
            low = _mm_or_si128(_mm_slli_epi16(low, 8), _mm_srli_epi16(low, 8));
            high = _mm_or_si128(_mm_slli_epi16(high, 8), _mm_srli_epi16(high, 8));
        }
        const __m128i packed = _mm_packus_epi16(_mm_min_epi16(low, cap), _mm_min_epi16(high, cap));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(view.data() + i), packed);
    }
#endif
    for (; i < units; ++i) {
        const uint16_t unit = unitAt(p + 2 * i, bigEndian);
        view[i] = static_cast<char>(unit < 0x80 ? unit : 0x80);
    }
}

} // namespace bso::parsers::detail

namespace bso::parsers::detail {

std::string_view Utf16Units::take(std::string_view bytes, uint64_t& fileOffset, bool isFinal, uint64_t bomBytes)
{
    // The caller's bytes are used as they are unless half a unit waits.
    std::string_view units = bytes;
    if (!carry_.empty()) {
        joined_.assign(carry_);
        joined_.append(bytes);
        units = joined_;
        fileOffset -= carry_.size();
        carry_.clear();
    }
    if (fileOffset < bomBytes) {
        const uint64_t skip = std::min<uint64_t>(bomBytes - fileOffset, units.size());
        units.remove_prefix(static_cast<size_t>(skip));
        fileOffset += skip;
    }
    if (units.size() % 2 != 0) {
        // Half a unit: the rest comes with the next piece, or never.
        if (!isFinal)
            carry_.assign(1, units.back());
        units.remove_suffix(1);
    }
    return units;
}

} // namespace bso::parsers::detail
