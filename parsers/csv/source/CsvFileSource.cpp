// CsvFileSource: its parts put together, and the interfaces it offers
// answered by them.
#include "parsers/csv/source/CsvFileSource.h"

#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/source/CsvOpenedFile.h"
#include "parsers/csv/source/CsvPageReader.h"
#include "parsers/csv/source/CsvProfileState.h"
#include "parsers/csv/source/CsvRowStream.h"
#include "parsers/csv/source/CsvSearchState.h"
#include "parsers/csv/source/CsvSortState.h"
#include "parsers/csv/source/CsvSourceContext.h"
#include "parsers/csv/source/CsvSourceIndexer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace bso::parsers {

namespace {

constexpr const char* kNoSearchText = "No filter is in force";
constexpr const char* kReadingChangedText
    = "The file's quotes turned out to be text while it was saved, and it is now read that way: save it again";

// Passes its arguments on unchanged, so a caller may give a failure kind and a text, or move in a
// whole core::Failure that another part returned.
template <typename... Why>
core::PageResult failedPage(Why&&... why)
{
    return core::failedRecord<core::PageResult>(std::forward<Why>(why)...);
}

} // namespace

// The order of the members matters: each is built from those above it, so cancelCheck needs
// cancel, the indexer needs the file and the check, and the context needs the indexer. Destruction
// runs the other way, so a search run, whose destructor still calls the indexer, goes before the
// indexer and the file it refers to.
struct CsvFileSource::Parts {
    // The check holds a plain pointer to the token, taken from the member `cancel` and not from
    // the parameter, which may have been moved from by then. The member is never replaced, so the
    // pointer stays good as long as the parts live.
    explicit Parts(std::shared_ptr<core::CancelToken> token)
        : cancel(token ? std::move(token) : std::make_shared<core::CancelToken>())
        , cancelCheck([poll = cancel.get()] { return poll->cancelled(); })
        , indexer(file, cancelCheck)
        , context{file, indexer.index(), indexer.dialect(), indexer.columns(), cancelCheck}
        , pages(context)
        , sorting(context, indexer)
        , search(context, sorting)
        , profiling(context, search)
    {
        // A search's rows were found by the old reading, and a profile's
        // cells read by it.
        indexer.setNewReadingListener([this] {
            search.clear();
            profiling.clear();
            // Noted before the reset, after which the pointer would say that no stream had been
            // running. advanceStream uses the flag to tell a save that was cut off from one that
            // was never started.
            streamLost = stream != nullptr;
            stream.reset();
        });
    }
    // Parts refer to one another and the listener holds `this`; a copy would still point into the
    // object it was copied from.
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // The owner's token (one of the source's own when none was given), and
    // the one cancel check every part polls through the context: the
    // token's.
    std::shared_ptr<core::CancelToken> cancel;
    std::function<bool()> cancelCheck;
    CsvOpenedFile file;
    CsvSourceIndexer indexer;
    CsvSourceContext context;
    CsvPageReader pages;
    CsvSortState sorting;
    CsvSearchState search;
    CsvProfileState profiling;
    // The save's stream of the view, while one runs, and whether a change
    // of reading ended it: what it handed was read the old way.
    std::unique_ptr<CsvRowStream> stream;
    bool streamLost = false;
};

CsvFileSource::CsvFileSource(char delimiter, std::shared_ptr<core::CancelToken> cancel)
    : parts(std::make_unique<Parts>(std::move(cancel)))
    , defaultDelimiter(delimiter)
{
}

// Defined here because unique_ptr can destroy Parts only where the struct is complete.
CsvFileSource::~CsvFileSource() = default;

bool CsvFileSource::open(const std::string& path, char delimiter, const core::TextReadChoice& choice)
{
    // Opening again over an open file is allowed: whatever was built on the old one is dropped
    // first.
    close();
    lastError.clear();
    // A delimiter of 0 means that the caller chose none, and the one given to the constructor is
    // used.
    const core::Failure failed = openParts(path, delimiter != 0 ? delimiter : defaultDelimiter, choice);
    if (!failed.failed())
        return true;
    // close() does not touch lastError, so the text outlives the cleanup below.
    lastError = failed.text;
    // A failed open leaves nothing half-open: no slice may pick up a scan
    // that stopped midway, and no page is served from a partial header.
    close();
    parts->indexer.abandon();
    return false;
}

