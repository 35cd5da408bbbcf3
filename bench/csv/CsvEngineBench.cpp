// Measures the CSV engine against the figures it has to meet and prints one
// table: scanner throughput against a plain newline count, opening a 1 GiB
// file against a 1 MiB one, background indexing against `wc -l`, a page near
// the end of the file against the first page, peak memory while indexing, and
// the size of the record index for the 1 GiB file and for 1 GiB of one-byte
// lines.
//
// The input files are generated into the temporary directory and removed at
// the end. Run by hand; it takes a few minutes and needs about 2.1 GiB of disk;
// `--indexing` measures the background indexing and its memory alone.
// On Windows the reference count is a plain read-and-count loop in place of
// `wc -l`, and the child that indexes reports its own peak working set.
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/text/CsvRecordScanner.h"
#include "platform/ProcessInfo.h"
#include "platform/TempStorage.h"

#include "CsvBenchFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using bso::parsers::CsvFileSource;
using bso::parsers::CsvRecordScanner;
using namespace csvbench;

namespace {

void benchScanner()
{
    const std::string buffer = generateRecords(256 * kMiB, 2);
    const double megabytes = static_cast<double>(buffer.size()) / kMiB;

    size_t newlines = 0;
    const double memchrTime = timeMedian(3, [&] {
        newlines = 0;
        const char* p = buffer.data();
        const char* end = p + buffer.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            ++newlines;
            ++p;
        }
    });

    size_t records = 0;
    size_t fields = 0;
    CsvRecordScanner::Callbacks onlyRecords;
    onlyRecords.onRecord = [&](size_t, size_t, size_t) { ++records; };
    const double recordsTime = timeMedian(3, [&] {
        records = 0;
        CsvRecordScanner scanner(',', onlyRecords);
        scanner.feed(buffer, 0, true, {});
    });
    CsvRecordScanner::Callbacks withFields = onlyRecords;
    withFields.onField = [&](size_t, std::string_view, bool isFinal) { fields += isFinal; };
    const double fieldsTime = timeMedian(3, [&] {
        records = 0;
        fields = 0;
        CsvRecordScanner scanner(',', withFields);
        scanner.feed(buffer, 0, true, {});
    });

    std::printf("\nScanner over %.0f MiB in memory (%zu records, %zu fields, %zu newlines)\n", megabytes, records,
                fields, newlines);
    row("memchr newline count", fmt("%.0f MB/s", megabytes / memchrTime), "reference");
    row("scanner, records only (as while indexing)",
        fmt("%.0f MB/s  (%.2fx memchr time)", megabytes / recordsTime, recordsTime / memchrTime), "");
    row("scanner, records and fields (as for pages)",
        fmt("%.0f MB/s  (%.2fx memchr time)", megabytes / fieldsTime, fieldsTime / memchrTime), "");
}

// --- file source ---------------------------------------------------------------

double openAndFirst(const std::string& path)
{
    const auto start = Clock::now();
    CsvFileSource source(0);
    if (!source.open(path, 0) || !source.first(500).ok)
        std::fprintf(stderr, "open failed: %s\n", source.error().c_str());
    return secondsSince(start);
}

// Alternates the two files so that both see the same machine state; medians.
std::pair<double, double> openAndFirstBoth(const std::string& small, const std::string& large)
{
    std::vector<double> smallTimes;
    std::vector<double> largeTimes;
    for (int i = 0; i < 15; ++i) {
        smallTimes.push_back(openAndFirst(small));
        largeTimes.push_back(openAndFirst(large));
    }
    return {median(smallTimes), median(largeTimes)};
}

// The bytes of the open source's index file, found through the process's
// descriptors (the file has no name once made; on Windows it keeps its name
// while open).
uint64_t indexFileBytes(CsvFileSource& source)
{
#ifdef _WIN32
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(source.indexFilePath(), error);
    return error ? 0 : bytes;
#else
    const std::string target = source.indexFilePath() + " (deleted)";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == target)
            return std::filesystem::file_size(entry.path(), error);
    }
    return 0;
