/*
 * Drives the renderer's copy commands by clicks and compares what lands on the clipboard. A
 * selection of whole cells is written at once. If cells were shortened on the page, the renderer
 * first emits refetchRowsRequested with a request id, a flag and the row keys, and the test
 * answers in the worker's place through onRefetchRowsCompleted() with that id.
 * copyRefetchIncomplete then carries the number of rows copied with shortened text, or -1 when the
 * copy was over budget and nothing was written. Finding "<untouched>" on the clipboard means no
 * copy has written to it yet.
 */
#include "RendererFixture.h"

#include "ui/CopyBudget.h"

#include <QSignalSpy>

using namespace bso::ui;
using namespace bso::ui::test;
using bso::core::RefetchKey;
using bso::core::RefetchResult;

namespace {

using RowKeys = std::vector<std::pair<int, RefetchKey>>;
using RowResults = std::vector<std::pair<int, RefetchResult>>;

// values[i] belongs to columns[i]; with no columns listed, the values stand for all columns by
// position. The lengths are not checked here, and some cases pass too few values on purpose.
RefetchResult okResult(std::vector<int> columns, std::vector<std::string> values)
{
    RefetchResult r;
    r.ok = true;
    r.columns = std::move(columns);
    r.values = std::move(values);
    return r;
}

// ok is left at its default. The kind decides what becomes of the copy: after Io the page's
// shortened text is used for that row, after OverBudget the whole copy is given up.
RefetchResult failedResult(const std::string& error, bso::core::FailureKind kind = bso::core::FailureKind::Io)
{
    RefetchResult r;
    r.failure = kind;
    r.error = error;
    return r;
}

// A page of 3 rows × 3 columns at global offset 100 whose cells (0,1),
// (0,2) and (2,0) were shortened; each row has a key with its ordinal.
struct ClampedPage : RendererFixture {
    // The base class is built before the members, so renderer exists when the spies attach, and
    // they are listening before the constructor's body sets the page.
    QSignalSpy requests{renderer, &TableRenderer::refetchRowsRequested};
    QSignalSpy incomplete{renderer, &TableRenderer::copyRefetchIncomplete};

    ClampedPage()
    {
        auto table = makeTable({{"h0", ColumnType::String}, {"h1", ColumnType::String}, {"h2", ColumnType::String}},
                               {{"a", "b-cut", "c-cut"}, {"d", "e", "f"}, {"g-cut", "h", "i"}});
        // The middle row gets a key too although none of its cells is shortened, so its absence
        // from a request shows that rows are picked by their cells and not by having a key.
        std::vector<RefetchKey> keys(3);
        for (int r = 0; r < 3; ++r)
            keys[static_cast<size_t>(r)].ordinal = 100 + r;
        renderer->setPageData(table, keys, {{false, true, true}, {false, false, false}, {true, false, false}}, 100);
    }

    void selectAll()
    {
        clickCell(0, 0);
        clickCell(2, 2, Qt::ShiftModifier);
    }

    // These read the newest request, and last() must not be called on an empty list, so a copy
    // that needs a refetch has to come first.
    RowKeys lastRequest() const { return requests.last().at(2).value<RowKeys>(); }
    uint64_t lastRequestId() const { return requests.last().at(0).value<uint64_t>(); }
};

} // namespace

TEST(CopyPipeline, WholeTableCopiesAtOnceInViewAndVisualOrder)
{
    RendererFixture f;
    QSignalSpy requests(f.renderer, &TableRenderer::refetchRowsRequested);
    f.renderer->setData(makeTable({{"name", ColumnType::String}, {"qty", ColumnType::Integer}},
                                  {{"a|b", "1"}, {"c", "2"}, {"line\r\nbreak", "3"}}));

    // Selected bottom-up; copied top-down.
    f.clickCell(1, 1);
    f.clickCell(0, 0, Qt::ControlModifier);
    f.clickCell(1, 0, Qt::ControlModifier);
    f.clickCell(0, 1, Qt::ControlModifier);
    f.renderer->copyToClipboard();
    EXPECT_EQ(f.clipboard(), "a|b\t1\nc\t2");
    // Only Markdown escapes the pipe, which would otherwise split the cell in two; the plain copy
    // above leaves a|b as it is.
    f.renderer->copyAsMarkdown();
    EXPECT_EQ(f.clipboard(), "|name|qty|\n|---|---|\n|a\\|b|1|\n|c|2|\n");

    // Moved columns copy in their visual order; line breaks become spaces.
    f.header()->moveSection(1, 0);
    f.clickCell(2, 0);
    f.clickCell(2, 1, Qt::ControlModifier);
    f.renderer->copyToClipboard();
    EXPECT_EQ(f.clipboard(), "3\tline break");
    f.renderer->copyAsMarkdown();
    EXPECT_EQ(f.clipboard(), "|qty|name|\n|---|---|\n|3|line break|\n");
    // A table given whole through setData() has no shortened cells, so none of these copies may
    // ask for rows.
    EXPECT_EQ(requests.count(), 0);
}

