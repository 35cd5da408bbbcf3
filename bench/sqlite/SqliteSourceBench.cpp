// Builds a large database in the temporary folder and times, side by side:
// keyset pages near the start and the end, the same deep page by OFFSET, a
// sort by code points against the same SQL run directly and against itself
// telling no progress (and how it tells it), the sort in the natural order
// against the one by code points, ordered pages after the sort, the
// whole-table filter against the same statement run directly, in one step
// and in steps, the first page of matches of a filter in steps, the filter
// of a sorted table against the unsorted one, the pages of a sorted table
// against those of a sorted view (SqliteSortedPagesBench.cpp), and offset
// pages of a table without rowid. Deletes the database at the end.
#include "parsers/sqlite/SqliteConnection.h"
#include "parsers/sqlite/SqliteMatchFunction.h"
#include "parsers/sqlite/SqliteTableSource.h"
#include "SqliteBenchSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using bso::parsers::SqliteTableSource;
using namespace bso::bench;

namespace {

// A cheap deterministic word: the sort column's values are spread out and
// unrelated to the rowid order.
std::string word(uint64_t i)
{
    uint64_t x = i * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    std::string text;
    const int length = 6 + static_cast<int>(x % 9);
    for (int k = 0; k < length; ++k) {
        text += static_cast<char>('a' + (x % 26));
        x = x / 26 + (x << 7) + 0x2545F4914F6CDD1Dull;
    }
    return text;
}

void buildDatabase(const std::string& path, int64_t rows, int64_t keyedRows)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "create database");
    exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
    exec(db, "CREATE TABLE big(id INTEGER PRIMARY KEY, n INTEGER, r REAL, name TEXT, note TEXT)");
    exec(db, "CREATE TABLE keyed(k TEXT PRIMARY KEY, v INTEGER, w TEXT) WITHOUT ROWID");
    exec(db, "CREATE VIEW big_view AS SELECT * FROM big");

    const std::string longText(5000, 'L');
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
    for (int64_t i = 1; i <= rows; ++i) {
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_int64(insert, 2, (i * 7919) % 100000);
        sqlite3_bind_double(insert, 3, i / 8.0);
        const std::string name = word(static_cast<uint64_t>(i));
        sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
        if (i % 7 == 0)
            sqlite3_bind_null(insert, 5);
        else if (i % 1000 == 0)
            sqlite3_bind_text(insert, 5, longText.c_str(), -1, SQLITE_STATIC);
        else
            sqlite3_bind_text(insert, 5, "short note", -1, SQLITE_STATIC);
        check(sqlite3_step(insert) == SQLITE_DONE, "insert into big");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);

    sqlite3_prepare_v2(db, "INSERT INTO keyed VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    for (int64_t i = 1; i <= keyedRows; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "k%09lld", static_cast<long long>(i));
        sqlite3_bind_text(insert, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, i);
        const std::string w = word(static_cast<uint64_t>(i) + 17);
        sqlite3_bind_text(insert, 3, w.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(insert) == SQLITE_DONE, "insert into keyed");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The deep page read the way a naive pager would: LIMIT/OFFSET.
double offsetPageMs(const std::string& path, int64_t offset)
{
    const auto opened = bso::parsers::openReadOnly(path);
    check(opened.db != nullptr, "open for OFFSET: " + opened.error);
    const std::string sql = "SELECT *, rowid FROM main.big ORDER BY rowid ASC LIMIT 501 OFFSET " + std::to_string(offset);
    const double ms = medianMs(5, [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(opened.db, sql.c_str(), -1, &stmt, nullptr);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                sqlite3_column_text(stmt, c);
            ++rows;
        }
        sqlite3_finalize(stmt);
        check(rows == 501, "OFFSET page rows");
    });
    sqlite3_close_v2(opened.db);
    return ms;
}