#endif
}

double indexWhole(const std::string& path, uint64_t* records, uint64_t* indexBytes = nullptr,
                  const bso::core::TextReadChoice& choice = {})
{
    std::atomic<bool> stop{false};
    const std::function<bool()> cancelCheck = [&stop] { return stop.load(std::memory_order_relaxed); };
    const auto start = Clock::now();
    CsvFileSource source(0);
    source.setCancelCheck(cancelCheck);
    if (!source.open(path, 0, choice)) {
        std::fprintf(stderr, "open failed: %s\n", source.error().c_str());
        return 0;
    }
    bso::core::IndexProgress progress;
    do {
        progress = source.advanceIndex(262144, cancelCheck);
    } while (!progress.complete && progress.error.empty());
    if (!progress.error.empty())
        std::fprintf(stderr, "indexing failed: %s\n", progress.error.c_str());
    const double seconds = secondsSince(start);
    if (records)
        *records = progress.recordsIndexed;
    if (indexBytes)
        *indexBytes = indexFileBytes(source);
    return seconds;
}

#ifdef _WIN32
// No wc on Windows: what it does, in this process (1 MiB reads, memchr).
constexpr const char* kLineCount = "line count";

double wcLines(const std::string& path)
{
    std::vector<char> buffer(kMiB);
    return timeMedian(3, [&] {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return;
        }
        size_t lines = 0;
        for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            for (const char* p = buffer.data(); (p = static_cast<const char*>(
                                                     std::memchr(p, '\n', buffer.data() + got - p))) != nullptr;
                 ++p)
                ++lines;
        }
        std::fclose(file);
        if (lines == 0)
            std::fprintf(stderr, "no lines counted\n");
    });
}
#else
constexpr const char* kLineCount = "wc -l";

double wcLines(const std::string& path)
{
    const std::string command = "wc -l < '" + path + "' > /dev/null";
    return timeMedian(3, [&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "wc failed\n");
    });
}
#endif

// First page against pages near the end of a fully indexed file.
void pagesNearTheEnd(const std::string& path, uint64_t records)
{
    CsvFileSource source(0);
    source.open(path, 0);
    bso::core::IndexProgress progress;
    do {
        progress = source.advanceIndex(262144, {});
    } while (!progress.complete && progress.error.empty());
    const int64_t total = *source.rowCount();
    const double firstTime = timeMedian(21, [&] { source.first(500); });
    int step = 0;
    const double endTime = timeMedian(21, [&] {
        // A different page each time, most outside the span window of the last.
        bso::core::PageToken token;
        token.valid = true;
        token.rowOffset = total - 500 - int64_t(step++) * 2500 - 500;
        if (!source.next(token, 500).ok)
            std::fprintf(stderr, "page near the end failed\n");
    });
    std::printf("\nPages of 500 rows in a file of %llu records\n", static_cast<unsigned long long>(records));
    row("first(500)", fmt("%.3f ms", firstTime * 1e3), "");
    row("a page near the end", fmt("%.3f ms  (%.2fx first)", endTime * 1e3, endTime / firstTime), "within 2x");
}

#ifdef _WIN32
// This process's peak working set.
long ownPeakKiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

