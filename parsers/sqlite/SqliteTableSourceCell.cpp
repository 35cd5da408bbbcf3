// Reading one row again by its key: the row's condition shared with
// refetch, and one cell read on its own for a detail view.
#include "core/Budgets.h"
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <algorithm>

namespace bso::parsers {

namespace {

core::CellContent failedCell(core::FailureKind kind, std::string text)
{
    core::CellContent cell;
    cell.failure = kind;
    cell.error = std::move(text);
    return cell;
}

// Closes an incremental BLOB handle on every way out.
struct BlobCloser {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

} // namespace

bool SqliteTableSource::Impl::rowCondition(const core::RefetchKey& key, std::string& condition,
                                           std::vector<core::KeyValue>& parameters) const
{
    if (!rowidColumn.empty() && key.rowid) {
        condition = rowidColumn + " = ?1";
        parameters = {*key.rowid};
        return true;
    }
    if (keyColumns.empty() || key.keyValues.size() != keyColumns.size())
        return false;
    // IS rather than = so that a NULL key value still matches.
    condition.clear();
    for (size_t i = 0; i < keyColumns.size(); ++i) {
        if (i > 0)
            condition += " AND ";
        condition += quoteIdentifier(keyColumns[i].second) + " IS ?" + std::to_string(i + 1);
    }
    parameters = key.keyValues;
    return true;
}

Statement SqliteTableSource::Impl::prepareRowRead(const std::string& what, const core::RefetchKey& key,
                                                  core::FailureKind* failure)
{
    std::string condition;
    std::vector<core::KeyValue> parameters;
    if (!rowCondition(key, condition, parameters)) {
        error = "Invalid refetch key";
        *failure = core::FailureKind::InvalidInput;
        return nullptr;
    }
    Statement stmt = prepare("SELECT " + what + " FROM main." + quoteIdentifier(tableName) + " WHERE " + condition);
    if (!stmt) {
        *failure = engineFailure();
        return nullptr;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (bindValue(stmt.get(), static_cast<int>(i + 1), parameters[i]) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            *failure = engineFailure();
            return nullptr;
        }
    }
    return stmt;
}

core::CellContent SqliteTableSource::readCell(const core::RefetchKey& key, int column, size_t headBytes)
{
    Impl& s = *impl_;
    if (!s.db)
        return failedCell(core::FailureKind::InvalidInput, "Source is not open");
    if (column < 0 || static_cast<size_t>(column) >= s.columns.size())
        return failedCell(core::FailureKind::InvalidInput, "No such column");
    if (s.cancelled())
        return failedCell(core::FailureKind::Cancelled, "Cancelled");
    if (!s.tableUnchanged())
        return failedCell(s.error == tableChangedText ? core::FailureKind::SourceChanged : s.engineFailure(), s.error);

    // typeof() and length() of a BLOB leave its content unread, and the CASE
    // reads the value only when it is no BLOB.
    const std::string name = quoteIdentifier(s.columns[static_cast<size_t>(column)].name);
    core::FailureKind kind = core::FailureKind::None;
    Statement stmt = s.prepareRowRead("typeof(" + name + "), length(" + name + "), CASE WHEN typeof(" + name
                                          + ") = 'blob' THEN NULL ELSE " + name + " END",
                                      key, &kind);
    if (!stmt)
        return failedCell(kind, s.error);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return failedCell(core::FailureKind::SourceChanged, "Row no longer exists");
    if (rc != SQLITE_ROW)
        return failedCell(s.engineFailure(), sqlite3_errmsg(s.db));

    core::CellContent cell;
    const std::string type = columnString(stmt.get(), 0);
    if (type == "null") {
        cell.kind = core::CellValueKind::Null;
    } else if (type != "blob") {
        cell.content = cellText(stmt.get(), 2, false);
    } else {
        cell.kind = core::CellValueKind::Blob;
        cell.blobBytes = static_cast<uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(stmt.get(), 1)));
        stmt.reset();
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(headBytes, cell.blobBytes));
        core::Failure read = s.readBlobHead(key, column, wanted, cell.blobBytes, cell.content);
        if (read.failed())
            return failedCell(read.kind, read.text);
    }
    if (!s.watch.stillHolds())
        return failedCell(core::FailureKind::SourceChanged, kDatabaseChangedText);
    cell.ok = true;
    return cell;
}

core::Failure SqliteTableSource::Impl::readBlobHead(const core::RefetchKey& key, int column, size_t wanted,
                                                    uint64_t blobBytes, std::string& head)
{
    head.clear();
    if (wanted == 0)
        return {};
    const std::string& columnName = columns[static_cast<size_t>(column)].name;
    if (!rowidColumn.empty() && key.rowid) {
        // Only the pages that hold the wanted bytes are read.
        sqlite3_blob* opened = nullptr;
        const int rc = sqlite3_blob_open(db, "main", tableName.c_str(), columnName.c_str(), *key.rowid, 0, &opened);
        const BlobHandle blob(opened);
        if (rc != SQLITE_OK)
            return {engineFailure(), sqlite3_errmsg(db)};
        const size_t available = static_cast<size_t>(std::max(0, sqlite3_blob_bytes(blob.get())));
        head.resize(std::min(wanted, available));
        if (sqlite3_blob_read(blob.get(), head.data(), static_cast<int>(head.size()), 0) != SQLITE_OK) {
            head.clear();
            return {engineFailure(), sqlite3_errmsg(db)};
        }
        return {};
    }
    // Without rowid there is no incremental read: substr() has SQLite load
    // the whole value first, which the copy budget bounds.
    if (blobBytes > core::kCopyBudgetBytes)
        return {core::FailureKind::OverBudget,
                "BLOB over " + std::to_string(core::kCopyBudgetMiB)
                    + " MiB in a table without rowid: its bytes are not read"};
    core::FailureKind kind = core::FailureKind::None;
    Statement stmt
        = prepareRowRead("substr(" + quoteIdentifier(columnName) + ", 1, " + std::to_string(wanted) + ")", key, &kind);
    if (!stmt)
        return {kind, error};
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return {core::FailureKind::SourceChanged, "Row no longer exists"};
    if (rc != SQLITE_ROW)
        return {engineFailure(), sqlite3_errmsg(db)};
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt.get(), 0));
    head.assign(bytes ? bytes : "", bytes ? static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)) : 0);
    return {};
}

} // namespace bso::parsers