// The two statements of a sort by "name", run directly on a fresh
// connection with the same settings as the source's own (opening not timed).
double directSortMs(const std::string& path)
{
    const auto direct = bso::parsers::openReadOnly(path);
    check(direct.db != nullptr, "open direct: " + direct.error);
    const auto start = Clock::now();
    exec(direct.db, "CREATE TEMP TABLE \"direct\"(ord INTEGER PRIMARY KEY, rid INTEGER)");
    // The order the source gives by code points: empty text and NULLs last.
    exec(direct.db, "INSERT INTO temp.\"direct\"(ord,rid) SELECT ROW_NUMBER() OVER (ORDER BY NULLIF(\"name\", '') ASC "
                    "NULLS LAST, rowid ASC), rowid FROM main.\"big\"");
    const double ms = msSince(start);
    sqlite3_close_v2(direct.db);
    return ms;
}

// A cell as the filter hands it to the match function: a BLOB as its
// placeholder, made from its type and length without reading it.
std::string shown(const std::string& column)
{
    return "CASE WHEN typeof(" + column + ") = 'blob' THEN '[BLOB ' || length(" + column + ") || ' bytes]' ELSE " +
           column + " END";
}

// The filter's statement run directly on a connection of its own with the
// same match function, into the same kind of table: with the cells as the
// filter passes them, or (`raw`) the columns as they are, which is cheaper
// but loads every BLOB whole.
double directFilterMs(const std::string& path, const bso::core::RowMatcher& matcher, bool raw)
{
    const auto opened = bso::parsers::openReadOnly(path);
    check(opened.db != nullptr, "open for the filter: " + opened.error);
    check(bso::parsers::registerMatchFunction(opened.db, [&matcher] { return &matcher; }) == SQLITE_OK,
          "register the match function");
    std::string arguments;
    for (const char* column : {"m.\"id\"", "m.\"n\"", "m.\"r\"", "m.\"name\"", "m.\"note\""})
        arguments += (arguments.empty() ? "" : ", ") + (raw ? std::string(column) : shown(column));
    const auto start = Clock::now();
    exec(opened.db, "CREATE TEMP TABLE f(ord INTEGER PRIMARY KEY, rid INTEGER);"
                    "INSERT INTO temp.f(rid) SELECT m.id FROM main.big m WHERE bso_match(" + arguments +
                        ") ORDER BY m.id");
    const double ms = msSince(start);
    sqlite3_close(opened.db);
    return ms;
}

// A filter in steps, as the source worker runs it: the time to the first
// page of matches read, to the end, and of the longest step.
struct SteppedSearch {
    double firstPageMs = 0;
    double wholeMs = 0;
    double longestStepMs = 0;
    int steps = 0;
    uint64_t matches = 0;
};

SteppedSearch runSteppedSearch(SqliteTableSource& source, const std::shared_ptr<const bso::core::RowMatcher>& matcher,
                               int pageRows)
{
    SteppedSearch run;
    const auto start = Clock::now();
    check(!source.startSearch(matcher).failed(), "start the filter: " + source.error());
    bso::core::SearchProgress progress;
    bool pageShown = false;
    do {
        const auto stepStart = Clock::now();
        progress = source.advanceSearch(0);
        check(progress.failure == bso::core::FailureKind::None, "filter step: " + progress.error);
        run.longestStepMs = std::max(run.longestStepMs, msSince(stepStart));
        ++run.steps;
        if (!pageShown && source.readiness(0, pageRows) == bso::core::IndexReadiness::Ready) {
            check(source.pageAt(0, pageRows).ok, "first page of matches");
            run.firstPageMs = msSince(start);
            pageShown = true;
        }
    } while (!progress.complete);
    run.wholeMs = msSince(start);
    run.matches = progress.matches;
    return run;
}

double bestOf(const std::vector<SteppedSearch>& runs, double SteppedSearch::*field)
{
    double best = runs.front().*field;
    for (const SteppedSearch& run : runs)
        best = std::min(best, run.*field);
    return best;
}

double worstOf(const std::vector<SteppedSearch>& runs, double SteppedSearch::*field)
{
    double worst = runs.front().*field;
    for (const SteppedSearch& run : runs)
        worst = std::max(worst, run.*field);
    return worst;
}

