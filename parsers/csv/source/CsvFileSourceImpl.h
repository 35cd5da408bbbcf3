// The state behind CsvFileSource, shared by its opening, indexing and page
// reading code. Private to the CSV engine.
#pragma once

#include "core/Result.h"
#include "core/TableRecords.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/text/CsvDialect.h"
#include "parsers/csv/text/CsvRecordScanner.h"
#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"
#include "parsers/csv/index/CsvViewRows.h"
#include "platform/FileAccess.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bso::parsers {

struct CsvFileSource::Impl {
    explicit Impl(std::string& sourceError) : sourceError(sourceError)
    {
        index.setSpanFinder([this](uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans) {
            return findSpans(start, count, spans);
        });
    }

    platform::FileHandle file;
    // What the file was when opened; any difference later means it changed.
    platform::FileStamp openedStamp;
    bool fileChanged = false;
    std::string path;
    // The format's delimiter (0: detect) and what the user chose; the
    // dialect is settled from both and the file when it opens.
    char formatDelimiter = 0;
    core::TextReadChoice choice;
    CsvDialect dialect;
    CsvRecordIndex index;
    std::vector<core::ColumnMeta> columns;
    std::optional<int64_t> knownTotal;
    // The owner's token, and its poll for the scanners that take a check.
    std::shared_ptr<core::CancelToken> cancel = std::make_shared<core::CancelToken>();
    std::function<bool()> cancelCheck = [token = cancel] { return token->cancelled(); };
    std::function<void(double)> sortProgress;
    uint64_t scanOffset = 0;
    std::unique_ptr<CsvEncodedRecordScanner> scanner;
    bool headerFound = false;
    bool indexStopped = false;
    bool collectSamples = false;
    std::vector<std::string> fields;
    std::string fieldText;
    core::TableData samples;
    std::vector<bool> longColumns;
    std::vector<bool> clampedFields = std::vector<bool>(CsvRecordScanner::kMaxColumns, false);
    // The source's error text, set when an index append fails mid-scan.
    std::string& sourceError;
    // Reused for reading chunks and records.
    std::string buffer;
    // While a search is in force: its matches, and the scan that finds them.
    std::unique_ptr<CsvViewRows> view;
    std::unique_ptr<CsvSearchRun> searchRun;
    // While the file is sorted: every row in the sort order.
    std::unique_ptr<CsvViewRows> sortView;
    // A search of a sorted file keeps the sort order: it marks the rows it
    // finds, one bit each, and its view is made from the sort order once it
    // has ended (until then its pages wait).
    bool searchOrdered = false;
    bool orderedViewReady = false;
    std::vector<uint64_t> matchBits;

    // The change of reading the scan made (quotes read as text), until the
    // owner takes it.
    std::optional<core::ReadingChange> readingChange;

    uint64_t fileSize() const { return openedStamp.size; }
    bool cancelled() const { return cancel->cancelled(); }

    // A failed read's kind is SourceChanged once a change was seen, else Io.
    core::Failure readBytes(uint64_t offset, uint64_t length, std::string& out);
    core::Failure verifyUnchanged();
    // A read failed: the file changed underneath, or else the read's own
    // failure.
    core::Failure whyReadFailed(core::Failure readFailed);
    // The kind of the latest failed read or change check.
    core::FailureKind readFailure() const
    {
        return fileChanged ? core::FailureKind::SourceChanged : core::FailureKind::Io;
    }
    void resetForOpen();
    // The body of open() after the reset: index, file, initial scan, types.
    core::Failure openAndScan();
    // Scans from the start of the file until the header and the sampled
    // rows are read.
    core::Failure scanHead();
    // Whether the scan met a sign that the file's quotes are ordinary text.
    bool quoteSignMet() const;
    // Reads quotes as text from now on: the reason is noted for the owner,
    // a search in force is dropped and the index starts over (its scanner
    // too, collecting samples again when `forHead`). After the open the
    // columns stay as they were read: the header's names and the samples'
    // types, found with quoting.
    core::Failure switchToLiteralQuotes(bool forHead);
    void close()
    {
        clearSearch();
        sortView.reset();
        file.close();
    }

    void clearSearch()
    {
        searchRun.reset();
        view.reset();
        searchOrdered = false;
        orderedViewReady = false;
        matchBits.clear();
    }
    // Makes the search in force keep the sort order: its rows found so far
    // become marks. Fails when its view cannot be read.
    core::Failure orderSearchBySort();
    // The search's view: the marked rows in the sort order.
    core::Failure buildOrderedView();
    void markMatch(int64_t row)
    {
        matchBits[static_cast<size_t>(row) / 64] |= uint64_t(1) << (static_cast<size_t>(row) % 64);
    }
    bool isMarked(int64_t row) const
    {
        return (matchBits[static_cast<size_t>(row) / 64] >> (static_cast<size_t>(row) % 64)) & 1u;
    }

    // Feeds the bytes of [start, end) to `scanner` as one final piece of data,
    // reading at most one scan chunk at a time so that a huge record never
    // has to fit in memory. `stop` is polled by the scanner; a stop is
    // Cancelled.
    core::Failure scanSpan(const CsvRecordSpan& span, CsvEncodedRecordScanner& scanner,
                           const std::function<bool()>& stop);

    // The index's span finder: the spans of `count` records from the record
    // that starts at byte `start`, found by the records-only scanner in
    // pieces that grow from kFindPieceBytes to a scan chunk; the cancel
    // check stops it.
    static constexpr uint64_t kFindPieceBytes = 32 * 1024;
    core::Failure findSpans(uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans);
    std::string findBuffer;

    // The receivers used while opening and indexing.
    CsvRecordScanner::Callbacks openCallbacks();
    CsvRecordScanner::Callbacks indexingCallbacks();
    void receiveOpenField(size_t column, std::string_view fragment, bool isFinal);
    void receiveRecord(size_t record, size_t start, size_t end);
    // Types a text column numeric when every sampled cell is a number with
    // a decimal comma (and one has a comma); for delimiters other than it.
    void markDecimalComma(size_t column);
};

} // namespace bso::parsers
