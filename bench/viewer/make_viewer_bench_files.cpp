// Writes the inputs of the viewer benchmark into a folder:
//   small.csv (1 MiB) and large.csv (1 GiB) of ~100-byte records, 10 columns,
//   with quoted fields, doubled quotes, line breaks and non-ASCII text;
//   large.db with one 5-million-row table, small.db with one 100-row table.
// Usage: make_viewer_bench_files FOLDER [large-csv-MiB]
#include "BenchDatabase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const kCities[] = {"Zürich", "São Paulo", "Kraków", "Oslo", "Lisbon", "Москва", "Dublin", "Málaga"};

std::string record(uint64_t i)
{
    char buffer[256];
    const char* city = kCities[i % 8];
    // Every 50th record quotes a delimiter, every 97th a doubled quote, every
    // 211th a line break inside a cell.
    const char* note = i % 211 == 0 ? "\"first line\nsecond line\""
                       : i % 97 == 0 ? "\"said \"\"hello\"\"\""
                       : i % 50 == 0 ? "\"a, b and c\""
                                     : "plain note";
    std::snprintf(buffer, sizeof buffer, "%llu,%s,%llu,%.2f,%s,%llu,%s,%c,%04llu-%02llu-%02llu,%s\n",
                  static_cast<unsigned long long>(i), city, static_cast<unsigned long long>((i * 7919) % 100000),
                  (i % 10000) / 7.0, i % 3 == 0 ? "true" : "false", static_cast<unsigned long long>(i % 977), "abcdef",
                  static_cast<char>('A' + i % 26), static_cast<unsigned long long>(2000 + i % 25),
                  static_cast<unsigned long long>(1 + i % 12), static_cast<unsigned long long>(1 + i % 28), note);
    return buffer;
}

bool writeCsv(const std::string& path, uint64_t bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::string chunk = "id,city,code,amount,flag,group,tag,letter,date,note\n";
    uint64_t written = 0;
    for (uint64_t i = 1; written < bytes; ++i) {
        chunk += record(i);
        if (chunk.size() >= (1u << 20)) {
            written += std::fwrite(chunk.data(), 1, chunk.size(), out);
            chunk.clear();
        }
    }
    written += std::fwrite(chunk.data(), 1, chunk.size(), out);
    return std::fclose(out) == 0 && written > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [large-csv-MiB]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const uint64_t largeMiB = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    if (!writeCsv(folder + "/small.csv", 1u << 20) || !writeCsv(folder + "/large.csv", largeMiB << 20)
        || !viewerbench::writeDatabase(folder + "/small.db", 100)
        || !viewerbench::writeDatabase(folder + "/large.db", 5000000)) {
        std::fprintf(stderr, "could not write the benchmark files into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
