#include "core/Budgets.h"
#include "parsers/csv/source/CsvFileSource.h"

#include "../CsvReferenceReader.h"
#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

using bso::core::PageResult;
using bso::core::PageToken;
using bso::core::RefetchKey;
using bso::parsers::CsvFileSource;

namespace {

bool validUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

RefetchKey keyFor(int64_t ordinal, std::vector<int> columns = {})
{
    RefetchKey key;
    key.ordinal = ordinal;
    key.columns = std::move(columns);
    return key;
}

std::string row20(const std::string& cell)
{
    std::string line = cell;
    for (int c = 1; c < 20; ++c)
        line += "," + std::to_string(c);
    return line + "\n";
}

} // namespace

TEST(CsvFileSourcePages, CutsLongCellsAndRefetchesThemWhole)
{
    csvtest::ScratchDir dir;
    std::string header = "c0";
    for (int c = 1; c < 20; ++c)
        header += ",c" + std::to_string(c);
    std::string accented;
    while (accented.size() < 6000)
        accented += "\xC3\xA9"; // é
    const std::string huge(600 * 1024, 'h'); // longer than one read chunk
    const std::string text = header + "\n" + row20(std::string(5000, 'a')) +
                             row20("\"" + accented + "\"\"tail\"") + row20("\"" + huge + "\"") +
                             row20("short");
    auto source = csvtest::openSource(dir.write("wide.csv", text));

    const PageResult page = source->first(500); // 500 rows x 20 columns: 3,355 bytes per cell
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.data->rows.size(), 4u);
    EXPECT_EQ(page.data->rows[0][0], std::string(3355, 'a'));
    // Not inside a character, and nothing of the text after the cut (the
    // doubled quote, "tail") joins what was kept.
    EXPECT_EQ(page.data->rows[1][0], accented.substr(0, 3354));
    EXPECT_TRUE(validUtf8(page.data->rows[1][0]));
    EXPECT_EQ(page.data->rows[2][0], std::string(3355, 'h'));
    EXPECT_EQ(page.data->rows[3][0], "short");
    for (size_t r = 0; r < 3; ++r) {
        EXPECT_TRUE(page.clamped[r][0]) << r;
        EXPECT_FALSE(page.clamped[r][1]) << r;
        EXPECT_EQ(page.data->rows[r][19], "19");
    }
    EXPECT_FALSE(page.clamped[3][0]);

    const auto whole = source->refetch(page.keys[0]);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.columns.size(), 20u);
    EXPECT_EQ(whole.values[0], std::string(5000, 'a'));
    EXPECT_EQ(source->refetch(keyFor(1, {0})).values, std::vector<std::string>{accented + "\"tail"});
    EXPECT_EQ(source->refetch(keyFor(2, {0})).values, std::vector<std::string>{huge});

    // With 3,000 rows per page the cap is 559 bytes.
    EXPECT_EQ(source->first(3000).data->rows[0][0].size(), 559u);
}

TEST(CsvFileSourcePages, RowsHaveOneCellPerColumn)
{
    csvtest::ScratchDir dir;
    auto source = csvtest::openSource(dir.write("ragged.csv", "a,b,c\n1\n\n1,2,3,4\n\"x\"\"\",\"y\nz\",w"));
    const PageResult page = source->first(100);
    ASSERT_TRUE(page.ok);
    const std::vector<std::vector<std::string>> rows = {
        {"1", "", ""}, {"", "", ""}, {"1", "2", "3"}, {"x\"", "y\nz", "w"}};
    EXPECT_EQ(page.data->rows, rows);
    for (const auto& flags : page.clamped)
        EXPECT_EQ(flags, std::vector<bool>(3, false));
    EXPECT_EQ(page.data->totalRows, 4u);
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(page.token.rowOffset, 0);
    EXPECT_TRUE(page.token.valid);
    EXPECT_EQ(page.token.firstKey, 6); // "1" on the second line
    EXPECT_EQ(page.token.lastKey, 30); // the end of the file
    ASSERT_EQ(page.keys.size(), 4u);
    EXPECT_EQ(page.keys[3].ordinal, 3);
}

