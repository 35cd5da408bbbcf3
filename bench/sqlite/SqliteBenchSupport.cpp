/*
 * Times work on a steady clock, and ends the whole process with status 1 at the first failed check
 * or SQL statement.
 */
#include "SqliteBenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bso::bench {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    // With 5 runs this is index 2; an even count gives the upper middle time. `runs` must be at
    // least 1.
    return times[times.size() / 2];
}

void check(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what.c_str());
        std::exit(1);
    }
}

void exec(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    // `sql` may hold several statements, run in order; without a callback their rows are dropped.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "SQL failed: %s\n%s\n", message ? message : "?", sql.c_str());
        std::exit(1);
    }
}

} // namespace bso::bench
