// The CSV source end to end on the input as a file: open (with a reading
// choice taken from the input), index to the end in small slices, page
// forward from the first page and back from the last, refetch, search and
// sort. The rows reachable by paging are the total; the search for a
// two-letter needle finds the rows whose shown cells hold it; decoded text
// is UTF-8; nothing is left in the temporary folder.
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "core/RowMatcher.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/text/CsvTextDecoding.h"

#include <algorithm>
#include <cstdlib>

namespace {

using bso::core::TextEncoding;
using bso::core::TextQuoting;

constexpr char kDelimiters[] = {0, ',', ';', '\t', '|'};
constexpr TextEncoding kEncodings[] = {TextEncoding::Automatic, TextEncoding::Utf8, TextEncoding::Utf16Le,
                                       TextEncoding::Utf16Be, TextEncoding::Windows1252};
constexpr TextQuoting kQuotings[] = {TextQuoting::Automatic, TextQuoting::Standard, TextQuoting::None};
constexpr int kPageRows = 7;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool anyCellHolds(const std::vector<std::string>& cells, size_t columns, const std::string& needle)
{
    for (size_t i = 0; i < std::min(cells.size(), columns); ++i) {
        if (cells[i].find(needle) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bso::fuzz::FuzzInput input(data, size);
    const uint8_t choice = input.take();
    bso::core::TextReadChoice reading;
    reading.delimiter = kDelimiters[choice % std::size(kDelimiters)];
    reading.encoding = kEncodings[(choice / 5) % std::size(kEncodings)];
    reading.quoting = kQuotings[(choice / 25) % std::size(kQuotings)];
    const uint8_t needle = input.take();

    // The temporary folder is this run's own, so that what is left in it
    // can be seen.
    // Blocks of two records, and block offsets kept in memory, read and
    // written a few at a time: a file of a few lines reaches the index file,
    // its read window and the scan inside a block.
    static const bool smallIndex = [] {
        bso::parsers::CsvRecordIndex::setBlockCountsForTesting(2, 3, 2, 2);
        return true;
    }();
    (void)smallIndex;
    // The folder the process started with: TMPDIR is pointed elsewhere below.
    static const std::filesystem::path base = std::filesystem::temp_directory_path();
    bso::fuzz::Scratch scratch(base);
    const std::string file = scratch.write("input.csv", input.rest());
    const std::filesystem::path temp = scratch.path() / "tmp";
    std::filesystem::create_directory(temp);
    ::setenv("TMPDIR", temp.c_str(), 1);
    {
        bso::parsers::CsvFileSource source(0);
        if (!source.open(file, 0, reading))
            return 0;
        bso::core::IndexProgress progress;
        do
            progress = source.advanceIndex(4096, {});
        while (!progress.complete && progress.error.empty());
        if (!progress.complete)
            return 0;
        const int64_t total = *source.rowCount();
        // Text the source decoded (from UTF-16 or Windows-1252) is UTF-8.
        const bool decoded = source.readingFacts().at(1).value != "UTF-8";
        for (const auto& column : source.columns())
            check(!decoded || bso::parsers::detail::isUtf8(column.name, true));

        bso::core::MatchRules rules;
        rules.text = {static_cast<char>('a' + needle % 26), static_cast<char>('a' + needle / 26 % 26)};
        rules.matchCase = true;
        // The rows whose cells on the page hold the needle; a row with a cut
        // cell may hold it past the cut.
        int64_t holding = 0, uncertain = 0;
        int64_t rows = 0;
        bso::core::PageResult page = source.first(kPageRows);
        while (page.ok) {
            rows += static_cast<int64_t>(page.data->rows.size());
            for (size_t r = 0; r < page.data->rows.size(); ++r) {
                const std::vector<std::string>& cells = page.data->rows[r];
                const bool cut = r < page.clamped.size()
                    && std::find(page.clamped[r].begin(), page.clamped[r].end(), true) != page.clamped[r].end();
                if (cut)
                    ++uncertain;
                else if (anyCellHolds(cells, source.columns().size(), rules.text))
                    ++holding;
                for (const std::string& cell : cells)
                    check(!decoded || bso::parsers::detail::isUtf8(cell, true));
            }
            for (const auto& key : page.keys)
                check(source.refetch(key).ok);
            if (!page.hasMore)
                break;
            page = source.next(page.token, kPageRows);
        }
        check(page.ok && rows == total);
        page = source.last(kPageRows, total);
        check(page.ok);
        if (page.token.valid)
            check(source.prev(page.token, kPageRows).ok);

        std::string error;
        std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(rules, error);
        auto scan = source.newSearchRun(matcher);
        while (!scan->progress().complete)
            check(!scan->advance(4096, [](int64_t, const bso::parsers::CsvRecordSpan&) { return true; }).failed());
        const auto matches = static_cast<int64_t>(scan->progress().matches);
        check(matches <= total && holding <= matches && matches <= holding + uncertain);
        scan.reset();
        if (!source.columns().empty()) {
            check(source.sort(needle % source.columns().size(), needle & 1, {}).ok);
            check(source.first(kPageRows).ok);
        }
    }
    check(std::filesystem::is_empty(temp));
    return 0;
}