TEST(CsvFileSourcePages, NumericCellsOfPages)
{
    csvtest::ScratchDir dir;
    std::string text = "n,x\n";
    for (int i = 0; i < 200; ++i)
        text += std::to_string(i) + ",a\n";
    text += "+12,a\n1e3,a\n" + std::string(5000, '7') + ",a\n,a\nabc,a\n 5,a\n0x10,a\n+-5,a\ninf,a\n";
    auto source = csvtest::openSource(dir.write("numbers.csv", text));
    ASSERT_EQ(source->columns()[0].type, bso::core::ColumnType::Integer);
    const PageResult page = source->next(source->first(200).token, 200);
    ASSERT_TRUE(page.ok);
    const auto& values = page.data->numeric.byColumn.at(0);
    ASSERT_EQ(values.size(), page.data->rows.size());
    EXPECT_EQ(values[0], 12);
    EXPECT_EQ(values[1], 1000);
    EXPECT_TRUE(page.clamped[2][0]);
    EXPECT_TRUE(std::isnan(values[2])); // a cut cell is no number
    for (size_t i = 3; i < 8; ++i)
        EXPECT_TRUE(std::isnan(values[i])) << page.data->rows[i][0];
    EXPECT_TRUE(std::isinf(values[8]));
    EXPECT_EQ(page.data->numeric.byColumn.count(1), 0u);
}

TEST(CsvFileSourcePages, Navigation)
{
    csvtest::ScratchDir dir;
    auto source = csvtest::openSource(dir.write("nav.csv", csvtest::narrowRows(1001)));
    auto firstRowOf = [](const PageResult& page) { return page.data->rows.front()[0]; };

    const PageResult lastFull = source->last(500, 1000);
    ASSERT_TRUE(lastFull.ok);
    EXPECT_EQ(lastFull.token.rowOffset, 500);
    EXPECT_EQ(lastFull.data->rows.size(), 500u);
    const PageResult lastShort = source->last(500, 1001);
    ASSERT_EQ(lastShort.data->rows.size(), 1u);
    EXPECT_EQ(firstRowOf(lastShort), "1000");
    EXPECT_FALSE(lastShort.hasMore);
    EXPECT_EQ(source->last(500, 0).token.rowOffset, 0);
    for (const auto& failing : {source->last(0, 100), source->last(500, std::nullopt), source->last(500, -1)})
        EXPECT_EQ(failing.error, "Known total and valid page size required for last");

    PageToken at200;
    at200.valid = true;
    at200.rowOffset = 200;
    EXPECT_EQ(firstRowOf(source->prev(at200, 500)), "0");
    EXPECT_EQ(firstRowOf(source->next(at200, 500)), "700");
    EXPECT_EQ(source->next(PageToken(), 500).error, "Invalid page token");
    EXPECT_EQ(source->prev(PageToken(), 500).error, "Invalid page token");
    PageToken far = at200;
    far.rowOffset = std::numeric_limits<int64_t>::max() - 10;
    EXPECT_EQ(source->next(far, 500).error, "Invalid page token");
    EXPECT_EQ(source->next(at200, 0).error, "Invalid page parameters");
    EXPECT_EQ(source->next(far, -5).error, "Invalid page parameters");
    EXPECT_EQ(source->prev(far, -5).error, "Invalid page parameters");

    const PageResult beyond = source->next(lastShort.token, 500);
    ASSERT_TRUE(beyond.ok);
    EXPECT_TRUE(beyond.data->rows.empty());
    EXPECT_FALSE(beyond.token.valid);
    EXPECT_FALSE(beyond.hasMore);

    source->setCancelCheck([] { return true; });
    EXPECT_EQ(source->first(10).error, "Cancelled");
    EXPECT_EQ(source->refetch(keyFor(0)).error, "Cancelled");

    // The owner's token reaches every read of a source made with it: a
    // trigger stops the request armed before it, and the next one reads.
    auto token = std::make_shared<bso::core::CancelToken>();
    bso::parsers::CsvFileSource owned(0, token);
    ASSERT_TRUE(owned.open((dir.path() / "nav.csv").string(), 0)) << owned.error();
    EXPECT_EQ(owned.cancelToken(), token);
    token->arm({});
    token->trigger();
    EXPECT_EQ(owned.first(10).failure, bso::core::FailureKind::Cancelled);
    token->arm({});
    EXPECT_TRUE(owned.first(10).ok);
}

