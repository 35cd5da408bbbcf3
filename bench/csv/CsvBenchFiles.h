// The generated input of the CSV benchmarks and the helpers that time and
// print their measures. Shared by the engine and the search benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace csvbench {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kMiB = 1024 * 1024;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// About 100 bytes per record in 10 columns: numbers, dates, words, non-ASCII
// names, and now and then a quoted cell with a comma, doubled quotes or a
// line break. The ids count on from `lastId`.
inline std::string generateRecords(size_t bytes, unsigned seed, uint64_t lastId = 0)
{
    std::mt19937 engine(seed);
    auto random = [&engine](unsigned range) { return static_cast<unsigned>(engine() % range); };
    const char* names[] = {"Müller", "Søren", "Zoë", "José", "Ana", "Li", "Ólafur", "Nguyễn", "Smith", "Øre"};
    const char* cities[] = {"Zürich", "Köln", "São Paulo", "Kraków", "Oslo", "Lyon", "Malmö", "Porto"};
    std::string out;
    out.reserve(bytes + 256);
    char line[512];
    uint64_t id = lastId;
    while (out.size() < bytes) {
        const unsigned pick = random(20);
        const char* note = pick == 0   ? "\"said \"\"hello\"\", then left\""
                           : pick == 1 ? "\"line one\nline two\""
                           : pick == 2 ? "\"boxes, crates and pallets\""
                                       : "regular delivery";
        const int n = std::snprintf(line, sizeof line, "%llu,%s,%s,2024-%02u-%02u,%u.%02u,%u,%s,%s,%u,%s\n",
                                    static_cast<unsigned long long>(++id), names[random(10)], cities[random(8)],
                                    1 + random(12), 1 + random(28), random(10000), random(100), random(1000000),
                                    random(2) ? "true" : "false", note, random(100),
                                    random(3) ? "shipped by courier" : "waiting in warehouse");
        out.append(line, static_cast<size_t>(n));
    }
    return out;
}

inline const char* kHeader = "id,name,city,date,amount,count,flag,note,score,status\n";

// Writes a file of at least `bytes` by repeating a generated block.
inline void writeFile(const std::string& path, uint64_t bytes);

// Writes a file of at least `bytes` whose ids are all distinct: each block
// is generated anew, its ids counting on from the last block's.
inline void writeDistinctIdFile(const std::string& path, uint64_t bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kHeader;
    uint64_t written = std::strlen(kHeader);
    uint64_t lastId = 0;
    for (unsigned seed = 1; written < bytes; ++seed) {
        const std::string block = generateRecords(std::min<uint64_t>(bytes, 8 * kMiB), seed, lastId);
        // At least one line end a record: the next block's ids start past
        // this one's (a line break inside a cell only leaves a gap).
        lastId += static_cast<uint64_t>(std::count(block.begin(), block.end(), '\n'));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += block.size();
    }
}

inline void writeFile(const std::string& path, uint64_t bytes)
{
    const std::string block = generateRecords(std::min<uint64_t>(bytes, 8 * kMiB), 1);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kHeader;
    uint64_t written = std::strlen(kHeader);
    while (written < bytes) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += block.size();
    }
}

inline void readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(4 * kMiB);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times `body` `runs` times and returns the median in seconds.
inline double timeMedian(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(secondsSince(start));
    }
    return median(times);
}

inline void row(const char* what, const std::string& measured, const std::string& target)
{
    std::printf("%-58s %-26s %s\n", what, measured.c_str(), target.c_str());
}

inline std::string fmt(const char* format, double a, double b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// --- scanner -----------------------------------------------------------------

} // namespace csvbench
