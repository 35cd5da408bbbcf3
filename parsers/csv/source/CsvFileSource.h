// A delimited file of any size served page by page. Opening reads only the
// start of the file (header, sample rows for typing, the records met on the
// way); the rest is indexed afterwards in bounded slices that the owner runs
// between page requests. Used from one thread at a time.
//
// The source is made of parts that each own their state: the opened file
// (CsvOpenedFile), the indexer with the record index and the reading
// (CsvSourceIndexer), the page reader (CsvPageReader), the sort order
// (CsvSortState) and the search in force (CsvSearchState). They share the
// file, the index, the reading and the cancel check by reference
// (CsvSourceContext); this class puts them together behind the interfaces.
#pragma once

#include "core/ITableSource.h"
#include "core/RowMatcher.h"
#include "core/TextReading.h"

#include <memory>
#include <string>

namespace bso::parsers {

class CsvSearchRun;
struct CsvPageRows;

class CsvFileSource : public core::ITableSource,
                      public core::IPositionPaging,
                      public core::IRowSearch,
                      public core::ISortProgress,
                      public core::IFileOrder,
                      public core::ITextOrder,
                      public core::IReadingReport,
                      public core::IColumnProfiling,
                      public core::IRowStream {
public:
    static constexpr uint64_t kScanChunkBytes = 262144;
    static constexpr uint64_t kScanWindowBytes = 2097152;
    static constexpr size_t kSampleRows = 200;
    static constexpr size_t kSampleCellBytes = 64;
    static constexpr size_t kHeaderNameBytes = 4096;
    static constexpr size_t kMinSliceBytes = 4096;
    static constexpr size_t kPageTextBudget = 33554432;
    static constexpr size_t kMinCellCap = 16;
    static constexpr size_t kMaxCellCap = 4096;
    // The view's rows a stream finds the spans of at a time.
    static constexpr int kStreamBatchRows = 4096;
    // A search matches at most this much of a cell's text.
    static constexpr size_t kSearchCellBytes = 16777216;

    // A delimiter of 0 means: detect it when opening. The source polls
    // `cancel`, its owner's token (a token of its own when null).
    explicit CsvFileSource(char delimiter, std::shared_ptr<core::CancelToken> cancel = nullptr);
    ~CsvFileSource() override;
    CsvFileSource(const CsvFileSource&) = delete;
    CsvFileSource& operator=(const CsvFileSource&) = delete;

    // Opens `path` (UTF-8). A delimiter of 0 uses the constructor's; when
    // that is 0 as well the delimiter is detected. What the user chose of
    // the reading goes before either; the rest is detected. On false,
    // error() says why.
    bool open(const std::string& path, char delimiter, const core::TextReadChoice& choice = {});
    const std::string& error() const { return lastError; }
    std::string indexFilePath();

    const std::vector<core::ColumnMeta>& columns() const override;
    std::optional<int64_t> rowCount() const override;
    void setKnownTotal(int64_t total) override;

    core::PageResult first(int pageRows) override;
    core::PageResult next(const core::PageToken& token, int pageRows) override;
    core::PageResult prev(const core::PageToken& token, int pageRows) override;
    core::PageResult last(int pageRows, std::optional<int64_t> knownTotal) override;
    core::PageResult pageAt(int64_t firstRow, int pageRows) override;

    // Sorts the whole file by one column (the index is completed first):
    // the view becomes the rows in that order, kept as a list of row numbers
    // in a private temporary file (CsvRowSorter). Not while a search is in
    // force.
    bool canSort() const override { return true; }
    bool canRefetch() const override { return true; }
    core::SortResult sort(size_t column, bool ascending, std::function<bool()> cancelCheck) override;
    void setSortProgress(std::function<void(double)> progress) override;
    // Back to the file's order: the row list is dropped, the index stays;
    // a search in force is dropped too.
    core::Failure restoreFileOrder() override;
    // Text columns sort in the natural order unless told otherwise.
    void setTextOrder(core::TextOrder order) override;
    core::RefetchResult refetch(const core::RefetchKey& key) override;

    struct RunProgress {
        uint64_t bytesScanned = 0;
        uint64_t bytesTotal = 0;
        uint64_t matches = 0;
        // Everything was looked at, or the search was stopped (stopped is
        // set too) and what it found is all there is.
        bool complete = false;
        bool stopped = false;
    };

    // A search of the whole file by the matcher's rules, run piece by piece
    // with CsvSearchRun::advance. The scan uses this source's file and must
    // not outlive it.
    std::unique_ptr<CsvSearchRun> newSearchRun(std::shared_ptr<const core::RowMatcher> matcher);

    // A whole-file search: from now on the view is the rows the matcher
    // accepts, in file order, found piece by piece by advanceSearch. Pages
    // read the view by position; a page beyond the rows found so far waits
    // (readiness answers Pending) until the search gets there or completes.
    // The row count is the matches' once the search is complete.
    // clearSearch returns to every row.
    bool canSearch() const override { return true; }
    core::Failure startSearch(std::shared_ptr<const core::RowMatcher> matcher) override;
    core::SearchProgress advanceSearch(uint64_t maxBytes) override;
    // Null when no search is in force.
    const RunProgress* runProgress() const;
    core::SearchProgress stopSearch() override;
    void clearSearch() override;

    // "Delimiter", "Encoding" and "Quoting" in use.
    std::vector<core::SourceFact> readingFacts() const override;
    // When the quoting was detected from first lines without a quote, the
    // record index checks it over the whole file and on the first sign
    // that the quotes are ordinary text (see CsvQuoteCheck) reads them so:
    // the index starts over and a search in force is dropped.
    std::optional<core::ReadingChange> takeReadingChange() override;

    // A column's profile over the view (CsvProfileState): the whole file,
    // or the rows of a search that has ended. A sort, a search, its clear
    // and a change of reading drop it.
    core::Failure startProfile(int column, core::TextOrder text) override;
    core::Result<bool> advanceProfile(uint64_t maxBytes) override;
    core::ColumnProfile profile() const override;
    core::ColumnProfile stopProfile() override;
    void clearProfile() override;

    // The view's rows handed whole to a save (CsvRowStream), indexing on
    // where they lie past the index. A sort, a search, its clear and a
    // change of reading end it.
    core::Failure startStream(std::vector<int> columns, core::IRowSink& sink) override;
    core::Result<bool> advanceStream(uint64_t maxBytes) override;
    void stopStream() override;

    bool isIndexable() const override { return true; }
    core::IndexReadiness readiness(int64_t firstRow, int rowCount) const override;
    core::IndexProgress advanceIndex(size_t maxBytes, std::function<bool()> cancelCheck) override;
    void setCancelCheck(std::function<bool()> check) override;
    std::shared_ptr<core::CancelToken> cancelToken() const override;
    // Position paging, the whole-file search, sort progress, the way back
    // to the file's order, the report of the reading, the column profile
    // and the stream of the view's rows; cells are read through refetch.
    core::SourceCapabilities capabilities() override;

private:
    struct Parts;

    // The body of open(): the index, the file, the head.
    core::Failure openParts(const std::string& path, char delimiter, const core::TextReadChoice& choice);
    // Leaves nothing open: no search, no sort order, no file.
    void close();
    core::PageResult readPage(int64_t firstRow, int pageRows);
    // The spans of positions [first, first + count) of the view in force.
    core::Result<CsvPageRows> viewRows(uint64_t first, int count);

    std::unique_ptr<Parts> parts;
    std::string lastError;
    char defaultDelimiter;
};

} // namespace bso::parsers