TEST(CsvFileSourcePages, PagesWhileIndexing)
{
    csvtest::ScratchDir dir;
    auto source = csvtest::openSource(dir.write("growing.csv", csvtest::narrowRows(40000)));
    // Rows of 16 bytes after a 4-byte header: 16,383 end inside the first chunk.
    const int64_t indexed = 16383;
    ASSERT_EQ(source->readiness(indexed - 1, 1), bso::core::IndexReadiness::Ready);
    ASSERT_EQ(source->readiness(indexed, 1), bso::core::IndexReadiness::Pending);

    const PageResult edge = source->next(source->first(indexed - 1).token, indexed - 1);
    ASSERT_TRUE(edge.ok);
    EXPECT_EQ(edge.data->rows.size(), 1u);
    EXPECT_TRUE(edge.hasMore); // more may come while indexing runs
    EXPECT_EQ(edge.data->totalRows, 0u);
    EXPECT_EQ(source->next(edge.token, indexed - 1).error, "Page range is not indexed yet");

    ASSERT_TRUE(csvtest::indexAll(*source).complete);
    const PageResult rest = source->next(edge.token, indexed - 1);
    ASSERT_TRUE(rest.ok);
    EXPECT_EQ(rest.data->rows.front()[0], std::to_string(2 * (indexed - 1)));
    EXPECT_EQ(rest.data->totalRows, 40000u);
}

// Generated files with quoted delimiters, doubled quotes, quoted line breaks,
// mixed line ends, non-ASCII text and a byte-order mark, indexed in small
// slices so that slice borders fall everywhere: every row and every span
// matches an independent reading of the same bytes. The index keeps one
// offset per block of records and finds the spans inside a block again; it
// runs with its own block and window sizes and with small ones, so that
// block starts fall on every kind of record and the offsets are read back
// from its file.
TEST(CsvFileSourcePages, AgreesWithAnIndependentReading)
{
    csvtest::ScratchDir dir;
    struct Case {
        char delimiter;
        std::string lineEnds;
        bool bom;
    };
    using Layout = csvtest::IndexLayout;
    for (const Layout& layout : {Layout{0, 0, 0, 0}, Layout{1, 2, 2, 2}, Layout{3, 5, 2, 4}, Layout{7, 1, 3, 1}})
    for (const Case& c : {Case{',', "mixed", true}, Case{'\t', "\r\n", false}, Case{',', "\r", false}}) {
        SCOPED_TRACE("records per block " + std::to_string(layout.recordsPerBlock));
        const csvtest::IndexLayoutInForce inForce(layout);
        const std::string text = (c.bom ? "\xEF\xBB\xBF" : "") +
                                 csvtest::generateCsv(12000, 6, c.delimiter, 99, c.lineEnds);
        const auto reference = csvtest::referenceRead(text, c.delimiter);
        auto source = csvtest::openSource(dir.write("gen.csv", text), c.delimiter);
        ASSERT_TRUE(csvtest::indexAll(*source, 4096).complete);
        ASSERT_EQ(source->rowCount(), int64_t(reference.size()) - 1);
        ASSERT_EQ(source->columns().size(), 6u);
        EXPECT_EQ(source->columns()[5].name, "col5");

        PageResult page = source->first(700);
        int64_t row = 0;
        while (page.ok && page.token.valid) {
            const auto& rows = page.data->rows;
            EXPECT_EQ(uint64_t(page.token.firstKey), reference[size_t(row) + 1].start);
            EXPECT_EQ(uint64_t(page.token.lastKey), reference[size_t(row + int64_t(rows.size()))].end);
            for (size_t r = 0; r < rows.size(); ++r)
                ASSERT_EQ(rows[r], reference[size_t(row) + 1 + r].fields) << "row " << row + int64_t(r);
            row += int64_t(rows.size());
            page = source->next(page.token, 700);
        }
        ASSERT_TRUE(page.ok) << page.error;
        EXPECT_EQ(row, *source->rowCount());

        // Single-row pages expose each record's span.
        for (int64_t r = 0; r < row; r += 97) {
            const PageResult one = source->prev(PageToken{0, 0, r + 1, true}, 1);
            ASSERT_TRUE(one.ok);
            EXPECT_EQ(uint64_t(one.token.firstKey), reference[size_t(r) + 1].start) << r;
            EXPECT_EQ(uint64_t(one.token.lastKey), reference[size_t(r) + 1].end) << r;
            const auto full = source->refetch(keyFor(r, {5, 0}));
            ASSERT_TRUE(full.ok);
            EXPECT_EQ(full.columns, (std::vector<int>{5, 0}));
            EXPECT_EQ(full.values[0], reference[size_t(r) + 1].fields[5]);
        }
    }
}

