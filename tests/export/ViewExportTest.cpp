// Saving a view: the file read back gives the view's rows and whole cells
// (CSV and SQLite sources; sorted and filtered views; cells a page cuts);
// every failure leaves an existing target as it was and no part file; and
// the number literals the typed formats write.
#include "export/ViewExport.h"
#include "export/NumberLiteral.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include "../parsers/sqlite/SqliteTestDb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace bso::exporting {
namespace {

using parsers::testing::folderListing;
using parsers::testing::readFile;
using parsers::testing::runSql;
using parsers::testing::TempDir;
using parsers::testing::writeFile;
using Rows = std::vector<std::vector<std::string>>;

// Every row of the view with its cells whole, page by page.
Rows viewRows(core::ITableSource& source)
{
    Rows rows;
    // A failed page, the first or a later one, leaves the loop with ok false; the check after the
    // loop reports it, so a broken read is not taken for a short view.
    core::PageResult page = source.first(500);
    while (page.ok) {
        for (size_t r = 0; r < page.data->rows.size(); ++r) {
            std::vector<std::string> row = page.data->rows[r];
            // The clamped list may be shorter than the page's rows; a row past its end counts as
            // uncut.
            const bool cut = r < page.clamped.size()
                && std::find(page.clamped[r].begin(), page.clamped[r].end(), true) != page.clamped[r].end();
            if (cut) {
                const core::RefetchResult whole = source.refetch(page.keys[r]);
                EXPECT_TRUE(whole.ok) << whole.error;
                // The refetch gives column indexes beside its values, so each value overwrites the
                // cell at its own index, and a column it does not name keeps the page's text.
                for (size_t k = 0; k < whole.columns.size(); ++k)
                    row[static_cast<size_t>(whole.columns[k])] = whole.values[k];
            }
            rows.push_back(std::move(row));
        }
        // An empty page ends the reading even when hasMore is set, or the loop might ask for the
        // same place for ever.
        if (!page.hasMore || page.data->rows.empty())
            break;
        page = source.next(page.token, 500);
    }
    EXPECT_TRUE(page.ok) << page.error;
    return rows;
}

// The header and rows of a CSV file as our own reader reads them.
Rows csvRows(const std::string& path, char delimiter)
{
    parsers::CsvFileSource csv(delimiter);
    EXPECT_TRUE(csv.open(path, delimiter)) << csv.error();
    // Indexes up to 16 MiB (1 << 24 bytes) a call until the index is complete, so the rows are
    // read from a fully indexed file.
    while (!csv.advanceIndex(1 << 24, {}).complete) { }
    // The inner braces make one empty row, which front() needs to take the column names.
    Rows rows {{}};
    for (const core::ColumnMeta& column : csv.columns())
        rows.front().push_back(column.name);
    for (auto& row : viewRows(csv))
        rows.push_back(std::move(row));
    return rows;
}

// Starts the save and advances it until its progress says complete, returning the first failure
// met. The export is owned here and destroyed on return, so callers look at the folder only once
// it is gone. The progress is filled on success alone.
core::Failure saveAll(core::ITableSource& source, const ExportRequest& request, ExportProgress* progress = nullptr)
{
    core::Result<std::unique_ptr<ViewExport>> started = ViewExport::start(source, request);
    if (!started)
        return started.failure();
    ViewExport& save = *started.value();
    while (!save.progress().complete) {
        if (core::Failure failed = save.advance(3); failed.failed())
            return failed;
    }
    if (progress)
        *progress = save.progress();
    return {};
}

// A semicolon file with decimal commas, quotes, line breaks, tabs and
// non-ASCII text, and a cell longer than a page shows.
std::string trickyCsv(const std::string& path)
{
    std::string csv = "id;city;amount;note\n";
    for (int i = 1; i <= 5000; ++i) {
        // The test for 7 comes first, so row 35 gets the quoted note and not the tab. Read back,
        // that note is: says "hi", a line break, then; leaves.
        std::string note = i % 7 == 0 ? "\"says \"\"hi\"\"\nthen; leaves\"" : i % 5 == 0 ? "tab\there" : "plain";
        if (i == 4321)
            note = std::string(3 << 20, 'x');
        // Row 21 begins 21;日本;21,21; and its amount is one cell here, but holds the delimiter of
        // the comma file it is saved to, so the save must quote it.
        csv += std::to_string(i) + ";" + (i % 3 ? "Zürich" : "日本") + ";" + std::to_string(i) + ","
            + std::to_string(i % 100) + ";" + note + "\n";
    }
    writeFile(path, csv);
    return path;
}

TEST(ViewExport, ASavedViewReadsBackAsTheViewShowsIt)
{
    // Declared before the sources, so it is destroyed after them, when they no longer hold files
    // in the folder.
    TempDir dir;
    parsers::CsvFileSource csv(';');
    ASSERT_TRUE(csv.open(trickyCsv(dir.file("in.csv")), ';')) << csv.error();
    while (!csv.advanceIndex(1 << 24, {}).complete) { }
    // The same file opened, its index not taken yet.
    parsers::CsvFileSource unindexed(';');
    ASSERT_TRUE(unindexed.open(dir.file("in.csv"), ';')) << unindexed.error();
    // 3000 rows take several pages of 500. The reals are eighths, exact in binary (row 1 holds
    // 0.125), and every ninth text has a comma, quotes and a CR LF inside the cell.
    runSql(dir.file("in.db"), R"sql(
        CREATE TABLE t(id INTEGER PRIMARY KEY, r REAL, s TEXT, b BLOB);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)
        INSERT INTO t SELECT i, CASE WHEN i % 4 = 0 THEN NULL ELSE i / 8.0 END,
            CASE WHEN i % 9 = 0 THEN 'a,"b"' || char(13, 10) || 'c' ELSE 'é' || i END, x'00ff' FROM c;
    )sql");
    parsers::SqliteTableSource sqlite;
    ASSERT_TRUE(sqlite.open(dir.file("in.db"), "t")) << sqlite.error();

