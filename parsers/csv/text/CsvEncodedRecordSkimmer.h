// The record skimmer (CsvRecordSkimmer) for a file in any encoding its
// record scanner reads, with the file's own offsets: UTF-8 and
// Windows-1252 go straight through (every byte the rules look at is
// ASCII); UTF-16 is skimmed through the scanner's view of one byte per
// code unit, its places halved going in and its records' spans doubled
// coming out.
#pragma once

#include "parsers/csv/text/CsvDialect.h"
#include "parsers/csv/text/CsvRecordSkimmer.h"
#include "parsers/csv/text/CsvTextDecoding.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvEncodedRecordSkimmer {
public:
    explicit CsvEncodedRecordSkimmer(const CsvDialect& dialect,
                                     CsvRecordSkimmer::Simd simd = CsvRecordSkimmer::Simd::Best);

    // As CsvRecordSkimmer::feed, with the file's bytes and offsets; the
    // byte-order mark, at offset 0, is skipped.
    void feed(std::string_view bytes, uint64_t fileOffset, bool isFinal, std::deque<uint64_t>& places,
              std::vector<CsvRecordSkimmer::Record>& holding);
    // Records ended so far, the header included.
    uint64_t recordsEnded() const { return skimmer_.recordsEnded(); }

private:
    void feedUtf16(std::string_view bytes, uint64_t fileOffset, bool isFinal, std::deque<uint64_t>& places,
                   std::vector<CsvRecordSkimmer::Record>& holding);

    CsvDialect dialect_;
    CsvRecordSkimmer skimmer_;
    // UTF-16 only: the view, half a unit left from the piece before, and
    // the places in view offsets.
    std::string view_;
    detail::Utf16Units units_;
    std::deque<uint64_t> viewPlaces_;
};

} // namespace bso::parsers