// Stops at the first step that fails and cleans up nothing itself; open() does that for all three.
// The head comes last because it can be read only from a file that is open.
core::Failure CsvFileSource::openParts(const std::string& path, char delimiter, const core::TextReadChoice& choice)
{
    if (core::Failure failed = parts->indexer.startIndex(); failed.failed())
        return failed;
    if (core::Failure failed = parts->file.open(path); failed.failed())
        return failed;
    return parts->indexer.openHead(choice, delimiter);
}

// What reads the file goes before the file itself. The indexer is not reset here: openParts starts
// its index anew, and open() abandons it after a failure.
void CsvFileSource::close()
{
    parts->stream.reset();
    parts->profiling.clear();
    parts->search.clear();
    parts->sorting.clear();
    parts->file.close();
}

std::string CsvFileSource::indexFilePath()
{
    return parts->indexer.index().filePath();
}

const std::vector<core::ColumnMeta>& CsvFileSource::columns() const
{
    return parts->indexer.columns();
}

// The count is that of the view: with a search in force it is the number of matches and never the
// file's total, even while the search cannot give a number yet.
std::optional<int64_t> CsvFileSource::rowCount() const
{
    if (parts->search.inForce())
        return parts->search.rowCount();
    return parts->indexer.knownTotal();
}

// A negative total is ignored and leaves what is known as it was; 0 is a real total, that of a
// file without data rows.
void CsvFileSource::setKnownTotal(int64_t total)
{
    if (total >= 0)
        parts->indexer.setKnownTotal(total);
}

void CsvFileSource::setCancelCheck(std::function<bool()> check)
{
    // The parts poll the token and not this function, so arming the token reaches all of them at
    // once, with nothing to hand round.
    parts->cancel->arm(std::move(check));
}

std::shared_ptr<core::CancelToken> CsvFileSource::cancelToken() const
{
    return parts->cancel;
}

core::SourceCapabilities CsvFileSource::capabilities()
{
    // The source answers each of these interfaces itself, so the pointers are good only as long as
    // the source is.
    core::SourceCapabilities offered;
    offered.positions = this;
    offered.search = this;
    offered.sortProgress = this;
    offered.fileOrder = this;
    offered.reading = this;
    offered.textOrder = this;
    offered.profiling = this;
    offered.stream = this;
    return offered;
}

std::vector<core::SourceFact> CsvFileSource::readingFacts() const
{
    // Read from the indexer at each call, since the dialect may change when the quotes turn out to
    // be text.
    const CsvDialect& dialect = parts->indexer.dialect();
    return {
        {"Delimiter", core::delimiterText(dialect.delimiter)},
        {"Encoding", core::encodingText(dialect.encoding)},
        {"Quoting", core::quotingText(dialect.quotes ? core::TextQuoting::Standard : core::TextQuoting::None)},
    };
}

std::optional<core::ReadingChange> CsvFileSource::takeReadingChange()
{
    return parts->indexer.takeReadingChange();
}

// Indexing.

core::IndexReadiness CsvFileSource::readiness(int64_t firstRow, int rowCount) const
{
    using core::IndexReadiness;
    // Refused before the cast to unsigned below, which would turn a negative row into a huge one.
    if (firstRow < 0 || rowCount <= 0)
        return IndexReadiness::Failed;
    const CsvRecordIndex& index = parts->indexer.index();
    // A source that is not open would otherwise answer Pending for ever.
    if (parts->file.hasChanged() || index.hasFailed() || parts->indexer.stopped() || !parts->file.isOpen())
        return IndexReadiness::Failed;
    const uint64_t first = static_cast<uint64_t>(firstRow);
    // Under a search, firstRow counts matches and not rows of the file, so the index's record
    // count says nothing about it.
    if (parts->search.inForce())
        return parts->search.readiness(first, rowCount);
    const uint64_t indexed = index.dataRecordCount();
    // With 250 rows indexed, rows 100 to 199 are ready at once. For 100 rows from 200 on, 250 is
    // less than 300: the answer is Pending while the index grows, and Ready with a short page of
    // 50 once it is complete.
    if (indexed >= first + static_cast<uint64_t>(rowCount))
        return IndexReadiness::Ready;
    if (!index.isComplete())
        return IndexReadiness::Pending;
    // Reached only with a complete index. Row 250 of 250 is already past the end, and so is row 0
    // of a file without data rows.
    if (first >= indexed)
        return IndexReadiness::OutOfRange;
    return IndexReadiness::Ready; // a short last page
}

core::IndexProgress CsvFileSource::advanceIndex(size_t maxBytes, std::function<bool()> cancelCheck)
{
    return parts->indexer.advance(maxBytes, cancelCheck);
}

