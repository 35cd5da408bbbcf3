// Small databases built for a test in a private temporary folder.
#pragma once

#include "core/ITableSource.h"
#include "core/RowMatcher.h"
#include "core/TableRecords.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bso::parsers::testing {

// A temporary folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Creates (or extends) the database at path by running the SQL script;
// fails the current test on an SQL error.
void runSql(const std::string& path, const std::string& script);

// A read-write connection for the test's own changes; fails the test when it
// cannot be opened.
sqlite3* openWritable(const std::string& path);

// Column `column` of every row of a page, as integers.
std::vector<int64_t> pageInts(const core::PageResult& page, size_t column = 0);
// The first column of every row, as integers, in the order the source pages
// them now, page by page; fails the test when a page fails.
std::vector<int64_t> allIds(core::ITableSource& source, int pageRows = 500);

// (id, natural row number) of every row of the view, page by page: ids
// from the first column, numbers from the pages; fails the test when a
// page fails or misses its numbers.
using NumberedIds = std::vector<std::pair<int64_t, int64_t>>;
NumberedIds numberedIds(core::ITableSource& source, int pageRows = 100);

// The matcher of the rules; fails the test when they are refused.
std::shared_ptr<const core::RowMatcher> matcherFor(const core::MatchRules& rules);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// The names in the folder, sorted.
std::vector<std::string> folderListing(const std::filesystem::path& folder);

} // namespace bso::parsers::testing
