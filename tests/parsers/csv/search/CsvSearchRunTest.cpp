#include "parsers/csv/search/CsvSearchRun.h"

#include "../CsvReferenceReader.h"
#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"
#include "CsvSearchSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using bso::core::FailureKind;
using bso::core::MatchRules;
using bso::core::RowMatcher;
using bso::parsers::CsvFileSource;
using csvtest::matcherFor;
using csvtest::searchAll;

namespace {

// The rows an independent reading of the whole text matches.
std::vector<int64_t> expectedRows(const std::string& text, char delimiter, const MatchRules& rules)
{
    const auto records = csvtest::referenceRead(text, delimiter);
    auto matcher = matcherFor(rules);
    const size_t columns = records.front().fields.size();
    std::vector<int64_t> rows;
    for (size_t r = 1; r < records.size(); ++r) {
        std::vector<std::string> cells = records[r].fields;
        cells.resize(std::min(cells.size(), columns));
        if (matcher->matchesRow(cells))
            rows.push_back(static_cast<int64_t>(r - 1));
    }
    return rows;
}

TEST(CsvSearchRun, FindsWhatAnIndependentReadingMatches)
{
    csvtest::ScratchDir dir;
    const MatchRules needles[] = {
        {"alpha"},           {"ZÜRICH"},          {"said \"hi\""},         {"two lines here"}, {"lines here", false, true},
        {"東京"},             {"42", false, false, 2}, {"^-?[0-9]+$", true}, {"x"},            {"no such text"},
        {"naïve", false, true},
    };
    const size_t needleCount = std::size(needles);
    for (const char* lineEnds : {"\n", "mixed"}) {
        const std::string text = csvtest::generateCsv(3000, 4, ',', 7, lineEnds);
        const std::string path = dir.write(std::string("rows") + (lineEnds[0] == '\n' ? "lf" : "mixed") + ".csv", text);
        auto source = csvtest::openSource(path);
        // The value rules of a profile's clicks: a cell taken whole (one
        // with a line break or a quote when the text has one), and a range.
        std::vector<MatchRules> rulesOfText(std::begin(needles), std::end(needles));
        const auto records = csvtest::referenceRead(text, ',');
        for (const size_t row : {size_t(10), size_t(2999)}) {
            for (size_t column = 0; column < 4; ++column) {
                MatchRules exact {records[row].fields[column], false, false, static_cast<int>(column)};
                exact.kind = MatchRules::Kind::ExactCell;
                if (!exact.text.empty())
                    rulesOfText.push_back(exact);
            }
        }
        for (size_t row = 1; row < records.size(); ++row) {
            const std::string& cell = records[row].fields[1];
            if (cell.find_first_of("\n\"") != std::string::npos && rulesOfText.size() < needleCount + 9) {
                MatchRules exact {cell, false, false, 1};
                exact.kind = MatchRules::Kind::ExactCell;
                rulesOfText.push_back(exact);
            }
        }
        MatchRules range {"", false, false, 1};
        range.kind = MatchRules::Kind::Range;
        range.range.byText = true;
        range.range.fromText = "b";
        range.range.toText = "m";
        rulesOfText.push_back(range);
        for (const MatchRules& rules : rulesOfText) {
            const std::vector<int64_t> expected = expectedRows(text, ',', rules);
            if (rules.kind == MatchRules::Kind::Contains)
                EXPECT_EQ(expected.empty(), rules.text == "no such text") << rules.text;
            else
                EXPECT_FALSE(expected.empty()) << rules.text;
            for (const uint64_t piece : {uint64_t(1), uint64_t(4099), uint64_t(1) << 20})
                EXPECT_EQ(searchAll(*source, rules, piece), expected) << rules.text << " in pieces of " << piece;
        }
    }
}

TEST(CsvSearchRun, GivesTheSameRowsBeforeAndAfterIndexing)
{
    csvtest::ScratchDir dir;
    // Larger than the initial scan window: the index is far from complete.
    const std::string text = csvtest::generateCsv(90000, 5, ',', 3);
    ASSERT_GT(text.size(), CsvFileSource::kScanWindowBytes * 2);
    auto source = csvtest::openSource(dir.write("big.csv", text));
    ASSERT_FALSE(source->rowCount().has_value());
    // Before the index is complete the scan finds the records itself; after,
    // it looks them up.
    const MatchRules needles[] = {{"hi\""}, {"ZÜRICH"}, {"two lines here"}, {"7", false, false, 1}};
    std::vector<std::vector<int64_t>> early;
    for (const MatchRules& rules : needles)
        early.push_back(searchAll(*source, rules, 65536));
    ASSERT_TRUE(csvtest::indexAll(*source).complete);
    for (size_t i = 0; i < std::size(needles); ++i) {
        EXPECT_EQ(searchAll(*source, needles[i], 65536), early[i]) << needles[i].text;
        EXPECT_EQ(early[i], expectedRows(text, ',', needles[i])) << needles[i].text;
        EXPECT_GT(early[i].size(), 1000u) << needles[i].text;
    }
}

// A quote the reading drops joins the text around it: `"a"b` shows "ab", and
// the file's bytes hold no "ab" there. The plain search, the scoped one and
// the search of a sorted view find such rows, before and after the index is
// complete.
TEST(CsvSearchRun, AQuoteInsideTheShownTextHidesNoMatch)
{
    csvtest::ScratchDir dir;
    std::string text = "h,i\n\"a\"b,1\nab,2\na\"b\",3\nx,\"a\"\"b\"c\nA\"B\"x,4\n\"x\",y\n";
    // Past the first chunk, so that the first search runs before the index.
    for (int i = 0; i < 60000; ++i)
        text += "fill,5\n";
    ASSERT_GT(text.size(), CsvFileSource::kScanChunkBytes);
    // Read with quoting: detection alone would take these quotes as text.
    bso::core::TextReadChoice quoting;
    quoting.quoting = bso::core::TextQuoting::Standard;
    auto source = csvtest::openSource(dir.write("joined.csv", text), 0, quoting);
    ASSERT_FALSE(source->rowCount().has_value());
    struct Needle {
        MatchRules rules;
        std::vector<int64_t> rows;
    };
    const Needle needles[] = {
        {{"ab"}, {0, 1, 2, 4}},
        {{"ab", false, true}, {0, 1, 2}},
        {{"ab", false, false, 1}, {}},
        {{"a\"b", false, false, 1}, {3}},
        {{"bx"}, {4}},
    };
    for (const Needle& needle : needles) {
        EXPECT_EQ(searchAll(*source, needle.rules, 4096), needle.rows) << needle.rules.text;
        EXPECT_EQ(expectedRows(text, ',', needle.rules), needle.rows) << needle.rules.text;
    }
    ASSERT_TRUE(csvtest::indexAll(*source).complete);
    for (const Needle& needle : needles)
        EXPECT_EQ(searchAll(*source, needle.rules, 4096), needle.rows) << needle.rules.text << " (indexed)";

    // Sorted by the second column, descending: "y", "a\"bc", "5"..., "4",
    // "3", "2", "1".
    ASSERT_TRUE(source->sort(1, false, {}).ok);
    ASSERT_FALSE(source->startSearch(matcherFor({"ab"})).failed());
    while (!source->runProgress()->complete)
        ASSERT_EQ(source->advanceSearch(1 << 20).failure, FailureKind::None);
    EXPECT_EQ(csvtest::pagedRowNumbers(*source, 100), (std::vector<int64_t> {5, 3, 2, 1}));
}

TEST(CsvSearchRun, StopsWhenAskedAndWhenTheFileChanges)
{
    csvtest::ScratchDir dir;
    const std::string text = csvtest::generateCsv(5000, 3, ',', 5);
    const std::string path = dir.write("stop.csv", text);
    auto source = csvtest::openSource(path);

    auto scan = source->newSearchRun(matcherFor({"alpha"}));
    int seen = 0;
    const auto stopAtThird = [&seen](int64_t, const bso::parsers::CsvRecordSpan&) { return ++seen < 3; };
    bso::core::Failure failure;
    while (!failure.failed() && !scan->progress().complete)
        failure = scan->advance(4096, stopAtThird);
    EXPECT_EQ(failure.kind, FailureKind::Cancelled);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(scan->advance(4096, stopAtThird).kind, FailureKind::Cancelled) << "a stopped scan stays stopped";

    std::ofstream(path, std::ios::app) << "appended,row,here\n";
    failure = {};
    searchAll(*source, {"alpha"}, 4096, &failure);
    EXPECT_EQ(failure.kind, FailureKind::SourceChanged);
    EXPECT_EQ(failure.text, "Source file changed while it was being read");
}

TEST(CsvSearchRun, OneHugeCellIsSearchedAsFarAsTheCellLimit)
{
    // One cell of 100 MiB: the needle near its start is found, text past
    // the limit a search reads of a cell is not, the row after it is.
    csvtest::ScratchDir dir;
    std::string cell(100 * 1024 * 1024, 'x');
    cell.replace(1024 * 1024, 6, "needle");
    cell.replace(90 * 1024 * 1024, 4, "tail");
    const std::string path = dir.write("huge.csv", "id,text\n1," + cell + "\n2,needle tail\n");
    cell.clear();
    cell.shrink_to_fit();
    auto source = csvtest::openSource(path);
    for (const uint64_t piece : {uint64_t(1) << 20, uint64_t(4) << 20}) {
        bso::core::Failure failure;
        EXPECT_EQ(searchAll(*source, {"NEEDLE"}, piece, &failure), (std::vector<int64_t>{0, 1})) << piece;
        EXPECT_FALSE(failure.failed()) << failure.text;
        EXPECT_EQ(searchAll(*source, {"tail"}, piece, &failure), (std::vector<int64_t>{1})) << piece;
    }
    ASSERT_GT(CsvFileSource::kSearchCellBytes, 2u * 1024 * 1024);
    ASSERT_LT(CsvFileSource::kSearchCellBytes, 90u * 1024 * 1024);
}

TEST(CsvFileSourceFilter, PagesTheMatchesByPositionWithTheirRowNumbers)
{
    csvtest::ScratchDir dir;
    const std::string text = csvtest::generateCsv(90000, 5, ',', 11);
    auto source = csvtest::openSource(dir.write("filter.csv", text));
    const MatchRules rules{"hi\""};
    std::vector<int64_t> expected;
    for (const int64_t row : expectedRows(text, ',', rules))
        expected.push_back(row + 1);

    // Filtered before the index is complete, in small pieces: the pages
    // that are already found are served, later ones wait.
    ASSERT_FALSE(source->startSearch(matcherFor(rules)).failed());
    EXPECT_EQ(source->readiness(0, 100), bso::core::IndexReadiness::Pending);
    while (source->runProgress()->matches < 150)
        ASSERT_EQ(source->advanceSearch(4096).failure, FailureKind::None);
    EXPECT_EQ(source->readiness(0, 100), bso::core::IndexReadiness::Ready);
    EXPECT_EQ(source->readiness(100, 100), bso::core::IndexReadiness::Pending);
    const bso::core::PageResult early = source->first(100);
    ASSERT_TRUE(early.ok) << early.error;
    EXPECT_TRUE(early.hasMore);
    EXPECT_EQ(early.rowNumbers, std::vector<int64_t>(expected.begin(), expected.begin() + 100));
    EXPECT_FALSE(source->rowCount().has_value()) << "the count is known when the filter is complete";
    while (!source->runProgress()->complete)
        ASSERT_EQ(source->advanceSearch(1 << 20).failure, FailureKind::None);
    EXPECT_EQ(source->rowCount(), int64_t(expected.size()));
    EXPECT_EQ(csvtest::pagedRowNumbers(*source, 100), expected);

    // The cells of a matching row are the row's, and refetch reads it by its
    // number in the file.
    const auto records = csvtest::referenceRead(text, ',');
    const bso::core::PageResult page = source->first(100);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.data->rows[7], records[size_t(expected[7])].fields);
    const bso::core::RefetchResult again = source->refetch(page.keys[7]);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.values, records[size_t(expected[7])].fields);
    const bso::core::PageResult last = source->last(100, source->rowCount());
    ASSERT_TRUE(last.ok);
    EXPECT_EQ(last.rowNumbers.back(), expected.back());

    source->clearSearch();
    ASSERT_TRUE(csvtest::indexAll(*source).complete);
    EXPECT_EQ(source->rowCount(), 90000);
    const bso::core::PageResult natural = source->first(3);
    EXPECT_EQ(natural.rowNumbers, (std::vector<int64_t>{1, 2, 3}));
}

