// Measures the CSV engine's filter by conditions against mawk over the same
// generated 1 GiB file, in one run: `amount > 90000` (about 5 % of rows)
// and that with `city = Lyon`, with the index complete, against
// `mawk -F, '$4>90000'` (which splits on every comma and does not read
// quotes: the amount stands before any quoted field); and the first page of
// filtered rows against the file's first page.
//
// Usage: bench_filter_csv [FILE.csv]
// Without a file, one is generated into the temporary directory (about 1 GiB)
// and removed at the end.
#include "core/FilterCondition.h"
#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/source/CsvFileSource.h"

#include "FilterBenchFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using bso::core::MatchRules;
using bso::core::RowMatcher;
using bso::parsers::CsvFileSource;
using bso::parsers::CsvRecordSpan;

namespace {

using Clock = std::chrono::steady_clock;

// The search advances a piece of this size between other requests, as the
// worker has it do.
constexpr uint64_t kPieceBytes = 4u << 20;
constexpr int kPageRows = 500;
constexpr int kRuns = 3;
constexpr uint64_t kFileBytes = 1ull << 30;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::shared_ptr<const RowMatcher> matcherFor(const CsvFileSource& source,
                                             const std::vector<std::pair<std::string, std::string>>& conditions)
{
    std::string error;
    std::shared_ptr<const RowMatcher> matcher =
        RowMatcher::create(filterbench::filterRules(source.columns(), conditions), error);
    if (!matcher) {
        std::fprintf(stderr, "bad rules: %s\n", error.c_str());
        std::exit(1);
    }
    return matcher;
}

void indexWhole(CsvFileSource& source)
{
    while (!source.rowCount())
        source.advanceIndex(1u << 20, {});
}

// The rows the whole filter found and its seconds, on a source indexed to
// the end first (untimed).
std::pair<uint64_t, double> filterWhole(const std::string& path,
                                        const std::vector<std::pair<std::string, std::string>>& conditions)
{
    CsvFileSource source(0);
    source.open(path, 0);
    indexWhole(source);
    const auto start = Clock::now();
    auto run = source.newSearchRun(matcherFor(source, conditions));
    while (!run->progress().complete) {
        if (run->advance(kPieceBytes, [](int64_t, const CsvRecordSpan&) { return true; }).failed()) {
            std::fprintf(stderr, "filter failed\n");
            std::exit(1);
        }
    }
    return {run->progress().matches, secondsSince(start)};
}

// Seconds from the open to a page's worth of filtered rows.
double firstFilteredPage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& conditions)
{
    const auto start = Clock::now();
    CsvFileSource source(0);
    source.open(path, 0);
    auto run = source.newSearchRun(matcherFor(source, conditions));
    int found = 0;
    while (found < kPageRows && !run->progress().complete)
        run->advance(kPieceBytes / 16, [&found](int64_t, const CsvRecordSpan&) { return ++found < kPageRows; });
    return secondsSince(start);
}

double firstPage(const std::string& path)
{
    const auto start = Clock::now();
    CsvFileSource source(0);
    source.open(path, 0);
    source.first(kPageRows);
    return secondsSince(start);
}

// mawk's count and its median seconds.
std::pair<uint64_t, double> mawkCount(const std::string& program, const std::string& path)
{
    const std::string command = "mawk -F, '" + program + "' '" + path + "'";
    uint64_t count = 0;
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        FILE* pipe = popen(command.c_str(), "r");
        unsigned long long n = 0;
        if (!pipe || std::fscanf(pipe, "%llu", &n) != 1)
            std::fprintf(stderr, "mawk failed\n");
        if (pipe)
            pclose(pipe);
        times.push_back(secondsSince(start));
        count = n;
    }
    return {count, filterbench::median(times)};
}

void compare(const char* what, const std::string& path, const std::string& awkProgram,
             const std::vector<std::pair<std::string, std::string>>& conditions, double target)
{
    const auto [awkRows, awkSeconds] = mawkCount(awkProgram, path);
    std::vector<double> ours;
    uint64_t rows = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto [found, seconds] = filterWhole(path, conditions);
        rows = found;
        ours.push_back(seconds);
    }
    const double seconds = filterbench::median(ours);
    std::printf("\n%s\n", what);
    std::printf("  %-40s %8.3f s  %llu rows\n", ("mawk -F, '" + awkProgram + "'").c_str(), awkSeconds,
                static_cast<unsigned long long>(awkRows));
    // awk reads the header as a record too: its "amount" compares above
    // 90000 as a text.
    const char* agreement = rows == awkRows ? "" : rows + 1 == awkRows ? "  (mawk counts the header line)" : "  ROWS DIFFER";
    std::printf("  %-40s %8.3f s  %llu rows  %.2fx mawk (target %.1fx)%s\n", "filter, index complete", seconds,
                static_cast<unsigned long long>(rows), seconds / awkSeconds, target, agreement);
}

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    bool generated = false;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = (std::filesystem::temp_directory_path() / "brisolo-filter-bench.csv").string();
        std::printf("generating %llu MiB of CSV in %s ...\n", static_cast<unsigned long long>(kFileBytes >> 20),
                    path.c_str());
        if (filterbench::writeCsv(path, kFileBytes) == 0) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        generated = true;
    }
    // Into the page cache, for every contender alike.
    std::system(("cat '" + path + "' > /dev/null").c_str());

    compare("amount > 90000 (about 5 % of rows)", path, "$4>90000{n++} END{print n+0}", {{"amount", ">90000"}}, 1.0);
    compare("amount > 90000 and city = Lyon", path, "$4>90000 && $2==\"Lyon\"{n++} END{print n+0}",
            {{"amount", ">90000"}, {"city", "=Lyon"}}, 1.2);

    std::vector<double> plain, filtered;
    for (int i = 0; i < kRuns; ++i) {
        plain.push_back(firstPage(path));
        filtered.push_back(firstFilteredPage(path, {{"amount", ">90000"}}));
    }
    std::printf("\nfirst page of %d rows\n", kPageRows);
    std::printf("  %-40s %8.1f ms\n", "the file's", filterbench::median(plain) * 1000);
    std::printf("  %-40s %8.1f ms  %.2fx (target 3x)\n", "filtered, amount > 90000", filterbench::median(filtered) * 1000,
                filterbench::median(filtered) / filterbench::median(plain));
    if (generated)
        std::filesystem::remove(path);
    return 0;
}
