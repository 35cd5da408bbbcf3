// Measures reading delimited files in other encodings against UTF-8: the
// generated 1 GiB CSV, a UTF-16 LE copy of it (about twice the bytes) and a
// Windows-1252 copy (the same records), indexed whole and opened to their first page; and what
// detecting the reading costs, against opening with every choice made.
#include "CsvBenchFiles.h"

#include "parsers/csv/source/CsvFileSource.h"

#include <filesystem>
#include <unistd.h>

using namespace csvbench;
using bso::core::TextEncoding;
using bso::core::TextQuoting;
using bso::core::TextReadChoice;
using bso::parsers::CsvFileSource;

namespace {

// The code points of UTF-8 text (the generator writes none past U+FFFF).
template <typename Put> void forEachCodePoint(const std::string& text, Put&& put)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            put(char32_t(c));
            i += 1;
        } else if (c < 0xE0) {
            put(char32_t((c & 0x1F) << 6 | (text[i + 1] & 0x3F)));
            i += 2;
        } else {
            put(char32_t((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F)));
            i += 3;
        }
    }
}

std::string toUtf16Le(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    forEachCodePoint(text, [&](char32_t c) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    });
    return out;
}

// Latin-1 letters as they are, anything else as '?'.
std::string toWindows1252(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) { out.push_back(c < 0x100 ? static_cast<char>(c) : '?'); });
    return out;
}

// A copy of the generated 1 GiB file (writeFile's header and blocks, as
// many), converted: the same records in another encoding.
void writeConverted(const std::string& path, std::string (*convert)(const std::string&), const std::string& mark)
{
    const std::string block = generateRecords(8 * kMiB, 1);
    const std::string converted = convert(block);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << mark << convert(kHeader);
    for (uint64_t written = std::strlen(kHeader); written < 1024 * kMiB; written += block.size())
        out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
}

std::string same(const std::string& text) { return text; }

double indexWhole(const std::string& path)
{
    const auto start = Clock::now();
    CsvFileSource source(0);
    if (!source.open(path, 0)) {
        std::fprintf(stderr, "open failed: %s\n", source.error().c_str());
        return 0;
    }
    bso::core::IndexProgress progress;
    do {
        progress = source.advanceIndex(262144, {});
    } while (!progress.complete && progress.error.empty());
    if (!progress.error.empty())
        std::fprintf(stderr, "indexing failed: %s\n", progress.error.c_str());
    return secondsSince(start);
}

double openAndFirst(const std::string& path, const TextReadChoice& choice = {})
{
    const auto start = Clock::now();
    CsvFileSource source(0);
    if (!source.open(path, 0, choice) || !source.first(500).ok)
        std::fprintf(stderr, "open failed: %s\n", source.error().c_str());
    return secondsSince(start);
}

} // namespace

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir
        = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("bso_csv_encoding_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string utf8 = (dir / "utf8.csv").string();
    const std::string utf16 = (dir / "utf16.csv").string();
    const std::string latin = (dir / "windows1252.csv").string();
    std::printf("Generating the files in %s ...\n", dir.c_str());
    writeConverted(utf8, same, "");
    writeConverted(utf16, toUtf16Le, "\xFF\xFE");
    writeConverted(latin, toWindows1252, "");
    for (const std::string& path : {utf8, utf16, latin})
        readWhole(path);

    // Runs alternate between the files so that all see the same machine.
    std::vector<double> index8, index16, index1252;
    for (int i = 0; i < 3; ++i) {
        index8.push_back(indexWhole(utf8));
        index16.push_back(indexWhole(utf16));
        index1252.push_back(indexWhole(latin));
    }
    TextReadChoice chosen;
    chosen.delimiter = ',';
    chosen.encoding = TextEncoding::Utf8;
    chosen.quoting = TextQuoting::Standard;
    std::vector<double> open8, open16, openChosen;
    for (int i = 0; i < 15; ++i) {
        open8.push_back(openAndFirst(utf8));
        open16.push_back(openAndFirst(utf16));
        openChosen.push_back(openAndFirst(utf8, chosen));
    }

    std::printf("\n%-58s %-26s %s\n", "Measure (medians)", "Result", "Target");
    row("index, UTF-8 (1 GiB)", fmt("%.3f s", median(index8)), "reference");
    row("index, UTF-16 LE copy (about 2 GiB)",
        fmt("%.3f s  (%.2fx UTF-8)", median(index16), median(index16) / median(index8)), "within 2.5x");
    row("index, Windows-1252 copy (the same records)",
        fmt("%.3f s  (%.2fx UTF-8)", median(index1252), median(index1252) / median(index8)), "within 1.1x");
    row("open + first(500), UTF-8, detected", fmt("%.3f ms", median(open8) * 1e3), "reference");
    row("open + first(500), UTF-16 LE copy, detected",
        fmt("%.3f ms  (%.2fx UTF-8)", median(open16) * 1e3, median(open16) / median(open8)), "within 1.5x");
    row("open + first(500), UTF-8, every choice made (no detection)",
        fmt("%.3f ms  (detected: %.2fx)", median(openChosen) * 1e3, median(open8) / median(openChosen)),
        "detected within 1.1x");

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
