// A search of a delimited file for the rows a RowMatcher accepts, in file
// order, run piece by piece so that its owner can serve other requests in
// between. Each piece is read once: the record scanner (records only, its
// fast mode) finds the records, a byte search finds the places where the
// needle may stand (CsvLiteralPlaces), and only a record that holds one is
// parsed and matched cell by cell. A scan that starts before the
// record index is complete numbers the records itself (with the record
// skimmer, CsvRecordSkimmer, which finds the spans of only the records that
// hold a place of the literal); one that starts after it looks up only the
// records that hold the literal in the index and reads nothing else. Both
// give the same rows.
//
// While the index is being built, a search with a literal looks its records
// up in the index up to where the index has got (its frontier, which slices
// may move on meanwhile); from there on it gives its own pieces to the
// indexer (CsvSourceIndexer::indexSearchPiece), which indexes them and
// returns the records that hold a place, so each piece is read once for
// both. Slices then read nothing until the search ends, stops or goes.
#pragma once

#include "core/Result.h"
#include "core/RowMatcher.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/search/CsvLiteralPlaces.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/text/CsvDialect.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"
#include "parsers/csv/text/CsvEncodedRecordSkimmer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bso::parsers {

class CsvOpenedFile;
class CsvSourceIndexer;

class CsvSearchRun {
public:
    // Gets each matching data row's 0-based number and its span; false stops
    // the scan as cancelled.
    using MatchSink = std::function<bool(int64_t row, const CsvRecordSpan& span)>;

    using Progress = CsvFileSource::RunProgress;

    // The least a call to advance reads, whatever it is asked.
    static constexpr uint64_t kMinPieceBytes = 4096;
    // The most it reads at once.
    static constexpr uint64_t kReadBytes = 256 * 1024;

    // A search of `file`, read by `dialect` into `columnCount` columns; its
    // records are looked up in `index` when the index is complete now. The
    // file and the index must outlive the run.
    // `indexer`, when given, is the one that builds `index`, and outlives
    // the run too.
    CsvSearchRun(CsvOpenedFile& file, CsvRecordIndex& index, const CsvDialect& dialect, size_t columnCount,
                 std::shared_ptr<const core::RowMatcher> matcher, CsvSourceIndexer* indexer = nullptr);
    ~CsvSearchRun();
    CsvSearchRun(const CsvSearchRun&) = delete;
    CsvSearchRun& operator=(const CsvSearchRun&) = delete;

    // Reads at least `maxBytes` more of the file (all that is left, at most)
    // and calls onMatch for every matching data row found, in order.
    // A failure ends the scan: every later call returns it again.
    core::Failure advance(uint64_t maxBytes, const MatchSink& onMatch);
    const Progress& progress() const { return progress_; }
    // Ends the scan where it is: what it found is all there is.
    void stop();

private:
    // Reads and searches the next `length` bytes.
    void advancePiece(uint64_t length, const MatchSink& onMatch);
    // Numbers the records of the last piece and keeps those that hold a
    // place of the literal.
    void countRecords(uint64_t offset, bool last);
    // The records the places of the last piece lie in, by the scanner or by
    // the index.
    bool matchScannedRecords(uint64_t offset, const MatchSink& onMatch);
    bool matchIndexedRecords(uint64_t offset, const MatchSink& onMatch,
                             uint64_t keepFrom = CsvRecordSkimmer::kNone);
    // Has the piece at the indexer's frontier indexed, and keeps the
    // records that hold a place; false when it was not (failure_ says why,
    // unless the run waits for the index's new reading).
    bool indexPiece();
    // Slices take the indexing over again.
    void releaseIndexer();
    // The data row whose content holds byte `place`, by the index; false
    // when the place lies in no data record (a line end or the header).
    bool locate(uint64_t place, int64_t& row, CsvRecordSpan& span);
    // Matches the record and reports it when it matches; false when the
    // scan must end (failure_ says why).
    bool matchAndReport(int64_t row, const CsvRecordSpan& span, uint64_t offset, const MatchSink& onMatch);
    // Parses and matches one finished record: whether it matches, or why it
    // could not be read.
    core::Result<bool> matchRecord(const CsvRecordSpan& span, uint64_t offset);
    // The cells a match looks at: the first columnsNeeded_.
    static size_t columnsNeeded(const core::RowMatcher& matcher, size_t columnCount);
    // Splits a record of this piece into views_ at its delimiters; false
    // when it must be scanned (quotes, an encoding other than UTF-8).
    bool splitPlainRecord(std::string_view record);

    CsvOpenedFile& file_;
    CsvRecordIndex& index_;
    std::shared_ptr<const core::RowMatcher> matcher_;
    CsvLiteralPlaces places_;
    Progress progress_;
    core::Failure failure_;
    // The data records the last piece finished that hold a place of the
    // literal, with their row numbers.
    std::vector<std::pair<int64_t, CsvRecordSpan>> finished_;
    // Before the index is complete, with no indexer to give pieces to: the
    // counter when there is a needle and the delimiter is no line end,
    // otherwise the scanner, which reports every record.
    std::unique_ptr<CsvEncodedRecordSkimmer> counter_;
    std::vector<CsvRecordSkimmer::Record> holding_;
    std::unique_ptr<CsvEncodedRecordScanner> records_;
    // The cells of the record being matched.
    std::unique_ptr<CsvEncodedRecordScanner> fields_;
    std::vector<std::string> cells_;
    // The cells of a plain record, in chunk_.
    std::vector<std::string_view> views_;
    size_t columnsNeeded_ = 0;
    char delimiter_ = ',';
    bool quotes_ = true;
    bool plainSplit_ = false;
    std::string cellText_;
    std::string chunk_;
    // Set when the index was complete at the start: records are looked up.
    bool indexed_ = false;
    // Set when the index grows as the run goes: records are looked up below
    // its frontier and come from the indexer past it.
    CsvSourceIndexer* indexer_ = nullptr;
    int64_t lastRowChecked_ = -1;
};

} // namespace bso::parsers
