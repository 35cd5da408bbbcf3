// A sorted table pages by position ranges of its ordering table, built once
// by the sort; a sorted view has no rowid to build one from, and each of its
// pages sorts again through LIMIT/OFFSET. This times both, side by side, on
// the same rows in the same order (the view scans the table in rowid order,
// so both break ties alike, and the deep pages are checked to match).
#include "SqliteBenchSupport.h"

#include "parsers/sqlite/SqliteTableSource.h"

#include <cstdio>
#include <vector>

namespace bso::bench {

namespace {

using parsers::SqliteTableSource;

// The sort column: the text column "name".
constexpr size_t kSortColumn = 3;

std::vector<std::string> firstCells(const core::PageResult& page)
{
    std::vector<std::string> cells;
    for (const auto& row : page.data->rows)
        cells.push_back(row.front());
    return cells;
}

// The view's deep page as the same SQL run directly.
double directViewPageMs(const std::string& path, int64_t offset, int pageRows)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "open directly");
    const std::string sql = "SELECT * FROM main.big_view ORDER BY name ASC LIMIT " + std::to_string(pageRows) +
                            " OFFSET " + std::to_string(offset);
    const double ms = medianMs(3, [&] {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK, "prepare directly");
        int read = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++read;
        sqlite3_finalize(stmt);
        check(read == pageRows, "direct page");
    });
    sqlite3_close(db);
    return ms;
}

} // namespace

void benchSortedPages(const std::string& path, int64_t rows, int pageRows)
{
    SqliteTableSource table;
    SqliteTableSource view;
    check(table.open(path, "big"), "open big: " + table.error());
    check(view.open(path, "big_view"), "open big_view: " + view.error());
    auto start = Clock::now();
    check(table.sort(kSortColumn, true, {}).ok, "sort big: " + table.error());
    const double tableSortMs = msSince(start);
    start = Clock::now();
    check(view.sort(kSortColumn, true, {}).ok, "sort big_view: " + view.error());
    const double viewSortMs = msSince(start);

    const int64_t deep = rows - 1000;
    core::PageResult tablePage, viewPage;
    const auto firstOf = [&](SqliteTableSource& source, core::PageResult& page) {
        return medianMs(5, [&] {
            page = source.first(pageRows);
            check(page.ok, "first: " + page.error);
        });
    };
    const auto deepOf = [&](SqliteTableSource& source, core::PageResult& page, int runs) {
        return medianMs(runs, [&] {
            page = source.pageAt(deep, pageRows);
            check(page.ok && page.data->rows.size() == size_t(pageRows), "deep page: " + page.error);
        });
    };
    const double tableFirstMs = firstOf(table, tablePage);
    const double viewFirstMs = firstOf(view, viewPage);
    check(firstCells(tablePage) == firstCells(viewPage), "the first pages hold the same rows");
    const double tableDeepMs = deepOf(table, tablePage, 5);
    // The view's deep page before its total is known (a go-to before the
    // count reached the source), then once last() has told it.
    const double viewDeepMs = deepOf(view, viewPage, 3);
    check(firstCells(tablePage) == firstCells(viewPage), "the deep pages hold the same rows");
    const double directMs = directViewPageMs(path, deep, pageRows);
    const double viewLastMs = medianMs(3, [&] { check(view.last(pageRows, rows).ok, "view last"); });
    const double viewDeepKnownMs = deepOf(view, viewPage, 5);
    check(firstCells(tablePage) == firstCells(viewPage), "the deep pages read from the end hold the same rows");
    const double tableLastMs = medianMs(5, [&] { check(table.last(pageRows, rows).ok, "table last"); });

    std::printf("%-44s %10s %10s\n", "sorted by name, table against view", "table ms", "view ms");
    std::printf("%-44s %10.1f %10.3f\n", "sort", tableSortMs, viewSortMs);
    std::printf("%-44s %10.3f %10.3f\n", "first(500) (median)", tableFirstMs, viewFirstMs);
    std::printf("%-44s %10.3f %10.3f\n", "pageAt(rows-1000), total unknown (median)", tableDeepMs, viewDeepMs);
    std::printf("%-44s %10.3f %10.3f\n", "last(500) (median)", tableLastMs, viewLastMs);
    std::printf("%-44s %10.3f %10.3f\n", "pageAt(rows-1000), total known (median)", tableDeepMs, viewDeepKnownMs);
    std::printf("%-44s %10.1fx %9.1fx\n", "deep page (total unknown) / first page", tableDeepMs / tableFirstMs,
                viewDeepMs / viewFirstMs);
    std::printf("%-44s %10.1fx %9.1fx\n", "deep page (total known) / first page", tableDeepMs / tableFirstMs,
                viewDeepKnownMs / viewFirstMs);
    std::printf("%-44s %10s %10.3f\n", "the view's deep page run directly (median)", "", directMs);
    std::printf("%-44s %10s %9.2fx\n\n", "view deep page / direct", "", viewDeepMs / directMs);
}

} // namespace bso::bench
