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

CsvIndexingScan::CsvIndexingScan(const CsvDialect& dialect, CsvEncodedRecordScanner& scanner, CsvRecordIndex& index)
    : scanner_(scanner), index_(index)
{
    if (skimmerFits(dialect))
        skimmer_ = std::make_unique<CsvRecordSkimmer>(CsvRecordSkimmer::Simd::Best, dialect.quotes);
}

bool CsvIndexingScan::scannerMustRead(std::string_view piece) const
{
    if (!skimmer_)
        return true;
    if (!skimming_ && scanner_.position(0).recordsEnded == 0)
        return true; // the header
    const CsvQuoteCheck* check = scanner_.quoteCheck();
    if (check == nullptr || check->settled())
        return false;
    const bool insideQuotes = skimming_ ? skimmer_->position().inQuotes : scanner_.insideQuotes();
    return insideQuotes || std::memchr(piece.data(), kQuote, piece.size()) != nullptr;
}

void CsvIndexingScan::handToScanner(uint64_t offset)
{
    // The start of the record still open is the scanner's to append.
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
    skimmer_->feed(piece, offset, isFinal, noPlaces_, noRecords_);
    blockStarts_.clear();
    skimmer_->takeEndedMarks(blockStarts_);
    if (!index_.appendCounted(skimmer_->recordsEnded() - 1, blockStarts_))
        return Fed::IndexFailed;
    return Fed::Done;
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
    if (!piece.empty())
        lastByte_ = piece.back();
    return fed;
}

} // namespace bso::parsers