TEST(CsvFileSourceFilter, AStoppedFilterKeepsWhatItFoundAndPagesAtAPosition)
{
    csvtest::ScratchDir dir;
    const std::string text = csvtest::generateCsv(250000, 5, ',', 11);
    ASSERT_GT(text.size(), 4 * CsvFileSource::kScanWindowBytes);
    auto source = csvtest::openSource(dir.write("stop.csv", text));
    const MatchRules rules{"hi\""};
    std::vector<int64_t> expected;
    for (const int64_t row : expectedRows(text, ',', rules))
        expected.push_back(row + 1);

    ASSERT_FALSE(source->startSearch(matcherFor(rules)).failed());
    // Past the part of the file that opening indexed.
    while (source->runProgress()->bytesScanned < 3 * CsvFileSource::kScanWindowBytes)
        ASSERT_EQ(source->advanceSearch(65536).failure, FailureKind::None);
    const bso::core::SearchProgress stopped = source->stopSearch();
    ASSERT_TRUE(stopped.complete);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_LT(stopped.scanned, 1.0);
    const auto found = int64_t(stopped.matches);
    EXPECT_EQ(source->rowCount(), found);
    // Nothing waits for rows the stopped search will never find.
    EXPECT_NE(source->readiness(found, 100), bso::core::IndexReadiness::Pending);
    EXPECT_EQ(csvtest::pagedRowNumbers(*source, 50), std::vector<int64_t>(expected.begin(), expected.begin() + found));
    EXPECT_TRUE(source->advanceSearch(1 << 20).complete) << "a stopped filter reads no more";
    EXPECT_EQ(source->rowCount(), found);

    const bso::core::PageResult at = source->pageAt(found - 7, 50);
    ASSERT_TRUE(at.ok) << at.error;
    EXPECT_EQ(at.rowNumbers, std::vector<int64_t>(expected.begin() + found - 7, expected.begin() + found));
    EXPECT_FALSE(at.hasMore);
    // The search took the index along as far as it read; a match is read
    // again in full for a copy.
    const int64_t lastMatch = at.rowNumbers.back() - 1;
    source->clearSearch();
    ASSERT_EQ(source->readiness(lastMatch, 1), bso::core::IndexReadiness::Ready) << "the index kept up";
    ASSERT_FALSE(source->startSearch(matcherFor(rules)).failed());
    while (source->runProgress()->matches < uint64_t(found))
        ASSERT_EQ(source->advanceSearch(4096).failure, FailureKind::None);
    const bso::core::PageResult again = source->pageAt(found - 1, 1);
    ASSERT_TRUE(again.ok) << again.error;
    const bso::core::RefetchResult full = source->refetch(again.keys.at(0));
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_EQ(full.values, csvtest::referenceRead(text, ',')[size_t(lastMatch + 1)].fields);

    source->clearSearch();
    ASSERT_TRUE(csvtest::indexAll(*source).complete);
    const bso::core::PageResult whole = source->pageAt(249990, 50);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.rowNumbers.front(), 249991);
    EXPECT_EQ(whole.rowNumbers.size(), 10u);
    const bso::core::PageResult past = source->pageAt(250000, 50);
    ASSERT_TRUE(past.ok) << past.error;
    EXPECT_TRUE(past.data->rows.empty());
}

