// What a page says of NULL cells, views paged as tables without rowid, and
// one cell read on its own: a text whole, a NULL, a BLOB's size and first
// bytes without the rest of it.
#include "SqliteTestDb.h"

#include "core/Budgets.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace bso::parsers;
using namespace bso::parsers::testing;
using bso::core::CellContent;
using bso::core::CellValueKind;
using bso::core::FailureKind;
using bso::core::PageResult;

namespace {

// Rows with a NULL, an empty text, a zero and a BLOB side by side, in a
// table with rowid and in one keyed without.
void writeMixedCells(const std::string& path)
{
    runSql(path, R"sql(
        CREATE TABLE mixed(id INTEGER PRIMARY KEY, a TEXT, b INTEGER, c BLOB);
        INSERT INTO mixed VALUES (1, NULL, 0, x'00'), (2, '', NULL, NULL), (3, 'x', 1, x'');
        CREATE TABLE keyed(k TEXT NOT NULL PRIMARY KEY, a TEXT, c BLOB) WITHOUT ROWID;
        INSERT INTO keyed VALUES ('one', NULL, x'0A0B0C'), ('two', '', NULL);
    )sql");
}

std::vector<std::vector<bool>> nullsOf(const PageResult& page)
{
    std::vector<std::vector<bool>> out;
    for (size_t r = 0; r < page.data->rows.size(); ++r) {
        std::vector<bool> row;
        for (size_t c = 0; c < page.data->columns.size(); ++c)
            row.push_back(page.data->isNull(r, c));
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST(SqliteTableSourceCells, PagesMarkNullCellsApartFromEmptyText)
{
    TempDir dir;
    const std::string path = dir.file("mixed.db");
    writeMixedCells(path);
    SqliteTableSource mixed;
    ASSERT_TRUE(mixed.open(path, "mixed"));
    PageResult first = mixed.first(2);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.data->rows[1][1], "") << "NULL and empty text both show no text";
    EXPECT_EQ(nullsOf(first),
              (std::vector<std::vector<bool>> {{false, true, false, false}, {false, false, true, true}}));
    // A page read backwards keeps each row's flags with the row.
    const PageResult second = mixed.next(first.token, 2);
    const PageResult back = mixed.prev(second.token, 2);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(nullsOf(back), nullsOf(first));
    EXPECT_TRUE(second.data->nulls.empty()) << "a page without NULLs carries no flags";

    SqliteTableSource keyed;
    ASSERT_TRUE(keyed.open(path, "keyed"));
    const PageResult rows = keyed.first(10);
    ASSERT_TRUE(rows.ok) << rows.error;
    EXPECT_EQ(nullsOf(rows), (std::vector<std::vector<bool>> {{false, true, false}, {false, false, true}}));
}

TEST(SqliteTableSourceCells, AViewPagesByOffsetWithoutRefetch)
{
    TempDir dir;
    const std::string path = dir.file("view.db");
    runSql(path, R"sql(
        CREATE TABLE n(id INTEGER PRIMARY KEY, v TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 250)
        INSERT INTO n SELECT i, 'v' || i FROM c;
        CREATE VIEW odd AS SELECT id, v, NULL AS missing FROM n WHERE id % 2 = 1;
    )sql");
    SqliteTableSource view;
    ASSERT_TRUE(view.open(path, "odd")) << view.error();
    EXPECT_FALSE(view.canRefetch());
    const PageResult first = view.first(100);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_TRUE(first.keys.empty());
    EXPECT_EQ(first.data->rows.front()[0], "1");
    EXPECT_TRUE(first.data->isNull(0, 2));
    const PageResult second = view.next(first.token, 100);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.token.rowOffset, 100);
    EXPECT_EQ(second.data->rows.front()[0], "201");
    const PageResult last = view.last(100, 125);
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(last.data->rows.size(), 25u);
    EXPECT_EQ(last.data->rows.back()[0], "249");
}

TEST(SqliteTableSourceCells, ReadsOneCellWholeWithItsKind)
{
    TempDir dir;
    const std::string path = dir.file("cells.db");
    writeMixedCells(path);
    // A BLOB of 10,000 bytes starting 01 02 00, written as a literal.
    runSql(path,
           "CREATE TABLE docs(id INTEGER PRIMARY KEY, body TEXT, data BLOB);"
           "INSERT INTO docs VALUES (1, (SELECT replace(hex(zeroblob(5000)), '00', 'ab')), x'0102"
               + std::string(2 * 9998, '0') + "');");
    SqliteTableSource docs;
    ASSERT_TRUE(docs.open(path, "docs"));
    const PageResult page = docs.first(10);
    ASSERT_TRUE(page.ok);
    ASSERT_TRUE(page.clamped[0][1]);

    const CellContent body = docs.readCell(page.keys[0], 1, 4096);
    ASSERT_TRUE(body.ok) << body.error;
    EXPECT_EQ(body.kind, CellValueKind::Text);
    EXPECT_EQ(body.content.size(), 10000u) << "a text comes whole, not cut at the page's cap";

    const CellContent data = docs.readCell(page.keys[0], 2, 4096);
    ASSERT_TRUE(data.ok) << data.error;
    EXPECT_EQ(data.kind, CellValueKind::Blob);
    EXPECT_EQ(data.blobBytes, 10000u);
    ASSERT_EQ(data.content.size(), 4096u) << "no more than the bytes asked for";
    EXPECT_EQ(data.content.substr(0, 3), std::string("\x01\x02\x00", 3));

    // Rowid and key addressing, NULL against empty text, a BLOB of the
    // keyed table, a generated text and BLOB (no incremental handle opens
    // on them).
    runSql(path, "CREATE TABLE made(id INTEGER PRIMARY KEY, a TEXT, b TEXT GENERATED ALWAYS AS (a || '!'),"
                 "                   c BLOB GENERATED ALWAYS AS (CAST(a || 'yz' AS BLOB)));"
                 "INSERT INTO made(id, a) VALUES (1, 'x');");
    SqliteTableSource mixed, keyed, made;
    ASSERT_TRUE(mixed.open(path, "mixed"));
    ASSERT_TRUE(keyed.open(path, "keyed"));
    ASSERT_TRUE(made.open(path, "made"));
    const PageResult mixedPage = mixed.first(10), keyedPage = keyed.first(10), madePage = made.first(10);
    const struct {
        const char* label;
        CellContent cell;
        CellValueKind kind;
        std::string content;
        uint64_t blobBytes;
    } cases[] = {
        {"NULL", mixed.readCell(mixedPage.keys[0], 1, 4096), CellValueKind::Null, "", 0},
        {"empty text", mixed.readCell(mixedPage.keys[1], 1, 4096), CellValueKind::Text, "", 0},
        {"integer", mixed.readCell(mixedPage.keys[0], 2, 4096), CellValueKind::Text, "0", 0},
        {"empty BLOB", mixed.readCell(mixedPage.keys[2], 3, 4096), CellValueKind::Blob, "", 0},
        {"keyed BLOB", keyed.readCell(keyedPage.keys[0], 2, 2), CellValueKind::Blob, "\x0A\x0B", 3},
        {"keyed NULL", keyed.readCell(keyedPage.keys[1], 2, 4096), CellValueKind::Null, "", 0},
        {"generated text", made.readCell(madePage.keys[0], 2, 4096), CellValueKind::Text, "x!", 0},
        {"generated BLOB", made.readCell(madePage.keys[0], 3, 2), CellValueKind::Blob, "xy", 3},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.cell.ok) << c.label << ": " << c.cell.error;
        EXPECT_EQ(c.cell.kind, c.kind) << c.label;
        EXPECT_EQ(c.cell.content, c.content) << c.label;
        EXPECT_EQ(c.cell.blobBytes, c.blobBytes) << c.label;
    }
}

