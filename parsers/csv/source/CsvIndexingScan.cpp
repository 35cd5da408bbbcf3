/*
 * Feeds the pieces of a file to one of two readers, choosing anew for each piece, and keeps the
 * record index growing whichever reads. Each feed first asks scannerMustRead, then hands the scan
 * position over if the reader changes, then lets the chosen one read the whole piece. The scanner
 * reports record by record through receiveRecord, while the skimmer reports totals and block
 * starts through skim. Both share places_ and holding_, which point at a search's containers only
 * during its own feed call.
 */
#include "parsers/csv/source/CsvIndexingScan.h"

#include <cstring>

namespace bso::parsers {

namespace {

constexpr char kQuote = '"';

} // namespace

bool CsvIndexingScan::skimmerFits(const CsvDialect& dialect)
{
    const bool oneByte
        = dialect.encoding == core::TextEncoding::Utf8 || dialect.encoding == core::TextEncoding::Windows1252;
    return oneByte && dialect.delimiter != '\r' && dialect.delimiter != '\n';
}

CsvIndexingScan::CsvIndexingScan(const CsvDialect& dialect, CsvEncodedRecordScanner& scanner, CsvRecordIndex& index,
                                 RecordReceiver onRecord)
    : scanner_(scanner), index_(index), onRecord_(std::move(onRecord)), places_(&noPlaces_), holding_(&noRecords_)
{
    if (skimmerFits(dialect))
        skimmer_ = std::make_unique<CsvRecordSkimmer>(CsvRecordSkimmer::Simd::Best, dialect.quotes);
    // Records only: without a field receiver the scanner skips fields.
    CsvRecordScanner::Callbacks callbacks;
    // The callback captures this, so the object must stay at its address while the scanner can
    // call it.
    callbacks.onRecord = [this](size_t record, size_t start, size_t end) { receiveRecord(record, start, end); };
    scanner_.setCallbacks(std::move(callbacks));
}

void CsvIndexingScan::receiveRecord(size_t record, size_t start, size_t end)
{
    onRecord_(record, start, end);
    // Places before the record lie on line ends.
    if (!places_->empty() && takePlacesOfRecord(*places_, start, end))
        holding_->push_back({record, start, end});
}

// The reader not in charge still stands where it was at the last handover, so its position would
// be stale.
uint64_t CsvIndexingScan::openRecordStart(uint64_t nextOffset) const
{
    return skimming_ ? skimmer_->position().recordStart : scanner_.position(nextOffset).recordStart;
}

bool CsvIndexingScan::scannerMustRead(std::string_view piece) const
{
    if (!skimmer_)
        return true;
    if (!skimming_ && scanner_.position(0).recordsEnded == 0)
        return true; // the header
    // With no check, or one that has settled, quotes no longer matter to the choice and the
    // skimmer takes every later piece.
    const CsvQuoteCheck* check = scanner_.quoteCheck();
    if (check == nullptr || check->settled())
        return false;
    const bool insideQuotes = skimming_ ? skimmer_->position().inQuotes : scanner_.insideQuotes();
    return insideQuotes || std::memchr(piece.data(), kQuote, piece.size()) != nullptr;
}

// The held start is fetched before marking stops and goes to the front, since it lies before any
// place in the coming piece and places are kept in file order.
void CsvIndexingScan::handToScanner(uint64_t offset)
{
    // The start of the record still open is the scanner's to append; a
    // place it holds is given back as its start.
    if (const uint64_t held = skimmer_->openCandidateStart(); held != CsvRecordSkimmer::kNone)
        places_->push_front(held);
    skimmer_->stopMarking();
    scanner_.resume(skimmer_->position(), offset, lastByte_);
    skimming_ = false;
}

void CsvIndexingScan::handToSkimmer(uint64_t offset)
{
    const CsvScanPosition position = scanner_.position(offset);
    skimmer_->resume(position);
    // Record numbers of the skimmer count the header; the index's do not.
    skimmer_->markEvery(index_.nextBlockRecord() + 1, index_.recordsPerBlock());
    skimming_ = true;
}

CsvIndexingScan::Fed CsvIndexingScan::skim(std::string_view piece, uint64_t offset, bool isFinal)
{
    skimmer_->feed(piece, offset, isFinal, *places_, *holding_);
    blockStarts_.clear();
    skimmer_->takeEndedMarks(blockStarts_);
    // Takes the header off the total: 1001 ended records are 1000 data records. This cannot wrap
    // below zero, because the skimmer takes over only after the scanner has ended the header.
    if (!index_.appendCounted(skimmer_->recordsEnded() - 1, blockStarts_))
        return Fed::IndexFailed;
    return Fed::Done;
}

CsvIndexingScan::Fed CsvIndexingScan::feed(std::string_view piece, uint64_t offset, bool isFinal,
                                           const std::function<bool()>& cancelCheck, std::deque<uint64_t>& places,
                                           std::vector<Record>& holding)
{
    places_ = &places;
    holding_ = &holding;
    const Fed fed = feed(piece, offset, isFinal, cancelCheck);
    places_ = &noPlaces_;
    holding_ = &noRecords_;
    if (isFinal)
        places.clear();
    return fed;
}

CsvIndexingScan::Fed CsvIndexingScan::feed(std::string_view piece, uint64_t offset, bool isFinal,
                                           const std::function<bool()>& cancelCheck)
{
    const bool byScanner = scannerMustRead(piece);
    if (byScanner && skimming_)
        handToScanner(offset);
    else if (!byScanner && !skimming_)
        handToSkimmer(offset);
    Fed fed = Fed::Done;
    if (byScanner)
        fed = scanner_.feed(piece, offset, isFinal, cancelCheck) ? Fed::Done : Fed::Cancelled;
    else if (cancelCheck && cancelCheck())
        return Fed::Cancelled; // a piece skims in microseconds: asked once
    else
        fed = skim(piece, offset, isFinal);
    // Kept for either reader, since a later handToScanner passes it to the scanner as the byte
    // before the piece.
    if (!piece.empty())
        lastByte_ = piece.back();
    return fed;
}

} // namespace bso::parsers