// The spans of the rows at the edges of every block of the index (the
// first and last of each, and the last row), as the source pages them,
// against an independent reading. The index holds where each block starts
// and how many records there are; the rows inside a block are found again
// from its start by the scanner, so a wrong start or count shows at its
// edges. Reading every row one by one takes minutes under Wine.
void expectBlockEdgeSpans(CsvFileSource& source, const std::string& text, size_t recordsPerBlock)
{
    const auto reference = csvtest::referenceRead(text, ',');
    const int64_t rows = int64_t(reference.size()) - 1;
    ASSERT_EQ(source.rowCount(), rows);
    const auto perBlock
        = int64_t(recordsPerBlock != 0 ? recordsPerBlock : bso::parsers::CsvRecordIndex::kRecordsPerBlock);
    for (int64_t r = 0; r < rows; ++r) {
        if (r % perBlock != 0 && r % perBlock != perBlock - 1 && r != rows - 1)
            continue;
        const bso::core::PageResult one = source.prev(bso::core::PageToken {0, 0, r + 1, true}, 1);
        ASSERT_TRUE(one.ok) << one.error;
        ASSERT_EQ(uint64_t(one.token.firstKey), reference[size_t(r) + 1].start) << r;
        ASSERT_EQ(uint64_t(one.token.lastKey), reference[size_t(r) + 1].end) << r;
    }
}

