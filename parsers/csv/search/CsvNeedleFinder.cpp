/*
 * Finds where a needle, given as elements with a few possible byte forms each, may stand in a
 * piece of data. create settles the cheapest pair of anchor bytes once; findAll then reads that
 * state without changing it. In findAll, scan sweeps the data for the anchor pair, 32 or 16 bytes
 * at a time and the rest singly, and hands each hit to tryAt. tryAt checks the elements around the
 * hit through forward and backward, which repeat stepForward and stepBackward for runs. A hit that
 * proves wrong is dropped, while one cut short by the data's end is kept.
 */
#include "parsers/csv/search/CsvNeedleFinder.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace bso::parsers {

namespace {

// How often a byte stands in the text of a typical table, roughly and
// relatively: the anchor is made of the rarest bytes the needle has. The
// zero byte is the most common of all in UTF-16 files.
unsigned commonness(unsigned char b)
{
    // Tested first because strchr also finds a string's closing zero, so a zero byte would
    // otherwise count as one of the letters below.
    if (b == 0)
        return 100;
    if (b == ' ')
        return 90;
    if (std::strchr("etaoin", b) != nullptr)
        return 70;
    if ((b >= '0' && b <= '9') || std::strchr("srhldcu,", b) != nullptr)
        return 55;
    if (std::strchr("mfpgwybv.-/:\n\r\t;", b) != nullptr)
        return 40;
    if (b >= 'A' && b <= 'Z')
        return 20;
    if (b < 0x80)
        return 10;
    if (b < 0xC0)
        return 20;
    return b < 0xE0 ? 15 : 12;
}

// The score of an anchor byte that stands alone: as if a second byte as
// common as a space stood beside it.
constexpr unsigned kLoneAnchorFactor = 90;

// Whether the element takes the same number of bytes wherever it stands, so that what follows lies
// at a known offset. A repeating element does not, and the test for no forms must come before
// front() is called.
bool isFixedWidth(const CsvRawNeedle::Element& element)
{
    if (element.repeats || element.forms.empty())
        return false;
    const size_t width = element.forms.front().size();
    return std::all_of(element.forms.begin(), element.forms.end(),
                       [width](const std::string& form) { return form.size() == width; });
}

// One byte position of a run: its offset from the run's start, the distinct values it can take and
// the summed commonness of those values, lower meaning rarer.
struct Candidate {
    size_t offset = 0;
    std::vector<unsigned char> values;
    unsigned cost = 0;
};

// The bytes of a run of fixed-width elements, position by position, with
// the values each may take.
std::vector<Candidate> runBytes(const std::vector<CsvRawNeedle::Element>& elements, size_t first, size_t end)
{
    std::vector<Candidate> bytes;
    size_t offset = 0;
    for (size_t e = first; e < end; ++e) {
        const size_t width = elements[e].forms.front().size();
        for (size_t j = 0; j < width; ++j) {
            // Each position gathers its byte from every form. Forms C3 89 and C3 A9 give {C3} with
            // cost 15 at the first byte and {89, A9} with cost 20 + 20 = 40 at the second. Mixing
            // bytes of different forms can only let extra places through, which tryAt then checks.
            Candidate candidate {offset + j, {}, 0};
            for (const std::string& form : elements[e].forms)
                candidate.values.push_back(static_cast<unsigned char>(form[j]));
            // Sorted first because unique drops equal neighbours only. A value shared by several
            // forms must count once, both in the cost and against kMaxAnchorValues.
            std::sort(candidate.values.begin(), candidate.values.end());
            candidate.values.erase(std::unique(candidate.values.begin(), candidate.values.end()),
                                   candidate.values.end());
            for (const unsigned char v : candidate.values)
                candidate.cost += commonness(v);
            bytes.push_back(std::move(candidate));
        }
        offset += width;
    }
    return bytes;
}

} // namespace