// Pages.

core::PageResult CsvFileSource::first(int pageRows)
{
    return readPage(0, pageRows);
}

core::PageResult CsvFileSource::next(const core::PageToken& token, int pageRows)
{
    // The token holds the first row of the page it came from. The limit is checked by subtraction
    // because adding pageRows to an offset near the maximum would overflow.
    if (!token.valid || (pageRows > 0 && token.rowOffset > std::numeric_limits<int64_t>::max() - pageRows))
        return failedPage(core::FailureKind::InvalidInput, "Invalid page token");
    if (pageRows < 1)
        return readPage(token.rowOffset, pageRows); // refused as invalid parameters
    return readPage(token.rowOffset + pageRows, pageRows);
}

// Steps back by one page and stops at the top: with 100 rows a page, a token at 250 gives row 150,
// and one at 50 gives row 0. A page size below 1 also ends up at row 0 and is then refused by
// readPage.
core::PageResult CsvFileSource::prev(const core::PageToken& token, int pageRows)
{
    if (!token.valid)
        return failedPage(core::FailureKind::InvalidInput, "Invalid page token");
    // Written so that no operand can overflow, whatever the token holds.
    const int64_t firstRow = (pageRows > 0 && token.rowOffset > pageRows) ? token.rowOffset - pageRows : 0;
    return readPage(firstRow, pageRows);
}

core::PageResult CsvFileSource::pageAt(int64_t firstRow, int pageRows)
{
    return readPage(firstRow, pageRows);
}

core::PageResult CsvFileSource::last(int pageRows, std::optional<int64_t> knownTotal)
{
    if (!knownTotal || *knownTotal < 0 || pageRows <= 0)
        return failedPage(core::FailureKind::InvalidInput, "Known total and valid page size required for last");
    const int64_t total = *knownTotal;
    if (total == 0)
        return first(pageRows);
    // Pages are counted from row 0, so the last one may be short. With 100 rows a page, a total of
    // 250 leaves 50 and starts at row 200; a total of 300 leaves 0 and also starts at 200, a full
    // page and not an empty one at 300.
    const int64_t remainder = total % pageRows;
    const int64_t firstRow = remainder != 0 ? total - remainder : total - pageRows;
    return readPage(std::max<int64_t>(firstRow, 0), pageRows);
}

// All five ways to ask for a page end here, so the checks stand in one place. viewRows first finds
// where the rows lie, then the page reader reads their cells.
core::PageResult CsvFileSource::readPage(int64_t firstRow, int pageRows)
{
    Parts& p = *parts;
    if (firstRow < 0 || pageRows < 1)
        return failedPage(core::FailureKind::InvalidInput, "Invalid page parameters");
    // Checked before any row is looked up: the spans are byte positions in the file as it was
    // indexed, and would point at other text in a changed one.
    if (core::Failure changed = p.file.verifyUnchanged(); changed.failed())
        return failedPage(std::move(changed));
    if (p.context.cancelled())
        return failedPage(core::FailureKind::Cancelled, "Cancelled");
    const core::Result<CsvPageRows> rows = viewRows(static_cast<uint64_t>(firstRow), pageRows);
    if (!rows)
        return failedPage(rows.failure());
    return p.pages.read(firstRow, pageRows, rows.value(), p.indexer.knownTotal());
}

// A search comes before the sort because its matches already follow the sort's order (see
// followSortOrder in sort); asking the sort first would show rows that do not match.
core::Result<CsvPageRows> CsvFileSource::viewRows(uint64_t first, int count)
{
    Parts& p = *parts;
    // The view's rows: the search's, else the sort order's, else the file's.
    if (p.search.inForce())
        return p.search.pageRows(first, count);
    if (p.sorting.order())
        return p.sorting.pageRows(first, count);
    return p.pages.indexedRows(first, count);
}

core::RefetchResult CsvFileSource::refetch(const core::RefetchKey& key)
{
    return parts->pages.refetch(key);
}

// Sorting.

void CsvFileSource::setSortProgress(std::function<void(double)> progress)
{
    parts->sorting.setProgress(std::move(progress));
}

void CsvFileSource::setTextOrder(core::TextOrder order)
{
    parts->sorting.setTextOrder(order);
}

