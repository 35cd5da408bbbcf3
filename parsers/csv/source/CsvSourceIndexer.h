// How a CsvFileSource finds its records: opening settles the reading from
// the file's first chunk (CsvDialectDetection), reads the header and the
// sampled rows (CsvHeadSample) and indexes the records met on the way; the
// rest of the file is indexed afterwards in slices (advance) that the owner
// runs between page requests. Owns the record index and the reading it was
// made by: the dialect, the columns and, once every record is indexed, the
// row count.
//
// When the quoting was detected from first lines without a quote, the
// scanner checks it over the whole file (CsvQuoteCheck); on the first sign
// that the quotes are ordinary text the indexer reads them so: the reason
// is noted for the owner, the owner's new-reading listener is told (what
// was found by the old reading goes) and the index starts over. After the
// open the columns stay as they were read: the header's names and the
// samples' types, found with quoting.
#pragma once

#include "core/ITableSource.h"
#include "core/TextReading.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/source/CsvHeadSample.h"
#include "parsers/csv/source/CsvIndexingScan.h"
#include "parsers/csv/source/CsvSpanFinder.h"
#include "parsers/csv/text/CsvDialect.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvOpenedFile;

class CsvSourceIndexer {
public:
    CsvSourceIndexer(CsvOpenedFile& file, const std::function<bool()>& cancelCheck);
    CsvSourceIndexer(const CsvSourceIndexer&) = delete;
    CsvSourceIndexer& operator=(const CsvSourceIndexer&) = delete;

    // Called when the quotes start to be read as text.
    void setNewReadingListener(std::function<void()> listener);

    // Starts over on a new, empty index, before the file opens.
    core::Failure startIndex();
    // Once the file is open: settles the dialect (what the user chose, then
    // the format's delimiter, 0 to detect, then the file), reads the header
    // and the samples, types the columns and indexes the records read.
    core::Failure openHead(const core::TextReadChoice& choice, char formatDelimiter);
    // After a failed open: nothing is left that a slice or a page could use.
    void abandon();
    // Indexes the next slice of at least `maxBytes` (see ITableSource).
    core::IndexProgress advance(size_t maxBytes, const std::function<bool()>& cancelCheck);

    // A search that reads the file ahead of the index gives it its pieces
    // (CsvSearchRun): the bytes indexed so far, where the search goes on;
    // whether it may (open, incomplete, not stopped, no new reading owed);
    // where the record open at the frontier starts. A reading change met
    // in a search's piece is made by the next slice.
    uint64_t frontier() const { return scanOffset_; }
    bool drivable() const;
    bool readingChangeOwed() const { return quoteSignMet(); }
    uint64_t openRecordStart() const;
    // Indexes the piece a search read at the frontier, and gives the
    // records that hold one of `places` (see CsvIndexingScan::feed).
    core::Failure indexSearchPiece(std::string_view piece, std::deque<uint64_t>& places,
                                   std::vector<CsvRecordSkimmer::Record>& holding);
    // While set, slices read nothing: the search gives the pieces.
    void setDrivenBySearch(bool driven) { drivenBySearch_ = driven; }

    CsvRecordIndex& index() { return index_; }
    const CsvRecordIndex& index() const { return index_; }
    const CsvDialect& dialect() const { return dialect_; }
    const std::vector<core::ColumnMeta>& columns() const { return columns_; }
    std::optional<int64_t> knownTotal() const { return knownTotal_; }
    void setKnownTotal(int64_t total) { knownTotal_ = total; }
    // Indexing stopped for good: cancelled, or the index refused a record.
    bool stopped() const { return stopped_; }
    std::optional<core::ReadingChange> takeReadingChange();

private:
    // Scans from where the scan is until the header and the sampled rows
    // are read.
    core::Failure scanHead();
    bool quoteSignMet() const;
    // Reads quotes as text from now on and starts the index over; the
    // scanner collects the head again when `forHead`.
    core::Failure switchToLiteralQuotes(bool forHead);
    CsvRecordScanner::Callbacks openCallbacks();
    void receiveOpenRecord(size_t record, size_t start, size_t end);
    void receiveIndexedRecord(size_t record, size_t start, size_t end);
    void noteIndexMetadata();
    // Why nothing more can be indexed, if so.
    core::Failure refusal() const;
    // Indexes the piece at the frontier; places and holding for a search.
    core::Failure indexPiece(std::string_view piece, const std::function<bool()>& cancelCheck,
                             std::deque<uint64_t>* places, std::vector<CsvRecordSkimmer::Record>* holding);
    // The head is read: the index goes on from where the scanner is.
    void startIndexing();

    CsvOpenedFile& file_;
    const std::function<bool()>& cancelCheck_;
    CsvDialect dialect_;
    std::vector<core::ColumnMeta> columns_;
    CsvSpanFinder spanFinder_;
    CsvRecordIndex index_;
    std::optional<int64_t> knownTotal_;
    std::unique_ptr<CsvEncodedRecordScanner> scanner_;
    // Reads on for the index once the head is read, with the scanner.
    std::unique_ptr<CsvIndexingScan> indexing_;
    uint64_t scanOffset_ = 0;
    bool stopped_ = false;
    bool drivenBySearch_ = false;
    CsvHeadSample head_;
    // Reused for reading slices.
    std::string buffer_;
    // The change of reading the scan made (quotes read as text), until the
    // owner takes it.
    std::optional<core::ReadingChange> readingChange_;
    std::function<void()> newReadingListener_;
};

} // namespace bso::parsers
