// Numbers the records of delimited text exactly as the record scanner's
// records-only mode does, without looking at the bytes one by one: every 64
// bytes become three bit masks (quotes, CRs, LFs), the quoted stretches
// follow from the running parity of the quotes, and a record ends at every CR
// and every LF that is not the second half of CR LF outside them. Spans are
// worked out only for the records that hold one of a list of places, so a
// search that has not got the record index yet counts every record of the
// file but looks closely only at the few that hold its literal.
//
// The record index asks for something else: where every kRecordsPerBlock-th
// record starts (markEvery), found only in the block where the record before
// it ends, so that indexing costs no call per record.
//
// A delimiter that is itself CR or LF changes where records end; such a file
// is left to the record scanner.
#pragma once

#include "parsers/csv/text/CsvScanPosition.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvRecordSkimmer {
public:
    struct Record {
        // The header counts: record 0 is the header.
        uint64_t index = 0;
        // The content, line terminator excluded.
        uint64_t start = 0;
        uint64_t end = 0;

        bool operator==(const Record&) const = default;
    };

    // The running state between two blocks.
    struct State {
        bool started = false;
        bool quotes = true;
        bool inQuotes = false;
        // The last byte seen was a CR outside quotes: an LF that follows it
        // ends no record of its own.
        bool previousCR = false;
        uint64_t recordsEnded = 0;
        // Where the record now open starts: just after the last terminator.
        uint64_t recordStart = 0;
        // The open or a later record known to hold a place, and its start.
        uint64_t candidate = kNone;
        uint64_t candidateStart = 0;
        // The next record whose start is wanted, and the step to the one
        // after it.
        uint64_t nextMark = kNone;
        uint64_t markStride = 0;
        // The last start reported follows a CR that ended a block: an LF
        // first in the next block moves it on by one.
        bool markAfterCR = false;
    };

    // Where a record starts, the header being record 0.
    struct Mark {
        uint64_t record = 0;
        uint64_t start = 0;

        bool operator==(const Mark&) const = default;
    };

    static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

    // How the bytes of a block become masks: the widest the processor has,
    // unless asked otherwise (tests run every one it supports).
    enum class Simd { Best, Scalar, Sse2, Avx2, Avx512 };
    static bool supports(Simd simd);

    // Without `quotes` a quote is a character like any other.
    explicit CsvRecordSkimmer(Simd simd = Simd::Best, bool quotes = true);

    // Scans `chunk`, whose first byte is at `baseOffset`; chunks come in
    // order with no gap, and the first holds at least three bytes (for the
    // byte-order mark) unless it is all the data. `places` holds absolute
    // offsets in increasing order, none at or past the chunk's end; all are
    // used up. A place before the chunk must lie in the record that was open
    // at its start (as the start of a literal without quotes or line ends
    // that straddles two chunks does). Every record that holds one of them and
    // ends within what has been fed so far is appended to `holding`, in order.
    // `isFinal` says no more data follows: an open record with content then ends
    // at the end.
    void feed(std::string_view chunk, uint64_t baseOffset, bool isFinal, std::deque<uint64_t>& places,
              std::vector<Record>& holding);

    // Records ended so far, the header included.
    uint64_t recordsEnded() const { return state_.recordsEnded; }

    // Goes on from where another scan of the same text stopped (the data
    // before it is not looked at again, nor for a byte-order mark).
    void resume(const CsvScanPosition& position);
    CsvScanPosition position() const;

    // From now on the start of record `first` and of every `stride`-th
    // record after it is noted as soon as the record before it ends (or at
    // once, for the record open now). `first` is not below recordsEnded().
    void markEvery(uint64_t first, uint64_t stride);
    // Moves the starts noted of the records that have ended to `starts`,
    // in order; the start of the record still open stays.
    void takeEndedMarks(std::vector<uint64_t>& starts);
    // Forgets the starts noted, and notes no more.
    void stopMarking();
    // The start of the open record when it holds a place, else kNone.
    uint64_t openCandidateStart() const
    {
        return state_.candidate == kNone ? kNone : state_.candidateStart;
    }

private:
    static Simd best();

    Simd simd_;
    State state_;
    std::vector<Mark> marks_;
};

// Whether the record [start, end) holds one of `places` (offsets in
// increasing order); uses up the places before its end. The one-record form
// of what feed does with its places, for a scan that meets records one at a
// time.
inline bool takePlacesOfRecord(std::deque<uint64_t>& places, uint64_t start, uint64_t end)
{
    while (!places.empty() && places.front() < start)
        places.pop_front();
    const bool holds = !places.empty() && places.front() < end;
    while (!places.empty() && places.front() < end)
        places.pop_front();
    return holds;
}

} // namespace bso::parsers