core::SortResult CsvFileSource::sort(size_t column, bool ascending, std::function<bool()> cancelCheck)
{
    // The column is unsigned, so this one comparison covers the whole range. A refused call
    // returns before anything is cleared.
    if (!parts->file.isOpen() || column >= columns().size())
        return core::failedRecord<core::SortResult>(core::FailureKind::InvalidInput,
                                                    "Sorting unavailable or invalid column");
    // A profile over a search's view reads it by position, which the sort
    // moves: the owner starts it again.
    parts->profiling.clear();
    // From here on the stream and the profile are gone, even if the sort then fails or is
    // cancelled.
    parts->stream.reset();
    if (core::Failure failed = parts->sorting.sort(column, ascending, cancelCheck); failed.failed())
        return core::failedRecord<core::SortResult>(std::move(failed));
    // A search in force sorts its matches.
    if (parts->search.inForce()) {
        // Must come after the sort, whose new order the matches are put into.
        if (core::Failure failed = parts->search.followSortOrder(); failed.failed())
            return core::failedRecord<core::SortResult>(std::move(failed));
    }
    core::SortResult sorted;
    sorted.ok = true;
    return sorted;
}

core::Failure CsvFileSource::restoreFileOrder()
{
    if (!parts->file.isOpen())
        return {core::FailureKind::InvalidInput, "Source file is not open"};
    // The index pages the file's order by itself; the sorted row list and
    // a search kept in its order go.
    parts->search.clear();
    // The search was cleared above as well, so an owner that still wants its filter has to start
    // it again.
    parts->sorting.clear();
    parts->profiling.clear();
    parts->stream.reset();
    return {};
}

// Searching.

std::unique_ptr<CsvSearchRun> CsvFileSource::newSearchRun(std::shared_ptr<const core::RowMatcher> matcher)
{
    // The run gets the indexer too, so that a search started before the index is complete can
    // index the pieces it reads, and the file is not read once for each.
    CsvSourceIndexer& indexer = parts->indexer;
    return std::make_unique<CsvSearchRun>(parts->file, indexer.index(), indexer.dialect(), indexer.columns().size(),
                                          std::move(matcher), &indexer);
}

core::Failure CsvFileSource::startSearch(std::shared_ptr<const core::RowMatcher> matcher)
{
    if (!parts->file.isOpen() || !matcher)
        return {core::FailureKind::InvalidInput, "Source file is not open"};
    // lastColumn is 0-based and the message 1-based: in a file of 5 columns, a matcher whose last
    // column is 5 is refused with "no column 6".
    if (matcher->lastColumn() >= static_cast<int>(columns().size()))
        return {core::FailureKind::InvalidInput,
                "The file has no column " + std::to_string(matcher->lastColumn() + 1) + " to filter by"};
    // Both walk the rows of the view, which the new search is about to replace.
    parts->profiling.clear();
    parts->stream.reset();
    return parts->search.start(newSearchRun(std::move(matcher)));
}

core::SearchProgress CsvFileSource::advanceSearch(uint64_t maxBytes)
{
    if (!parts->search.inForce())
        return core::failedRecord<core::SearchProgress>(core::FailureKind::InvalidInput, kNoSearchText);
    return parts->search.advance(maxBytes);
}

core::SearchProgress CsvFileSource::stopSearch()
{
    if (!parts->search.inForce())
        return core::failedRecord<core::SearchProgress>(core::FailureKind::InvalidInput, kNoSearchText);
    return parts->search.stop();
}

const CsvFileSource::RunProgress* CsvFileSource::runProgress() const
{
    return parts->search.progress();
}

void CsvFileSource::clearSearch()
{
    // The sort order stays: the view falls back to all rows as sorted, or to the file's order when
    // there is no sort. Its rows change either way, so the profile and the stream go too.
    parts->search.clear();
    parts->profiling.clear();
    parts->stream.reset();
}

// Profiling.

core::Failure CsvFileSource::startProfile(int column, core::TextOrder text)
{
    if (!parts->file.isOpen())
        return {core::FailureKind::InvalidInput, "Source file is not open"};
    return parts->profiling.start(column, text);
}

core::Result<bool> CsvFileSource::advanceProfile(uint64_t maxBytes)
{
    return parts->profiling.advance(maxBytes);
}

core::ColumnProfile CsvFileSource::profile() const
{
    return parts->profiling.profile();
}

core::ColumnProfile CsvFileSource::stopProfile()
{
    return parts->profiling.stop();
}

void CsvFileSource::clearProfile()
{
    parts->profiling.clear();
}

// Streaming the view.

