/*
 * Passes one-byte encodings straight to skimmer_. For UTF-16 it builds the view, moves the places
 * the piece covers into view offsets, skims, and scales the new records back to file offsets.
 */
#include "parsers/csv/text/CsvEncodedRecordSkimmer.h"

#include "parsers/csv/text/CsvTextDecoding.h"

namespace bso::parsers {

CsvEncodedRecordSkimmer::CsvEncodedRecordSkimmer(const CsvDialect& dialect, CsvRecordSkimmer::Simd simd)
    : dialect_(dialect), skimmer_(simd, dialect.quotes)
{
}

void CsvEncodedRecordSkimmer::feed(std::string_view bytes, uint64_t fileOffset, bool isFinal,
                                   std::deque<uint64_t>& places, std::vector<CsvRecordSkimmer::Record>& holding)
{
    if (dialect_.isUtf16())
        feedUtf16(bytes, fileOffset, isFinal, places, holding);
    else
        skimmer_.feed(bytes, fileOffset, isFinal, places, holding);
}

void CsvEncodedRecordSkimmer::feedUtf16(std::string_view bytes, uint64_t fileOffset, bool isFinal,
                                        std::deque<uint64_t>& places, std::vector<CsvRecordSkimmer::Record>& holding)
{
    const std::string_view units = units_.take(bytes, fileOffset, isFinal, dialect_.bomBytes);
    detail::utf16ScanView(units, dialect_.encoding == core::TextEncoding::Utf16Be, view_);
    const uint64_t viewEnd = (fileOffset + units.size()) / 2;
    viewPlaces_.clear();
    for (; !places.empty(); places.pop_front()) {
        // A place in the half unit left over is the next piece's.
        const uint64_t place = places.front() / 2;
        // Stopping at the first such place relies on places being in ascending order.
        if (place >= viewEnd && !isFinal)
            break;
        // Only a final piece needs the clamp: with viewEnd 10, place 12 becomes 9, the last unit.
        viewPlaces_.push_back(std::min(place, viewEnd == 0 ? 0 : viewEnd - 1));
    }
    // Records already in holding have file offsets, so only those added by this call are doubled.
    const size_t before = holding.size();
    skimmer_.feed(view_, fileOffset / 2, isFinal, viewPlaces_, holding);
    for (size_t i = before; i < holding.size(); ++i) {
        holding[i].start *= 2;
        holding[i].end *= 2;
    }
}

} // namespace bso::parsers
