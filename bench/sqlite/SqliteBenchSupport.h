// What the SQLite benchmarks share: timing, a failure that ends the run,
// and SQL run on a connection of the bench's own.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace bso::bench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start);
// Median time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);
// Ends the run with `what` when not `ok`.
void check(bool ok, const std::string& what);
void exec(sqlite3* db, const std::string& sql);

// Pages of a sorted table (its ordering table) against pages of a sorted
// view of the same rows (offset pages through an ORDER BY): the sort, the
// first page and a page near the end of each, and the view's deep page run
// directly. `path` holds the table "big" of `rows` rows and the view
// "big_view" over it.
void benchSortedPages(const std::string& path, int64_t rows, int pageRows);

} // namespace bso::bench
