// The table list of a database: which tables, their notes and summaries, and
// the failures.
#include "SqliteTestDb.h"

#include "core/ParserRegistry.h"
#include "parsers/sqlite/SqliteParser.h"
#include "parsers/sqlite/SqliteTableDescription.h"

#include <gtest/gtest.h>

using namespace bso::parsers;
using namespace bso::parsers::testing;
using bso::core::ParseInput;
using bso::core::TableParseResult;

namespace {

// Without a table name the parse lists the database. With one it ends in an error, which the
// failure cases below rely on.
TableParseResult parseFile(const std::string& path, std::string_view tableName = {})
{
    ParseInput input;
    input.path = path;
    input.tableName = tableName;
    // A new parser for each call, so a second parse of the same path carries nothing over from the
    // first.
    return SqliteParser().parse(input);
}

} // namespace

TEST(SqliteParser, RegisteredForEveryDatabaseExtension)
{
    // The last two spellings show that the lookup ignores case.
    for (const char* extension : {"sqlite", "sqlite3", "db", "db3", "sl3", "DB3", "Sqlite"}) {
        auto parser = bso::core::ParserRegistry::instance().createParser(extension);
        ASSERT_NE(parser, nullptr) << extension;
        EXPECT_EQ(parser->format_name(), "SQLite");
        EXPECT_EQ(parser->library_credit(), "SQLite 3");
        EXPECT_EQ(parser->input_kind(), bso::core::ParseInputKind::Path);
    }
}

TEST(SqliteParser, ListsUserTablesInNameOrderWithNotesAndSummaries)
{
    TempDir dir;
    const std::string path = dir.file("shop.db");
    // AUTOINCREMENT and ANALYZE make SQLite create tables of its own, and UNIQUE an index of its
    // own; none of them may show up. The default 'a -- b' holds dashes that are no comment. The
    // real comment after c5 needs the line break, or it would swallow the closing bracket.
    runSql(path, R"sql(
        CREATE TABLE orders(id INTEGER PRIMARY KEY AUTOINCREMENT, total REAL /* yearly sales */);
        CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT DEFAULT 'a -- b', c1, c2, c3, c4, c5 -- customers
        );
        CREATE INDEX idx_name ON customers(name);
        CREATE INDEX idx_c1 ON customers(c1);
        CREATE TABLE codes(code TEXT UNIQUE, label);
        CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
        INSERT INTO orders(total) VALUES (1.5);
        ANALYZE;
    )sql");

    const TableParseResult result = parseFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.error.empty());
    // sqlite_sequence and sqlite_stat1 are SQLite's own; the view follows
    // the tables.
    EXPECT_EQ(result.tables, (std::vector<std::string>{"codes", "customers", "orders", "big_orders"}));
    using bso::core::TableKind;
    // Kinds, notes and summaries run parallel to the names: entry i of each belongs to table i.
    EXPECT_EQ(result.tableKinds,
              (std::vector<TableKind>{TableKind::Table, TableKind::Table, TableKind::Table, TableKind::View}));
    EXPECT_EQ(result.tableNotes, (std::vector<std::string>{"", "customers", "yearly sales", ""}));
    ASSERT_EQ(result.tableSummaries.size(), 4u);
    // Only an automatic index: no index line. A column without type: bare name.
    EXPECT_EQ(result.tableSummaries[0], "Columns (2): code (TEXT), label");
    // Six of the seven columns are shown and c5 is only counted. The indexes come in name order,
    // although idx_name was created first.
    EXPECT_EQ(result.tableSummaries[1], "Columns (7): id (INTEGER) [PK], name (TEXT), c1, c2, c3, c4 ... (+1)\n"
                                        "Indexes: idx_c1, idx_name");
    EXPECT_EQ(result.tableSummaries[2], "Columns (2): id (INTEGER) [PK], total (REAL)");
    // The view's columns take their types from orders, but id carries no [PK] here, as a view has
    // no key.
    EXPECT_EQ(result.tableSummaries[3], "Columns (2): id (INTEGER), total (REAL)");
    // A listing carries names and descriptions only, no rows.
    EXPECT_EQ(result.table, nullptr);
    EXPECT_TRUE(result.warning.empty());
}

TEST(SqliteParser, ListsTablesWithHostileNames)
{
    TempDir dir;
    const std::string path = dir.file("names.db");
    // Names with quotes, spaces, keywords, comment marks and letters beyond ASCII: each must
    // survive being quoted again when its columns are read.
    runSql(path, R"sql(
        CREATE TABLE "we""ird"(x INTEGER);
        CREATE TABLE "with space"("col umn" TEXT);
        CREATE TABLE "select"("from" INT);
        CREATE TABLE "a--b"(x -- real note
        );
        CREATE TABLE "naïve ünïcode"(x);
        CREATE TABLE sqlitex(x);
        CREATE TABLE "SQLiteStudio"(x);
        CREATE TABLE "x/*y"(z /* block note */);
    )sql");

    // The names are expected in byte order, where capitals precede small letters, so SQLiteStudio
    // comes before a--b.
    const TableParseResult result = parseFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    // Only names beginning with "sqlite_" are SQLite's own: user tables that
    // merely start with "sqlite" are listed.
    EXPECT_EQ(result.tables, (std::vector<std::string>{"SQLiteStudio", "a--b", "naïve ünïcode", "select", "sqlitex",
                                                       "we\"ird", "with space", "x/*y"}));
    EXPECT_EQ(result.tableNotes, (std::vector<std::string>{"", "real note", "", "", "", "", "", "block note"}));
    EXPECT_EQ(result.tableSummaries[3], "Columns (1): from (INT)");
    EXPECT_EQ(result.tableSummaries[5], "Columns (1): x (INTEGER)");
    EXPECT_EQ(result.tableSummaries[6], "Columns (1): col umn (TEXT)");
}

