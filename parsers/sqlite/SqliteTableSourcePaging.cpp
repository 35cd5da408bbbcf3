// Page reads of SqliteTableSource: keyset by rowid, position ranges of the
// ordering table once sorted, and LIMIT/OFFSET for tables without rowid (in
// the sort's ORDER BY once sorted).
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteRowNumberFunction.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <algorithm>
#include <limits>

namespace bso::parsers {

namespace {

constexpr int64_t maxKey = std::numeric_limits<int64_t>::max();

// Directions of fetch.
constexpr int firstPage = 0;
constexpr int nextPage = 1;
constexpr int prevPage = -1;
constexpr int lastPage = 2;
// The page at a position, given in the token's row offset.
constexpr int pageAtRow = 3;

bool isValidPageSize(int pageRows)
{
    return pageRows >= 1 && pageRows <= 3000;
}

core::PageResult errorPage(core::FailureKind kind, std::string message)
{
    return core::failedRecord<core::PageResult>(kind, std::move(message));
}

core::PageResult errorPage(core::Failure failure)
{
    return core::failedRecord<core::PageResult>(std::move(failure));
}

// Rows asked of SQLite: first and next read one row more than a page, only
// to learn whether another page follows.
int64_t rowLimit(int pageRows, int direction, int64_t tail)
{
    if (direction == lastPage)
        return tail;
    if (direction == prevPage)
        return pageRows;
    return int64_t(pageRows) + 1;
}

} // namespace

core::PageResult SqliteTableSource::first(int pageRows)
{
    return impl_->fetch(pageRows, firstPage, {}, 0);
}

core::PageResult SqliteTableSource::next(const core::PageToken& token, int pageRows)
{
    if (!token.valid)
        return errorPage(core::FailureKind::InvalidInput, "Invalid page token");
    return impl_->fetch(pageRows, nextPage, token, 0);
}

core::PageResult SqliteTableSource::prev(const core::PageToken& token, int pageRows)
{
    if (!token.valid)
        return errorPage(core::FailureKind::InvalidInput, "Invalid page token");
    return impl_->fetch(pageRows, prevPage, token, 0);
}

core::PageResult SqliteTableSource::last(int pageRows, std::optional<int64_t> knownTotal)
{
    if (!knownTotal || *knownTotal < 0 || !isValidPageSize(pageRows))
        return errorPage(core::FailureKind::InvalidInput, "Last page requires a known total and valid size");
    setKnownTotal(*knownTotal);
    if (*knownTotal == 0)
        return first(pageRows);
    const int64_t remainder = *knownTotal % pageRows;
    const int64_t tail = remainder == 0 ? pageRows : remainder;
    core::PageResult page = impl_->fetch(pageRows, lastPage, {}, tail);
    page.hasMore = false;
    return page;
}

core::PageResult SqliteTableSource::pageAt(int64_t firstRow, int pageRows)
{
    if (firstRow < 0 || firstRow == maxKey)
        return errorPage(core::FailureKind::InvalidInput, "Invalid row position");
    core::PageToken at;
    at.rowOffset = firstRow;
    return impl_->fetch(pageRows, pageAtRow, at, 0);
}

core::PageResult SqliteTableSource::Impl::fetch(int pageRows, int direction, const core::PageToken& token, int64_t tail)
{
    if (!db || !isValidPageSize(pageRows))
        return errorPage(core::FailureKind::InvalidInput, "Invalid source or page size");
    if (cancelled())
        return errorPage(cancelledFailure());
    core::PageResult page = viewTable().empty() ? fetchNatural(pageRows, direction, token, tail)
                                                : fetchOrdered(pageRows, direction, token, tail);
    if (page.ok && !watch.stillHolds())
        return errorPage(core::FailureKind::SourceChanged, kDatabaseChangedText);
    // A previous page was reached from the page after it, so rows follow it
    // in every addressing mode.
    if (direction == prevPage && page.ok)
        page.hasMore = page.token.valid;
    return page;
}

core::PageResult SqliteTableSource::Impl::fetchOrdered(int pageRows, int direction, const core::PageToken& token,
                                                       int64_t tail)
{
    const int64_t limit = rowLimit(pageRows, direction, tail);
    int64_t lo = 1;
    if (direction == nextPage) {
        if (token.lastKey == maxKey)
            return errorPage(core::FailureKind::InvalidInput, "Page anchor overflow");
        lo = token.lastKey + 1;
    } else if (direction == prevPage) {
        lo = token.firstKey <= pageRows ? 1 : token.firstKey - pageRows;
    } else if (direction == lastPage) {
        lo = knownTotal.value_or(0) - tail + 1;
    } else if (direction == pageAtRow) {
        lo = token.rowOffset + 1;
    }
    const int64_t count = direction == prevPage ? token.firstKey - lo : limit;
    if (count > 0 && lo > maxKey - (count - 1))
        return errorPage(core::FailureKind::InvalidInput, "Page range overflow");
    const int64_t hi = count > 0 ? lo + count - 1 : lo - 1; // lo - 1: an empty range

    if (core::Failure changed = tableUnchanged(); changed.failed())
        return errorPage(std::move(changed));
    core::Result<Statement> prepared
        = prepare("SELECT " + cellList("m") + ", m." + rowidColumn + ", o.ord, o.nat FROM temp." +
                  quoteIdentifier(viewTable()) + " o CROSS JOIN main." + quoteIdentifier(tableName) + " m ON m." +
                  rowidColumn + " = o.rid WHERE o.ord >= ?1 AND o.ord <= ?2 ORDER BY o.ord");
    if (!prepared)
        return errorPage(prepared.failure());
    sqlite3_stmt* stmt = prepared.value().get();
    if (sqlite3_bind_int64(stmt, 1, lo) != SQLITE_OK || sqlite3_bind_int64(stmt, 2, hi) != SQLITE_OK)
        return errorPage(engineFailure(), sqlite3_errmsg(db));
    return read(stmt, pageRows, false, 0, true);
}

core::PageResult SqliteTableSource::Impl::fetchNatural(int pageRows, int direction, const core::PageToken& token,
                                                       int64_t tail)
{
    const bool keyset = !rowidColumn.empty();
    const bool backward = direction == prevPage || direction == lastPage;
    // A filtered or sorted table without rowid numbers its rows while it
    // scans them in key order, before the search drops some or the sort
    // moves them.
    const bool numbered = !keyset && (matcher || offsetOrder);
    std::string keyOrder;
    for (size_t i = 0; i < keyColumns.size(); ++i)
        keyOrder += (i == 0 ? " ORDER BY " : ", ") + quoteIdentifier(keyColumns[i].second);
    if (core::Failure changed = tableUnchanged(); changed.failed())
        return errorPage(std::move(changed));
    // The numbered rows come from a subquery that lists the cells already.
    std::string sql = "SELECT " + (numbered ? std::string("*") : cellList(""));
    if (keyset)
        sql += ", " + rowidColumn;
    if (numbered)
        sql += " FROM (SELECT " + cellList("") + ", " + std::string(kRowNumberFunctionName) + "() FROM main." +
               quoteIdentifier(tableName) + keyOrder + " LIMIT -1 OFFSET 0) s";
    else
        sql += " FROM main." + quoteIdentifier(tableName);

    int64_t offset = 0;
    bool fromEnd = false;
    if (keyset) {
        if (direction == pageAtRow)
            offset = token.rowOffset;
        if (direction == nextPage)
            sql += " WHERE " + rowidColumn + " > ?1";
        else if (direction == prevPage)
            sql += " WHERE " + rowidColumn + " < ?1";
        sql += " ORDER BY " + rowidColumn + (backward ? " DESC" : " ASC");
    } else {
        if (matcher)
            sql += " WHERE " + matchWhere("s");
        if (direction == nextPage) {
            if (token.rowOffset > maxKey - pageRows)
                return errorPage(core::FailureKind::InvalidInput, "Page offset overflow");
            offset = token.rowOffset + pageRows;
        } else if (direction == prevPage) {
            offset = token.rowOffset <= pageRows ? 0 : token.rowOffset - pageRows;
        } else if (direction == lastPage) {
            offset = knownTotal.value_or(0) - tail;
        } else if (direction == pageAtRow) {
            offset = token.rowOffset;
        }
        // A sorted page past the middle of a known total is read from the
        // end, in the reversed order: SQLite's sorter then keeps the rows
        // after the page, fewer than those before it.
        fromEnd = offsetOrder && knownTotal && offset > *knownTotal / 2 && offset < *knownTotal;
        sql += offsetOrder ? offsetOrderBy(fromEnd) : keyOrder;
    }
    int64_t limit = rowLimit(pageRows, direction, tail);
    int64_t sqlOffset = offset;
    if (fromEnd) {
        const int64_t end = std::min(*knownTotal, offset + pageRows);
        limit = end - offset;
        sqlOffset = *knownTotal - end;
    }
    // Computed integers, never outside text.
    sql += " LIMIT " + std::to_string(limit);
    if (!keyset || direction == pageAtRow)
        sql += " OFFSET " + std::to_string(sqlOffset);

    core::Result<Statement> prepared = prepare(sql);
    if (!prepared)
        return errorPage(prepared.failure());
    sqlite3_stmt* stmt = prepared.value().get();
    if (keyset && (direction == nextPage || direction == prevPage)) {
        const int64_t anchor = direction == nextPage ? token.lastKey : token.firstKey;
        if (sqlite3_bind_int64(stmt, 1, anchor) != SQLITE_OK)
            return errorPage(engineFailure(), sqlite3_errmsg(db));
    }
    functions.rowNumberCounter = 0;
    core::PageResult page = read(stmt, pageRows, (backward && keyset) || fromEnd, offset, false, numbered);
    if (fromEnd && page.ok)
        page.hasMore = offset + static_cast<int64_t>(page.data->rows.size()) < *knownTotal;
    return page;
}

core::PageResult SqliteTableSource::Impl::read(sqlite3_stmt* stmt, int pageRows, bool reverse, int64_t rowOffset,
                                               bool ordered, bool numbered)
{
    auto table = std::make_shared<core::TableData>();
    table->columns = columns;
    const int columnCount = static_cast<int>(columns.size());
    std::vector<int> numericColumns;
    for (int i = 0; i < columnCount; ++i) {
        if (columns[i].type == core::ColumnType::Integer || columns[i].type == core::ColumnType::Float) {
            numericColumns.push_back(i);
            table->numeric.byColumn[i].reserve(static_cast<size_t>(pageRows));
        }
    }
    const bool withKeys = !rowidColumn.empty() || !keyColumns.empty();
    // A table of thousands of long text columns would otherwise need gigabytes
    // for one page.
    const size_t cap = pageCellCap(pageRows, columnCount);
    // The rowid follows the table's columns, the ordering position and the
    // natural position after it; without rowid, the natural position when
    // numbered.
    const int extraColumns = rowidColumn.empty() ? (numbered ? 1 : 0) : (ordered ? 3 : 1);

    core::PageResult page;
    std::vector<int64_t> anchors;
    bool anyNull = false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (cancelled())
            return errorPage(cancelledFailure());
        if (table->rows.empty() && !matchesColumns(stmt, extraColumns))
            return errorPage(core::FailureKind::SourceChanged, tableChangedText);
        if (table->rows.size() >= static_cast<size_t>(pageRows)) {
            page.hasMore = true; // the look-ahead row: not kept
            break;
        }
        std::vector<std::string> row;
        row.reserve(static_cast<size_t>(columnCount));
        std::vector<bool> flags(static_cast<size_t>(columnCount), false);
        // Flags of NULL cells only for rows that have one.
        std::vector<bool> nulls;
        for (int i = 0; i < columnCount; ++i) {
            // The type before the text: converting a value may change it.
            const bool isNull = sqlite3_column_type(stmt, i) == SQLITE_NULL;
            bool clamped = false;
            row.push_back(cellText(stmt, i, true, &clamped, cap));
            flags[static_cast<size_t>(i)] = clamped;
            if (isNull) {
                nulls.resize(static_cast<size_t>(columnCount), false);
                nulls[static_cast<size_t>(i)] = true;
                anyNull = true;
            }
        }
        for (int i : numericColumns)
            table->numeric.byColumn[i].push_back(cellNumber(stmt, i));

        core::RefetchKey key;
        if (!rowidColumn.empty()) {
            key.rowid = sqlite3_column_int64(stmt, columnCount);
            anchors.push_back(ordered ? sqlite3_column_int64(stmt, columnCount + 1) : *key.rowid);
            if (ordered)
                page.rowNumbers.push_back(sqlite3_column_int64(stmt, columnCount + 2));
        } else {
            for (const auto& keyColumn : keyColumns)
                key.keyValues.push_back(cellValue(stmt, keyColumn.first));
            if (numbered)
                page.rowNumbers.push_back(sqlite3_column_int64(stmt, columnCount));
        }
        table->rows.push_back(std::move(row));
        table->nulls.push_back(std::move(nulls));
        page.clamped.push_back(std::move(flags));
        if (withKeys)
            page.keys.push_back(std::move(key));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return errorPage(engineFailure(), sqlite3_errmsg(db));

    if (!anyNull)
        table->nulls.clear();
    if (reverse) {
        std::reverse(table->rows.begin(), table->rows.end());
        std::reverse(table->nulls.begin(), table->nulls.end());
        std::reverse(page.keys.begin(), page.keys.end());
        std::reverse(page.clamped.begin(), page.clamped.end());
        std::reverse(anchors.begin(), anchors.end());
        std::reverse(page.rowNumbers.begin(), page.rowNumbers.end());
        for (auto& entry : table->numeric.byColumn)
            std::reverse(entry.second.begin(), entry.second.end());
    }
    page.token.rowOffset = rowOffset;
    page.token.valid = !table->rows.empty();
    if (!anchors.empty()) {
        page.token.firstKey = anchors.front();
        page.token.lastKey = anchors.back();
    }
    if (reverse)
        page.hasMore = page.token.valid;
    // While a search's scan runs, more matches may come after the last one
    // found: a page that ends there is no last page yet.
    if (ordered && scanRunning())
        page.hasMore = true;
    table->totalRows = knownTotal && *knownTotal >= 0 ? static_cast<uint64_t>(*knownTotal) : 0;
    page.ok = true;
    page.data = std::move(table);
    return page;
}

} // namespace bso::parsers