TEST(CsvFileSourcePages, RefetchSelectsColumnsAndKeepsItsBudget)
{
    csvtest::ScratchDir dir;
    auto source = csvtest::openSource(dir.write("four.csv", "a,b,c,d\n0,1,2,3\n"));
    const auto picked = source->refetch(keyFor(0, {3, 1, 3, 99, -1}));
    ASSERT_TRUE(picked.ok);
    EXPECT_EQ(picked.columns, (std::vector<int>{3, 1}));
    EXPECT_EQ(picked.values, (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(source->refetch(RefetchKey()).error, "Missing CSV ordinal");
    EXPECT_EQ(source->refetch(keyFor(1)).error, "Record ordinal out of range");
    EXPECT_EQ(source->refetch(keyFor(-1)).error, "Record ordinal out of range");

    // One cell just over the 64 MiB copy budget: copying it is refused,
    // copying its neighbour is not.
    // The cell is a run of NUL bytes, made by extending the file, which
    // costs no writing.
    const std::string path = dir.write("large.csv", "x,y\nsmall,");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + bso::core::kCopyBudgetBytes + 1);
    auto large = csvtest::openSource(path);
    ASSERT_TRUE(csvtest::indexAll(*large).complete);
    const auto tooLarge = large->refetch(keyFor(0));
    EXPECT_EQ(tooLarge.failure, bso::core::FailureKind::OverBudget);
    EXPECT_EQ(tooLarge.error, "Copy budget exceeded (64 MiB)");
    const auto small = large->refetch(keyFor(0, {0}));
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.values, std::vector<std::string>{"small"});
    const PageResult page = large->first(100);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.data->rows[0][1].size(), 4096u);
    EXPECT_TRUE(page.clamped[0][1]);
}

// Random bytes (NULs, stray quotes, invalid UTF-8) are text like any other:
// the file opens, every page reads, and cut cells end on a character border
// where there is one to find.
TEST(CsvFileSourcePages, BinaryGarbageAndInvalidUtf8)
{
    csvtest::ScratchDir dir;
    std::mt19937 random(3);
    std::string garbage = "h\n";
    for (int i = 0; i < 300000; ++i)
        garbage += static_cast<char>(random() % 256);
    auto source = csvtest::openSource(dir.write("garbage.bin", garbage));
    ASSERT_TRUE(csvtest::indexAll(*source).complete);
    int64_t rows = 0;
    for (PageResult page = source->first(3000); page.token.valid; page = source->next(page.token, 3000)) {
        ASSERT_TRUE(page.ok) << page.error;
        rows += int64_t(page.data->rows.size());
        for (const auto& key : page.keys)
            ASSERT_TRUE(source->refetch(key).ok);
    }
    EXPECT_EQ(rows, *source->rowCount());

    // 5,000 continuation bytes read as UTF-8 (they are no UTF-8, so only
    // when chosen): no character start to move back to.
    const std::string loose = "a\n" + std::string(5000, '\x80') + "\n";
    bso::core::TextReadChoice utf8;
    utf8.encoding = bso::core::TextEncoding::Utf8;
    auto looseSource = csvtest::openSource(dir.write("loose.csv", loose), 0, utf8);
    const PageResult page = looseSource->first(3000);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.data->rows[0][0].size(), 4096u);
}