core::Failure CsvFileSource::startStream(std::vector<int> columns, core::IRowSink& sink)
{
    // A stream that is running ends even when the new one is refused below.
    parts->stream.reset();
    if (!parts->file.isOpen())
        return {core::FailureKind::InvalidInput, "Source file is not open"};
    for (const int column : columns) {
        if (column < 0 || static_cast<size_t>(column) >= this->columns().size())
            return {core::FailureKind::InvalidInput, "The file has no column " + std::to_string(column + 1)};
    }
    parts->stream = std::make_unique<CsvRowStream>(parts->context, std::move(columns), sink);
    // Cleared only once the new stream stands, so a refused start does not hide that an earlier
    // one was lost.
    parts->streamLost = false;
    return {};
}

// One step of a save: true when the last row has been handed over, false when the owner should
// call again, otherwise the failure. Rows go one of three ways: gathered for a sort, by lines for
// a fully indexed file in its own order, or in batches for the rest.
core::Result<bool> CsvFileSource::advanceStream(uint64_t maxBytes)
{
    Parts& p = *parts;
    // Repeated at every call until startStream succeeds, since going on would mix rows of two
    // readings in one output.
    if (!p.stream && p.streamLost)
        return core::Failure {core::FailureKind::SourceChanged, kReadingChangedText};
    if (!p.stream)
        return core::Failure {core::FailureKind::InvalidInput, "No rows are being streamed"};
    if (core::Failure changed = p.file.verifyUnchanged(); changed.failed())
        return changed;
    // A sort's rows lie all over the file: gathered, not read one by one,
    // once a search in force has put all of its rows in the sort's order.
    if (p.sorting.order()) {
        // Nothing is handed until the search has its row count. This call does not move the search
        // on; the owner does that with advanceSearch.
        if (p.search.inForce() && !p.search.rowCount())
            return false;
        return p.stream->handGathered([this](uint64_t first, int count) { return viewRows(first, count); }, maxBytes);
    }
    // The file's order, all indexed: by lines where they are records.
    if (!p.search.inForce() && p.indexer.index().isComplete() && p.stream->takesLines())
        return p.stream->handFileOrder(maxBytes);
    // maxBytes is the budget of the whole call, shared by its batches. Where a call stops does not
    // matter, since the stream keeps its own place in nextRow().
    for (uint64_t handed = 0; handed < maxBytes;) {
        if (p.context.cancelled())
            return core::Failure {core::FailureKind::Cancelled, "Cancelled"};
        const uint64_t next = p.stream->nextRow();
        // Asks for a whole batch, so while the index or the search is still growing, rows already
        // known wait until the batch is full or the end is reached.
        switch (readiness(static_cast<int64_t>(next), kStreamBatchRows)) {
        case core::IndexReadiness::Ready:
            break;
        case core::IndexReadiness::OutOfRange:
            return true;
        case core::IndexReadiness::Pending: {
            // A search finds its rows in steps of its own; the index is
            // this stream's to take on.
            if (p.search.inForce() || p.indexer.index().isComplete())
                return false;
            // One step of indexing takes up the whole call, and the rows it found are handed by a
            // later one, so the owner gets control back in between.
            const core::IndexProgress indexed = p.indexer.advance(maxBytes, {});
            if (indexed.failure != core::FailureKind::None)
                return core::Failure {indexed.failure, indexed.error};
            return false;
        }
        case core::IndexReadiness::Failed:
            return p.file.whyReadFailed({p.file.readFailure(), "The file can no longer be read"});
        }
        const core::Result<CsvPageRows> rows = viewRows(next, kStreamBatchRows);
        if (!rows)
            return rows.failure();
        // No rows at this place means that the view has ended.
        if (rows.value().spans.empty())
            return true;
        // Gets only what is left of the budget, and may stop inside the batch; the next call then
        // starts at the first row not handed.
        const core::Result<uint64_t> done = p.stream->hand(rows.value(), maxBytes - handed);
        if (!done)
            return done.failure();
        handed += done.value();
        // Both conditions are needed. With a last batch of 40 rows from row 1000, hasMore is false
        // at once, but the stream is done only when nextRow() has reached 1040; before that the
        // budget cut the batch short.
        if (!rows.value().hasMore && p.stream->nextRow() >= next + rows.value().spans.size())
            return true;
    }
    return false;
}

// Leaves streamLost alone: after stopping a live stream, advanceStream reports that no rows are
// being streamed, not that the reading changed.
void CsvFileSource::stopStream() { parts->stream.reset(); }

} // namespace bso::parsers
