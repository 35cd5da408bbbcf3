// Saving a view through its source's stream: the file holds byte for byte
// what the same view saved page by page holds, whatever the reading of the
// file (delimiter, encoding, line ends, quotes, ragged records), the view
// (sorted, filtered, some columns; a sorted one gathered in many pieces)
// and the format; steps a cancel stops are
// taken up without losing or repeating a row; a cell past the copy budget
// is written whole; a file that changes while it is saved, or whose
// reading changes, is not saved.
#include "export/ViewExport.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/source/CsvSortedGather.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include "../parsers/sqlite/SqliteTestDb.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace bso::exporting {
namespace {

using parsers::testing::folderListing;
using parsers::testing::readFile;
using parsers::testing::runSql;
using parsers::testing::TempDir;
using parsers::testing::writeFile;

// A source seen without its stream, so that a save reads it page by page:
// the reference the streamed save is held to.
class PagesOnly : public core::ITableSource {
public:
    explicit PagesOnly(core::ITableSource& inner)
        : inner_(inner)
    {
    }
    const std::vector<core::ColumnMeta>& columns() const override { return inner_.columns(); }
    std::optional<int64_t> rowCount() const override { return inner_.rowCount(); }
    void setKnownTotal(int64_t total) override { inner_.setKnownTotal(total); }
    core::PageResult first(int rows) override { return inner_.first(rows); }
    core::PageResult next(const core::PageToken& token, int rows) override { return inner_.next(token, rows); }
    core::PageResult prev(const core::PageToken& token, int rows) override { return inner_.prev(token, rows); }
    core::PageResult last(int rows, std::optional<int64_t> total) override { return inner_.last(rows, total); }
    bool canSort() const override { return inner_.canSort(); }
    bool canRefetch() const override { return inner_.canRefetch(); }
    core::SortResult sort(size_t column, bool ascending, std::function<bool()> check) override
    {
        return inner_.sort(column, ascending, std::move(check));
    }
    core::RefetchResult refetch(const core::RefetchKey& key) override { return inner_.refetch(key); }
    bool isIndexable() const override { return inner_.isIndexable(); }
    core::IndexReadiness readiness(int64_t first, int rows) const override { return inner_.readiness(first, rows); }
    core::IndexProgress advanceIndex(size_t bytes, std::function<bool()> check) override
    {
        return inner_.advanceIndex(bytes, std::move(check));
    }

private:
    core::ITableSource& inner_;
};

// Saves the whole view; with `cancelEvery`, the source's token stops every
// so many of its polls, as newer requests do, and the save goes on.
core::Failure saveAll(core::ITableSource& source, const ExportRequest& request, int cancelEvery = 0)
{
    // A stop holds until the step ends, as a newer request's does until
    // the owner arms the token for the next.
    int polls = 0;
    bool stopped = false;
    if (cancelEvery > 0)
        source.setCancelCheck([&] { return stopped = stopped || ++polls % cancelEvery == 0; });
    core::Result<std::unique_ptr<ViewExport>> started = ViewExport::start(source, request);
    core::Failure failed = started ? core::Failure {} : started.failure();
    while (!failed.failed() && !started.value()->progress().complete) {
        failed = started.value()->advance(1);
        stopped = false;
        if (failed.kind == core::FailureKind::Cancelled)
            failed = {};
    }
    source.setCancelCheck({});
    return failed;
}

// Rows of every kind a reading meets: plain ones, quoted ones with
// delimiters, quotes and line breaks, short and long ones, backslashes,
// non-ASCII text and a number column (with decimal commas in a semicolon
// file). A record longer than a stream reads at once is
// ACellPastTheCopyBudgetIsSavedWhole's.
std::string records(char delimiter, const char* lineEnd)
{
    const std::string d(1, delimiter);
    std::string text = "id" + d + "name" + d + "amount" + lineEnd;
    for (int i = 1; i <= 5000; ++i) {
        std::string name = "n\xc3\xa9" + std::to_string(i);
        if (i % 11 == 0)
            name = "\"q" + d + "\"\"x\"\"\nend\"";
        else if (i % 13 == 0)
            name = "back\\slash";
        // A decimal comma where the comma is no delimiter.
        std::string record
            = std::to_string(i) + d + name + d + std::to_string(i * 7 % 1000) + (delimiter == ';' ? ",5" : ".5");
        if (i % 17 == 0)
            record = std::to_string(i); // short
        else if (i % 19 == 0)
            record += d + "extra"; // long
        text += record + lineEnd;
    }
    return text;
}

std::string windows1252(std::string utf8)
{
    for (size_t at = utf8.find("\xc3\xa9"); at != std::string::npos; at = utf8.find("\xc3\xa9", at))
        utf8.replace(at, 2, "\xe9");
    return utf8;
}

std::string utf16le(const std::string& ascii)
{
    std::string units = "\xff\xfe";
    for (const char c : ascii) {
        units += c;
        units += '\0';
    }
    return units;
}

std::unique_ptr<parsers::CsvFileSource> openCsv(const std::string& path, char delimiter,
                                                core::TextReadChoice choice = {})
{
    auto source = std::make_unique<parsers::CsvFileSource>(delimiter);
    EXPECT_TRUE(source->open(path, delimiter, choice)) << source->error();
    return source;
}

void filter(core::ITableSource& source, const char* text)
{
    core::MatchRules rules {text};
    core::IRowSearch* search = source.capabilities().search;
    ASSERT_FALSE(search->startSearch(parsers::testing::matcherFor(rules)).failed());
    core::SearchProgress progress;
    do
        progress = search->advanceSearch(1 << 20);
    while (!progress.complete && progress.failure == core::FailureKind::None);
    ASSERT_EQ(progress.failure, core::FailureKind::None) << progress.error;
}

TEST(ViewStream, AStreamedSaveHoldsTheBytesOfThePagedSave)
{
    TempDir dir;
    const std::string plain = records(',', "\n");
    writeFile(dir.file("lf.csv"), plain);
    writeFile(dir.file("crlf.csv"), records(',', "\r\n"));
    writeFile(dir.file("bom.csv"), "\xef\xbb\xbf" + plain);
    writeFile(dir.file("latin.csv"), windows1252(plain));
    writeFile(dir.file("semi.csv"), records(';', "\n"));
    writeFile(dir.file("tabs.tsv"), records('\t', "\n"));
    writeFile(dir.file("wide.csv"), utf16le("a,b\n1,x\n2,\"y,z\"\n3\n"));
    runSql(dir.file("in.db"), R"sql(
        CREATE TABLE t(id INTEGER PRIMARY KEY, r REAL, s TEXT, b BLOB, n);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)
        INSERT INTO t SELECT i, CASE WHEN i % 4 = 0 THEN NULL ELSE i / 8.0 END,
            CASE WHEN i % 9 = 0 THEN 'a,"b"' || char(13, 10) || 'c\' ELSE 'é' || i END,
            CASE WHEN i % 5 = 0 THEN x'00ff' END, CASE WHEN i % 3 = 0 THEN 'text' ELSE i END FROM c;
        INSERT INTO t VALUES (-9223372036854775808, 0.5, 'the least rowid', NULL, 1),
                             (9223372036854775807, 1.5, 'the greatest rowid', NULL, 2);
    )sql");

