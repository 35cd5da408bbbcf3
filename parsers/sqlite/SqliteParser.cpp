#include "parsers/sqlite/SqliteParser.h"

#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteConnection.h"
#include "parsers/sqlite/SqliteStatement.h"
#include "parsers/sqlite/SqliteTableDescription.h"

namespace bso::parsers {

namespace {

// Tables first, then views, each in name order. Only names beginning with
// "sqlite_" (in any letter case) are reserved for SQLite's own tables; the
// underscore is escaped so that a user table such as "sqlitex" or
// "SQLiteStudio" is still listed.
constexpr const char* listQuery = "SELECT name, sql, type FROM sqlite_master WHERE type IN ('table', 'view') "
                                  "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type = 'view', name";

// "name (TYPE) [PK]" per column. A table whose PRAGMA cannot run simply has
// no column entries.
std::vector<std::string> columnEntries(sqlite3* db, const std::string& table)
{
    std::vector<std::string> entries;
    Statement stmt = prepareStatement(db, "PRAGMA table_info(" + quoteIdentifier(table) + ")");
    if (!stmt)
        return entries;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt.get(), 1) == SQLITE_NULL)
            continue;
        std::string entry = columnString(stmt.get(), 1);
        const std::string declType = columnString(stmt.get(), 2);
        if (!declType.empty())
            entry += " (" + declType + ")";
        if (sqlite3_column_int64(stmt.get(), 5) > 0)
            entry += " [PK]";
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Explicit indexes only: those SQLite made for UNIQUE and PRIMARY KEY
// constraints tell the user nothing new.
std::vector<std::string> indexNames(sqlite3* db, const std::string& table)
{
    std::vector<std::string> names;
    Statement stmt = prepareStatement(db, "PRAGMA index_list(" + quoteIdentifier(table) + ")");
    if (!stmt)
        return names;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt.get(), 1) == SQLITE_NULL)
            continue;
        std::string name = columnString(stmt.get(), 1);
        if (name.rfind("sqlite_autoindex", 0) == 0)
            continue;
        names.push_back(std::move(name));
    }
    return names;
}

core::TableParseResult failure(std::string error)
{
    core::TableParseResult result;
    result.error = std::move(error);
    return result;
}

} // namespace

core::TableParseResult SqliteParser::parse(const core::ParseInput& input)
{
    SqliteOpenResult opened = openReadOnly(std::string(input.path));
    if (!opened.db)
        return failure(opened.error.empty() ? "Failed to open database" : opened.error);
    const Connection connection(opened.db);
    sqlite3* db = connection.get();

    // The file has been validated first, so an unreadable file reports why.
    if (!input.tableName.empty())
        return failure("SQLite table data is loaded by the paged table source");

    Statement list = prepareStatement(db, listQuery);
    if (!list)
        return failure(sqlite3_errmsg(db));

    core::TableParseResult result;
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
        if (sqlite3_column_type(list.get(), 0) == SQLITE_NULL)
            continue;
        std::string name = columnString(list.get(), 0);
        const char* createSql = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1));
        result.tableNotes.push_back(tableNoteFromSql(createSql));
        result.tableSummaries.push_back(tableSummary(columnEntries(db, name), indexNames(db, name)));
        result.tables.push_back(std::move(name));
        result.tableKinds.push_back(columnString(list.get(), 2) == "view" ? core::TableKind::View
                                                                           : core::TableKind::Table);
    }
    if (rc != SQLITE_DONE) {
        // The tables listed so far stay in the result.
        result.error = sqlite3_errmsg(db);
        return result;
    }
    if (!opened.watch.stillHolds())
        return failure(kDatabaseChangedText);
    result.ok = !result.tables.empty();
    if (!result.ok)
        result.error = "No user tables found in this SQLite database";
    return result;
}

} // namespace bso::parsers
