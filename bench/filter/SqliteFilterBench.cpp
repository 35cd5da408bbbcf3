// The SQLite source's filter against the same WHERE clause run directly:
// `amount > 90000`, and with `city = Lyon` too, each to its end through the
// source's search in steps (as the source worker runs it) and as a plain
// SELECT of the rowids stepped to its end on a connection of its own; and
// the time to the first page of matches against the first page of the
// table. Makes a database of 5 million rows in the temporary folder (and
// deletes it), or reads the one given.
//
//   <build>/bin/bench_filter_sqlite [database made by FilterBenchFiles.h]
#include "FilterBenchFiles.h"

#include "core/FilterCondition.h"
#include "parsers/sqlite/SqliteConnection.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using bso::core::MatchRules;

constexpr uint64_t kRows = 5'000'000;
constexpr int kRuns = 9;
constexpr int kPageRows = 500;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(bool ok, const std::string& what)
{
    if (ok)
        return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
}

struct FilterRun {
    double wholeMs = 0;
    double firstPageMs = 0;
    uint64_t matches = 0;
};

FilterRun runFilter(bso::parsers::SqliteTableSource& source, const MatchRules& rules)
{
    std::string error;
    std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(rules, error);
    check(matcher != nullptr, "rules: " + error);
    FilterRun run;
    const auto start = Clock::now();
    check(!source.startSearch(matcher).failed(), "start the filter: " + source.error());
    bso::core::SearchProgress progress;
    bool pageShown = false;
    do {
        progress = source.advanceSearch(0);
        check(progress.failure == bso::core::FailureKind::None, "filter step: " + progress.error);
        if (!pageShown && source.readiness(0, kPageRows) == bso::core::IndexReadiness::Ready) {
            check(source.pageAt(0, kPageRows).ok, "first page of matches");
            run.firstPageMs = msSince(start);
            pageShown = true;
        }
    } while (!progress.complete);
    run.wholeMs = msSince(start);
    run.matches = progress.matches;
    source.clearSearch();
    return run;
}

// The WHERE clause as plain SQL, stepped to its end; the rows it gave.
double directMs(const std::string& path, const std::string& where, uint64_t& rows)
{
    const auto opened = bso::parsers::openReadOnly(path);
    check(opened.db != nullptr, "open: " + opened.error);
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT rowid FROM big WHERE " + where;
    check(sqlite3_prepare_v2(opened.db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK, sql);
    const auto start = Clock::now();
    rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++rows;
    const double ms = msSince(start);
    check(rc == SQLITE_DONE, sql);
    sqlite3_finalize(stmt);
    sqlite3_close(opened.db);
    return ms;
}

struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> conditions;
    const char* where;
};

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    bool made = false;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = (std::filesystem::temp_directory_path() / ("bso_filter_bench_" + std::to_string(getpid()) + ".db"))
                   .string();
        const auto start = Clock::now();
        check(filterbench::writeDatabase(path, kRows), "write " + path);
        made = true;
        std::printf("made %llu rows in %.0f ms\n", static_cast<unsigned long long>(kRows), msSince(start));
    }

    bso::parsers::SqliteTableSource source;
    check(source.open(path, "big"), "open: " + source.error());
    // The viewer counts the rows on a connection of its own as the table
    // opens, and tells the source.
    uint64_t rows = 0;
    directMs(path, "1", rows);
    source.setKnownTotal(static_cast<int64_t>(rows));

    const Case cases[] = {
        {"amount > 90000", {{"amount", ">90000"}}, "amount > 90000"},
        {"amount > 90000, city = Lyon", {{"amount", ">90000"}, {"city", "=Lyon"}}, "amount > 90000 AND city = 'Lyon'"},
    };
    std::printf("%-30s %10s %10s %8s %10s\n", "filter to its end (median ms)", "source", "direct", "ratio", "matches");
    for (const Case& c : cases) {
        const MatchRules rules = filterbench::filterRules(source.columns(), c.conditions);
        std::vector<double> sourceMs, sqlMs, firstMs, ratios;
        uint64_t matches = 0, direct = 0;
        // Alternated, so that neither finds the file cached by the other
        // more often.
        for (int run = 0; run < kRuns; ++run) {
            const FilterRun filtered = runFilter(source, rules);
            sourceMs.push_back(filtered.wholeMs);
            firstMs.push_back(filtered.firstPageMs);
            matches = filtered.matches;
            sqlMs.push_back(directMs(path, c.where, direct));
            ratios.push_back(sourceMs.back() / sqlMs.back());
        }
        check(matches == direct, std::string(c.name) + ": the source and the SQL find different rows");
        // Of each pair run one after the other: the machine's slower and
        // faster spells then weigh on both sides alike.
        const double ratio = filterbench::median(ratios);
        std::printf("%-30s %10.1f %10.1f %7.2fx %10llu\n", c.name, filterbench::median(sourceMs), filterbench::median(sqlMs), ratio,
                    static_cast<unsigned long long>(matches));
        std::printf("%-30s %10.2f\n", "  first page of matches (ms)", filterbench::median(firstMs));
    }
    std::vector<double> plainFirst;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        check(source.pageAt(0, kPageRows).ok, "first page");
        plainFirst.push_back(msSince(start));
    }
    std::printf("%-30s %10.2f\n", "first page, no filter (ms)", filterbench::median(plainFirst));
    if (made)
        std::filesystem::remove(path);
    return 0;
}