// Peak working set of a child process that only indexes the file: it prints
// its own, read here through a pipe.
long indexingPeakKiB(const char*, const std::string& path)
{
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0)
        return -1;
    // cmd.exe runs it: the whole command line in one more pair of quotes.
    const std::string command = "\"\"" + std::string(self) + "\" --index-only \"" + path + "\"\"";
    FILE* child = _popen(command.c_str(), "r");
    if (!child)
        return -1;
    long peak = -1;
    if (std::fscanf(child, "%ld", &peak) != 1)
        peak = -1;
    return _pclose(child) == 0 ? peak : -1;
}
#else
// Peak resident memory of a child process that only indexes the file.
long indexingPeakKiB(const char* self, const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(self, self, "--index-only", path.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}
#endif

void indexSize(const char* what, const std::string& path, double seconds, uint64_t records, uint64_t bytes)
{
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    // The layout of one 16-byte span per record this index replaced.
    const double spanLayout = 64.0 + 16.0 * static_cast<double>(records);
    std::printf("\nRecord index of %s (%.0f records, indexed in %.2f s)\n", what, double(records), seconds);
    row("index file", fmt("%.2f MiB  (%.3f%% of the file)", double(bytes) / kMiB, 100.0 * double(bytes) / fileBytes),
        "a small fraction");
    row("  with a 16-byte span per record", fmt("%.2f MiB  (%.0fx this index)", spanLayout / kMiB, spanLayout / double(bytes)),
        "");
}

// Background indexing of `path` against the line count, side by side in
// one run, both warm and each the median of 3; gives the indexing time.
double indexingAgainstWc(const std::string& path, uint64_t& records, uint64_t& indexBytes)
{
    readWhole(path);
    const double wcTime = wcLines(path);
    std::vector<double> indexTimes;
    for (int i = 0; i < 3; ++i)
        indexTimes.push_back(indexWhole(path, &records, &indexBytes));
    const double indexTime = median(indexTimes);
    const double gib = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * kMiB);
    std::printf("\nIndexing the 1 GiB file in 256 KiB slices (warm cache)\n");
    row(kLineCount, fmt("%.3f s", wcTime), "reference");
    row("advanceIndex(262144) until complete",
        fmt((std::string("%.3f s  (%.2fx ") + kLineCount + ")").c_str(), indexTime, indexTime / wcTime), "within 1.3x");
    row("  records indexed, GiB/s", fmt("%.0f, %.2f GiB/s", double(records), gib / indexTime), "");
    return indexTime;
}