TEST(CopyPipeline, CsvKeepsLineBreaksAndQuotesAndHeadersNameTheColumns)
{
    RendererFixture f;
    auto table = makeTable({{"name", ColumnType::String}, {"note, with comma", ColumnType::String}},
                           {{"plain", "a \"quoted\" word"}, {"two\nlines", "x,y"}, {"", "crlf\r\nend"}});
    // An empty inner list means the row has no NULLs; only the first cell of the third row is one.
    table->nulls = {{}, {}, {true, false}};
    f.renderer->setData(table);
    f.clickCell(0, 0);
    f.clickCell(2, 1, Qt::ShiftModifier);

    f.renderer->copyAsCsv();
    // Only fields with a comma, a quote or a line break are quoted, and inner quotes are doubled.
    // Rows are separated by CRLF with none after the last, while breaks inside a field stay as
    // they were, LF or CRLF.
    EXPECT_EQ(f.clipboard(), "plain,\"a \"\"quoted\"\" word\"\r\n\"two\nlines\",\"x,y\"\r\n,\"crlf\r\nend\"")
        << "the NULL is an empty field";
    f.renderer->copyWithHeaders();
    // Fields are separated by tabs, so the comma and the quotes need no quoting, but a line break
    // would start a false row and becomes a space.
    EXPECT_EQ(f.clipboard(), "name\tnote, with comma\nplain\ta \"quoted\" word\ntwo lines\tx,y\n\tcrlf end");
    f.renderer->copyToClipboard();
    EXPECT_EQ(f.clipboard(), "plain\ta \"quoted\" word\ntwo lines\tx,y\n\tcrlf end") << "Ctrl+C as ever";
}

// The plain copy joins just the selected cells of each row, so r1c1 moves to the front of its
// line. The other three formats keep columns aligned over the selection's bounding grid and fill
// the gaps: Markdown with a space, CSV and the copy with headers with nothing.
TEST(CopyPipeline, RaggedSelectionCopiesRowsOfSelectedCellsOrAGrid)
{
    RendererFixture f;
    f.renderer->setData(makeGrid(2, 3));
    f.clickCell(0, 0);
    f.clickCell(0, 2, Qt::ControlModifier);
    f.clickCell(1, 1, Qt::ControlModifier);
    f.renderer->copyToClipboard();
    EXPECT_EQ(f.clipboard(), "r0c0\tr0c2\nr1c1");
    f.renderer->copyAsMarkdown();
    EXPECT_EQ(f.clipboard(), "|c0|c1|c2|\n|---|---|---|\n|r0c0| |r0c2|\n| |r1c1| |\n");
    f.renderer->copyAsCsv();
    EXPECT_EQ(f.clipboard(), "r0c0,,r0c2\r\n,r1c1,");
    f.renderer->copyWithHeaders();
    EXPECT_EQ(f.clipboard(), "c0\tc1\tc2\nr0c0\t\tr0c2\n\tr1c1\t");

    // Nothing selected: nothing written.
    f.view->clearSelection();
    QGuiApplication::clipboard()->setText("kept");
    f.renderer->copyToClipboard();
    EXPECT_EQ(f.clipboard(), "kept");
}

TEST(CopyPipeline, MarkdownStopsAtAThousandRowsPlainTextDoesNot)
{
    RendererFixture f;
    auto table = makeGrid(2000, 2);
    // Empty key and flag lists mean that no cell counts as shortened, so both copies are written
    // at once.
    f.renderer->setPageData(table, {}, {}, 0);
    f.clickCell(0, 1);
    f.clickCell(1999, 1, Qt::ShiftModifier);

    f.renderer->copyAsMarkdown();
    const QStringList md = f.clipboard().split('\n');
    // header, rule, 1,000 rows, then the note after an empty line
    ASSERT_EQ(md.size(), 2 + 1000 + 3);
    EXPECT_EQ(md[0], "|c1|");
    EXPECT_EQ(md[2], "|r0c1|");
    // Row r stands at index r + 2, after header and rule, so the last row kept, 999, is at 1001.
    EXPECT_EQ(md[1001], "|r999c1|");
    EXPECT_EQ(md[1002], "");
    EXPECT_EQ(md[1003], "");
    EXPECT_EQ(md[1004], "*(Truncated: Only first 1000 selected rows were copied as Markdown)*");

    f.renderer->copyToClipboard();
    const QStringList plain = f.clipboard().split('\n');
    ASSERT_EQ(plain.size(), 2000);
    EXPECT_EQ(plain.last(), "r1999c1");
}

