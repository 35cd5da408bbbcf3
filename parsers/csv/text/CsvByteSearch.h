// Finding the next byte that matters to the CSV scanner without looking at
// the ordinary bytes one by one: sixteen at a time with SSE2 where available.
#pragma once

#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bso::parsers::detail {

inline bool isSpecial(char c, char quote, char delimiter, bool withDelimiter)
{
    return c == quote || c == '\r' || c == '\n' || (withDelimiter && c == delimiter);
}

// The first quote, CR or LF (and delimiter, when asked for) in [p, end), or
// end. A file read without quoting passes a line-end byte as its quote.
template <bool WithDelimiter>
inline const char* findSpecial(const char* p, const char* end, char quoteChar, char delimiter)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8(quoteChar);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i delim = _mm_set1_epi8(delimiter);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                    _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if constexpr (WithDelimiter)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, delim));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !isSpecial(*p, quoteChar, delimiter, WithDelimiter))
        ++p;
    return p;
}

} // namespace bso::parsers::detail
