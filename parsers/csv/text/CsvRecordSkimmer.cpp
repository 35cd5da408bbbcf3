#include "parsers/csv/text/CsvRecordSkimmer.h"

#include "parsers/csv/text/CsvBlockMasks.h"

#include <bit>
#include <cstring>

namespace bso::parsers {

namespace {

using namespace detail;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Walks the blocks of one chunk. The running state lives in locals in the
// hot loop; the places, and the record that holds one, are dealt with out of
// it: most blocks hold neither.
class BlockWalk {
public:
    BlockWalk(CsvRecordSkimmer::State& state, std::deque<uint64_t>& places,
              std::vector<CsvRecordSkimmer::Record>& holding, std::vector<CsvRecordSkimmer::Mark>& marks)
        : s(state)
        , places(places)
        , holding(holding)
        , marks(marks)
    {
    }

    template <typename Load> void run(const char* data, size_t size, uint64_t base)
    {
        Running r {s.inQuotes, s.previousCR, s.recordsEnded, s.recordStart, nextStop(), markTrigger()};
        size_t i = 0;
        for (; i + kBlock <= size; i += kBlock)
            block<Load>(r, Load::load(data + i), base + i, kBlock);
        if (i < size) {
            char padded[kBlock] = {};
            std::memcpy(padded, data + i, size - i);
            block<Load>(r, Load::load(padded), base + i, static_cast<unsigned>(size - i));
        }
        s.inQuotes = r.inQuotes;
        s.previousCR = r.previousCR;
        s.recordsEnded = r.recordsEnded;
        s.recordStart = r.recordStart;
    }

    // The open record, when it has content, ends at the end of the data.
    void finish(uint64_t dataEnd)
    {
        if (s.recordStart >= dataEnd)
            return;
        if (s.candidate == s.recordsEnded)
            holding.push_back({s.candidate, s.candidateStart, dataEnd});
        s.candidate = CsvRecordSkimmer::kNone;
        ++s.recordsEnded;
        s.recordStart = dataEnd;
    }

private:
    struct Running {
        bool inQuotes;
        bool previousCR;
        uint64_t recordsEnded;
        uint64_t recordStart;
        uint64_t nextStop;
        // The record count at which the hot loop must call takeMarks.
        uint64_t markTrigger;
    };

    uint64_t markTrigger() const { return s.markAfterCR ? 0 : s.nextMark; }

    // The first offset at which the hot loop must call takePlaces: every
    // block while a record that holds a place is open.
    uint64_t nextStop() const
    {
        if (s.candidate != CsvRecordSkimmer::kNone)
            return 0;
        return places.empty() ? CsvRecordSkimmer::kNone : places.front();
    }

    // A short last block is padded with zero bytes, which are neither
    // quotes nor line ends.
    template <typename Load> inline void block(Running& r, Masks m, uint64_t base, unsigned length)
    {
        const uint64_t quotes = s.quotes ? m.quote : 0;
        const uint64_t inside = Load::parity(quotes) ^ (r.inQuotes ? ~uint64_t(0) : 0);
        r.inQuotes = inside >> 63;
        const uint64_t lf = m.lf & ~inside;
        uint64_t ends = lf;
        uint64_t terminators = lf;
        uint64_t cr = 0;
        uint64_t lfAfterCr = 0;
        if ((m.cr | uint64_t(r.previousCR)) != 0) {
            // Most files end their lines with LF alone: CR is looked at only
            // in a block that has one or follows one.
            cr = m.cr & ~inside;
            lfAfterCr = lf & ((cr << 1) | uint64_t(r.previousCR));
            ends = cr | (lf & ~lfAfterCr);
            terminators = cr | lf;
            r.previousCR = (cr >> (length - 1)) & 1;
        }
        if (r.nextStop < base + length)
            r.nextStop = takePlaces(base, length, ends, terminators, r.recordsEnded, r.recordStart);
        const uint64_t ended = r.recordsEnded + static_cast<uint64_t>(std::popcount(ends));
        if (ended >= r.markTrigger)
            r.markTrigger = takeMarks(base, length, ends, cr, lfAfterCr, r.recordsEnded);
        r.recordsEnded = ended;
        if (terminators != 0)
            r.recordStart = base + 64 - static_cast<uint64_t>(std::countl_zero(terminators));
    }

