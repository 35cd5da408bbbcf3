// A whole delimited file sorted by a column: every row in the order of the
// rules (numbers, texts by bytes, ties in file order, cells longer than the
// page's cut compared whole), paged by position with the rows' numbers in
// the file; the way back to the file's order; cancel keeps the order in
// force, a change underneath fails.
#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"

#include "core/RowMatcher.h"
#include "parsers/csv/source/CsvFileSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

using bso::core::FailureKind;
using bso::parsers::CsvFileSource;

namespace {

struct Row {
    int64_t number = 0; // 1-based row in the file
    std::string amount;
    std::string name;
};

// 30,000 rows: an integer column (with empty and wordy cells after the
// sampled start, so it stays typed as numbers) and a text column with
// non-ASCII text, quoted line breaks and long cells that differ only past
// the page's cut.
std::vector<Row> makeRows()
{
    std::mt19937 random(3);
    const char* words[] = {"Zürich", "Zurich", "apple", "Äpfel", "b", "B", "line\nbreak"};
    std::vector<Row> rows;
    for (int64_t i = 1; i <= 30000; ++i) {
        Row row;
        row.number = i;
        row.amount = std::to_string(int(random() % 2000) - 1000);
        if (i > 500 && i % 97 == 0)
            row.amount = i % 2 ? "" : "n/a";
        row.name = words[random() % 7];
        if (i % 1000 == 0)
            row.name = std::string(6000, 'x') + std::to_string(random() % 10);
        rows.push_back(row);
    }
    return rows;
}

std::string csvOf(const std::vector<Row>& rows)
{
    std::string text = "id,amount,name\n";
    for (const Row& row : rows)
        text += std::to_string(row.number) + "," + row.amount + ",\"" + row.name + "\"\n";
    return text;
}

std::vector<int64_t> expectedOrder(const std::vector<Row>& rows, bool byAmount, bool ascending)
{
    std::vector<Row> order = rows;
    std::stable_sort(order.begin(), order.end(), [&](const Row& a, const Row& b) {
        if (byAmount) {
            const bool aNone = a.amount.empty() || a.amount == "n/a", bNone = b.amount.empty() || b.amount == "n/a";
            if (aNone != bNone)
                return bNone;
            if (aNone)
                return ascending ? a.number < b.number : a.number > b.number;
            const int x = std::stoi(a.amount), y = std::stoi(b.amount);
            if (x != y)
                return ascending ? x < y : x > y;
        } else if (a.name != b.name) {
            return ascending ? a.name < b.name : a.name > b.name;
        }
        return ascending ? a.number < b.number : a.number > b.number;
    });
    std::vector<int64_t> numbers;
    for (const Row& row : order)
        numbers.push_back(row.number);
    return numbers;
}

TEST(CsvFileSourceSort, SortsTheWholeFileByNumbersOrTexts)
{
    csvtest::ScratchDir dir;
    const std::vector<Row> rows = makeRows();
    auto source = csvtest::openSource(dir.write("sort.csv", csvOf(rows)));
    ASSERT_EQ(source->columns()[1].type, bso::core::ColumnType::Integer);
    // The reference orders texts by their bytes (the natural order has a
    // test of its own, tests/parsers/TextOrderTest.cpp).
    source->setTextOrder(bso::core::TextOrder::CodePoint);
    std::vector<double> reported;
    source->setSortProgress([&reported](double done) { reported.push_back(done); });
    for (const bool byAmount : {true, false}) {
        for (const bool ascending : {true, false}) {
            reported.clear();
            const bso::core::SortResult sorted = source->sort(byAmount ? 1 : 2, ascending, {});
            ASSERT_TRUE(sorted.ok) << sorted.error;
            ASSERT_FALSE(reported.empty());
            EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << "progress only grows";
            EXPECT_GT(reported.back(), 0.9);
            EXPECT_LE(reported.back(), 1.0);
            EXPECT_EQ(csvtest::pagedRowNumbers(*source, 700), expectedOrder(rows, byAmount, ascending))
                << (byAmount ? "amount" : "name") << (ascending ? " up" : " down");
        }
    }
    // A page at any position, and the row's cells with it.
    const bso::core::PageResult deep = source->pageAt(25000, 10);
    ASSERT_TRUE(deep.ok) << deep.error;
    const std::vector<int64_t> order = expectedOrder(rows, false, false);
    EXPECT_EQ(deep.rowNumbers.front(), order[25000]);
    EXPECT_EQ(deep.data->rows.front().front(), std::to_string(order[25000]));
}

// Runs the search in force to its end.
void filterAll(CsvFileSource& source)
{
    for (bso::core::SearchProgress progress; !progress.complete;) {
        progress = source.advanceSearch(1 << 20);
        ASSERT_EQ(progress.failure, FailureKind::None) << progress.error;
    }
}

TEST(CsvFileSourceSort, SortedThenFilteredAndFilteredThenSortedGiveTheSameOrder)
{
    csvtest::ScratchDir dir;
    const std::vector<Row> rows = makeRows();
    const std::vector<int64_t> byAmount = expectedOrder(rows, true, false);
    std::vector<int64_t> expected;
    for (const int64_t number : byAmount) {
        if (rows[size_t(number - 1)].name == "Zürich")
            expected.push_back(number);
    }
    std::string error;
    const std::shared_ptr<const bso::core::RowMatcher> matcher =
        bso::core::RowMatcher::create({"zÜrich", false, false, 2}, error);
    ASSERT_NE(matcher, nullptr) << error;

    auto sortedFirst = csvtest::openSource(dir.write("a.csv", csvOf(rows)));
    ASSERT_TRUE(sortedFirst->sort(1, false, {}).ok);
    ASSERT_FALSE(sortedFirst->startSearch(matcher).failed());
    EXPECT_EQ(sortedFirst->readiness(0, 100), bso::core::IndexReadiness::Pending) << "the order needs every match";
    filterAll(*sortedFirst);
    EXPECT_EQ(csvtest::pagedRowNumbers(*sortedFirst, 300), expected);

    auto filteredFirst = csvtest::openSource(dir.write("b.csv", csvOf(rows)));
    ASSERT_FALSE(filteredFirst->startSearch(matcher).failed());
    for (int step = 0; step < 3; ++step)
        filteredFirst->advanceSearch(65536);
    // Sorted while the search still runs: its pages wait for its end.
    ASSERT_TRUE(filteredFirst->sort(1, false, {}).ok);
    filterAll(*filteredFirst);
    EXPECT_EQ(csvtest::pagedRowNumbers(*filteredFirst, 300), expected);
    EXPECT_EQ(filteredFirst->rowCount(), int64_t(expected.size()));

    // Clearing the search leaves the whole file in the sort order.
    filteredFirst->clearSearch();
    EXPECT_EQ(csvtest::pagedRowNumbers(*filteredFirst, 1000), byAmount);
}

TEST(CsvFileSourceSort, BackToTheFilesOrderKeepsTheIndexAndDropsTheSearch)
{
    csvtest::ScratchDir dir;
    const std::vector<Row> rows = makeRows();
    auto source = csvtest::openSource(dir.write("back.csv", csvOf(rows)));
    ASSERT_TRUE(source->sort(2, true, {}).ok);
    const std::string index = source->indexFilePath();
    std::string error;
    const std::shared_ptr<const bso::core::RowMatcher> matcher =
        bso::core::RowMatcher::create({"apple", false, false, 2}, error);
    ASSERT_NE(matcher, nullptr) << error;
    ASSERT_FALSE(source->startSearch(matcher).failed());
    filterAll(*source);
    ASSERT_LT(source->rowCount(), int64_t(rows.size()));

    ASSERT_FALSE(source->restoreFileOrder().failed());
    EXPECT_EQ(source->rowCount(), int64_t(rows.size())) << "every row, counted by the index";
    EXPECT_EQ(source->indexFilePath(), index) << "the index is not made again";
    EXPECT_EQ(source->readiness(29000, 100), bso::core::IndexReadiness::Ready);
    std::vector<int64_t> fileOrder(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        fileOrder[i] = int64_t(i) + 1;
    EXPECT_EQ(csvtest::pagedRowNumbers(*source, 1000), fileOrder);
    // The search runs again over the file's order.
    ASSERT_FALSE(source->startSearch(matcher).failed());
    filterAll(*source);
    const std::vector<int64_t> found = csvtest::pagedRowNumbers(*source, 1000);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    EXPECT_EQ(source->rowCount(), int64_t(found.size()));
}

TEST(CsvFileSourceSort, ACancelKeepsTheOrderInForceAndAChangeFails)
{
    csvtest::ScratchDir dir;
    const std::vector<Row> rows = makeRows();
    const std::string path = dir.write("cancel.csv", csvOf(rows));
    auto source = csvtest::openSource(path);
    ASSERT_TRUE(source->sort(1, true, {}).ok);
    int polls = 0;
    const bso::core::SortResult cancelled = source->sort(2, true, [&polls] { return ++polls > 3; });
    EXPECT_EQ(cancelled.failure, FailureKind::Cancelled);
    EXPECT_EQ(csvtest::pagedRowNumbers(*source, 1000), expectedOrder(rows, true, true));

    std::ofstream(path, std::ios::app) << "30001,5,late\n";
    const bso::core::SortResult changed = source->sort(2, true, {});
    EXPECT_EQ(changed.failure, FailureKind::SourceChanged);
    EXPECT_EQ(changed.error, "Source file changed while it was being read");
}

} // namespace
