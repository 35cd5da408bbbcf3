// Reading one row again by its key: the row's condition shared with
// refetch, and one cell read on its own for a detail view.
#include "core/Budgets.h"
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <algorithm>

namespace bso::parsers {

namespace {

constexpr const char* rowGoneText = "Row no longer exists";

core::CellContent failedCell(core::Failure failure)
{
    return core::failedRecord<core::CellContent>(std::move(failure));
}

core::CellContent failedCell(core::FailureKind kind, std::string text)
{
    return failedCell(core::Failure{kind, std::move(text)});
}

// Closes an incremental BLOB handle on every way out.
struct BlobCloser {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

// A read-only handle on the value in `column` of the row `rowid`; null when
// SQLite refuses it (the reason in the connection's error).
BlobHandle openBlob(sqlite3* db, const std::string& table, const std::string& column, int64_t rowid)
{
    sqlite3_blob* opened = nullptr;
    const int rc = sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), rowid, 0, &opened);
    BlobHandle blob(opened);
    if (rc != SQLITE_OK)
        blob.reset();
    return blob;
}

} // namespace

core::Result<RowCondition> SqliteTableSource::Impl::rowCondition(const core::RefetchKey& key) const
{
    RowCondition condition;
    if (!rowidColumn.empty() && key.rowid) {
        condition.sql = rowidColumn + " = ?1";
        condition.parameters = {*key.rowid};
        return condition;
    }
    if (keyColumns.empty() || key.keyValues.size() != keyColumns.size())
        return core::Failure{core::FailureKind::InvalidInput, "Invalid refetch key"};
    // IS rather than = so that a NULL key value still matches.
    for (size_t i = 0; i < keyColumns.size(); ++i) {
        if (i > 0)
            condition.sql += " AND ";
        condition.sql += quoteIdentifier(keyColumns[i].second) + " IS ?" + std::to_string(i + 1);
    }
    condition.parameters = key.keyValues;
    return condition;
}

core::Result<Statement> SqliteTableSource::Impl::prepareRowRead(const std::string& what, const core::RefetchKey& key)
{
    const core::Result<RowCondition> condition = rowCondition(key);
    if (!condition)
        return condition.failure();
    core::Result<Statement> prepared
        = prepare("SELECT " + what + " FROM main." + quoteIdentifier(tableName) + " WHERE " + condition.value().sql);
    if (!prepared)
        return prepared;
    const std::vector<core::KeyValue>& parameters = condition.value().parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (bindValue(prepared.value().get(), static_cast<int>(i + 1), parameters[i]) != SQLITE_OK)
            return core::Failure{engineFailure(), sqlite3_errmsg(db)};
    }
    return prepared;
}

core::Failure SqliteTableSource::Impl::stepRowRead(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return {};
    if (rc == SQLITE_DONE)
        return {core::FailureKind::SourceChanged, rowGoneText};
    return readFailure();
}

core::Failure SqliteTableSource::Impl::readFailure() const
{
    // A row deleted or a table dropped since the page makes SQLite fail
    // in its own words; the file's change is what the user needs to know.
    if (!watch.stillHolds())
        return {core::FailureKind::SourceChanged, kDatabaseChangedText};
    return {engineFailure(), sqlite3_errmsg(db)};
}

core::CellContent SqliteTableSource::readCell(const core::RefetchKey& key, int column, size_t headBytes)
{
    Impl& s = *impl_;
    if (!s.db)
        return failedCell(core::FailureKind::InvalidInput, "Source is not open");
    if (column < 0 || static_cast<size_t>(column) >= s.columns.size())
        return failedCell(core::FailureKind::InvalidInput, "No such column");
    if (s.cancelled())
        return failedCell(cancelledFailure());
    if (core::Failure changed = s.tableUnchanged(); changed.failed())
        return failedCell(std::move(changed));

    // typeof() of any value, and length() of a BLOB, leave the content
    // unread (length() of a text counts its characters, which loads it).
    const std::string name = quoteIdentifier(s.columns[static_cast<size_t>(column)].name);
    core::Result<Statement> prepared = s.prepareRowRead(
        "typeof(" + name + "), CASE WHEN typeof(" + name + ") = 'blob' THEN length(" + name + ") END", key);
    if (!prepared)
        return failedCell(prepared.failure());
    sqlite3_stmt* stmt = prepared.value().get();
    if (core::Failure step = s.stepRowRead(stmt); step.failed())
        return failedCell(std::move(step));
    const std::string type = columnString(stmt, 0);
    const sqlite3_int64 length = sqlite3_column_int64(stmt, 1);
    prepared.value().reset();

    core::CellContent cell;
    core::Result<std::string> read = std::string();
    if (type == "null") {
        cell.kind = core::CellValueKind::Null;
    } else if (type == "blob") {
        cell.kind = core::CellValueKind::Blob;
        cell.blobBytes = static_cast<uint64_t>(std::max<sqlite3_int64>(0, length));
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(headBytes, cell.blobBytes));
        read = s.readBlobHead(key, column, wanted, cell.blobBytes);
    } else {
        read = s.readWholeValue(key, column, type == "text");
    }
    if (!read)
        return failedCell(read.failure());
    cell.content = std::move(read.value());
    if (!s.watch.stillHolds())
        return failedCell(core::FailureKind::SourceChanged, kDatabaseChangedText);
    cell.ok = true;
    return cell;
}

