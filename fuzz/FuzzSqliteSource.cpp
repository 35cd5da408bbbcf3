// The SQLite engine on the input as a database file (the seeds are small
// databases the fuzzer damages): list the tables, open each, page forward
// and from the end, sort, filter in steps (to the end or stopped), refetch
// and read a cell on its own.
// Whatever happens, the file's bytes do not change and nothing appears
// beside it.
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "core/RowMatcher.h"
#include "parsers/sqlite/SqliteParser.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <cstdlib>
#include <iterator>

namespace {

constexpr int kPageRows = 5;
constexpr size_t kMaxTables = 4;
// A damaged table may read as many rows; the filter gets this many steps.
constexpr int kMaxSearchSteps = 64;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void exercise(const std::string& file, const std::string& table, uint8_t choice)
{
    bso::parsers::SqliteTableSource source;
    if (!source.open(file, table))
        return;
    bso::core::PageResult page = source.first(kPageRows);
    for (int pages = 0; page.ok && page.hasMore && pages < 3; ++pages)
        page = source.next(page.token, kPageRows);
    source.last(kPageRows, 10);
    if (!source.columns().empty())
        source.sort(choice % source.columns().size(), choice & 1, {});
    page = source.first(kPageRows);
    if (page.ok && !page.keys.empty() && !source.columns().empty()) {
        source.refetch(page.keys.front());
        // One cell on its own: its kind, a text whole, a BLOB's head.
        const bso::core::CellContent cell
            = source.readCell(page.keys.front(), static_cast<int>(choice % source.columns().size()), 64);
        check(!cell.ok || cell.kind != bso::core::CellValueKind::Blob || cell.content.size() <= 64);
    }
    bso::core::MatchRules rules;
    rules.text = std::string(1, static_cast<char>('0' + choice % 10));
    std::string error;
    const std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(rules, error);
    if (matcher && !source.startSearch(matcher).failed()) {
        // In steps to its end (the sorted view is built at the end), or
        // stopped halfway on every other input.
        bso::core::SearchProgress progress;
        for (int steps = 0; steps < kMaxSearchSteps; ++steps) {
            progress = source.advanceSearch(UINT64_MAX);
            if (progress.complete || progress.failure != bso::core::FailureKind::None)
                break;
            if (choice & 2) {
                progress = source.stopSearch();
                break;
            }
        }
        page = source.first(kPageRows);
        check(!page.ok || !progress.complete || !source.rowCount()
              || static_cast<int64_t>(progress.matches) == *source.rowCount());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bso::fuzz::FuzzInput input(data, size);
    const uint8_t choice = input.take();
    bso::fuzz::Scratch scratch;
    const std::string file = scratch.write("input.db", input.rest());

    bso::core::ParseInput parse;
    parse.path = file;
    const bso::core::TableParseResult listed = bso::parsers::SqliteParser().parse(parse);
    for (size_t i = 0; i < listed.tables.size() && i < kMaxTables; ++i)
        exercise(file, listed.tables[i], choice);

    // Only the file itself, as it was.
    check(std::distance(std::filesystem::directory_iterator(scratch.path()), {}) == 1);
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    check(after == input.rest());
    return 0;
}