// A search started while the index is built reads on from the index's
// frontier and indexes as it reads: the rows are the reference's wherever
// it starts, and the index it leaves is the one slices would have made.
TEST(CsvSearchRun, ASearchAheadOfTheIndexIndexesAsItReads)
{
    csvtest::ScratchDir dir;
    const std::string text = csvtest::generateCsv(20000, 5, ',', 17, "mixed");
    ASSERT_GT(text.size(), 3 * CsvFileSource::kScanChunkBytes);
    const std::string path = dir.write("ahead.csv", text);
    const MatchRules needles[] = {{"hi\""}, {"two lines here"}, {"7", false, false, 1}};
    using Layout = csvtest::IndexLayout;
    for (const Layout& layout : {Layout {0, 0, 0, 0}, Layout {7, 2, 2, 2}})
    // Slices of 4 KiB before the search: none (the frontier is where opening
    // stopped), a few (each ends inside a record), most, all.
    for (const int slices : {0, 3, 100, 1000000}) {
        SCOPED_TRACE("records per block " + std::to_string(layout.recordsPerBlock) + ", slices "
                     + std::to_string(slices));
        const csvtest::IndexLayoutInForce inForce(layout);
        for (const MatchRules& rules : needles) {
            auto source = csvtest::openSource(path);
            for (int i = 0; i < slices && !source->advanceIndex(4096, {}).complete; ++i) {
            }
            EXPECT_EQ(searchAll(*source, rules, 4099), expectedRows(text, ',', rules)) << rules.text;
            EXPECT_TRUE(source->rowCount().has_value()) << "the search read to the end: the index is complete";
        }
        auto source = csvtest::openSource(path);
        for (int i = 0; i < slices && !source->advanceIndex(4096, {}).complete; ++i) {
        }
        searchAll(*source, needles[0], 65536);
        expectBlockEdgeSpans(*source, text, layout.recordsPerBlock);
    }
}

