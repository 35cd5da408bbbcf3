/*
 * Checks the table source that serves a table already held in memory. Paging returns that same
 * table whatever the page size or token, sorting and refetching are refused, and the total comes
 * from the rows, from the count stored with a truncated table, or from setKnownTotal.
 */
#include "core/MaterializedTableSource.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace bso::core;

namespace {

// The stored total is set apart from the number of rows, so the cases can make the two disagree.
std::shared_ptr<TableData> tableOf(size_t rows, bool truncated, uint64_t totalRows)
{
    auto t = std::make_shared<TableData>();
    t->columns = {{"a", ColumnType::String}};
    for (size_t i = 0; i < rows; ++i)
        t->rows.push_back({std::to_string(i)});
    t->truncated = truncated;
    t->totalRows = totalRows;
    return t;
}

TEST(MaterializedTableSource, NullTableThrows)
{
    // Caught by hand instead of with EXPECT_THROW, so that the message can be checked as well.
    try {
        MaterializedTableSource source(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Table data is required");
    }
}

TEST(MaterializedTableSource, KnownTotal)
{
    struct Case {
        size_t rows;
        bool truncated;
        uint64_t totalRows;
        std::optional<int64_t> expected;
    } cases[] = {
        {10, false, 0, 10},
        {10, false, 99, 10},          // not truncated: the rows are the total
        {10, true, 0, std::nullopt},  // truncated with no count: unknown
        {10, true, 250, 250},
        {0, false, 0, 0},
    };
    for (const auto& c : cases) {
        MaterializedTableSource source(tableOf(c.rows, c.truncated, c.totalRows));
        EXPECT_EQ(source.rowCount(), c.expected) << c.rows << " " << c.truncated << " " << c.totalRows;
    }
    MaterializedTableSource source(tableOf(10, true, 0));
    // A negative total leaves the count unknown, whereas 0 below is a real answer: a table known
    // to be empty.
    source.setKnownTotal(-1);
    EXPECT_FALSE(source.rowCount().has_value());
    source.setKnownTotal(0);
    EXPECT_EQ(source.rowCount(), 0);
    source.setKnownTotal(42);
    EXPECT_EQ(source.rowCount(), 42);
}

TEST(MaterializedTableSource, EveryPageIsTheWholeTable)
{
    auto table = tableOf(3, false, 3);
    MaterializedTableSource source(table);
    // The default token is invalid, and next and prev still succeed with it, as there is no
    // position to go on from.
    PageToken invalid;
    // The page sizes of 100 and 1 lie above and below the three rows; neither changes what comes
    // back.
    for (const PageResult& page : {source.first(100), source.next(invalid, 100), source.prev(invalid, 1),
                                   source.last(100, std::nullopt)}) {
        EXPECT_TRUE(page.ok);
        EXPECT_EQ(page.data.get(), table.get()) << "shared, not copied";
        EXPECT_TRUE(page.keys.empty());
        EXPECT_TRUE(page.clamped.empty());
        EXPECT_FALSE(page.token.valid);
    }
    EXPECT_FALSE(source.canSort());
    EXPECT_FALSE(source.canRefetch());
    EXPECT_FALSE(source.isIndexable());
    EXPECT_FALSE(source.sort(0, true, {}));
    // Ready although the source is not indexable: the rows are all at hand, so there is nothing to
    // wait for.
    EXPECT_EQ(source.readiness(0, 10), IndexReadiness::Ready);
    const RefetchResult refetched = source.refetch(RefetchKey{});
    EXPECT_FALSE(refetched.ok);
    EXPECT_EQ(refetched.error, "Materialized cells do not need refetch");
}

TEST(TableRecords, Defaults)
{
    EXPECT_FALSE(PageToken{}.valid);
    const TableParseResult parsed;
    EXPECT_FALSE(parsed.ok);
    EXPECT_TRUE(parsed.error.empty());
    // Pins the numeric values, so that inserting or reordering an enumerator ahead of these is
    // noticed wherever the number itself is used.
    EXPECT_EQ(static_cast<int>(ColumnType::Boolean), 3);
    EXPECT_EQ(static_cast<int>(IndexReadiness::Failed), 3);
    EXPECT_EQ(static_cast<int>(ParseInputKind::Path), 1);
}

} // namespace