    // Emits the candidate record when it ends in this block.
    void emitCandidate(uint64_t base, uint64_t ends, uint64_t recordsEnded)
    {
        if (s.candidate == CsvRecordSkimmer::kNone)
            return;
        uint64_t nth = s.candidate - recordsEnded;
        if (nth >= static_cast<uint64_t>(std::popcount(ends)))
            return;
        for (; nth > 0; --nth)
            ends &= ends - 1;
        holding.push_back({s.candidate, s.candidateStart, base + static_cast<uint64_t>(std::countr_zero(ends))});
        s.candidate = CsvRecordSkimmer::kNone;
    }

    // The places in this block, and the end of the record that holds one;
    // gives the next stop.
    __attribute__((noinline)) uint64_t takePlaces(uint64_t base, unsigned length, uint64_t ends, uint64_t terminators,
                                                  uint64_t recordsEnded, uint64_t recordStart)
    {
        for (; !places.empty() && places.front() < base + length; places.pop_front()) {
            const uint64_t place = places.front();
            if (place < base) {
                // Fed with an earlier chunk: in the open record unless it lay
                // on a line end before it.
                if (place >= recordStart && s.candidate == CsvRecordSkimmer::kNone) {
                    s.candidate = recordsEnded;
                    s.candidateStart = recordStart;
                }
                continue;
            }
            const unsigned bit = static_cast<unsigned>(place - base);
            if ((terminators >> bit) & 1)
                continue;
            const uint64_t below = lowBits(bit);
            const uint64_t record = recordsEnded + static_cast<uint64_t>(std::popcount(ends & below));
            if (record == s.candidate)
                continue;
            // An earlier candidate ended before this place, in this block.
            emitCandidate(base, ends, recordsEnded);
            const uint64_t terminatorsBelow = terminators & below;
            s.candidate = record;
            s.candidateStart = terminatorsBelow != 0
                ? base + 64 - static_cast<uint64_t>(std::countl_zero(terminatorsBelow))
                : recordStart;
        }
        emitCandidate(base, ends, recordsEnded);
        return nextStop();
    }

    // Notes the start of every wanted record whose predecessor ends in this
    // block: just after that end, or after the LF of its CR LF. A CR last in
    // the block leaves the LF to the next; gives the next trigger.
    __attribute__((noinline)) uint64_t takeMarks(uint64_t base, unsigned length, uint64_t ends, uint64_t cr,
                                                 uint64_t lfAfterCr, uint64_t recordsEnded)
    {
        if (s.markAfterCR) {
            s.markAfterCR = false;
            marks.back().start += lfAfterCr & 1;
        }
        const auto endedHere = static_cast<uint64_t>(std::popcount(ends));
        while (s.nextMark != CsvRecordSkimmer::kNone && s.nextMark - 1 < recordsEnded + endedHere) {
            uint64_t end = ends;
            for (uint64_t nth = s.nextMark - 1 - recordsEnded; nth > 0; --nth)
                end &= end - 1;
            const auto bit = static_cast<unsigned>(std::countr_zero(end));
            marks.push_back({s.nextMark, base + bit + 1});
            if ((cr >> bit) & 1) {
                if (bit + 1 < length)
                    marks.back().start += (lfAfterCr >> (bit + 1)) & 1;
                else
                    s.markAfterCR = true;
            }
            s.nextMark += s.markStride;
        }
        return markTrigger();
    }