    struct Case {
        const char* name;
        core::ITableSource& source;
        // Where the view's rows are read for comparison.
        core::ITableSource& reference;
        // Runs before both the reference read and the save, so the two see the same sort or
        // filter.
        std::function<void()> arrange;
        // Empty means all columns in the source's order; otherwise these indexes, in this order.
        std::vector<int> columns;
        bool crlf;
    };
    // The order matters: sorting leaves csv sorted for what follows, and the first case compares a
    // source in file order with csv, so it must run before the sorted one.
    const Case cases[] = {
        {"the CSV file before its index is taken", unindexed, csv, [] {}, {}, false},
        {"the CSV file as it is", csv, csv, [] {}, {}, false},
        {"the CSV file sorted by city, three columns in another order", csv, csv,
         [&] { ASSERT_TRUE(csv.sort(1, false, {}).ok); }, {3, 0, 2}, true},
        {"a SQLite table filtered", sqlite, sqlite,
         [&] {
             // Keeps rows such as é1 and é10; those with the quoted text, like row 18, drop out.
             core::MatchRules rules {"é1"};
             ASSERT_FALSE(sqlite.search(parsers::testing::matcherFor(rules), {}).failed());
         },
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        Rows expected {{}};
        for (const core::ColumnMeta& column : c.reference.columns())
            expected.front().push_back(column.name);
        for (auto& row : viewRows(c.reference))
            expected.push_back(std::move(row));
        // The header alone is one row, so this makes sure the comparison covers at least one data
        // row.
        ASSERT_GT(expected.size(), 1u);
        if (!c.columns.empty()) {
            // The header is row 0 and is rearranged with the rest: 3, 0, 2 turns id, city, amount,
            // note into note, id, amount.
            for (auto& row : expected) {
                std::vector<std::string> chosen;
                for (const int column : c.columns)
                    chosen.push_back(row[static_cast<size_t>(column)]);
                row = std::move(chosen);
            }
        }
        ExportRequest request;
        // The cases share one target, so from the second on a save replaces an existing file.
        request.target = dir.file("out.csv");
        request.columns = c.columns;
        request.options.crlf = c.crlf;
        ExportProgress progress;
        const core::Failure saved = saveAll(c.source, request, &progress);
        ASSERT_FALSE(saved.failed()) << saved.text;
        EXPECT_TRUE(progress.complete);
        // The progress counts data rows only, so the header is taken off.
        EXPECT_EQ(progress.rows, int64_t(expected.size()) - 1);
        // Read with a comma even though the input uses semicolons: the saved file has the format's
        // own delimiter, not the source's.
        EXPECT_EQ(csvRows(request.target, ','), expected);
        EXPECT_EQ(readFile(request.target).ends_with("\r\n"), c.crlf);
    }
}

// Each case makes the save fail or stop somewhere; the target, which holds
// "before", must be as it was and the folder hold nothing new.
TEST(ViewExport, AFailureOrACancelLeavesTheTargetAsItWasAndNoPartFile)
{
    TempDir dir;
    // 20000 texts of 1000 digits make about 20 MB, enough to still be unfinished after a step or
    // two and to pass the 1 MiB size limit set below.
    runSql(dir.file("in.db"), R"sql(
        CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)
        INSERT INTO t SELECT i, printf('%01000d', i) FROM c;
    )sql");
    const std::string target = dir.file("out.csv");
    // Made before any listing is taken, so it counts as part of the folder's expected contents.
    std::filesystem::create_directory(dir.file("folder"));

