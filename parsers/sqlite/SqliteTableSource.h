// One table of a SQLite database, served page by page over its own read-only
// connection. A table with a rowid is paged by keyset, a table without one by
// offset (in primary-key order when the key is known), a sorted table by
// position ranges of a temporary ordering table, and a sorted table without
// rowid (a view) by offset in the sort's ORDER BY.
//
// Used by one thread at a time; only the cancel token's trigger is shared.
#pragma once

#include "core/ITableSource.h"
#include "core/RowMatcher.h"

#include <memory>
#include <string>

namespace bso::parsers {

class SqliteTableSource final : public core::ITableSource,
                                public core::IPositionPaging,
                                public core::IRowSearch,
                                public core::ICellReader,
                                public core::ISortProgress,
                                public core::IFileOrder,
                                public core::ITextOrder,
                                public core::IColumnProfiling,
                                public core::IRowStream {
public:
    // The source polls `token`, its owner's, and records its connection's
    // interrupt in it; a null token is replaced by a new one.
    explicit SqliteTableSource(std::shared_ptr<core::CancelToken> token = nullptr);
    ~SqliteTableSource() override;
    SqliteTableSource(const SqliteTableSource&) = delete;
    SqliteTableSource& operator=(const SqliteTableSource&) = delete;

    // path and tableName are UTF-8. Every open starts over in natural order
    // with a new connection; the token and the sort's progress function are
    // kept.
    bool open(const std::string& path, const std::string& tableName);
    // Why the last open or sort failed; empty after one that worked.
    const std::string& error() const;

    const std::vector<core::ColumnMeta>& columns() const override;
    std::optional<int64_t> rowCount() const override;
    void setKnownTotal(int64_t total) override;

    core::PageResult first(int pageRows) override;
    core::PageResult next(const core::PageToken& token, int pageRows) override;
    core::PageResult prev(const core::PageToken& token, int pageRows) override;
    core::PageResult last(int pageRows, std::optional<int64_t> knownTotal) override;
    core::PageResult pageAt(int64_t firstRow, int pageRows) override;

    bool canSort() const override;
    bool canRefetch() const override;
    core::SortResult sort(size_t column, bool ascending, std::function<bool()> cancelCheck) override;
    // A sort tells how many rows it has read, against the table's rows when
    // known (else from the rowids' range), then how many it has written in
    // order; SQLite's merge of the sorted rows between the two is not told.
    void setSortProgress(std::function<void(double)> progress) override;
    // Back to the natural order: the ordering table is dropped (a table
    // without rowid reads its pages unsorted again), and so is a search in
    // force.
    core::Failure restoreFileOrder() override;

    // Text sorts in the natural order unless told otherwise; the choice
    // outlives an open (SqliteTextOrder.h says how each order sorts).
    void setTextOrder(core::TextOrder order) override;
    core::RefetchResult refetch(const core::RefetchKey& key) override;
    // A BLOB of a table with a rowid is read through SQLite's incremental
    // BLOB reads, so no more than the bytes asked for leave the file; one of
    // a table without rowid is read with substr(), which loads it whole in
    // SQLite, and is refused above the copy budget.
    core::CellContent readCell(const core::RefetchKey& key, int column, size_t headBytes) override;

    // Makes the view the rows the matcher accepts, in the current order (a
    // later sort sorts them), with knownTotal their count; a table without
    // rowid is paged by offset over them. clearSearch returns to every row.
    core::Failure search(std::shared_ptr<const core::RowMatcher> matcher, std::function<bool()> cancelCheck);
    void clearSearch() override;

    // The search as steps. A table with a rowid is read in steps of tens of
    // milliseconds in rowid order (maxBytes is not used): each adds its
    // matches to the view, pages of the matches found so far are Ready, and
    // a stop keeps them as the view. Sorted, the steps mark the matches and
    // the view is built in sort order once every row is read (a stop builds
    // it from what was marked); its pages wait until then. A table without
    // rowid, and a view, runs the whole search in its first step, and until
    // that step has ended has found nothing: a stop cancels it and the view
    // goes back to every row. When a step fails other than by a stop, the
    // view before the search comes back.
    bool canSearch() const override { return true; }
    core::Failure startSearch(std::shared_ptr<const core::RowMatcher> matcher) override;
    core::SearchProgress advanceSearch(uint64_t maxBytes) override;
    core::SearchProgress stopSearch() override;
    // Pages wait while the search has not found their rows yet.
    core::IndexReadiness readiness(int64_t firstRow, int rowCount) const override;

    void setCancelCheck(std::function<bool()> check) override;

    // A column's profile over the view (SqliteProfileRun.h): every row, or
    // the matches of a search that has ended. A sort, a search, its clear
    // and an open drop it.
    core::Failure startProfile(int column, core::TextOrder text) override;
    core::Result<bool> advanceProfile(uint64_t maxBytes) override;
    core::ColumnProfile profile() const override;
    core::ColumnProfile stopProfile() override;
    void clearProfile() override;

    // The view's rows handed whole to a save (SqliteRowStream.h), for a
    // table with a rowid; a sort, a search, its clear and an open end it.
    core::Failure startStream(std::vector<int> columns, core::IRowSink& sink) override;
    core::Result<bool> advanceStream(uint64_t maxBytes) override;
    void stopStream() override;

    std::shared_ptr<core::CancelToken> cancelToken() const override;
    // Position paging, the whole-file search, cell reads, sort progress,
    // the way back to the natural order, the text order and the profile;
    // a table with a rowid streams its view.
    core::SourceCapabilities capabilities() override;
    // Triggers the token: stops the running statement; safe from any thread.
    void interrupt();

private:
    struct Impl;

    // The progress of a search that ran to its end in one step.
    core::SearchProgress endedSearch() const;

    std::shared_ptr<core::CancelToken> token_;
    std::unique_ptr<Impl> impl_;
    // What error() answers.
    std::string error_;
    // The search startSearch asked of a table without rowid, until
    // advanceSearch runs it.
    std::shared_ptr<const core::RowMatcher> startedSearch_;
    // That search has run to its end.
    bool searchEnded_ = false;
    core::TextOrder textOrder_ = core::TextOrder::Natural;
};

} // namespace bso::parsers