TEST(CopyPipeline, ShortenedCellsAreReadAgainBeforeTheClipboardIsWritten)
{
    ClampedPage f;
    f.selectAll();
    f.renderer->copyToClipboard();
    EXPECT_EQ(f.clipboard(), "<untouched>");
    ASSERT_EQ(f.requests.count(), 1);
    EXPECT_FALSE(f.requests.last().at(1).toBool());
    // Row 1 is left out because its cells are whole, and each key lists just the columns that were
    // shortened.
    const RowKeys request = f.lastRequest();
    ASSERT_EQ(request.size(), 2u);
    EXPECT_EQ(request[0].first, 0);
    EXPECT_EQ(request[0].second.ordinal, 100);
    EXPECT_EQ(request[0].second.columns, std::vector<int>({1, 2}));
    EXPECT_EQ(request[1].first, 2);
    EXPECT_EQ(request[1].second.columns, std::vector<int>({0}));

    // A new page does not drop the copy waiting for its texts.
    f.renderer->setPageData(makeGrid(1, 3), {}, {}, 500);
    // Columns listed, and all columns by position.
    f.renderer->onRefetchRowsCompleted(f.lastRequestId(),
                                       {{0, okResult({1, 2}, {"b-full\nline", "c-full"})},
                                        {2, okResult({}, {"g-full", "h", "i"})}});
    // The whole cells a, d, e and f come from the page the copy was started on, not from the grid
    // that has replaced it. Row 2's answer lists no columns, so its three values are taken by
    // position.
    EXPECT_EQ(f.clipboard(), "a\tb-full line\tc-full\nd\te\tf\ng-full\th\ti");
    EXPECT_EQ(f.incomplete.count(), 0);

    // The answer came: a repeat of it is ignored.
    QGuiApplication::clipboard()->setText("kept");
    // If this empty answer were accepted, it would overwrite the clipboard with the page's
    // shortened texts.
    f.renderer->onRefetchRowsCompleted(f.lastRequestId(), {});
    EXPECT_EQ(f.clipboard(), "kept");
}

TEST(CopyPipeline, CsvOfShortenedCellsTakesTheirWholeTextWithItsLineBreaks)
{
    ClampedPage f;
    f.selectAll();
    f.renderer->copyAsCsv();
    EXPECT_EQ(f.clipboard(), "<untouched>");
    ASSERT_EQ(f.requests.count(), 1);
    f.renderer->onRefetchRowsCompleted(f.lastRequestId(),
                                       {{0, okResult({1, 2}, {"b-full\nline", "c \"full\""})},
                                        {2, okResult({0}, {"g-full"})}});
    // The refetched text gets the same CSV quoting as text from the page and keeps its line break,
    // which the plain copy turns into a space.
    EXPECT_EQ(f.clipboard(), "a,\"b-full\nline\",\"c \"\"full\"\"\"\r\nd,e,f\r\ng-full,h,i");
    EXPECT_EQ(f.incomplete.count(), 0);
}

TEST(CopyPipeline, MarkdownCopyOfA5000ByteCellShortenedOnThePage)
{
    RendererFixture f;
    // The pipe is at index 4990, beyond the 4,096 bytes kept on the page, so an escaped pipe in
    // the result can only come from the refetched text.
    const std::string whole = std::string(4990, 'x') + "|tail";
    ASSERT_EQ(whole.size(), 4995u);
    const std::string shortened = whole.substr(0, 4096);
    RefetchKey key;
    // This row is known by its rowid instead of an ordinal, and the request has to hand it back
    // unchanged.
    key.rowid = 42;
    f.renderer->setPageData(makeTable({{"body", ColumnType::String}}, {{shortened}}), {key}, {{true}}, 0);
    QSignalSpy requests(f.renderer, &TableRenderer::refetchRowsRequested);
    f.clickCell(0, 0);
    f.renderer->copyAsMarkdown();
    ASSERT_EQ(requests.count(), 1);
    EXPECT_TRUE(requests.last().at(1).toBool());
    const auto request = requests.last().at(2).value<RowKeys>();
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].second.rowid, 42);
    EXPECT_EQ(request[0].second.columns, std::vector<int>({0}));

    f.renderer->onRefetchRowsCompleted(requests.last().at(0).value<uint64_t>(), {{0, okResult({0}, {whole})}});
    EXPECT_EQ(f.clipboard(), "|body|\n|---|\n|" + QString(4990, 'x') + "\\|tail|\n");
}

