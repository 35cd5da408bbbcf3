// Finds every place a literal stands in a buffer, exactly or with ASCII
// letters compared without regard to case. Candidate places are found
// thirty-two at a time with AVX2, or sixteen with SSE2, by comparing the
// literal's first and last bytes; only those are compared in full.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace bso::parsers::detail {

class LiteralSearch {
public:
    // An empty literal finds nothing.
    LiteralSearch(std::string literal, bool asciiFold)
        : literal_(std::move(literal))
        , fold_(asciiFold)
    {
        if (fold_) {
            for (char& c : literal_)
                c = lower(c);
        }
    }

    size_t length() const { return literal_.size(); }
    bool empty() const { return literal_.empty(); }

    // Calls found(position) for every place in [data, data + size) where the
    // whole literal stands, in increasing order.
    template <typename Found>
    void findAll(const char* data, size_t size, Found&& found) const
    {
        const size_t n = literal_.size();
        if (n == 0 || size < n)
            return;
        const size_t lastStart = size - n;
        size_t i = 0;
#if defined(__SSE2__)
        if (hasAvx2())
            i = findWide(data, lastStart, found);
        const Probe first = probe(literal_.front());
        const Probe last = probe(literal_.back());
        for (; i + 16 <= lastStart + 1; i += 16) {
            const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(first.match(head), last.match(tail))));
            while (mask != 0) {
                const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
                if (equalAt(data + at))
                    found(at);
                mask &= mask - 1;
            }
        }
#endif
        for (; i <= lastStart; ++i) {
            if (equalAt(data + i))
                found(i);
        }
    }

private:
#if defined(__SSE2__)
    static bool hasAvx2()
    {
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }

    // The candidates of [data, data + lastStart + 1) in steps of 32 bytes;
    // gives where the steps stopped.
    template <typename Found>
    __attribute__((target("avx2"))) size_t findWide(const char* data, size_t lastStart, Found& found) const
    {
        const size_t n = literal_.size();
        const char head = literal_.front(), tail = literal_.back();
        const __m256i firstValue = _mm256_set1_epi8(head);
        const __m256i lastValue = _mm256_set1_epi8(tail);
        const __m256i firstOr = _mm256_set1_epi8(fold_ && isLetter(head) ? 0x20 : 0);
        const __m256i lastOr = _mm256_set1_epi8(fold_ && isLetter(tail) ? 0x20 : 0);
        size_t i = 0;
        for (; i + 32 <= lastStart + 1; i += 32) {
            const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + n - 1));
            unsigned mask = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, firstOr), firstValue),
                                                      _mm256_cmpeq_epi8(_mm256_or_si256(last, lastOr), lastValue))));
            while (mask != 0) {
                const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
                if (equalAt(data + at))
                    found(at);
                mask &= mask - 1;
            }
        }
        return i;
    }
#endif

    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }
    static bool isLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

#if defined(__SSE2__)
    // Compares sixteen bytes with one literal byte; a letter under folding is
    // compared with its lower-case form after setting the 0x20 bit, which may
    // let a few non-letters through: equalAt decides.
    struct Probe {
        __m128i value;
        __m128i orMask;
        __m128i match(__m128i bytes) const { return _mm_cmpeq_epi8(_mm_or_si128(bytes, orMask), value); }
    };
    Probe probe(char c) const
    {
        const bool folded = fold_ && isLetter(c);
        return {_mm_set1_epi8(c), _mm_set1_epi8(folded ? 0x20 : 0)};
    }
#endif

    bool equalAt(const char* p) const
    {
        if (!fold_)
            return std::memcmp(p, literal_.data(), literal_.size()) == 0;
        for (size_t k = 0; k < literal_.size(); ++k) {
            if (lower(p[k]) != literal_[k])
                return false;
        }
        return true;
    }

    std::string literal_;
    bool fold_;
};

} // namespace bso::parsers::detail