std::unique_ptr<CsvNeedleFinder> CsvNeedleFinder::create(CsvRawNeedle needle)
{
    std::unique_ptr<CsvNeedleFinder> finder(new CsvNeedleFinder());
    finder->elements_ = needle.elements();
    const auto& elements = finder->elements_;
    for (const CsvRawNeedle::Element& element : elements) {
        // When every form is one byte long, `holds` answers for the element by itself. For longer
        // forms it records first bytes, but the steps consult it only when `all` is set.
        OneByteForms one;
        one.all = std::all_of(element.forms.begin(), element.forms.end(),
                              [](const std::string& form) { return form.size() == 1; });
        for (const std::string& form : element.forms)
            one.holds[static_cast<unsigned char>(form[0])] = true;
        finder->oneByte_.push_back(one);
    }
    // An element without forms can never match, so the finder comes back without anchors, and
    // findAll has to test never_ before it scans. This is not the same as null, which says that
    // nothing could be anchored.
    if (std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e.forms.empty(); })) {
        finder->never_ = true;
        return finder;
    }
    // The pair of anchor bytes that is least likely to stand by chance.
    uint64_t bestScore = UINT64_MAX;
    size_t bestDistance = 0;
    // Both anchor bytes must come from one run of fixed-width elements, since their distance is
    // constant only there. Any other element is stepped over and separates two runs.
    for (size_t first = 0; first < elements.size();) {
        size_t end = first;
        while (end < elements.size() && isFixedWidth(elements[end]))
            ++end;
        if (end == first) {
            ++first;
            continue;
        }
        const std::vector<Candidate> bytes = runBytes(elements, first, end);
        for (size_t p = 0; p < bytes.size(); ++p) {
            if (bytes[p].values.size() > kMaxAnchorValues)
                continue;
            for (size_t q = p; q < bytes.size(); ++q) {
                if (bytes[q].values.size() > kMaxAnchorValues)
                    continue;
                // q starts at p, so a lone anchor is weighed too. For the case-sensitive needle
                // Lyon the costs are 20, 40, 70 and 70: L alone scores 20 * 90 = 1800, L with y
                // scores 20 * 40 = 800, and that pair wins with distance 1.
                const uint64_t score = uint64_t(bytes[p].cost) * (p == q ? kLoneAnchorFactor : bytes[q].cost);
                const size_t distance = bytes[q].offset - bytes[p].offset;
                // On equal scores the wider pair wins; at equal distance as well, the earlier one
                // stays.
                if (score > bestScore || (score == bestScore && distance <= bestDistance))
                    continue;
                bestScore = score;
                bestDistance = distance;
                finder->runFirst_ = first;
                finder->runEnd_ = end;
                finder->first_.offset = bytes[p].offset;
                finder->second_.offset = bytes[q].offset;
                // Spare slots repeat the last value, so {0x45, 0x65} is stored as 0x45, 0x65,
                // 0x65, 0x65. The probes can then compare four values every time without a
                // leftover zero matching zero bytes.
                for (size_t k = 0; k < kMaxAnchorValues; ++k) {
                    finder->first_.values[k] = bytes[p].values[std::min(k, bytes[p].values.size() - 1)];
                    finder->second_.values[k] = bytes[q].values[std::min(k, bytes[q].values.size() - 1)];
                }
            }
        }
        first = end;
    }
    // No run offered a usable byte. A needle without elements ends here too.
    if (bestScore == UINT64_MAX)
        return nullptr;
    // simplify looks at all four slots, so it has to come after they are filled.
    finder->first_.simplify();
    finder->second_.simplify();
    finder->distance_ = finder->second_.offset - finder->first_.offset;
    return finder;
}

namespace {

// The caller must have made sure that form.size() bytes can be read at `at`; both step functions
// test the bounds first.
bool sameBytes(const char* at, const std::string& form)
{
    for (size_t k = 0; k < form.size(); ++k) {
        if (at[k] != form[k])
            return false;
    }
    return true;
}

} // namespace

// Moves pos only on a match. The loop in forward relies on this: the step that fails leaves pos at
// the end of the run.
inline CsvNeedleFinder::Try CsvNeedleFinder::stepForward(size_t element, std::string_view data, size_t& pos) const
{
    const OneByteForms& one = oneByte_[element];
    if (one.all) {
        if (pos >= data.size())
            return Try::RunsOff;
        if (!one.holds[static_cast<unsigned char>(data[pos])])
            return Try::NoMatch;
        ++pos;
        return Try::Match;
    }
    bool runsOff = false;
    for (const std::string& form : elements_[element].forms) {
        // A form that does not fit is not compared with the bytes that are left; it only notes
        // that the data ran out. With 10 bytes and pos at 9, a three-byte form runs off, but a
        // one-byte form in the list is still tried and wins if it matches.
        if (pos + form.size() > data.size()) {
            runsOff = true;
        } else if (sameBytes(data.data() + pos, form)) {
            pos += form.size();
            return Try::Match;
        }
    }
    return runsOff ? Try::RunsOff : Try::NoMatch;
}

inline CsvNeedleFinder::Try CsvNeedleFinder::stepBackward(size_t element, std::string_view data, size_t& pos) const
{
    const OneByteForms& one = oneByte_[element];
    if (one.all) {
        if (pos == 0)
            return Try::RunsOff;
        if (!one.holds[static_cast<unsigned char>(data[pos - 1])])
            return Try::NoMatch;
        --pos;
        return Try::Match;
    }
    bool runsOff = false;
    for (const std::string& form : elements_[element].forms) {
        // Compared this way round because pos - form.size() would wrap around in size_t.
        if (form.size() > pos) {
            runsOff = true;
        } else if (sameBytes(data.data() + pos - form.size(), form)) {
            pos -= form.size();
            return Try::Match;
        }
    }
    return runsOff ? Try::RunsOff : Try::NoMatch;
}