TEST(CsvSearchRun, SlicesFinishTheIndexASearchStoppedOrFailedLeft)
{
    csvtest::ScratchDir dir;
    const std::string text = csvtest::generateCsv(20000, 5, ',', 19);
    const std::string path = dir.write("left.csv", text);
    const MatchRules rules {"hi\""};
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "failed");
        auto source = csvtest::openSource(path);
        ASSERT_FALSE(source->startSearch(matcherFor(rules)).failed());
        while (source->runProgress()->bytesScanned < 2 * CsvFileSource::kScanChunkBytes)
            ASSERT_EQ(source->advanceSearch(65536).failure, FailureKind::None);
        const bso::core::IndexProgress driven = source->advanceIndex(4096, {});
        EXPECT_FALSE(driven.complete);
        EXPECT_GE(driven.bytesScanned, 2 * CsvFileSource::kScanChunkBytes) << "the search took the index along";
        if (stop) {
            EXPECT_TRUE(source->stopSearch().stopped);
        } else {
            // A failing run leaves the index to the slices too.
            auto failing = source->newSearchRun(matcherFor(rules));
            while (!failing->advance(65536, [](int64_t, const bso::parsers::CsvRecordSpan&) { return false; }).failed()) {
            }
            source->clearSearch();
        }
        ASSERT_TRUE(csvtest::indexAll(*source, 4096).complete);
        source->clearSearch();
        expectBlockEdgeSpans(*source, text, 0);
    }
}

} // namespace