    CsvRecordSkimmer::State& s;
    std::deque<uint64_t>& places;
    std::vector<CsvRecordSkimmer::Record>& holding;
    std::vector<CsvRecordSkimmer::Mark>& marks;
};

#if defined(BSO_COUNTER_X86)
__attribute__((target("avx2,pclmul"), flatten)) void runAvx2(BlockWalk& walk, const char* data, size_t size,
                                                             uint64_t base)
{
    walk.run<Avx2Load>(data, size, base);
}

__attribute__((target("avx512f,avx512bw,pclmul"), flatten)) void runAvx512(BlockWalk& walk, const char* data,
                                                                           size_t size, uint64_t base)
{
    walk.run<Avx512Load>(data, size, base);
}

#endif

} // namespace

bool CsvRecordSkimmer::supports(Simd simd)
{
#if defined(BSO_COUNTER_X86)
    switch (simd) {
    case Simd::Scalar:
    case Simd::Sse2:
        return true;
    case Simd::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    case Simd::Avx512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("pclmul");
    case Simd::Best:
        return true;
    }
    return false;
#else
    return simd == Simd::Scalar || simd == Simd::Best;
#endif
}

CsvRecordSkimmer::Simd CsvRecordSkimmer::best()
{
    for (const Simd simd : {Simd::Avx512, Simd::Avx2, Simd::Sse2}) {
        if (supports(simd))
            return simd;
    }
    return Simd::Scalar;
}

CsvRecordSkimmer::CsvRecordSkimmer(Simd simd, bool quotes)
    : simd_(simd == Simd::Best || !supports(simd) ? best() : simd)
{
    state_.quotes = quotes;
}

void CsvRecordSkimmer::feed(std::string_view chunk, uint64_t baseOffset, bool isFinal, std::deque<uint64_t>& places,
                            std::vector<Record>& holding)
{
    const uint64_t dataEnd = baseOffset + chunk.size();
    if (!state_.started) {
        state_.started = true;
        state_.recordStart = baseOffset;
        if (baseOffset == 0 && chunk.substr(0, kBom.size()) == kBom) {
            chunk.remove_prefix(kBom.size());
            baseOffset += kBom.size();
            state_.recordStart = baseOffset;
        }
    }
    BlockWalk walk(state_, places, holding, marks_);
    switch (simd_) {
#if defined(BSO_COUNTER_X86)
    case Simd::Avx512:
        runAvx512(walk, chunk.data(), chunk.size(), baseOffset);
        break;
    case Simd::Avx2:
        runAvx2(walk, chunk.data(), chunk.size(), baseOffset);
        break;
    case Simd::Sse2:
        walk.run<Sse2Load>(chunk.data(), chunk.size(), baseOffset);
        break;
#endif
    default:
        walk.run<ScalarLoad>(chunk.data(), chunk.size(), baseOffset);
        break;
    }
    // Places in the byte-order mark, or past a chunk that was all mark.
    places.clear();
    if (isFinal)
        walk.finish(dataEnd);
}

void CsvRecordSkimmer::resume(const CsvScanPosition& position)
{
    state_.started = true;
    state_.recordsEnded = position.recordsEnded;
    state_.recordStart = position.recordStart;
    state_.inQuotes = position.inQuotes;
    state_.previousCR = position.afterCR;
    state_.candidate = kNone;
}

CsvScanPosition CsvRecordSkimmer::position() const
{
    return {state_.recordsEnded, state_.recordStart, state_.inQuotes, state_.previousCR};
}

void CsvRecordSkimmer::markEvery(uint64_t first, uint64_t stride)
{
    marks_.clear();
    state_.nextMark = first;
    state_.markStride = stride;
    state_.markAfterCR = false;
    if (first != state_.recordsEnded)
        return;
    // The open record: its start is known, but for the LF of a CR LF.
    marks_.push_back({first, state_.recordStart});
    state_.markAfterCR = state_.previousCR;
    state_.nextMark += stride;
}

void CsvRecordSkimmer::takeEndedMarks(std::vector<uint64_t>& starts)
{
    size_t taken = 0;
    for (; taken < marks_.size() && marks_[taken].record < state_.recordsEnded; ++taken)
        starts.push_back(marks_[taken].start);
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<ptrdiff_t>(taken));
}

void CsvRecordSkimmer::stopMarking()
{
    marks_.clear();
    state_.nextMark = kNone;
    state_.markStride = 0;
    state_.markAfterCR = false;
}

} // namespace bso::parsers
