// Measures the sort of a whole CSV file against GNU sort over the same
// generated 1 GiB file, in one run: by an integer column and by a short
// text column (index complete, file warm), the text column by code points
// (bytes, as GNU sort in the C locale) and in the natural order side by
// side, the peak memory of a process that
// sorts, the deep page of the sorted view against its first page, and how
// long a cancel of a running sort takes.
//
// The input is generated into the temporary directory and removed at the end.
// Run by hand: <build>/bin/bench_csv_sort [MiB]; it needs about 2.5 GiB of disk.
#include "parsers/csv/source/CsvFileSource.h"

#include "CsvBenchFiles.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using bso::parsers::CsvFileSource;
using namespace csvbench;

namespace {

constexpr int kPageRows = 500;
// The generated columns: 1 name (short text), 5 count (integer).
constexpr size_t kTextColumn = 1;
constexpr size_t kIntegerColumn = 5;

void indexWhole(CsvFileSource& source)
{
    while (!source.rowCount())
        source.advanceIndex(262144, {});
}

double sortSeconds(const std::string& path, size_t column,
                   bso::core::TextOrder order = bso::core::TextOrder::CodePoint)
{
    CsvFileSource source(0);
    source.open(path, 0);
    source.setTextOrder(order);
    indexWhole(source);
    const auto start = Clock::now();
    const bso::core::SortResult sorted = source.sort(column, true, {});
    if (!sorted.ok)
        std::fprintf(stderr, "sort failed: %s\n", sorted.error.c_str());
    return secondsSince(start);
}

double gnuSortSeconds(const std::string& path, const char* key)
{
    const std::string command = std::string("LC_ALL=C sort -t, ") + key + " -S 256M '" + path + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "sort failed: %s\n", command.c_str());
    return secondsSince(start);
}

long sortPeakKiB(const char* self, const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        execl(self, self, "--sort-only", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--sort-only") == 0)
        return sortSeconds(argv[2], kIntegerColumn) > 0 ? 0 : 1;
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir =
        std::filesystem::path(tmp ? tmp : "/tmp") / ("bso_csv_sort_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string large = (dir / "large.csv").string();
    std::printf("Generating %s ...\n", large.c_str());
    writeFile(large, mib * kMiB);
    readWhole(large);

    row("Measure", "Result", "Target");
    const struct {
        const char* what;
        size_t column;
        const char* key;
    } sorts[] = {
        {"by an integer column (count)", kIntegerColumn, "-k6,6n"},
        {"by a short text column (name)", kTextColumn, "-k2,2"},
    };
    for (const auto& s : sorts) {
        const double gnu = gnuSortSeconds(large, s.key);
        const double ours = sortSeconds(large, s.column);
        std::printf("\nSort %s\n", s.what);
        row((std::string("GNU sort ") + s.key + " -S 256M").c_str(), fmt("%.2f s", gnu), "reference");
        row("CsvFileSource::sort", fmt("%.2f s  (%.2fx GNU sort)", ours, ours / gnu), "within 0.5x");
        if (s.column != kTextColumn)
            continue;
        const double natural = sortSeconds(large, s.column, bso::core::TextOrder::Natural);
        row("the same in the natural order", fmt("%.2f s  (%.2fx code points)", natural, natural / ours),
            "within 1.3x");
    }

    CsvFileSource source(0);
    source.open(large, 0);
    indexWhole(source);
    source.sort(kIntegerColumn, false, {});
    const int64_t rows = *source.rowCount();
    const double firstMs = 1000 * timeMedian(21, [&] { source.first(kPageRows); });
    const double deepMs = 1000 * timeMedian(21, [&] { source.pageAt(rows - 1000, kPageRows); });
    std::printf("\nSorted pages (median of 21)\n");
    row("first page", fmt("%.3f ms", firstMs), "");
    row("page at rows - 1000", fmt("%.3f ms  (%.2fx first)", deepMs, deepMs / firstMs), "within 2x");

    // A cancel from another thread while the sort runs: early (reading the
    // keys), midway and late (ordering the rows), the slowest counts.
    double slowestMs = 0;
    for (const int afterMs : {500, 1500, 2500, 3500, 4500, 5500, 6500}) {
        std::atomic<bool> stop{false};
        Clock::time_point stoppedAt;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            stoppedAt = Clock::now();
            stop = true;
        });
        const bso::core::SortResult result = source.sort(kTextColumn, true, [&] { return stop.load(); });
        const auto end = Clock::now();
        canceller.join();
        if (result.ok)
            break; // it ended before the cancel
        slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(end - stoppedAt).count());
    }
    std::printf("\nCancelling\n");
    row("a cancel 0.5 to 6.5 s into a sort, until it returns", fmt("%.1f ms (slowest)", slowestMs), "within 100 ms");

    const long peak = sortPeakKiB(argv[0], large);
    std::printf("\nMemory\n");
    row("peak RSS of a process sorting the 1 GiB file", fmt("%.1f MiB", peak / 1024.0), "under 256 MiB");
    std::filesystem::remove_all(dir);
    return 0;
}
