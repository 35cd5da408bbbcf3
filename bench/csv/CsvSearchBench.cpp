// Measures the whole-file search of the CSV engine against grep -F over the same
// generated 1 GiB file, in one run: a needle in about 0.6 % of the rows, a
// needle in none, and a search without regard to case against grep -ci; the
// first page of matches for a needle in about 1 % of the rows against the
// first page of the file; the longest a cancel waits (one piece of the scan);
// and the peak memory of a process that searches the whole file.
//
// The input is generated into the temporary directory and removed at the end.
// Run by hand; it takes a few minutes and needs about 1.1 GiB of disk.
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/search/CsvSearchRun.h"

#include "CsvBenchFiles.h"

#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using bso::core::MatchRules;
using bso::core::RowMatcher;
using bso::parsers::CsvFileSource;
using namespace csvbench;

namespace {

// The search advances a piece of this size between other requests.
constexpr uint64_t kPieceBytes = 4 * kMiB;
constexpr int kPageRows = 500;

std::shared_ptr<const RowMatcher> matcherFor(const MatchRules& rules)
{
    std::string error;
    std::shared_ptr<const RowMatcher> matcher = RowMatcher::create(rules, error);
    if (!matcher)
        std::fprintf(stderr, "bad rules: %s\n", error.c_str());
    return matcher;
}

// Rows found and the seconds the whole search took, on a source opened anew
// and, when asked, indexed to the end first (untimed).
std::pair<uint64_t, double> searchWhole(const std::string& path, const MatchRules& rules, bool indexed)
{
    CsvFileSource source(0);
    source.open(path, 0);
    while (indexed && !source.rowCount())
        source.advanceIndex(262144, {});
    const auto start = Clock::now();
    auto scan = source.newSearchRun(matcherFor(rules));
    while (!scan->progress().complete) {
        if (scan->advance(kPieceBytes, [](int64_t, const bso::parsers::CsvRecordSpan&) { return true; }).failed()) {
            std::fprintf(stderr, "search failed\n");
            break;
        }
    }
    return {scan->progress().matches, secondsSince(start)};
}

// Seconds until the first page of matches is known: a page's worth of rows.
double firstPageOfMatches(const std::string& path, const MatchRules& rules)
{
    CsvFileSource source(0);
    source.open(path, 0);
    const auto start = Clock::now();
    auto scan = source.newSearchRun(matcherFor(rules));
    int64_t found = 0;
    while (found < kPageRows && !scan->progress().complete) {
        scan->advance(kPieceBytes, [&found](int64_t, const bso::parsers::CsvRecordSpan&) { return ++found < kPageRows; });
    }
    return secondsSince(start);
}

double openAndFirstPage(const std::string& path)
{
    const auto start = Clock::now();
    CsvFileSource source(0);
    source.open(path, 0);
    source.first(kPageRows);
    return secondsSince(start);
}

uint64_t lineCount(const std::string& path)
{
    uint64_t lines = 0;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

// grep's count of matching lines and its median time of 3 runs.
std::pair<uint64_t, double> grepCount(const std::string& flags, const std::string& needle, const std::string& path)
{
    const std::string command = "LC_ALL=C.UTF-8 grep " + flags + " -- '" + needle + "' '" + path + "'";
    uint64_t count = 0;
    const double seconds = timeMedian(3, [&] {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%lu", &count) != 1)
            std::fprintf(stderr, "grep failed\n");
        if (pipe)
            pclose(pipe);
    });
    return {count, seconds};
}

long searchPeakKiB(const char* self, const std::string& path, const std::string& needle)
{
    const pid_t child = fork();
    if (child == 0) {
        execl(self, self, "--search-only", path.c_str(), needle.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

void compare(const char* what, const std::string& path, const MatchRules& rules, const std::string& grepFlags,
             uint64_t rows)
{
    const auto [grepped, grepSeconds] = grepCount(grepFlags, rules.text, path);
    std::printf("\n%s: \"%s\"\n", what, rules.text.c_str());
    row(("grep " + grepFlags).c_str(), fmt("%.3f s  (%.0f lines)", grepSeconds, double(grepped)), "reference");
    for (const bool indexed : {true, false}) {
        std::vector<double> ours;
        uint64_t found = 0;
        for (int i = 0; i < 3; ++i) {
            const auto [matches, seconds] = searchWhole(path, rules, indexed);
            found = matches;
            ours.push_back(seconds);
        }
        const double seconds = median(ours);
        if (indexed)
            row("search, rows found", fmt("%.0f rows, %.2f %% of all", double(found), 100.0 * double(found) / double(rows)),
                "");
        row(indexed ? "search, index complete" : "search, before indexing",
            fmt("%.3f s  (%.2fx grep)", seconds, seconds / grepSeconds), indexed ? "within 2x" : "");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // One search before indexing, for a profiler: --search-only FILE NEEDLE [--match-case]
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--search-only") == 0) {
        const bool matchCase = argc == 5 && std::strcmp(argv[4], "--match-case") == 0;
        return searchWhole(argv[2], MatchRules{argv[3], false, matchCase}, false).first > 0 ? 0 : 1;
    }

    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("bso_csv_search_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string large = (dir / "large.csv").string();
    std::printf("Generating %s ...\n", large.c_str());
    writeFile(large, 1024 * kMiB);
    readWhole(large);
    const uint64_t rows = lineCount(large) - 1;

    std::printf("\n%-58s %-26s %s\n", "Measure", "Result", "Target");
    // In the generated rows "999" stands in 0.75 % of them, "1.9" in 0.92 %
    // (both in amounts and numbers), "warehouse!" in none.
    compare("A needle in about 0.6 % of the rows", large, MatchRules{"999", false, true}, "-cF", rows);
    compare("A needle in no row", large, MatchRules{"warehouse!", false, true}, "-cF", rows);
    compare("Without regard to case", large, MatchRules{"LYON"}, "-ciF", rows);

    const double firstPage = timeMedian(5, [&] { openAndFirstPage(large); });
    const double firstMatches = timeMedian(5, [&] { firstPageOfMatches(large, MatchRules{"1.9", false, true}); });
    std::printf("\nFirst page on screen\n");
    row("open + first(500)", fmt("%.3f ms", firstPage * 1e3), "");
    row("first 500 matches of \"1.9\" (about 1 %)", fmt("%.3f ms  (%.2fx first page)", firstMatches * 1e3,
                                                          firstMatches / firstPage), "within 3x");

    CsvFileSource source(0);
    source.open(large, 0);
    auto scan = source.newSearchRun(matcherFor(MatchRules{"LYON"}));
    std::vector<double> pieces;
    while (!scan->progress().complete && pieces.size() < 64) {
        const auto start = Clock::now();
        scan->advance(kPieceBytes, [](int64_t, const bso::parsers::CsvRecordSpan&) { return true; });
        pieces.push_back(secondsSince(start));
    }
    std::printf("\nCancelling\n");
    row("longest piece of a search (a cancel waits at most this)",
        fmt("%.1f ms", *std::max_element(pieces.begin(), pieces.end()) * 1e3), "within 100 ms");

    const long peak = searchPeakKiB(argv[0], large, "LYON");
    std::printf("\nMemory\n");
    row("peak RSS of a process searching the 1 GiB file", fmt("%.1f MiB", peak / 1024.0), "");

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