void writeOneByteLines(const std::string& path, uint64_t bytes)
{
    std::string block;
    for (int i = 0; i < (1 << 19); ++i)
        block += static_cast<char>('a' + i % 26) + std::string("\n");
    std::ofstream out(path, std::ios::binary);
    for (uint64_t written = 0; written < bytes; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

} // namespace

// A file whose first lines hold no quote and whose records further on are
// quoted now and then, with quoted line breaks but no doubled quote and no
// quoted comma (either would prove the quoting and end the check): the
// quoting is checked over the whole file, and never switched. Indexed with the check
// (the quoting detected) and without it (the quoting chosen), alternately.
constexpr int kQuotingCheckRuns = 9;

void quotingCheckCost(const std::string& path, uint64_t bytes)
{
    {
        std::string block = generateRecords(8 * kMiB, 1);
        const std::pair<std::string, std::string> proofs[] = {
            {"\"said \"\"hello\"\", then left\"", "\"said hello then left\""},
            {"\"boxes, crates and pallets\"", "\"boxes crates and pallets\""},
        };
        for (const auto& [proof, plain] : proofs) {
            for (size_t at = block.find(proof); at != std::string::npos; at = block.find(proof, at))
                block.replace(at, proof.size(), plain);
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << kHeader;
        for (int i = 0; i < 300; ++i)
            out << i << ",Ana,Oslo,2024-01-01,1.00,1,true,plain,1,shipped\n";
        for (uint64_t written = 0; written < bytes; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    readWhole(path);
    bso::core::TextReadChoice standard;
    standard.quoting = bso::core::TextQuoting::Standard;
    std::vector<double> checked, unchecked;
    uint64_t records = 0, chosenRecords = 0;
    // Alternately and often: the two differ by less than this machine's
    // noise from one run to the next.
    for (int i = 0; i < kQuotingCheckRuns; ++i) {
        unchecked.push_back(indexWhole(path, &chosenRecords, nullptr, standard));
        checked.push_back(indexWhole(path, &records, nullptr));
    }
    std::printf("\nThe quoting checked over the whole 1 GiB file while indexing (median of %d)\n", kQuotingCheckRuns);
    row("advanceIndex, quoting chosen (no check)", fmt("%.3f s", median(unchecked)), "reference");
    row("advanceIndex, quoting detected (checked)",
        fmt("%.3f s  (%.3fx)", median(checked), median(checked) / median(unchecked)), "within 1.05x");
    row("  records either way", fmt("%.0f, %.0f", double(records), double(chosenRecords)), "the same");
    std::filesystem::remove(path);
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--index-only") == 0) {
        const bool indexed = indexWhole(argv[2], nullptr) > 0;
#ifdef _WIN32
        std::printf("%ld\n", ownPeakKiB());
#endif
        return indexed ? 0 : 1;
    }

    const std::filesystem::path dir = std::filesystem::path(bso::platform::temporaryDirectory())
                                      / ("bso_csv_bench_" + std::to_string(bso::platform::processId()));
    std::filesystem::create_directories(dir);
    if (argc == 2 && std::strcmp(argv[1], "--quoting-check") == 0) {
        // That measure alone, when the check is what changed.
        quotingCheckCost((dir / "late-quotes.csv").string(), 1024 * kMiB);
        std::filesystem::remove_all(dir);
        return 0;
    }
    const std::string small = (dir / "small.csv").string();
    const std::string large = (dir / "large.csv").string();
    if (argc == 2 && std::strcmp(argv[1], "--indexing") == 0) {
        // Background indexing and its memory alone, when that is what changed.
        writeFile(large, 1024 * kMiB);
        uint64_t records = 0, indexBytes = 0;
        indexingAgainstWc(large, records, indexBytes);
        const long peak = indexingPeakKiB(argv[0], large);
        row("peak RSS of a process indexing the 1 GiB file", fmt("%.1f MiB", peak / 1024.0), "under 64 MiB");
        std::filesystem::remove_all(dir);
        return 0;
    }

    std::printf("%-58s %-26s %s\n", "Measure", "Result", "Target");
    benchScanner();

    std::printf("\nGenerating %s and %s ...\n", small.c_str(), large.c_str());
    writeFile(small, 1 * kMiB);
    writeFile(large, 1024 * kMiB);
    readWhole(small);
    readWhole(large);

    const auto [smallOpen, largeOpen] = openAndFirstBoth(small, large);
    std::printf("\nOpening and reading the first page\n");
    row("open + first(500), 1 MiB file", fmt("%.3f ms", smallOpen * 1e3), "");
    row("open + first(500), 1 GiB file", fmt("%.3f ms  (%.2fx small)", largeOpen * 1e3, largeOpen / smallOpen),
        "within 1.5x");

    uint64_t records = 0;
    uint64_t largeIndexBytes = 0;
    const double indexTime = indexingAgainstWc(large, records, largeIndexBytes);

    pagesNearTheEnd(large, records);
    quotingCheckCost((dir / "late-quotes.csv").string(), 1024 * kMiB);

    const long peak = indexingPeakKiB(argv[0], large);
    std::printf("\nMemory\n");
    row("peak RSS of a process indexing the 1 GiB file", fmt("%.1f MiB", peak / 1024.0), "under 64 MiB");

    indexSize("the 1 GiB file", large, indexTime, records, largeIndexBytes);
    std::filesystem::remove(large);
    const std::string lines = (dir / "lines.txt").string();
    writeOneByteLines(lines, 1024 * kMiB);
    readWhole(lines);
    uint64_t lineRecords = 0;
    uint64_t linesIndexBytes = 0;
    const double linesTime = indexWhole(lines, &lineRecords, &linesIndexBytes);
    indexSize("1 GiB of one-byte lines", lines, linesTime, lineRecords, linesIndexBytes);
    row(("  indexing against " + std::string(kLineCount)).c_str(), fmt("%.2fx", linesTime / wcLines(lines)), "");

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