    using Open = std::function<std::unique_ptr<core::ITableSource>()>;
    struct Source {
        const char* name;
        Open open;
    };
    const Source sources[] = {
        {"CSV, LF", [&] { return openCsv(dir.file("lf.csv"), ','); }},
        {"CSV, CR LF", [&] { return openCsv(dir.file("crlf.csv"), ','); }},
        {"CSV with a byte-order mark", [&] { return openCsv(dir.file("bom.csv"), ','); }},
        {"CSV in Windows-1252",
         [&] {
             return openCsv(dir.file("latin.csv"), ',', {',', core::TextEncoding::Windows1252});
         }},
        {"CSV with quotes read as text",
         [&] {
             return openCsv(dir.file("lf.csv"), ',', {',', core::TextEncoding::Automatic, core::TextQuoting::None});
         }},
        {"semicolons", [&] { return openCsv(dir.file("semi.csv"), ';'); }},
        {"TSV", [&] { return openCsv(dir.file("tabs.tsv"), '\t'); }},
        {"UTF-16", [&] { return openCsv(dir.file("wide.csv"), ','); }},
        {"SQLite",
         [&]() -> std::unique_ptr<core::ITableSource> {
             auto source = std::make_unique<parsers::SqliteTableSource>();
             EXPECT_TRUE(source->open(dir.file("in.db"), "t")) << source->error();
             return source;
         }},
    };
    struct View {
        const char* name;
        std::function<void(core::ITableSource&)> arrange;
        std::vector<int> columns;
    };
    const View views[] = {
        {"as it is", [](core::ITableSource&) {}, {}},
        {"sorted, two columns swapped", [](core::ITableSource& s) { ASSERT_TRUE(s.sort(1, false, {}).ok); }, {1, 0}},
        {"filtered", [](core::ITableSource& s) { filter(s, "1"); }, {}},
    };
    struct Format {
        ExportFormat format;
        bool crlf;
        bool header;
    };
    const Format formats[] = {
        {ExportFormat::Csv, false, true},
        {ExportFormat::Csv, true, false},
        {ExportFormat::Tsv, false, true},
        {ExportFormat::JsonLines, false, true},
        {ExportFormat::Markdown, false, true},
    };
    for (const Source& s : sources) {
        for (const View& v : views) {
            const std::unique_ptr<core::ITableSource> source = s.open();
            ASSERT_TRUE(source->capabilities().stream) << s.name;
            v.arrange(*source);
            for (const Format& f : formats) {
                SCOPED_TRACE(std::string(s.name) + ", " + v.name + ", as " + formatName(f.format));
                ExportRequest request;
                request.options = {f.format, f.header, f.crlf};
                request.columns = v.columns;
                request.target = dir.file("pages.out");
                PagesOnly pages(*source);
                core::Failure failed = saveAll(pages, request);
                ASSERT_FALSE(failed.failed()) << failed.text;
                request.target = dir.file("stream.out");
                // Every 97th poll of the token stops the step, for one format: a
                // stop so frequent that no record of a few megabytes could be
                // read whole would stop the save for good, as it would a page.
                failed = saveAll(*source, request, f.format == ExportFormat::Tsv ? 97 : 0);
                ASSERT_FALSE(failed.failed()) << failed.text;
                const std::string expected = readFile(dir.file("pages.out"));
                ASSERT_FALSE(expected.empty());
                EXPECT_TRUE(readFile(dir.file("stream.out")) == expected);
            }
        }
    }
}

