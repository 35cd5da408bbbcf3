// The column profiler's own cost: 13.6 million generated cells (the rows of
// the 1 GiB benchmark file) fed straight into it, for an all-distinct id
// column, a city column of a thousand values and a number column of some
// seven million distinct amounts; then the merge and walk that finish it.
//
// Each column runs in a child process of its own so that its peak memory
// (ru_maxrss) is its own. The cells are made on the fly by hand-written
// formatting; a pass that only makes them is timed too and taken off, so
// "per cell" is the profiler alone. Run by hand:
//   <build>/bin/bench_profile [cells]          (all columns)
//   <build>/bin/bench_profile cells COLUMN     (one: id, id-codepoints, city, number)
#include "profile/ColumnProfiler.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using bso::core::ColumnProfile;
using bso::core::ProfileKind;
using bso::core::TextOrder;
using bso::profile::ColumnProfiler;

namespace {

constexpr uint64_t kDefaultCells = 13'600'000;
constexpr size_t kCities = 1000;
constexpr size_t kFinishStep = 100'000;
constexpr const char* kColumns[] = {"id", "id-codepoints", "city", "number"};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes `value` in decimal with at least `width` digits, ending at `end`;
// answers where it starts.
char* digitsBefore(char* end, uint64_t value, int width)
{
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        --width;
    } while (value > 0 || width > 0);
    return end;
}

uint64_t nextRandom(uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// The cells of one column, one after the other.
class CellMaker {
public:
    explicit CellMaker(std::string_view column) : column_(column)
    {
        const char* names[] = {"Zürich", "Évora", "Köln", "Lyon", "Oslo", "Porto", "Graz", "Nice"};
        for (size_t i = 0; i < kCities; ++i)
            cities_[i] = std::string(names[i % 8]) + " " + std::to_string(i / 8);
    }

    std::string_view cell(uint64_t row)
    {
        char* const end = buffer_ + sizeof buffer_;
        if (column_ == "city")
            return cities_[nextRandom(random_) % kCities];
        if (column_ == "number") {
            const uint64_t cents = nextRandom(random_) % 10'000'000;
            char* at = digitsBefore(end, cents % 100, 2);
            *--at = '.';
            at = digitsBefore(at, cents / 100, 1);
            return {at, static_cast<size_t>(end - at)};
        }
        // A bijection of the row number on 32 bits: every id differs.
        const uint64_t id = (row * 2654435761u) & 0xFFFFFFFFu;
        char* at = digitsBefore(end, id, 10);
        at -= 3;
        std::memcpy(at, "ID-", 3);
        return {at, static_cast<size_t>(end - at)};
    }

private:
    std::string_view column_;
    std::string cities_[kCities];
    char buffer_[32];
    uint64_t random_ = 0x9E3779B97F4A7C15ull;
};

int runColumn(uint64_t cells, std::string_view column)
{
    ColumnProfiler::Options options;
    options.kind = column == "number" ? ProfileKind::Number : ProfileKind::Text;
    options.textOrder = column == "id-codepoints" ? TextOrder::CodePoint : TextOrder::Natural;
    const std::string_view kind = column == "id-codepoints" ? std::string_view("id") : column;

    // Making the cells alone, to take off.
    CellMaker maker(kind);
    size_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint64_t row = 0; row < cells; ++row)
        bytes += maker.cell(row).size();
    const double making = seconds(start);

    auto made = ColumnProfiler::create(options);
    if (!made) {
        std::fprintf(stderr, "%s\n", made.failure().text.c_str());
        return 1;
    }
    ColumnProfiler& profiler = *made.value();
    CellMaker feeder(kind);
    start = std::chrono::steady_clock::now();
    for (uint64_t row = 0; row < cells; ++row) {
        profiler.appendText(feeder.cell(row));
        if (const bso::core::Failure failed = profiler.endCell(); failed.failed()) {
            std::fprintf(stderr, "%s\n", failed.text.c_str());
            return 1;
        }
    }
    const double feeding = seconds(start) - making;
    start = std::chrono::steady_clock::now();
    const ColumnProfile partial = profiler.snapshot(1);
    const double snapshot = seconds(start);
    start = std::chrono::steady_clock::now();
    for (;;) {
        auto done = profiler.finishStep(kFinishStep);
        if (!done) {
            std::fprintf(stderr, "%s\n", done.failure().text.c_str());
            return 1;
        }
        if (done.value())
            break;
    }
    const double finishing = seconds(start);
    const ColumnProfile& profile = profiler.result();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double perCell = 1e9 / static_cast<double>(cells);
    std::printf("%-14s %10llu %9.1f %9.1f %9.1f %10.1f %10.1f %9.0f %10llu\n", std::string(column).c_str(),
                static_cast<unsigned long long>(cells), making * perCell, feeding * perCell, finishing * perCell,
                (feeding + finishing) * perCell, snapshot * 1e3, usage.ru_maxrss / 1024.0,
                static_cast<unsigned long long>(profile.distinct.value_or(0)));
    (void)partial;
    (void)bytes;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const uint64_t cells = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultCells;
    if (argc > 2)
        return runColumn(cells, argv[2]);
    std::printf("Column profiler, %llu cells per column, ns per cell (making the cells taken off)\n",
                static_cast<unsigned long long>(cells));
    std::printf("%-14s %10s %9s %9s %9s %10s %10s %9s %10s\n", "column", "cells", "making", "feeding", "finish",
                "total", "snap ms", "peak MiB", "distinct");
    int failed = 0;
    for (const char* column : kColumns) {
        std::fflush(stdout);
        const std::string command = "\"" + std::string(argv[0]) + "\" " + std::to_string(cells) + " " + column;
        failed |= std::system(command.c_str());
    }
    return failed == 0 ? 0 : 1;
}