TEST(SqliteTableSourceCells, CellReadFailuresHaveTheirKind)
{
    TempDir dir;
    const std::string path = dir.file("cells.db");
    writeMixedCells(path);
    runSql(path, "CREATE VIEW v AS SELECT * FROM mixed;");
    SqliteTableSource mixed, view, unopened;
    ASSERT_TRUE(mixed.open(path, "mixed"));
    ASSERT_TRUE(view.open(path, "v"));
    const PageResult page = mixed.first(10);
    bso::core::RefetchKey gone;
    gone.rowid = 99;
    const struct {
        const char* label;
        CellContent cell;
        FailureKind kind;
    } cases[] = {
        {"not open", unopened.readCell(page.keys[0], 1, 16), FailureKind::InvalidInput},
        {"no such column", mixed.readCell(page.keys[0], 4, 16), FailureKind::InvalidInput},
        {"a view has no row key", view.readCell({}, 1, 16), FailureKind::InvalidInput},
        {"row deleted", mixed.readCell(gone, 1, 16), FailureKind::SourceChanged},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.cell.ok) << c.label;
        EXPECT_EQ(c.cell.failure, c.kind) << c.label << ": " << c.cell.error;
    }
}

namespace {

long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

constexpr int64_t kHugeBlobBytes = int64_t(200) << 20;
// A text just over the copy budget.
constexpr int64_t kHugeTextBytes = int64_t(bso::core::kCopyBudgetBytes) + 1;

// Reads the first 4 KiB of the huge BLOB, then asks for the huge text; the
// exit code: 0, 10 (no open), 11 (wrong answer), 12 (a value was loaded:
// memory grew by 50 MiB or more).
int readHugeValues(const std::string& path)
{
    const long before = peakResidentKiB();
    SqliteTableSource source;
    if (!source.open(path, "t"))
        return 10;
    // By its key, without a page: a page would load the text to show its
    // start.
    bso::core::RefetchKey key;
    key.rowid = 1;
    const CellContent blob = source.readCell(key, 1, 4096);
    if (!blob.ok || blob.blobBytes != uint64_t(kHugeBlobBytes) || blob.content.size() != 4096)
        return 11;
    const CellContent text = source.readCell(key, 2, 4096);
    if (text.ok || text.failure != FailureKind::OverBudget)
        return 11;
    return peakResidentKiB() - before < 50 * 1024 ? 0 : 12;
}

} // namespace

// The head of a BLOB of 200 MiB is read without the rest of it, and a text
// over the copy budget is refused unread: the process that reads them stays
// far below their size (measured in a process of its own, so that nothing
// else this test program did counts).
TEST(SqliteTableSourceCells, HugeValuesAreMeasuredBeforeTheyAreRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "peak memory is read from /proc";
#else
    TempDir dir;
    const std::string path = dir.file("huge.db");
    runSql(path,
           "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB, body TEXT); INSERT INTO t VALUES(1, zeroblob("
               + std::to_string(kHugeBlobBytes) + "), NULL);"
               + "UPDATE t SET body = substr(hex(zeroblob(" + std::to_string(kHugeTextBytes / 2 + 1) + ")), 1, "
               + std::to_string(kHugeTextBytes) + ");");
    EXPECT_EXIT(std::_Exit(readHugeValues(path)), ::testing::ExitedWithCode(0), "")
        << "10: no open, 11: wrong answer, 12: a value was loaded";
#endif
}
