// A table served page by page. One thread at a time uses a source: the source
// worker owns it and calls every operation on its own thread.
//
// These are the operations every source has, or answers with a fixed "no"
// (canSort, canRefetch, isIndexable). What only some sources can do is a
// capability they hand out through capabilities() (SourceCapabilities.h).
#pragma once

#include "core/CancelToken.h"
#include "core/SourceCapabilities.h"
#include "core/TableRecords.h"

#include <functional>
#include <memory>

namespace bso::core {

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

    virtual bool canSort() const = 0;
    // True when the source offers the whole-file search (capabilities().search).
    virtual bool canSearch() const { return false; }
    virtual bool canRefetch() const = 0;
    virtual SortResult sort(size_t column, bool ascending, std::function<bool()> cancelCheck) = 0;
    virtual RefetchResult refetch(const RefetchKey& key) = 0;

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
    // Arms the source's cancel token (CancelToken.h) with `check`, for
    // callers that own no token; an owner that handed the source its token
    // arms the token itself.
    virtual void setCancelCheck(std::function<bool()> check) { (void)check; }
    // The token the source polls and records its engine's stop in; null for
    // a source that polls nothing but the checks its operations are given.
    virtual std::shared_ptr<CancelToken> cancelToken() const { return nullptr; }

    // What the source offers beyond the operations above; see
    // SourceCapabilities.h. Asked once the source is open.
    virtual SourceCapabilities capabilities() { return {}; }
};

// A cell read through refetch, for a source without a cell reader of its own:
// the row read again, and the column's text.
CellContent readCellByRefetch(ITableSource& source, const RefetchKey& key, int column);

} // namespace bso::core