    struct Case {
        const char* name;
        std::string target;
        // Runs the save its own way; the failure it met.
        std::function<core::Failure(parsers::SqliteTableSource&, ExportRequest&)> run;
        core::FailureKind kind;
        const char* says;
    };
    const auto whole
        = [](parsers::SqliteTableSource& source, ExportRequest& request) { return saveAll(source, request); };
    const Case cases[] = {
        {"a missing folder", dir.file("missing/out.csv"), whole, core::FailureKind::InvalidInput, "does not exist"},
        {"a folder as the target", dir.file("folder"), whole, core::FailureKind::InvalidInput, "is a folder"},
        {"the viewed file, by another path", dir.file("folder/../in.db"), whole, core::FailureKind::InvalidInput,
         "open in the viewer"},
        {"a cancel after two steps", target,
         [](parsers::SqliteTableSource& source, ExportRequest& request) {
             core::Result<std::unique_ptr<ViewExport>> save = ViewExport::start(source, request);
             EXPECT_TRUE(save.ok());
             EXPECT_FALSE(save.value()->advance(2).failed());
             save.value()->cancel();
             // The cancel itself reports nothing here, so this stands in to satisfy the shared
             // checks of kind and text; what the case really tests is the target and the listing
             // afterwards.
             return core::Failure {core::FailureKind::Cancelled, "cancelled"};
         },
         core::FailureKind::Cancelled, "cancelled"},
        {"the table changed while it was saved", target,
         [&dir](parsers::SqliteTableSource& source, ExportRequest& request) {
             core::Result<std::unique_ptr<ViewExport>> save = ViewExport::start(source, request);
             EXPECT_TRUE(save.ok());
             // One step first, so the save is under way with the old columns when the table gains
             // another.
             EXPECT_FALSE(save.value()->advance(1).failed());
             runSql(dir.file("in.db"), "ALTER TABLE t ADD COLUMN extra TEXT");
             return save.value()->advance(100);
         },
         core::FailureKind::SourceChanged, "changed"},
#ifndef _WIN32
        {"a file over the size the system allows", target,
         [](parsers::SqliteTableSource& source, ExportRequest& request) {
             // As a full disk does: the write fails part way.
             struct rlimit before { };
             getrlimit(RLIMIT_FSIZE, &before);
             struct rlimit limited = before;
             // Only the soft limit is lowered; with the hard one left alone, the process may raise
             // it again afterwards.
             limited.rlim_cur = 1 << 20;
             // By default SIGXFSZ ends the process. Ignored, it lets the write return an error
             // instead, so it must be ignored before the limit is set and restored only after the
             // limit is lifted.
             const auto previous = std::signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &limited);
             const core::Failure failed = saveAll(source, request);
             setrlimit(RLIMIT_FSIZE, &before);
             std::signal(SIGXFSZ, previous);
             return failed;
         },
         core::FailureKind::Io, "the disk is full or the file is too large"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(target, "before");
        // Taken after the target is written, so out.csv is in it and any further name is something
        // the save left behind.
        const std::vector<std::string> listing = folderListing(dir.path());
        // Opened afresh for each case, since one of them alters the table.
        parsers::SqliteTableSource source;
        ASSERT_TRUE(source.open(dir.file("in.db"), "t")) << source.error();
        ExportRequest request;
        request.target = c.target;
        // The path in the case is spelled folder/../in.db and this one is not, so comparing the
        // two as plain text would miss that they are the same file.
        request.heldFiles = {dir.file("in.db")};
        const core::Failure failed = c.run(source, request);
        EXPECT_EQ(failed.kind, c.kind) << failed.text;
        EXPECT_NE(failed.text.find(c.says), std::string::npos) << failed.text;
        EXPECT_EQ(readFile(target), "before");
        EXPECT_EQ(folderListing(dir.path()), listing);
        // Only the first pass creates the table; later ones find it there and change nothing.
        runSql(dir.file("in.db"), "CREATE TABLE IF NOT EXISTS keep(x)");
    }
#ifndef _WIN32
    // A folder the user may not write in (root may write anywhere).
    if (geteuid() != 0) {
        // Read and execute stay, so the folder can still be listed below, while creating a file in
        // it needs the write permission taken away.
        std::filesystem::permissions(dir.file("folder"),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        parsers::SqliteTableSource source;
        ASSERT_TRUE(source.open(dir.file("in.db"), "t")) << source.error();
        ExportRequest request;
        request.target = dir.file("folder/out.csv");
        const core::Failure failed = saveAll(source, request);
        EXPECT_EQ(failed.kind, core::FailureKind::Io);
        EXPECT_NE(failed.text.find("Cannot write in the folder"), std::string::npos) << failed.text;
        EXPECT_TRUE(folderListing(dir.file("folder")).empty());
        std::filesystem::permissions(dir.file("folder"), std::filesystem::perms::owner_all);
    }
#endif
}

// A text that is already a JSON number is kept as it stands, otherwise the value is written.
// 9007199254740993 is 2^53 + 1, which no double holds, so going through the value would change its
// last digit; 1,5 is not JSON and becomes 1.5.
TEST(NumberLiteral, KeepsANumbersTextElseWritesTheValueReadBack)
{
    struct Case {
        const char* text;
        double value;
        const char* literal;
    };
    // 1e400 is well-formed JSON but reads as infinity, and gives an empty literal like NaN: a
    // value that is not finite wins over the text's form.
    const Case cases[] = {
        {"42", 42, "42"},
        {"9007199254740993", 9007199254740992.0, "9007199254740993"},
        {"-0.5e-3", -0.0005, "-0.5e-3"},
        {"1,5", 1.5, "1.5"},
        {"+7", 7, "7"},
        {" 7", 7, "7"},
        {"007", 7, "7"},
        {"1.", 1, "1"},
        {"1e400", HUGE_VAL, ""},
        {"NaN", NAN, ""},
        {"1.0e+20", 1e20, "1.0e+20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberLiteral(c.text, c.value), c.literal) << c.text;
    // The whole text must match: a digit is needed on both sides of the point and after the
    // exponent, a leading zero may not be followed by digits, and a trailing space is refused.
    for (const char* notJson : {"", "-", "01", ".5", "1.", "1e", "1e+", "0x10", "Inf", "1 "})
        EXPECT_FALSE(isJsonNumber(notJson)) << notJson;
}

} // namespace
} // namespace bso::exporting
