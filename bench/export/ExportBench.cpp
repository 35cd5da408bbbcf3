// Saving a view, side by side with what it is measured against, in one run:
// - the whole 1 GiB CSV (index complete, the view unchanged) saved as CSV
//   against `cp` of the file into the same folder, and against that copy
//   flushed to the disk as the save flushes its file, with the save's peak
//   memory (the process's high-water mark, reset before the save);
// - the file sorted by amount and saved, against the sort itself;
// - the file filtered to about 1 % of its rows (amount > 93790) and saved,
//   against the filter itself;
// - 5 million SQLite rows saved as CSV against
//   `sqlite3 -csv FILE 'SELECT * FROM big' > out`.
// Each case runs in rounds (Rounds). Every file goes into one folder in the temporary directory (about 3 GiB
// at the peak) and is removed at the end.
//
// Usage: bench_export [FILE.csv [DATABASE [CASE]]]   (files made by
// FilterBenchFiles.h where they are absent; CASE one of whole, sorted,
// filtered, sqlite runs that case alone)
#include "core/FilterCondition.h"
#include "export/ViewExport.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include "../filter/FilterBenchFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint64_t kFileBytes = 1ull << 30;
constexpr uint64_t kDatabaseRows = 5'000'000;
constexpr uint64_t kSearchPieceBytes = 4u << 20;
// The save's steps, as the worker runs them.
constexpr int kPagesPerStep = 4;
// Rounds of each case; the whole file's are short enough for more.
constexpr int kRounds = 3;
constexpr int kWholeRounds = 5;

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

// Paired timings of the save and what it is measured against, one pair
// per round; the median of the rounds' ratios is the figure, since the
// page cache and the disk's write-back make single timings vary by more
// than the difference measured.
class Rounds {
public:
    Rounds(const char* against, double target)
        : against_(against)
        , target_(target)
    {
    }

    void add(double save, double baseline) { pairs_.emplace_back(save, baseline); }

    void report() const
    {
        std::vector<double> ratios;
        for (const auto& [save, baseline] : pairs_) {
            std::printf("    save %7.3f s   %-26s %7.3f s   %5.2fx\n", save, against_, baseline, save / baseline);
            ratios.push_back(save / baseline);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("  median of %zu rounds against %s: %.2fx (target %.1fx)\n", ratios.size(), against_,
                    ratios[ratios.size() / 2], target_);
    }

private:
    const char* against_;
    double target_;
    std::vector<std::pair<double, double>> pairs_;
};

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = fs::temp_directory_path() / ("bso_export_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string csv = argc > 1 ? argv[1] : (folder / "large.csv").string();
    std::string database = argc > 2 ? argv[2] : (folder / "big.db").string();
    // Files named but absent are made there and kept for the next run.
    if (!fs::exists(csv) && filterbench::writeCsv(csv, kFileBytes) == 0)
        fail("write " + csv);
    if (!fs::exists(database) && !filterbench::writeDatabase(database, kDatabaseRows))
        fail("write " + database);
    const std::string out = (folder / "out.csv").string();
    // Into the page cache, for every contender alike.
    timeCommand("cat '" + csv + "' '" + database + "' > /dev/null");

    const std::string only = argc > 3 ? argv[3] : "";
    const auto runs = [&only](const char* name) { return only.empty() || only == name; };
    if (runs("whole")) {
        std::printf("whole file saved as CSV (the save flushes its file to the disk; cp does not)\n");
        const std::string copy = (folder / "copy.csv").string();
        Rounds againstCopy("cp", 2.0);
        Rounds againstSyncedCopy("cp, then sync of the copy", 2.0);
        long peak = 0;
        long before = 0;
        int64_t rows = 0;
        for (int round = 0; round < kWholeRounds; ++round) {
            const double copied = timeCommand("cp '" + csv + "' '" + copy + "'");
            fs::remove(copy);
            const double synced = timeCommand("cp '" + csv + "' '" + copy + "' && sync '" + copy + "'");
            fs::remove(copy);
            bso::parsers::CsvFileSource source(',');
            openIndexed(source, csv);
            resetPeak();
            before = std::max(before, peakKiB());
            const auto [saved, seconds] = save(source, out);
            peak = std::max(peak, peakKiB());
            rows = saved;
            againstCopy.add(seconds, copied);
            againstSyncedCopy.add(seconds, synced);
            fs::remove(out);
        }
        std::printf("  %lld rows\n", static_cast<long long>(rows));
        againstCopy.report();
        againstSyncedCopy.report();
        std::printf("  peak memory during the save: %.1f MiB (resident before it: %.1f MiB; target < 64 MiB)\n",
                    peak / 1024.0, before / 1024.0);
    }

    if (runs("sorted")) {
        std::printf("sorted by amount\n");
        Rounds againstSort("the sort", 1.5);
        for (int round = 0; round < kRounds; ++round) {
            bso::parsers::CsvFileSource source(',');
            openIndexed(source, csv);
            const auto start = Clock::now();
            if (!source.sort(3, true, {}).ok)
                fail("sort");
            const double sort = secondsSince(start);
            againstSort.add(save(source, out).second, sort);
            fs::remove(out);
        }
        againstSort.report();
    }

    if (runs("filtered")) {
        std::printf("filtered to amount > 93790\n");
        Rounds againstFilter("the filter", 1.2);
        for (int round = 0; round < kRounds; ++round) {
            bso::parsers::CsvFileSource source(',');
            openIndexed(source, csv);
            std::string error;
            std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(
                filterbench::filterRules(source.columns(), {{"amount", ">93790"}}), error);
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
            againstFilter.add(save(source, out).second, filter);
            fs::remove(out);
        }
        againstFilter.report();
    }

    if (runs("sqlite")) {
        std::printf("5 million SQLite rows saved as CSV\n");
        Rounds againstShell("sqlite3 -csv", 1.5);
        for (int round = 0; round < kRounds; ++round) {
            const std::string direct = (folder / "direct.csv").string();
            const double shell = timeCommand("sqlite3 -csv '" + database + "' 'SELECT * FROM big' > '" + direct + "'");
            fs::remove(direct);
            bso::parsers::SqliteTableSource source;
            if (!source.open(database, "big"))
                fail("open " + database + ": " + source.error());
            source.setKnownTotal(static_cast<int64_t>(kDatabaseRows));
            againstShell.add(save(source, out).second, shell);
            fs::remove(out);
        }
        againstShell.report();
    }
    fs::remove_all(folder);
    return 0;
}
