// A column's profile made by the sources as the viewer makes it, against
// what others take for the same answers. Run by bench/profile/profile_bench.sh,
// which makes the files and runs the other tools; by hand:
//   bench_profile_sources make-csv FILE MIB [distinct]   the generated file
//                                                        (ids all distinct)
//   bench_profile_sources make-db FILE ROWS              a table of such rows
//   bench_profile_sources csv FILE COLUMN                the CSV source's profile,
//                                                        the index complete first
//   bench_profile_sources sqlite FILE TABLE COLUMN       the SQLite source's
//   bench_profile_sources sql FILE TABLE COLUMN          the same aggregates as
//                                                        plain SQL statements
// Each prints one line: seconds, the seconds to the first partial profile
// (the first step and its snapshot), the peak memory of the process in MiB,
// then what was found (rows, distinct).
#include "../csv/CsvBenchFiles.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

using namespace csvbench;
using bso::core::ColumnProfile;

namespace {

// What a step of the viewer's profile reads (SourceWorkerProfile.cpp).
constexpr uint64_t kStepBytes = 4 * 1024 * 1024;

double peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

int columnIndex(const std::vector<bso::core::ColumnMeta>& columns, const std::string& name)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name)
            return static_cast<int>(i);
    }
    std::fprintf(stderr, "no column %s\n", name.c_str());
    std::exit(2);
}

// Steps the source's profile to its end and prints the line.
int profileToEnd(bso::core::ITableSource& source, const std::string& column)
{
    bso::core::IColumnProfiling* profiling = source.capabilities().profiling;
    const auto start = Clock::now();
    if (bso::core::Failure failed = profiling->startProfile(columnIndex(source.columns(), column),
                                                            bso::core::TextOrder::Natural);
        failed.failed()) {
        std::fprintf(stderr, "%s\n", failed.text.c_str());
        return 1;
    }
    double firstPartial = -1;
    for (;;) {
        bso::core::Result<bool> step = profiling->advanceProfile(kStepBytes);
        if (!step) {
            std::fprintf(stderr, "%s\n", step.failure().text.c_str());
            return 1;
        }
        if (firstPartial < 0) {
            (void)profiling->profile();
            firstPartial = secondsSince(start);
        }
        if (step.value())
            break;
    }
    const ColumnProfile profile = profiling->profile();
    std::printf("%.3f %.4f %.0f rows=%llu distinct=%llu\n", secondsSince(start), firstPartial, peakMiB(),
                static_cast<unsigned long long>(profile.rows),
                static_cast<unsigned long long>(profile.distinct.value_or(0)));
    return 0;
}

int profileCsv(const std::string& path, const std::string& column)
{
    bso::parsers::CsvFileSource source(0);
    if (!source.open(path, 0)) {
        std::fprintf(stderr, "%s\n", source.error().c_str());
        return 1;
    }
    while (!source.advanceIndex(kStepBytes, {}).complete) {
    }
    return profileToEnd(source, column);
}

int profileSqlite(const std::string& path, const std::string& table, const std::string& column)
{
    bso::parsers::SqliteTableSource source;
    if (!source.open(path, table)) {
        std::fprintf(stderr, "%s\n", source.error().c_str());
        return 1;
    }
    return profileToEnd(source, column);
}

// The profile's answers as plain SQL: the counts and moments, the distinct
// values, the ten most common, the quartiles and a histogram of 20 bins.
int profileBySql(const std::string& path, const std::string& table, const std::string& column)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    const std::string t = "\"" + table + "\"", c = "\"" + column + "\"";
    const std::string number = "typeof(" + c + ") IN ('integer','real')";
    const std::string statements[] = {
        "SELECT COUNT(*), SUM(" + c + " IS NULL), SUM(" + c + " = ''), MIN(" + c + "), MAX(" + c + "), AVG(" + c +
            "), SUM(" + c + "), SUM(" + c + " * " + c + ") FROM " + t,
        "SELECT COUNT(DISTINCT " + c + ") FROM " + t,
        "SELECT " + c + ", COUNT(*) AS n FROM " + t + " WHERE " + c + " IS NOT NULL GROUP BY " + c +
            " ORDER BY n DESC, " + c + " LIMIT 10",
        "SELECT " + c + " FROM " + t + " WHERE " + number + " ORDER BY " + c + " LIMIT 3 OFFSET (SELECT COUNT(*) / 4 FROM " +
            t + " WHERE " + number + ")",
        "SELECT " + c + " FROM " + t + " WHERE " + number + " ORDER BY " + c + " LIMIT 2 OFFSET (SELECT COUNT(*) / 2 FROM " +
            t + " WHERE " + number + ")",
        "SELECT " + c + " FROM " + t + " WHERE " + number + " ORDER BY " + c +
            " LIMIT 2 OFFSET (SELECT COUNT(*) * 3 / 4 FROM " + t + " WHERE " + number + ")",
        "SELECT CAST((" + c + " - (SELECT MIN(" + c + ") FROM " + t + ")) * 20 / ((SELECT MAX(" + c + ") FROM " + t +
            ") - (SELECT MIN(" + c + ") FROM " + t + ") + 1e-9) AS INTEGER) AS b, COUNT(*) FROM " + t + " WHERE " +
            number + " GROUP BY b",
    };
    const auto start = Clock::now();
    for (const std::string& sql : statements) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), [](void*, int, char**, char**) { return 0; }, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", error ? error : "SQL failed");
            sqlite3_free(error);
            sqlite3_close(db);
            return 1;
        }
    }
    std::printf("%.3f - %.0f\n", secondsSince(start), peakMiB());
    sqlite3_close(db);
    return 0;
}

// `rows` rows of the generated file's kinds of values, in one transaction.
int makeDatabase(const std::string& path, int64_t rows)
{
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return 1;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE t(id INTEGER PRIMARY KEY, "
                     "city TEXT, date TEXT, amount REAL, count INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr);
    const char* cities[] = {"Zürich", "Köln", "São Paulo", "Kraków", "Oslo", "Lyon", "Malmö", "Porto"};
    std::mt19937 engine(7);
    char date[16];
    for (int64_t id = 1; id <= rows; ++id) {
        std::snprintf(date, sizeof date, "2024-%02u-%02u", 1 + unsigned(engine() % 12), 1 + unsigned(engine() % 28));
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, cities[engine() % 8], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 4, double(engine() % 1000000) / 100.0);
        sqlite3_bind_int64(insert, 5, engine() % 1000000);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const int code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return code == SQLITE_OK ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: see the head of bench/profile/ProfileSourcesBench.cpp\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make-csv" && argc >= 4) {
        const uint64_t bytes = std::strtoull(argv[3], nullptr, 10) * kMiB;
        if (argc > 4 && std::string(argv[4]) == "distinct")
            writeDistinctIdFile(argv[2], bytes);
        else
            writeFile(argv[2], bytes);
        return 0;
    }
    if (mode == "make-db" && argc == 4)
        return makeDatabase(argv[2], std::strtoll(argv[3], nullptr, 10));
    if (mode == "csv" && argc == 4)
        return profileCsv(argv[2], argv[3]);
    if (mode == "sqlite" && argc == 5)
        return profileSqlite(argv[2], argv[3], argv[4]);
    if (mode == "sql" && argc == 5)
        return profileBySql(argv[2], argv[3], argv[4]);
    return usage();
}
