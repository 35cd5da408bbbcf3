// The order of a sorted view: numbers and texts, ties in file order in the
// direction of the sort, cells that are no number and empty texts last in
// both directions, texts by their bytes; a sort that spills to runs gives the same order as
// one in memory, and a cancelled one stops.
#include "parsers/csv/index/CsvRowSorter.h"
#include "parsers/csv/index/CsvViewRows.h"

#include "../CsvTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using bso::parsers::CsvRecordSpan;
using bso::parsers::CsvRowSorter;
using bso::parsers::CsvViewRows;

namespace {

// The rows in the sorter's order; each row's span is (row, row + 1) so that
// spans can be checked to travel with their rows.
std::vector<int64_t> sorted(const std::vector<std::string>& cells, bool numeric, bool ascending,
                            uint64_t budget = CsvRowSorter::kDefaultBudgetBytes, size_t* runs = nullptr)
{
    CsvRowSorter sorter(numeric, ascending, budget);
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_TRUE(sorter.add(int64_t(i), CsvRecordSpan{i, i + 1}, cells[i])) << sorter.error();
    CsvViewRows view;
    EXPECT_TRUE(view.init()) << view.error();
    EXPECT_TRUE(sorter.finish(view, {})) << sorter.error();
    if (runs)
        *runs = sorter.runCount();
    std::vector<int64_t> rows;
    for (const CsvViewRows::Entry& entry : view.entries(0, cells.size())) {
        EXPECT_EQ(entry.span.start, uint64_t(entry.row));
        rows.push_back(entry.row);
    }
    return rows;
}

TEST(CsvRowSorter, OrdersNumbersAndTextsWithTiesInFileOrder)
{
    const std::vector<std::string> numbers{"10", "", "2", "abc", "2", "-1.5", "1e1", "+3", "nan"};
    const std::vector<std::string> texts{"b", "", "Zürich", "Zurich", "zebra", "b", "abcdefghij", "abcdefghi", "B"};
    const struct {
        const char* what;
        const std::vector<std::string>* cells;
        bool numeric;
        bool ascending;
        std::vector<int64_t> rows;
    } cases[] = {
        // "nan" is a number's word, but not a number that orders: with the
        // empty and the wordy cells, after every number.
        {"numbers up", &numbers, true, true, {5, 2, 4, 7, 0, 6, 1, 3, 8}},
        {"numbers down", &numbers, true, false, {6, 0, 7, 4, 2, 5, 8, 3, 1}},
        // The empty text too goes last both ways.
        {"texts up", &texts, false, true, {8, 3, 2, 7, 6, 0, 5, 4, 1}},
        {"texts down", &texts, false, false, {4, 5, 0, 6, 7, 2, 3, 8, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(*c.cells, c.numeric, c.ascending), c.rows) << c.what;
}

TEST(CsvRowSorter, RunsOnDiskGiveTheOrderOfASortInMemory)
{
    std::mt19937 random(7);
    std::vector<std::string> numbers, texts;
    for (int i = 0; i < 20000; ++i) {
        numbers.push_back(random() % 10 == 0 ? "" : std::to_string(int(random() % 5000) - 2500));
        texts.push_back(std::string(random() % 40, char('a' + random() % 3)) + "é" + std::to_string(random() % 50));
    }
    for (const bool ascending : {true, false}) {
        size_t runs = 0;
        EXPECT_EQ(sorted(numbers, true, ascending, 64 * 1024, &runs), sorted(numbers, true, ascending));
        EXPECT_GT(runs, 5u);
        EXPECT_EQ(sorted(texts, false, ascending, 64 * 1024, &runs), sorted(texts, false, ascending));
        EXPECT_GT(runs, 5u);
    }
}

TEST(CsvRowSorter, ACancelledSortStopsWithoutAnErrorAndLeavesNothingBehind)
{
    const int before = csvtest::openScratchFiles("bso_sort_");
    for (const uint64_t budget : {uint64_t(4096), CsvRowSorter::kDefaultBudgetBytes}) {
        {
            CsvRowSorter sorter(true, true, budget);
            for (int i = 0; i < 5000; ++i)
                ASSERT_TRUE(sorter.add(i, CsvRecordSpan{}, std::to_string(i % 97)));
            EXPECT_EQ(csvtest::openScratchFiles("bso_sort_"), before + int(sorter.runCount()));
            CsvViewRows view;
            ASSERT_TRUE(view.init());
            EXPECT_FALSE(sorter.finish(view, [] { return true; }));
            EXPECT_TRUE(sorter.error().empty());
        }
        EXPECT_EQ(csvtest::openScratchFiles("bso_sort_"), before);
    }
}

} // namespace