TEST(CopyPipeline, OnlyTheNewestCopyWritesTheClipboard)
{
    ClampedPage f;
    f.selectAll();
    f.renderer->copyToClipboard();
    const uint64_t first = f.lastRequestId();
    f.renderer->copyAsMarkdown();
    const uint64_t second = f.lastRequestId();
    ASSERT_GT(second, first);

    // Both answers carry the same texts, so the id alone decides which one is used, and the
    // Markdown result shows that it was the second copy.
    f.renderer->onRefetchRowsCompleted(first, {{0, okResult({1, 2}, {"B", "C"})}, {2, okResult({0}, {"G"})}});
    EXPECT_EQ(f.clipboard(), "<untouched>");
    f.renderer->onRefetchRowsCompleted(second, {{0, okResult({1, 2}, {"B", "C"})}, {2, okResult({0}, {"G"})}});
    EXPECT_EQ(f.clipboard(), "|h0|h1|h2|\n|---|---|---|\n|a|B|C|\n|d|e|f|\n|G|h|i|\n");

    // A whole table drops a waiting copy; its late answer is ignored.
    f.clickCell(0, 1);
    // Cell (0,1) is a shortened one, so this copy waits for an answer and can still be dropped by
    // setData().
    f.renderer->copyToClipboard();
    const uint64_t dropped = f.lastRequestId();
    f.renderer->setData(makeGrid(1, 1));
    f.renderer->onRefetchRowsCompleted(dropped, {{0, okResult({1}, {"late"})}});
    EXPECT_NE(f.clipboard(), "late");
    // A copy that was replaced or dropped is not reported as incomplete either.
    EXPECT_EQ(f.incomplete.count(), 0);
}

TEST(CopyPipeline, PartialAnswersWriteTheClipboardAndCountFailedRows)
{
    // Failures are counted per row, not per cell: an empty answer leaves three cells shortened but
    // counts 2. In "short values", row 0 lists two columns with one value, so only B is replaced,
    // and row 2 has no values at all, which again makes 2.
    const struct {
        const char* name;
        RowResults results;
        QString clipboard;
        int failedRows;
    } cases[] = {
        {"column missing", {{0, okResult({1}, {"B"})}, {2, okResult({0}, {"G"})}}, "a\tB\tc-cut\nd\te\tf\nG\th\ti", 1},
        {"row failed", {{0, failedResult("disk error")}, {2, okResult({0}, {"G"})}}, "a\tb-cut\tc-cut\nd\te\tf\nG\th\ti", 1},
        {"row missing", {{0, okResult({1, 2}, {"B", "C"})}}, "a\tB\tC\nd\te\tf\ng-cut\th\ti", 1},
        {"empty answer", {}, "a\tb-cut\tc-cut\nd\te\tf\ng-cut\th\ti", 2},
        {"short values", {{0, okResult({1, 2}, {"B"})}, {2, okResult({}, {})}}, "a\tB\tc-cut\nd\te\tf\ng-cut\th\ti", 2},
    };
    for (const auto& c : cases) {
        // A new page for each case starts the spy at zero and the clipboard untouched.
        ClampedPage f;
        f.selectAll();
        f.renderer->copyToClipboard();
        f.renderer->onRefetchRowsCompleted(f.lastRequestId(), c.results);
        EXPECT_EQ(f.clipboard(), c.clipboard) << c.name;
        ASSERT_EQ(f.incomplete.count(), 1) << c.name;
        EXPECT_EQ(f.incomplete.last().at(0).toInt(), c.failedRows) << c.name;
    }
}