TEST(SqliteParser, ViewsAreListedAfterTablesEvenWithoutTables)
{
    TempDir dir;
    const std::string path = dir.file("views.db");
    // b_view is created before a_view, so the expected order can only come from sorting. The
    // semicolon on its own line keeps the comment inside the statement.
    runSql(path, R"sql(
        CREATE TABLE t(a);
        CREATE VIEW b_view AS SELECT 1 AS one;
        CREATE VIEW a_view AS SELECT 2 AS two -- the second
        ;
    )sql");
    using bso::core::TableKind;
    TableParseResult result = parseFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    // Fatal on a mismatch, because the notes are indexed below.
    ASSERT_EQ(result.tables, (std::vector<std::string>{"t", "a_view", "b_view"}));
    EXPECT_EQ(result.tableKinds, (std::vector<TableKind>{TableKind::Table, TableKind::View, TableKind::View}));
    EXPECT_EQ(result.tableNotes[1], "the second");

    // Both views select constants, so they still work once t is gone.
    runSql(path, "DROP TABLE t;");
    result = parseFile(path);
    ASSERT_TRUE(result.ok) << "a database of views alone is listed: " << result.error;
    EXPECT_EQ(result.tables, (std::vector<std::string>{"a_view", "b_view"}));
    EXPECT_EQ(result.tableKinds, (std::vector<TableKind>{TableKind::View, TableKind::View}));
}

TEST(SqliteParser, FailuresCarryTheirText)
{
    TempDir dir;
    // To SQLite a file of zero bytes is a valid database without tables, so this case fails for
    // want of tables and not at the open.
    writeFile(dir.file("empty.db"), "");
    writeFile(dir.file("text.db"), "just some text, not a database\n");
    runSql(dir.file("ok.db"), "CREATE TABLE t(a);");

    const struct {
        std::string path;
        std::string tableName;
        std::string error;
    } cases[] = {
        {dir.file("empty.db"), "", "No user tables found in this SQLite database"},
        {dir.file("text.db"), "", "file is not a database"},
        {dir.file("missing.db"), "", "unable to open database file"},
        {dir.file("ok.db"), "t", "SQLite table data is loaded by the paged table source"},
        // The open is checked first: a bad file reports its own failure.
        {dir.file("text.db"), "t", "file is not a database"},
    };
    // Non-fatal checks let the remaining cases run after one fails, and the path in the message
    // tells which it was.
    for (const auto& c : cases) {
        const TableParseResult result = parseFile(c.path, c.tableName);
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        EXPECT_TRUE(result.tables.empty()) << c.path;
    }
}

// Covers the four ways SQLite quotes: single and double quotes, brackets and backticks. A doubled
// quote does not end the quoted part, so 'it''s -- not' is passed over whole and the note is
// "yes". An open literal hides the rest of the text, while an open block comment still gives its
// note. Blanks around a note are trimmed, and a later comment is ignored.
TEST(SqliteTableNote, TakesTheFirstCommentOutsideQuotes)
{
    const struct {
        const char* sql;
        const char* note;
    } cases[] = {
        {nullptr, ""},
        {"CREATE TABLE t(a)", ""},
        {"CREATE TABLE t(a TEXT DEFAULT 'x -- y') -- customers", "customers"},
        {"CREATE TABLE t(a) /* yearly sales */", "yearly sales"},
        {"CREATE TABLE t(a) --  padded \t\r\nCHECK(1) -- second", "padded"},
        {"CREATE TABLE t(a) /* unterminated", "unterminated"},
        {"CREATE TABLE t(a DEFAULT 'it''s -- not') -- yes", "yes"},
        {"CREATE TABLE t(a DEFAULT 'open -- literal", ""},
        {"CREATE TABLE \"a--b\"(x)", ""},
        {"CREATE TABLE \"q\"\"--\"(x) -- after", "after"},
        {"CREATE TABLE [a--b](x) /* bracketed */", "bracketed"},
        {"CREATE TABLE `a/*b`(x)", ""},
        {"CREATE TABLE t(a) --   ", ""},
    };
    // The message needs its own text for the null case, as a null pointer cannot be printed as a
    // string.
    for (const auto& c : cases)
        EXPECT_EQ(tableNoteFromSql(c.sql), c.note) << (c.sql ? c.sql : "(null)");
}

TEST(SqliteTableSummary, ShowsSixColumnsThenACount)
{
    const std::vector<std::string> six = {"a", "b", "c", "d", "e", "f"};
    std::vector<std::string> eight = {"id (INTEGER) [PK]", "name (TEXT)", "a", "b", "c", "d", "e", "f"};
    // Exactly six columns is the limit: all are shown, with no dots and no count.
    EXPECT_EQ(tableSummary(six, {}), "Columns (6): a, b, c, d, e, f");
    // Two columns past the limit: 8 - 6 gives (+2).
    EXPECT_EQ(tableSummary(eight, {"idx_name"}),
              "Columns (8): id (INTEGER) [PK], name (TEXT), a, b, c, d ... (+2)\nIndexes: idx_name");
    // An empty part leaves out its line and the line break too, so nothing at all gives an empty
    // text.
    EXPECT_EQ(tableSummary({}, {"i1", "i2"}), "Indexes: i1, i2");
    EXPECT_EQ(tableSummary({}, {}), "");
}
