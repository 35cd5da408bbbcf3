/*
 * Builds throwaway databases for the SQLite tests and reads sources back in a form that is easy to
 * compare. Scripts run on a connection of their own, opened and closed within the call, so a test
 * can change a file while a source has it open. The paging helpers start at the first page and
 * follow tokens until a page reports no more rows, so they show whatever sort or filter is in
 * force. Problems are recorded as non-fatal test failures, and the helpers then return what they
 * have.
 */
#include "SqliteTestDb.h"

#include "tests/parsers/TestSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bso::parsers::testing {

TempDir::TempDir() : path_(bsotest::makeUniqueFolder("bso-sqlite-test-"))
{
    if (path_.empty())
        ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal instead of throwing from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

sqlite3* openWritable(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << (db ? sqlite3_errmsg(db) : "no connection");
        // SQLite can hand back a connection even when opening fails; it supplies the message and
        // must still be closed.
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

void runSql(const std::string& path, const std::string& script)
{
    sqlite3* db = openWritable(path);
    if (!db)
        return;
    char* message = nullptr;
    // Execution stops at the first failing statement, and statements already committed stay in the
    // file.
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << "SQL failed: " << (message ? message : "?") << "\n" << script;
    sqlite3_free(message);
    sqlite3_close_v2(db);
}

std::vector<int64_t> pageInts(const core::PageResult& page, size_t column)
{
    std::vector<int64_t> values;
    if (!page.data)
        return values;
    for (const auto& row : page.data->rows)
        values.push_back(std::stoll(row.at(column)));
    return values;
}

std::vector<int64_t> allIds(core::ITableSource& source, int pageRows)
{
    std::vector<int64_t> values;
    core::PageResult page = source.first(pageRows);
    while (page.ok) {
        const auto part = pageInts(page);
        values.insert(values.end(), part.begin(), part.end());
        // The test for an empty part prevents an endless loop if a page claims more rows but
        // brings none.
        if (!page.hasMore || part.empty())
            break;
        page = source.next(page.token, pageRows);
    }
    EXPECT_TRUE(page.ok) << page.error;
    return values;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> folderListing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

NumberedIds numberedIds(core::ITableSource& source, int pageRows)
{
    NumberedIds rows;
    core::PageResult page = source.first(pageRows);
    while (page.ok && !page.data->rows.empty()) {
        const std::vector<int64_t> ids = pageInts(page);
        EXPECT_EQ(page.rowNumbers.size(), ids.size());
        // Stops at the shorter list, so missing numbers are reported above without reading out of
        // range.
        for (size_t i = 0; i < ids.size() && i < page.rowNumbers.size(); ++i)
            rows.emplace_back(ids[i], page.rowNumbers[i]);
        if (!page.hasMore)
            break;
        page = source.next(page.token, pageRows);
    }
    EXPECT_TRUE(page.ok) << page.error;
    return rows;
}

std::shared_ptr<const core::RowMatcher> matcherFor(const core::MatchRules& rules)
{
    std::string error;
    std::shared_ptr<const core::RowMatcher> matcher = core::RowMatcher::create(rules, error);
    EXPECT_NE(matcher, nullptr) << error;
    return matcher;
}

} // namespace bso::parsers::testing
