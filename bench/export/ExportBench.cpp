// Saving a view, side by side with what it is measured against, in one run:
// - the whole 1 GiB CSV (index complete, the view unchanged) saved as CSV
//   against `cp` of the file into the same folder, with the save's peak
//   memory (the process's high-water mark, reset before the save);
// - the file sorted by amount and saved, against the sort itself;
// - the file filtered to about 1 % of its rows (amount > 93790) and saved,
//   against the filter itself;
// - 5 million SQLite rows saved as CSV against
//   `sqlite3 -csv FILE 'SELECT * FROM big' > out`.
// Every file goes into one folder in the temporary directory (about 3 GiB
// at the peak) and is removed at the end.
//
// Usage: bench_export [FILE.csv [DATABASE]]   (files made by FilterBenchFiles.h)
#include "core/FilterCondition.h"
#include "export/ViewExport.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include "../filter/FilterBenchFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint64_t kFileBytes = 1ull << 30;
constexpr uint64_t kDatabaseRows = 5'000'000;
constexpr uint64_t kSearchPieceBytes = 4u << 20;
// The save's steps, as the worker runs them.
constexpr int kPagesPerStep = 4;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
}

double timeCommand(const std::string& command)
{
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        fail(command);
    return secondsSince(start);
}

// The process's peak resident memory in KiB since the last reset.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Saves the source's view as CSV to `target`; the rows and seconds.
std::pair<int64_t, double> save(bso::core::ITableSource& source, const std::string& target)
{
    bso::exporting::ExportRequest request;
    request.target = target;
    const auto start = Clock::now();
    auto started = bso::exporting::ViewExport::start(source, request);
    if (!started)
        fail("save: " + started.failure().text);
    bso::exporting::ViewExport& saving = *started.value();
    while (!saving.progress().complete) {
        if (bso::core::Failure failed = saving.advance(kPagesPerStep); failed.failed())
            fail("save: " + failed.text);
    }
    return {saving.progress().rows, secondsSince(start)};
}

void openIndexed(bso::parsers::CsvFileSource& source, const std::string& path)
{
    if (!source.open(path, ','))
        fail("open " + path + ": " + source.error());
    while (!source.rowCount())
        source.advanceIndex(1u << 24, {});
}

void report(const char* what, double seconds, const char* against, double baseline, double target)
{
    std::printf("  %-34s %8.3f s   %-34s %8.3f s   %5.2fx (target %.1fx)\n", what, seconds, against, baseline,
                seconds / baseline, target);
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = fs::temp_directory_path() / ("bso_export_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string csv = argc > 1 ? argv[1] : (folder / "large.csv").string();
    std::string database = argc > 2 ? argv[2] : (folder / "big.db").string();
    if (argc <= 1 && filterbench::writeCsv(csv, kFileBytes) == 0)
        fail("write " + csv);
    if (argc <= 2 && !filterbench::writeDatabase(database, kDatabaseRows))
        fail("write " + database);
    const std::string out = (folder / "out.csv").string();
    // Into the page cache, for every contender alike.
    timeCommand("cat '" + csv + "' '" + database + "' > /dev/null");

    std::printf("whole file saved as CSV\n");
    {
        const double copy = timeCommand("cp '" + csv + "' '" + (folder / "copy.csv").string() + "'");
        fs::remove(folder / "copy.csv");
        bso::parsers::CsvFileSource source(',');
        openIndexed(source, csv);
        resetPeak();
        const long before = peakKiB();
        const auto [rows, seconds] = save(source, out);
        const long peak = peakKiB();
        report(("save, " + std::to_string(rows) + " rows").c_str(), seconds, "cp", copy, 2.0);
        std::printf("  peak memory during the save: %.1f MiB (resident before it: %.1f MiB; target < 64 MiB)\n",
                    peak / 1024.0, before / 1024.0);
        fs::remove(out);
    }

    std::printf("sorted by amount\n");
    {
        bso::parsers::CsvFileSource source(',');
        openIndexed(source, csv);
        const auto start = Clock::now();
        if (!source.sort(3, true, {}).ok)
            fail("sort");
        const double sort = secondsSince(start);
        const auto [rows, seconds] = save(source, out);
        report(("save, " + std::to_string(rows) + " rows").c_str(), seconds, "the sort", sort, 1.5);
        fs::remove(out);
    }

    std::printf("filtered to amount > 93790\n");
    {
        bso::parsers::CsvFileSource source(',');
        openIndexed(source, csv);
        std::string error;
        std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(
            filterbench::filterRules(source.columns(), {{"amount", ">93790"}}),
                                                     error);
        if (!matcher)
            fail(error);
        const auto start = Clock::now();
        if (source.startSearch(matcher).failed())
            fail("filter");
        bso::core::SearchProgress progress;
        do
            progress = source.advanceSearch(kSearchPieceBytes);
        while (!progress.complete && progress.failure == bso::core::FailureKind::None);
        const double filter = secondsSince(start);
        const auto [rows, seconds] = save(source, out);
        report(("save, " + std::to_string(rows) + " rows").c_str(), seconds, "the filter", filter, 1.2);
        fs::remove(out);
    }

    std::printf("5 million SQLite rows saved as CSV\n");
    {
        const double direct
            = timeCommand("sqlite3 -csv '" + database + "' 'SELECT * FROM big' > '" + (folder / "direct.csv").string() + "'");
        fs::remove(folder / "direct.csv");
        bso::parsers::SqliteTableSource source;
        if (!source.open(database, "big"))
            fail("open " + database + ": " + source.error());
        source.setKnownTotal(static_cast<int64_t>(kDatabaseRows));
        const auto [rows, seconds] = save(source, out);
        report(("save, " + std::to_string(rows) + " rows").c_str(), seconds, "sqlite3 -csv", direct, 1.5);
        fs::remove(out);
    }
    fs::remove_all(folder);
    return 0;
}