bso::core::PageToken keysetToken(int64_t lastKey)
{
    bso::core::PageToken token;
    token.valid = true;
    token.firstKey = token.lastKey = lastKey;
    return token;
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 5000000;
    const bool sortedPagesOnly = argc > 2 && std::string(argv[2]) == "sorted-pages";
    const int64_t keyedRows = std::max<int64_t>(rows / 5, 2000);
    const int pageRows = 500;
    check(rows >= 10000, "at least 10000 rows");

    const auto dir = std::filesystem::temp_directory_path() / ("bso-sqlite-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.db").string();

    auto start = Clock::now();
    buildDatabase(path, rows, keyedRows);
    std::printf("database: %lld rows + %lld without rowid, %.1f MiB, built in %.1f s\n\n", static_cast<long long>(rows),
                static_cast<long long>(keyedRows), std::filesystem::file_size(path) / 1048576.0, msSince(start) / 1000);

    if (sortedPagesOnly) {
        benchSortedPages(path, rows, pageRows);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        return 0;
    }

    // The source worker always installs a cancel check; so does the bench.
    std::atomic<bool> stop{false};
    SqliteTableSource source;
    source.setCancelCheck([&stop] { return stop.load(std::memory_order_relaxed); });
    check(source.open(path, "big"), "open big: " + source.error());

    const int64_t deepKey = rows - 1000;
    const double firstMs = medianMs(21, [&] { check(source.first(pageRows).ok, "first"); });
    const double deepMs = medianMs(21, [&] { check(source.next(keysetToken(deepKey), pageRows).data->rows.size() == 500, "deep next"); });
    const double lastMs = medianMs(21, [&] { check(source.last(pageRows, rows).ok, "last"); });
    const double offsetMs = offsetPageMs(path, deepKey);
    std::printf("%-44s %10s\n", "keyset paging (median)", "ms");
    std::printf("%-44s %10.3f\n", "first(500)", firstMs);
    std::printf("%-44s %10.3f\n", "next(500) after rowid rows-1000", deepMs);
    std::printf("%-44s %10.3f\n", "last(500)", lastMs);
    std::printf("%-44s %10.3f\n", "same deep page by LIMIT/OFFSET (direct)", offsetMs);
    std::printf("%-44s %10.2fx  (target <= 2x)\n", "deep keyset page / first page", deepMs / firstMs);
    std::printf("%-44s %10.1fx\n\n", "OFFSET page / deep keyset page", offsetMs / deepMs);

    // Sort by the text column: direct SQL and the source, with and without
    // its progress told, alternated, best of three each. The source is
    // reopened before each sort (not timed) so that it, too, has no earlier
    // ordering table to drop. Of the progress told as the worker asks for
    // it: the longest wait between two reports, and how far a share told
    // lies from the share of the sort's time gone by then.
    // Against plain SQL the source sorts by code points, as SQL does.
    source.setTextOrder(bso::core::TextOrder::CodePoint);
    std::vector<double> directRuns, ourRuns, untoldRuns;
    std::vector<std::pair<double, double>> told; // (ms since the start, share)
    Clock::time_point sortStart;
    const auto tell = [&](double done) { told.emplace_back(msSince(sortStart), done); };
    for (int run = 0; run < 3; ++run) {
        directRuns.push_back(directSortMs(path));
        source.setSortProgress({});
        check(source.open(path, "big"), "reopen big: " + source.error());
        start = Clock::now();
        check(source.sort(3, true, {}).ok, "sort: " + source.error());
        untoldRuns.push_back(msSince(start));
        source.setSortProgress(tell);
        check(source.open(path, "big"), "reopen big: " + source.error());
        told.clear();
        start = sortStart = Clock::now();
        check(source.sort(3, true, {}).ok, "sort: " + source.error());
        ourRuns.push_back(msSince(start));
    }
    source.setSortProgress({});
    double longestSilenceMs = 0, farthest = 0, previousMs = 0;
    for (const auto& [ms, done] : told) {
        longestSilenceMs = std::max(longestSilenceMs, ms - previousMs);
        farthest = std::max(farthest, std::abs(done - ms / ourRuns.back()));
        previousMs = ms;
    }
    const double directMs = *std::min_element(directRuns.begin(), directRuns.end());
    const double ourMs = *std::min_element(ourRuns.begin(), ourRuns.end());
    const double untoldMs = *std::min_element(untoldRuns.begin(), untoldRuns.end());
    std::printf("%-44s %10s\n", "sort by a text column (best of 3)", "ms");
    std::printf("%-44s %10.1f  (runs %.1f, %.1f, %.1f)\n", "direct CREATE TEMP TABLE + INSERT ... OVER", directMs,
                directRuns[0], directRuns[1], directRuns[2]);
    std::printf("%-44s %10.1f  (runs %.1f, %.1f, %.1f)\n", "SqliteTableSource::sort", ourMs, ourRuns[0], ourRuns[1],
                ourRuns[2]);
    std::printf("%-44s %10.1f  (runs %.1f, %.1f, %.1f)\n", "the same, no progress told", untoldMs, untoldRuns[0],
                untoldRuns[1], untoldRuns[2]);
    std::printf("%-44s %10.3fx  (target <= 1.15x)\n", "sort / direct", ourMs / directMs);
    std::printf("%-44s %10.3fx\n", "sort / sort with no progress told", ourMs / untoldMs);
    std::printf("%-44s %10zu  (last %.3f, longest silence %.0f ms, off the time by at most %.2f)\n\n",
                "progress told (last run)", told.size(), told.empty() ? 0.0 : told.back().second, longestSilenceMs,
                farthest);

    // The natural order against code points, alternated, best of three.
    std::vector<double> naturalRuns, codePointRuns;
    for (int run = 0; run < 3; ++run) {
        for (const bso::core::TextOrder order : {bso::core::TextOrder::CodePoint, bso::core::TextOrder::Natural}) {
            check(source.open(path, "big"), "reopen big: " + source.error());
            source.setTextOrder(order);
            start = Clock::now();
            check(source.sort(3, true, {}).ok, "sort: " + source.error());
            (order == bso::core::TextOrder::Natural ? naturalRuns : codePointRuns).push_back(msSince(start));
        }
    }
    const double naturalMs = *std::min_element(naturalRuns.begin(), naturalRuns.end());
    const double codePointMs = *std::min_element(codePointRuns.begin(), codePointRuns.end());
    std::printf("%-44s %10s\n", "sort by a text column, text order (best of 3)", "ms");
    std::printf("%-44s %10.1f  (runs %.1f, %.1f, %.1f)\n", "code points", codePointMs, codePointRuns[0],
                codePointRuns[1], codePointRuns[2]);
    std::printf("%-44s %10.1f  (runs %.1f, %.1f, %.1f)\n", "natural", naturalMs, naturalRuns[0], naturalRuns[1],
                naturalRuns[2]);
    std::printf("%-44s %10.3fx  (target <= 1.5x)\n\n", "natural / code points", naturalMs / codePointMs);

    const double orderedFirstMs = medianMs(21, [&] { check(source.first(pageRows).ok, "ordered first"); });
    const double orderedDeepMs = medianMs(21, [&] {
        check(source.next(keysetToken(deepKey), pageRows).data->rows.size() == 500, "ordered deep next");
    });
    std::printf("%-44s %10s\n", "ordered paging after the sort (median)", "ms");
    std::printf("%-44s %10.3f\n", "first(500)", orderedFirstMs);
    std::printf("%-44s %10.3f\n", "next(500) after position rows-1000", orderedDeepMs);
    std::printf("%-44s %10.2fx  (target <= 2x)\n\n", "deep ordered page / first ordered page", orderedDeepMs / orderedFirstMs);

    // Filter over every column: the same statement run directly against the
    // source's filter in one step and in steps, and the filter in steps of
    // the table sorted by name, alternated, best of three; then its pages.
    // The needle's matches are spread through the table.
    std::string rulesError;
    const std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create({"qz"}, rulesError);
    check(matcher != nullptr, "search rules: " + rulesError);
    SqliteTableSource sorted;
    sorted.setCancelCheck([&stop] { return stop.load(std::memory_order_relaxed); });
    check(sorted.open(path, "big") && sorted.sort(3, true, {}).ok, "sorted source: " + sorted.error());
    std::vector<double> directFilterRuns, rawFilterRuns, oneStepRuns;
    std::vector<SteppedSearch> steppedRuns, sortedRuns;
    for (int run = 0; run < 3; ++run) {
        directFilterRuns.push_back(directFilterMs(path, *matcher, false));
        rawFilterRuns.push_back(directFilterMs(path, *matcher, true));
        check(source.open(path, "big"), "reopen big: " + source.error());
        start = Clock::now();
        check(!source.search(matcher, {}).failed(), "filter: " + source.error());
        oneStepRuns.push_back(msSince(start));
        check(source.open(path, "big"), "reopen big: " + source.error());
        steppedRuns.push_back(runSteppedSearch(source, matcher, pageRows));
        sortedRuns.push_back(runSteppedSearch(sorted, matcher, pageRows));
        sorted.clearSearch();
    }
    const double directFilter = *std::min_element(directFilterRuns.begin(), directFilterRuns.end());
    const double rawFilter = *std::min_element(rawFilterRuns.begin(), rawFilterRuns.end());
    const double oneStep = *std::min_element(oneStepRuns.begin(), oneStepRuns.end());
    const double stepped = bestOf(steppedRuns, &SteppedSearch::wholeMs);
    const double sortedStepped = bestOf(sortedRuns, &SteppedSearch::wholeMs);
    const int64_t matches = source.rowCount().value_or(0);
    std::printf("%-44s %10s\n", "filter \"qz\" over every column (best of 3)", "ms");
    std::printf("%-44s %10.1f\n", "direct CREATE TEMP TABLE + INSERT ... WHERE", directFilter);
    std::printf("%-44s %10.1f  (%.3fx)\n", "SqliteTableSource::filter, one step", oneStep, oneStep / directFilter);
    std::printf("%-44s %10.1f  (%lld matches, %d steps, longest %.1f ms)\n", "filter in steps", stepped,
                static_cast<long long>(matches), steppedRuns.back().steps,
                worstOf(steppedRuns, &SteppedSearch::longestStepMs));
    std::printf("%-44s %10.3fx  (target <= 1.15x)\n", "filter in steps / direct", stepped / directFilter);
    std::printf("%-44s %10.1f  (%.3fx of it)\n", "direct, columns as they are (BLOBs loaded)", rawFilter,
                stepped / rawFilter);
    std::printf("%-44s %10.1f  (runs %.1f, %.1f, %.1f; target <= 500)\n", "first page of matches ready and read",
                bestOf(steppedRuns, &SteppedSearch::firstPageMs), steppedRuns[0].firstPageMs,
                steppedRuns[1].firstPageMs, steppedRuns[2].firstPageMs);
    std::printf("%-44s %10.1f  (%d steps, longest %.1f ms)\n", "filter in steps, sorted by name", sortedStepped,
                sortedRuns.back().steps, worstOf(sortedRuns, &SteppedSearch::longestStepMs));
    std::printf("%-44s %10.3fx  (target <= 1.2x)\n", "sorted / unsorted filter in steps", sortedStepped / stepped);
    check(sortedRuns.back().matches == uint64_t(matches), "the sorted filter finds as many rows");
    const double filteredFirstMs = medianMs(21, [&] { check(source.first(pageRows).ok, "filtered first"); });
    const double filteredDeepMs = medianMs(21, [&] {
        check(source.next(keysetToken(matches - 1000), pageRows).data->rows.size() == 500, "filtered deep next");
    });
    std::printf("%-44s %10.3f\n", "filtered first(500)", filteredFirstMs);
    std::printf("%-44s %10.3f\n", "filtered next(500) after position matches-1000", filteredDeepMs);
    std::printf("%-44s %10.2fx  (target <= 2x)\n\n", "deep filtered page / first filtered page",
                filteredDeepMs / filteredFirstMs);

    benchSortedPages(path, rows, pageRows);

    SqliteTableSource keyed;
    check(keyed.open(path, "keyed"), "open keyed: " + keyed.error());
    std::printf("%-44s %10s\n", "table without rowid, page at offset (median)", "ms");
    for (int64_t offset : {int64_t(0), keyedRows / 10, keyedRows / 2, keyedRows - 1000}) {
        bso::core::PageToken token;
        token.valid = true;
        token.rowOffset = offset - pageRows;
        const double ms = medianMs(5, [&] {
            const auto page = offset == 0 ? keyed.first(pageRows) : keyed.next(token, pageRows);
            check(page.ok && page.data->rows.size() == 500, "keyed page");
        });
        std::printf("offset %-37lld %10.3f\n", static_cast<long long>(offset), ms);
    }

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::printf("\ndatabase deleted\n");
    return 0;
}
