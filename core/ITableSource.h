// A table served page by page. One thread at a time uses a source: the source
// worker owns it and calls every operation on its own thread.
#pragma once

#include "core/InterruptHandle.h"
#include "core/RowMatcher.h"
#include "core/TableRecords.h"

#include <functional>
#include <memory>

namespace bso::core {

struct SourceFact {
    std::string name;
    std::string value;

    bool operator==(const SourceFact&) const = default;
};

class ITableSource {
public:
    virtual ~ITableSource() = default;

    // Valid as soon as the source is open; never changes afterwards.
    virtual const std::vector<ColumnMeta>& columns() const = 0;
    virtual std::optional<int64_t> rowCount() const = 0;
    // Records a total learned elsewhere; a negative total is ignored.
    virtual void setKnownTotal(int64_t total) = 0;

    virtual PageResult first(int pageRows) = 0;
    virtual PageResult next(const PageToken& token, int pageRows) = 0;
    virtual PageResult prev(const PageToken& token, int pageRows) = 0;
    // The caller passes its own knowledge of the total, which may be newer.
    virtual PageResult last(int pageRows, std::optional<int64_t> knownTotal) = 0;
    // The page that starts at 0-based position `firstRow` of the view; a
    // position past the end gives a page without rows.
    virtual PageResult pageAt(int64_t firstRow, int pageRows) = 0;

    virtual bool canSort() const = 0;
    // Whole-file filter: after startFilter the view is the rows the matcher
    // accepts, in the current order, found by advanceFilter in bounded steps
    // (a source that filters at once does it all in one step); pages read
    // the view by position, and rowCount is the matches' once the filter is
    // complete. clearFilter returns to every row.
    virtual bool canSearch() const { return false; }
    virtual Failure startFilter(std::shared_ptr<const RowMatcher> matcher)
    {
        (void)matcher;
        return {FailureKind::InvalidInput, "Searching is not supported by this source"};
    }
    virtual FilterProgress advanceFilter(uint64_t maxBytes)
    {
        (void)maxBytes;
        FilterProgress progress;
        progress.failure = FailureKind::InvalidInput;
        progress.error = "No filter is in force";
        return progress;
    }
    // Ends a running filter where it is: the view keeps the rows found so
    // far, as if they were all. A source that filters in one step has found
    // nothing until the step ends, and answers Cancelled.
    virtual FilterProgress stopFilter()
    {
        FilterProgress progress;
        progress.failure = FailureKind::InvalidInput;
        progress.error = "No filter is in force";
        return progress;
    }
    virtual void clearFilter() {}
    virtual bool canRefetch() const = 0;
    virtual SortResult sort(size_t column, bool ascending, std::function<bool()> cancelCheck) = 0;
    // Told how far a sort has got (0 to 1) while it runs, by a source whose
    // sort takes long enough to say; an empty function stops the reports.
    virtual void setSortProgress(std::function<void(double)> progress) { (void)progress; }
    virtual RefetchResult refetch(const RefetchKey& key) = 0;
    // One cell whole, read on its own. A source of typed values says when
    // the cell is NULL or a BLOB, and reads no more of a BLOB than its size
    // and its first `headBytes` bytes. The default reads the row again with
    // refetch and answers the column's text.
    virtual CellContent readCell(const RefetchKey& key, int column, size_t headBytes);

    virtual bool isIndexable() const { return false; }
    virtual IndexReadiness readiness(int64_t firstRow, int rowCount) const
    {
        (void)firstRow;
        (void)rowCount;
        return IndexReadiness::Ready;
    }
    virtual IndexProgress advanceIndex(size_t maxBytes, std::function<bool()> cancelCheck)
    {
        (void)maxBytes;
        (void)cancelCheck;
        return {};
    }
    virtual void setCancelCheck(std::function<bool()> check) { (void)check; }
    // The handle an engine records its running statement's stop in; null
    // for sources whose work only the cancel check stops.
    virtual std::shared_ptr<InterruptHandle> interruptHandle() const { return nullptr; }

    // Facts of how the file is read, in the order shown: for delimited text
    // "Delimiter", "Encoding" and "Quoting" with what is in use. Valid as
    // soon as the source is open.
    virtual std::vector<SourceFact> readingFacts() const { return {}; }
    // A change of reading made since the last call (at open, or while
    // indexing): the pages read before it are stale, and a filter in force
    // was dropped and must be run again. A source that reads one way only
    // has none.
    virtual std::optional<ReadingChange> takeReadingChange() { return std::nullopt; }
};

} // namespace bso::core