inline CsvNeedleFinder::Try CsvNeedleFinder::forward(size_t element, std::string_view data, size_t& pos) const
{
    const Try first = stepForward(element, data, pos);
    if (first != Try::Match || !elements_[element].repeats)
        return first;
    // A run ends where no form follows; its next element, or the next
    // piece when the bytes run out, tells whether the needle goes on.
    while (stepForward(element, data, pos) == Try::Match) {
    }
    // One repetition has stood, so running out of bytes during later ones is no failure. If this
    // was the last element, the needle is complete.
    return Try::Match;
}

// A repeating element is followed back to the earliest form of its run, so a needle that begins
// with a gap starts at the first byte of the whole gap, not at the byte next to the text.
inline CsvNeedleFinder::Try CsvNeedleFinder::backward(size_t element, std::string_view data, size_t& pos) const
{
    const Try first = stepBackward(element, data, pos);
    if (first != Try::Match || !elements_[element].repeats)
        return first;
    while (stepBackward(element, data, pos) == Try::Match) {
    }
    return Try::Match;
}

inline CsvNeedleFinder::Try CsvNeedleFinder::tryAt(std::string_view data, size_t at, size_t& start) const
{
    // The run would begin before the data, as with an anchor offset of 2 and `at` 1. Nothing is
    // compared in that case.
    if (at < first_.offset) {
        start = 0;
        return Try::RunsOff;
    }
    // The anchor's offset in the run is fixed, so the run's start is known at once. Where the
    // other elements lie depends on the lengths matched on the way.
    const size_t runStart = at - first_.offset;
    size_t pos = runStart;
    Try result = Try::Match;
    for (size_t e = runFirst_; e < runEnd_ && result == Try::Match; ++e)
        result = forward(e, data, pos);
    if (result == Try::NoMatch)
        return result;
    // Not entered when the run itself ran off the end, since these elements would lie further on
    // still.
    for (size_t e = runEnd_; e < elements_.size() && result == Try::Match; ++e)
        result = forward(e, data, pos);
    if (result == Try::NoMatch)
        return result;
    // The elements before the run are tried even when the forward part ran off: a mismatch there
    // still rules the place out, and a match gives the start.
    size_t back = runStart;
    for (size_t e = runFirst_; e-- > 0;) {
        const Try before = backward(e, data, back);
        if (before == Try::NoMatch)
            return before;
        if (before == Try::RunsOff) {
            start = 0;
            return Try::RunsOff;
        }
    }
    // result may still be RunsOff from the forward part, with start already known.
    start = back;
    return result;
}

#if defined(__SSE2__)
namespace {

// The processor is asked once. Functions marked with the avx2 target may run only when this is
// true.
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The bytes of one anchor, 32 at a time: when both anchors are simple, one
// OR and one compare each, otherwise four compares each.
struct WideProbe {
    __m256i values[CsvNeedleFinder::kMaxAnchorValues];
    __m256i orMask;
    __m256i value;

    template <typename Anchor>
    __attribute__((target("avx2"))) explicit WideProbe(const Anchor& anchor)
    {
        for (size_t k = 0; k < CsvNeedleFinder::kMaxAnchorValues; ++k)
            values[k] = _mm256_set1_epi8(static_cast<char>(anchor.values[k]));
        orMask = _mm256_set1_epi8(static_cast<char>(anchor.orMask));
        value = _mm256_set1_epi8(static_cast<char>(anchor.value));
    }
    template <bool Simple>
    __attribute__((target("avx2"))) __m256i match(__m256i bytes) const
    {
        // This compare is exact. simplify put the greater value, which has bit 0x20 set, in
        // `value`: for 'E' and 'e', 0x45 | 0x20 and 0x65 | 0x20 both give 0x65, and no other byte
        // does. With a single value orMask is 0.
        if (Simple)
            return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, orMask), value);
        return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, values[0]), _mm256_cmpeq_epi8(bytes, values[1])),
                               _mm256_or_si256(_mm256_cmpeq_epi8(bytes, values[2]), _mm256_cmpeq_epi8(bytes, values[3])));
    }
};

// The SSE2 counterpart of WideProbe, giving the same answer for 16 bytes.
struct NarrowProbe {
    __m128i values[CsvNeedleFinder::kMaxAnchorValues];
    __m128i orMask;
    __m128i value;