core::Result<std::string> SqliteTableSource::Impl::readWholeValue(const core::RefetchKey& key, int column, bool text)
{
    const std::string& columnName = columns[static_cast<size_t>(column)].name;
    if (text && !rowidColumn.empty() && key.rowid) {
        // The incremental BLOB handle opens on a text too and gives its
        // size in the database's encoding without loading it, so a text
        // over the copy budget is refused before SQLite reads it. A column
        // the handle cannot open (a generated one) is read as below.
        const BlobHandle blob = openBlob(db, tableName, columnName, *key.rowid);
        if (blob) {
            const uint64_t stored = static_cast<uint64_t>(std::max(0, sqlite3_blob_bytes(blob.get())));
            // UTF-16 takes two bytes for a character UTF-8 writes in one.
            const uint64_t leastUtf8 = storesUtf16() ? stored / 2 : stored;
            if (leastUtf8 > core::kCopyBudgetBytes)
                return core::Failure{core::FailureKind::OverBudget, core::kCopyBudgetExceededText};
        }
    }
    // Without rowid there is no such handle: SQLite loads the value to
    // answer, and the caller's budget check comes after.
    core::Result<Statement> prepared = prepareRowRead(quoteIdentifier(columnName), key);
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    if (core::Failure step = stepRowRead(stmt); step.failed())
        return step;
    return cellText(stmt, 0, false);
}

bool SqliteTableSource::Impl::storesUtf16()
{
    if (!utf16Texts) {
        // Unreadable, it is taken for UTF-8: the budget check then errs on
        // the generous side, and the read itself reports the failure.
        Statement stmt = prepareStatement(db, "PRAGMA main.encoding");
        utf16Texts = stmt && sqlite3_step(stmt.get()) == SQLITE_ROW && columnString(stmt.get(), 0) != "UTF-8";
    }
    return *utf16Texts;
}

core::Result<std::string> SqliteTableSource::Impl::readBlobHead(const core::RefetchKey& key, int column, size_t wanted,
                                                                uint64_t blobBytes)
{
    if (wanted == 0)
        return std::string();
    const std::string& columnName = columns[static_cast<size_t>(column)].name;
    // Only the pages that hold the wanted bytes are read through the
    // incremental handle; a column it cannot open (a generated one) is read
    // as in a table without rowid.
    const BlobHandle blob
        = !rowidColumn.empty() && key.rowid ? openBlob(db, tableName, columnName, *key.rowid) : BlobHandle();
    if (blob) {
        const size_t available = static_cast<size_t>(std::max(0, sqlite3_blob_bytes(blob.get())));
        std::string head(std::min(wanted, available), '\0');
        if (sqlite3_blob_read(blob.get(), head.data(), static_cast<int>(head.size()), 0) != SQLITE_OK)
            return readFailure();
        return head;
    }
    // Without the handle: substr() has SQLite load the whole value first,
    // which the copy budget bounds.
    if (blobBytes > core::kCopyBudgetBytes)
        return core::Failure{core::FailureKind::OverBudget,
                             "BLOB over " + std::to_string(core::kCopyBudgetMiB)
                                 + " MiB that cannot be read in part: its bytes are not read"};
    core::Result<Statement> prepared
        = prepareRowRead("substr(" + quoteIdentifier(columnName) + ", 1, " + std::to_string(wanted) + ")", key);
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    if (core::Failure step = stepRowRead(stmt); step.failed())
        return step;
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
    return std::string(bytes ? bytes : "", bytes ? static_cast<size_t>(sqlite3_column_bytes(stmt, 0)) : 0);
}

} // namespace bso::parsers