// A sorted view is gathered through regions of the file and buckets of the
// view; made small, a file of a few hundred kilobytes spreads over dozens
// of each, with a record longer than a bucket among them.
TEST(ViewStream, ASortedViewGatheredInManyPiecesHoldsTheBytesOfThePagedSave)
{
    TempDir dir;
    std::string text = records(',', "\n");
    text += "5001," + std::string(40000, 'L') + ",1.5\n";
    writeFile(dir.file("in.csv"), text);
    parsers::CsvSortedGather::setSizesForTesting(16 << 10, 8 << 10);
    struct Case {
        const char* name;
        std::function<void(core::ITableSource&)> arrange;
        int cancelEvery;
    };
    const Case cases[] = {
        {"sorted", [](core::ITableSource& s) { ASSERT_TRUE(s.sort(2, true, {}).ok); }, 0},
        {"sorted, with steps stopped", [](core::ITableSource& s) { ASSERT_TRUE(s.sort(1, false, {}).ok); }, 97},
        {"sorted and filtered",
         [](core::ITableSource& s) {
             ASSERT_TRUE(s.sort(0, false, {}).ok);
             filter(s, "3");
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<parsers::CsvFileSource> source = openCsv(dir.file("in.csv"), ',');
        c.arrange(*source);
        ExportRequest request;
        request.target = dir.file("pages.csv");
        PagesOnly pages(*source);
        ASSERT_FALSE(saveAll(pages, request).failed());
        request.target = dir.file("stream.csv");
        const core::Failure failed = saveAll(*source, request, c.cancelEvery);
        ASSERT_FALSE(failed.failed()) << failed.text;
        EXPECT_TRUE(readFile(dir.file("stream.csv")) == readFile(dir.file("pages.csv")));
    }
    parsers::CsvSortedGather::setSizesForTesting(0, 0);
}

TEST(ViewStream, ASortedSaveThatWouldFillTheDiskStopsWithTheTargetUntouched)
{
    TempDir dir;
    writeFile(dir.file("in.csv"), records(',', "\n"));
    writeFile(dir.file("out.csv"), "before");
    const std::vector<std::string> listing = folderListing(dir.path());
    const std::unique_ptr<parsers::CsvFileSource> source = openCsv(dir.file("in.csv"), ',');
    ASSERT_TRUE(source->sort(1, true, {}).ok);
    // A floor past any disk's free space, set once the index is made.
    parsers::CsvRecordIndex::setFreeSpaceFloorForTesting(uint64_t(1) << 62);
    ExportRequest request;
    request.target = dir.file("out.csv");
    const core::Failure failed = saveAll(*source, request);
    parsers::CsvRecordIndex::setFreeSpaceFloorForTesting(0);
    EXPECT_EQ(failed.kind, core::FailureKind::Io) << failed.text;
    EXPECT_NE(failed.text.find("temporary folder has less than"), std::string::npos) << failed.text;
    EXPECT_EQ(readFile(dir.file("out.csv")), "before");
    EXPECT_EQ(folderListing(dir.path()), listing);
}

TEST(ViewStream, ACellPastTheCopyBudgetIsSavedWhole)
{
    TempDir dir;
    const std::string huge(size_t(65) << 20, 'h');
    writeFile(dir.file("in.csv"), "a,b\n1," + huge + "\n2,x\n");
    runSql(dir.file("in.db"),
           "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT);"
           "INSERT INTO t VALUES (1, printf('%.*c', 68157440, 'h')), (2, 'x');");
    parsers::SqliteTableSource sqlite;
    ASSERT_TRUE(sqlite.open(dir.file("in.db"), "t")) << sqlite.error();
    const std::unique_ptr<parsers::CsvFileSource> csv = openCsv(dir.file("in.csv"), ',');
    for (core::ITableSource* source :
         {static_cast<core::ITableSource*>(csv.get()), static_cast<core::ITableSource*>(&sqlite)}) {
        ExportRequest request;
        request.target = dir.file("out.csv");
        ASSERT_FALSE(saveAll(*source, request).failed());
        EXPECT_TRUE(readFile(request.target) == "a,b\n1," + huge + "\n2,x\n");
        request.target = dir.file("out.jsonl");
        request.options.format = ExportFormat::JsonLines;
        ASSERT_FALSE(saveAll(*source, request).failed());
        // The CSV file's first column may read as text or numbers; the cell
        // is what matters.
        const std::string saved = readFile(request.target);
        EXPECT_NE(saved.find(":\"" + huge + "\"}\n{\"a\":"), std::string::npos) << saved.size();
    }
}

// Quotes found to be text past the lines the reading was chosen from: the
// rows saved before were read the old way, so the save ends unsaved.
TEST(ViewStream, AReadingThatChangesWhileTheFileIsSavedEndsTheSave)
{
    TempDir dir;
    std::string text = "id\tname\n";
    for (int i = 1; i <= 50000; ++i)
        text += std::to_string(i) + "\t" + (i == 40000 ? "\"AGENT\" K is a \"doner\"-wrap" : "name") + "\n";
    writeFile(dir.file("in.tsv"), text);
    writeFile(dir.file("out.csv"), "before");
    const std::vector<std::string> listing = folderListing(dir.path());
    const std::unique_ptr<parsers::CsvFileSource> source = openCsv(dir.file("in.tsv"), '\t');
    ExportRequest request;
    request.target = dir.file("out.csv");
    const core::Failure failed = saveAll(*source, request);
    EXPECT_EQ(failed.kind, core::FailureKind::SourceChanged) << failed.text;
    EXPECT_NE(failed.text.find("save it again"), std::string::npos) << failed.text;
    EXPECT_EQ(readFile(dir.file("out.csv")), "before");
    EXPECT_EQ(folderListing(dir.path()), listing);
}

TEST(ViewStream, AFileChangedWhileItIsSavedIsNotSaved)
{
    TempDir dir;
    // More than a step of the save reads.
    std::string text = "a,b\n";
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i) + "," + std::string(40, 'b') + "\n";
    writeFile(dir.file("in.csv"), text);
    writeFile(dir.file("out.csv"), "before");
    const std::vector<std::string> listing = folderListing(dir.path());
    const std::unique_ptr<parsers::CsvFileSource> source = openCsv(dir.file("in.csv"), ',');
    ExportRequest request;
    request.target = dir.file("out.csv");
    core::Result<std::unique_ptr<ViewExport>> save = ViewExport::start(*source, request);
    ASSERT_TRUE(save.ok());
    ASSERT_FALSE(save.value()->advance(1).failed());
    ASSERT_FALSE(save.value()->progress().complete);
    writeFile(dir.file("in.csv"), "a,b\n1,2\n");
    core::Failure failed;
    while (!failed.failed() && !save.value()->progress().complete)
        failed = save.value()->advance(1);
    EXPECT_EQ(failed.kind, core::FailureKind::SourceChanged) << failed.text;
    EXPECT_EQ(readFile(dir.file("out.csv")), "before");
    EXPECT_EQ(folderListing(dir.path()), listing);
}

} // namespace
} // namespace bso::exporting