    template <typename Anchor>
    explicit NarrowProbe(const Anchor& anchor)
    {
        for (size_t k = 0; k < CsvNeedleFinder::kMaxAnchorValues; ++k)
            values[k] = _mm_set1_epi8(static_cast<char>(anchor.values[k]));
        orMask = _mm_set1_epi8(static_cast<char>(anchor.orMask));
        value = _mm_set1_epi8(static_cast<char>(anchor.value));
    }
    template <bool Simple>
    __m128i match(__m128i bytes) const
    {
        if (Simple)
            return _mm_cmpeq_epi8(_mm_or_si128(bytes, orMask), value);
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, values[0]), _mm_cmpeq_epi8(bytes, values[1])),
                            _mm_or_si128(_mm_cmpeq_epi8(bytes, values[2]), _mm_cmpeq_epi8(bytes, values[3])));
    }
};

// The probes are made here, in the function that uses them, so that they
// stay in registers: a 32-byte vector on the stack is not aligned to 32 by
// every compiler this builds with.
template <bool Simple, typename Anchor, typename Found>
__attribute__((target("avx2"))) size_t scanWide(const char* data, size_t count, size_t distance, const Anchor& first,
                                                const Anchor& second, Found& found)
{
    const WideProbe head(first), tail(second);
    size_t i = 0;
    // `count` already leaves out the last `distance` bytes, so i + 32 <= count also keeps the
    // second load, which ends at i + distance + 32, inside the data.
    for (; i + 32 <= count; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + distance));
        const __m256i both = _mm256_and_si256(head.match<Simple>(a), tail.match<Simple>(b));
        auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(both));
        // The lowest set bit is taken and then cleared, so hits come in increasing order: mask
        // 0b10100 gives i + 2, then i + 4.
        while (mask != 0) {
            found(i + static_cast<size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
    return i;
}

template <bool Simple, typename Anchor, typename Found>
size_t scanNarrow(const char* data, size_t from, size_t count, size_t distance, const Anchor& first,
                  const Anchor& second, Found& found)
{
    const NarrowProbe head(first), tail(second);
    size_t i = from;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + distance));
        const __m128i both = _mm_and_si128(head.match<Simple>(a), tail.match<Simple>(b));
        auto mask = static_cast<uint32_t>(_mm_movemask_epi8(both));
        while (mask != 0) {
            found(i + static_cast<size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
    return i;
}

} // namespace
#endif

template <typename Found>
void CsvNeedleFinder::scan(std::string_view data, Found&& found) const
{
    // Keeps the subtraction below from wrapping. For a lone anchor the distance is 0, so just
    // empty data is turned away.
    if (data.size() <= distance_)
        return;
    // Positions of the first anchor byte whose second byte is in the data.
    const size_t count = data.size() - distance_;
    size_t i = 0;
#if defined(__SSE2__)
    // One template argument serves both probes, so a single anchor that is not simple puts both on
    // four compares.
    const bool simple = first_.simple && second_.simple;
    if (hasAvx2()) {
        i = simple ? scanWide<true>(data.data(), count, distance_, first_, second_, found)
                   : scanWide<false>(data.data(), count, distance_, first_, second_, found);
    }
    // Each stage begins where the one before stopped. With AVX2 and a count of 120, the wide scan
    // covers 0 to 95, this one 96 to 111 and the loop below 112 to 119.
    i = simple ? scanNarrow<true>(data.data(), i, count, distance_, first_, second_, found)
               : scanNarrow<false>(data.data(), i, count, distance_, first_, second_, found);
#endif
    const auto holds = [](const Anchor& anchor, char c) {
        return std::find(anchor.values.begin(), anchor.values.end(), static_cast<unsigned char>(c))
            != anchor.values.end();
    };
    for (; i < count; ++i) {
        if (holds(first_, data[i]) && holds(second_, data[i + distance_]))
            found(i);
    }
}

void CsvNeedleFinder::findAll(std::string_view data, uint64_t base, std::vector<uint64_t>& places) const
{
    if (never_)
        return;
    // Kept as an index, since push_back may move the storage and invalidate an iterator. Places
    // already in the vector are neither sorted nor compared.
    const size_t before = places.size();
    scan(data, [&](size_t at) {
        size_t start = 0;
        // RunsOff is kept like Match, because the bytes that would decide are not in this data.
        if (tryAt(data, at, start) != Try::NoMatch)
            places.push_back(base + start);
    });
    // A needle whose runs of spaces vary may start out of the anchors' order.
    const auto added = places.begin() + static_cast<std::ptrdiff_t>(before);
    if (!std::is_sorted(added, places.end()))
        std::sort(added, places.end());
    // Several anchors near the beginning can run off it and all give start 0, which would list
    // `base` more than once.
    places.erase(std::unique(added, places.end()), places.end());
}

} // namespace bso::parsers
