// What a source can do beyond serving its rows page by page in order.
//
// ITableSource stays the small interface every source fills in. Everything
// else a source may or may not offer (reading a page at any position, a
// whole-file search, a cell read on its own, progress of a sort, a report of
// how a text file is read, its view streamed to a save: core/RowStream.h)
// is an interface of its own here, and a source
// hands out the ones it has through ITableSource::capabilities(): a null
// pointer is a capability the source does not have. So adding a capability
// touches the sources that have it and their owner, not every source and
// every test stub, and no source answers "not supported" from a default.
//
// The pointers are the source itself seen through another interface; they
// live as long as the source and, like it, are used from one thread at a
// time.
#pragma once

#include "core/ColumnProfile.h"
#include "core/Result.h"
#include "core/RowMatcher.h"
#include "core/RowStream.h"
#include "core/TableRecords.h"
#include "core/TextOrder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bso::core {

struct SourceFact {
    std::string name;
    std::string value;

    bool operator==(const SourceFact&) const = default;
};

// Pages addressed by position, for a go-to: the page that starts at 0-based
// position `firstRow` of the view; a position past the end gives a page
// without rows.
class IPositionPaging {
public:
    virtual ~IPositionPaging() = default;
    virtual PageResult pageAt(int64_t firstRow, int pageRows) = 0;
};

// The whole-file search: after startSearch the view is the rows the matcher
// accepts, in the current order, found by advanceSearch in bounded steps (a
// source that searches at once does it all in one step); pages read the view
// by position, and rowCount is the matches' once the search is complete.
// clearSearch returns to every row.
class IRowSearch {
public:
    virtual ~IRowSearch() = default;
    virtual Failure startSearch(std::shared_ptr<const RowMatcher> matcher) = 0;
    virtual SearchProgress advanceSearch(uint64_t maxBytes) = 0;
    // Ends a running search where it is: the view keeps the rows found so
    // far, as if they were all. A source that searches in one step has found
    // nothing until the step ends, and answers Cancelled.
    virtual SearchProgress stopSearch() = 0;
    virtual void clearSearch() = 0;
};

// One cell whole, read on its own. A source of typed values says when the
// cell is NULL or a BLOB, and reads no more of a BLOB than its size and its
// first `headBytes` bytes. A source without it has its cells read through
// refetch (readCellByRefetch).
class ICellReader {
public:
    virtual ~ICellReader() = default;
    virtual CellContent readCell(const RefetchKey& key, int column, size_t headBytes) = 0;
};

// Told how far a sort has got (0 to 1) while it runs, by a source whose sort
// takes long enough to say; an empty function stops the reports.
class ISortProgress {
public:
    virtual ~ISortProgress() = default;
    virtual void setSortProgress(std::function<void(double)> progress) = 0;
};

// The way back from a sort to the file's own order, without opening the file
// again: what the sort made (a list of rows, an ordering table) is dropped,
// and what does not depend on the order (an index, a count) stays. A search
// in force is dropped with the order, since its matches were kept in the
// sort's order; its owner runs it again. On failure the order in force
// stays.
class IFileOrder {
public:
    virtual ~IFileOrder() = default;
    virtual Failure restoreFileOrder() = 0;
};

// How the next sort orders text; a source without it sorts text by code
// points. The choice holds for every sort after it until changed.
class ITextOrder {
public:
    virtual ~ITextOrder() = default;
    virtual void setTextOrder(TextOrder order) = 0;
};

// How a text file is read, and changes of that reading found later.
class IReadingReport {
public:
    virtual ~IReadingReport() = default;
    // In the order shown: for delimited text "Delimiter", "Encoding" and
    // "Quoting" with what is in use. Valid as soon as the source is open.
    virtual std::vector<SourceFact> readingFacts() const = 0;
    // A change of reading made since the last call (at open, or while
    // indexing): the pages read before it are stale, and a search in force
    // was dropped and must be run again.
    virtual std::optional<ReadingChange> takeReadingChange() = 0;
};

// A profile of one column (core/ColumnProfile.h) over the view: every row,
// or the rows of the search in force once it has ended. It is made in
// bounded steps like the search, between which pages are served: each
// advanceProfile reads about `maxBytes` of the file or table, or merges a
// slice of what it spilled, and answers whether the profile is complete.
// profile() is what was counted so far (partial until complete); it costs
// more than a step, so owners ask for it now and then. stopProfile ends the
// profile where it is and answers what was counted, as partial;
// clearProfile drops it. Either removes its temporary files at once, and
// so does a new start, a sort, a search or a clear of the search.
class IColumnProfiling {
public:
    virtual ~IColumnProfiling() = default;
    // Text values tie and come first and last in `text` order.
    virtual Failure startProfile(int column, TextOrder text) = 0;
    virtual Result<bool> advanceProfile(uint64_t maxBytes) = 0;
    virtual ColumnProfile profile() const = 0;
    virtual ColumnProfile stopProfile() = 0;
    virtual void clearProfile() = 0;
};

struct SourceCapabilities {
    IPositionPaging* positions = nullptr;
    IRowSearch* search = nullptr;
    ICellReader* cells = nullptr;
    ISortProgress* sortProgress = nullptr;
    IFileOrder* fileOrder = nullptr;
    IReadingReport* reading = nullptr;
    ITextOrder* textOrder = nullptr;
    IColumnProfiling* profiling = nullptr;
    IRowStream* stream = nullptr;
};

} // namespace bso::core