TEST(CopyPipeline, BudgetFailuresWriteNothing)
{
    // The worker ran over its budget.
    {
        ClampedPage f;
        f.selectAll();
        f.renderer->copyAsMarkdown();
        // Row 0 did arrive, yet one row over budget stops the whole copy, and the signal carries
        // -1 instead of a count of rows.
        f.renderer->onRefetchRowsCompleted(
            f.lastRequestId(), {{0, okResult({1, 2}, {"B", "C"})}, {2, failedResult("Copy budget exceeded (64 MiB)", bso::core::FailureKind::OverBudget)}});
        EXPECT_EQ(f.clipboard(), "<untouched>");
        ASSERT_EQ(f.incomplete.count(), 1);
        EXPECT_EQ(f.incomplete.last().at(0).toInt(), -1);
    }
    // The refetched text is over the budget.
    {
        ClampedPage f;
        f.clickCell(0, 1);
        f.renderer->copyToClipboard();
        // Each z is one UTF-8 byte, so the text is over the limit by a single byte.
        f.renderer->onRefetchRowsCompleted(f.lastRequestId(),
                                           {{0, okResult({1}, {std::string(kCopyBudgetBytes + 1, 'z')})}});
        EXPECT_EQ(f.clipboard(), "<untouched>");
        ASSERT_EQ(f.incomplete.count(), 1);
        EXPECT_EQ(f.incomplete.last().at(0).toInt(), -1);
    }
    // The selection's own texts are over the budget: nothing is even asked.
    {
        // 22,369,622 CJK characters of 3 UTF-8 bytes each: one byte over.
        std::string huge;
        // The division rounds down, so one more character gives the smallest number of three-byte
        // characters whose total exceeds the budget.
        const int64_t chars = kCopyBudgetBytes / 3 + 1;
        huge.reserve(static_cast<size_t>(chars * 3));
        for (int64_t i = 0; i < chars; ++i)
            huge += "\xE4\xB8\x80";
        RendererFixture f;
        QSignalSpy requests(f.renderer, &TableRenderer::refetchRowsRequested);
        QSignalSpy incomplete(f.renderer, &TableRenderer::copyRefetchIncomplete);
        RefetchKey key;
        key.ordinal = 0;
        // Column b is marked as shortened so that this copy would normally send a request. That
        // none is sent shows the budget is checked against the page's texts first.
        f.renderer->setPageData(makeTable({{"a", ColumnType::String}, {"b", ColumnType::String}}, {{huge, "x"}}),
                                {key}, {{false, true}}, 0);
        f.renderer->selectCell(0, 0);
        f.clickCell(0, 1, Qt::ControlModifier);
        f.renderer->copyToClipboard();
        EXPECT_EQ(requests.count(), 0);
        EXPECT_EQ(f.clipboard(), "<untouched>");
        ASSERT_EQ(incomplete.count(), 1);
        EXPECT_EQ(incomplete.last().at(0).toInt(), -1);
    }
}

TEST(CopyPipeline, ShortenedCellsWithoutKeysAreCopiedAndReported)
{
    RendererFixture f;
    QSignalSpy requests(f.renderer, &TableRenderer::refetchRowsRequested);
    QSignalSpy incomplete(f.renderer, &TableRenderer::copyRefetchIncomplete);
    // Each row has one shortened cell but there are no keys to read it again by, so the copy does
    // not wait: it takes the page's texts and reports 2 rows.
    f.renderer->setPageData(makeGrid(2, 2), {}, {{true, false}, {false, true}}, 0);
    f.clickCell(0, 0);
    f.clickCell(1, 1, Qt::ShiftModifier);
    f.renderer->copyToClipboard();
    EXPECT_EQ(requests.count(), 0);
    EXPECT_EQ(f.clipboard(), "r0c0\tr0c1\nr1c0\tr1c1");
    ASSERT_EQ(incomplete.count(), 1);
    EXPECT_EQ(incomplete.last().at(0).toInt(), 2);
}

// Each UTF-16 unit is counted alone: 1 byte for ASCII, 2 for é, 3 for €. A surrogate pair counts
// as 3 + 3 = 6 although its UTF-8 form has 4 bytes, so for such text the estimate is too high
// rather than too low.
TEST(CopyBudget, EstimatesUtf8LengthPerUtf16Unit)
{
    EXPECT_EQ(estimatedUtf8Length(u"abc"), 3);
    EXPECT_EQ(estimatedUtf8Length(u"\u00e9"), 2);
    EXPECT_EQ(estimatedUtf8Length(u"\u20ac"), 3);
    EXPECT_EQ(estimatedUtf8Length(QString::fromUtf8("\xF0\x9F\x98\x80")), 6);
}
