// How the record skimmer turns 64 bytes of text into bit masks of its
// quotes, CRs and LFs, and the quotes into the running parity that marks
// the quoted stretches: one way per instruction set, chosen at run time.
// Only CsvRecordSkimmer.cpp includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BSO_COUNTER_X86 1
#endif

namespace bso::parsers::detail {

constexpr size_t kBlock = 64;

struct Masks {
    uint64_t quote;
    uint64_t cr;
    uint64_t lf;
};

// Bit i of the result is the parity of bits 0..i of x: set from an opening
// quote up to (not including) the quote that closes it.
inline uint64_t shiftParity(uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

inline uint64_t lowBits(unsigned count) { return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1; }

// One block's bytes to masks, and the quote parity, by whatever the
// processor does best.
struct ScalarLoad {
    static uint64_t parity(uint64_t quotes) { return shiftParity(quotes); }

    static Masks load(const char* p)
    {
        Masks m {0, 0, 0};
        for (unsigned i = 0; i < kBlock; ++i) {
            m.quote |= uint64_t(p[i] == '"') << i;
            m.cr |= uint64_t(p[i] == '\r') << i;
            m.lf |= uint64_t(p[i] == '\n') << i;
        }
        return m;
    }
};

#if defined(BSO_COUNTER_X86)
struct Sse2Load {
    static uint64_t parity(uint64_t quotes) { return shiftParity(quotes); }
    static Masks load(const char* p)
    {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        Masks m {0, 0, 0};
        for (unsigned i = 0; i < kBlock; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            m.quote |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)))) << i;
            m.cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << i;
            m.lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))) << i;
        }
        return m;
    }
};

struct Avx2Load {
    // A carry-less product with all ones is the running parity.
    __attribute__((target("pclmul"))) static uint64_t parity(uint64_t quotes)
    {
        const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(quotes)),
                                                     _mm_set1_epi8(static_cast<char>(0xFF)), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }

    __attribute__((target("avx2"))) static uint64_t equal(__m256i low, __m256i high, char c)
    {
        const __m256i wanted = _mm256_set1_epi8(c);
        return uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted))))
            | uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))) << 32;
    }

    __attribute__((target("avx2"))) static Masks load(const char* p)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return Masks {equal(low, high, '"'), equal(low, high, '\r'), equal(low, high, '\n')};
    }
};

struct Avx512Load {
    static uint64_t parity(uint64_t quotes) { return Avx2Load::parity(quotes); }

    __attribute__((target("avx512f,avx512bw"))) static Masks load(const char* p)
    {
        const __m512i bytes = _mm512_loadu_si512(p);
        return Masks {_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')),
                      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')),
                      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'))};
    }
};
#endif

} // namespace bso::parsers::detail
