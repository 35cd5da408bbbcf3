/*
 * Feeds tables of various sizes to the table model and checks what a view would get from it: row
 * counts, headers and cell data by role. A whole table is loaded in batches as the view asks for
 * more, up to a limit, while a page is shown in full with row numbers that continue from its
 * offset. Each setTableData() call starts over, and several tests reuse one model to show that
 * nothing of the former table remains. The last tests damage the table on purpose to check the
 * fallbacks for missing numbers and cells.
 */
#include "CheckedModel.h"
#include "TestTables.h"

#include "ui/TableModel.h"


#include <gtest/gtest.h>

#include <cmath>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

// Exact batch counts are asserted without the model tester, which pulls
// batches of its own whenever it runs its checks.
struct CheckedModel {
    TableModel model;
};

} // namespace

TEST(TableModel, KeepsItsInvariantsThroughTablesPagesResetsAndFetches)
{
    Checked<TableModel> model;
    model.setTableData(makeGrid(1200, 3), false, 0);
    // Fetches until the model itself says there is no more. The 1,200 rows are not a multiple of
    // the batch size, and the 12,000 below pass the limit and stop at 10,000.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 1200);
    model.setTableData(makeGrid(12000, 2), false, 0);
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 10000);
    model.setTableData(makeGrid(600, 4), true, 1500);
    EXPECT_EQ(model.rowCount(), 600);
    model.setTableData(nullptr, false, 0);
    EXPECT_EQ(model.rowCount(), 0);
    // A table without rows still has its columns, unlike no table at all.
    model.setTableData(makeGrid(0, 2), true, 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 2);
}

TEST(TableModel, WholeTableLoadsInBatchesOf500UpToTenThousandRows)
{
    CheckedModel m;
    m.model.setTableData(makeGrid(25000, 2), false, 0);
    EXPECT_EQ(m.model.rowCount(), 500);
    EXPECT_EQ(m.model.totalRowCount(), 25000);

    int fetches = 0;
    while (m.model.canFetchMore(QModelIndex())) {
        const int before = m.model.rowCount();
        m.model.fetchMore(QModelIndex());
        // Each step must add exactly 500 rows. The first 500 are there from the start, so (10000 -
        // 500) / 500 = 19 fetches reach the limit.
        EXPECT_EQ(m.model.rowCount(), before + 500);
        ++fetches;
    }
    EXPECT_EQ(fetches, 19);
    EXPECT_EQ(m.model.rowCount(), 10000);
    // Fetching past the limit must change nothing. The total still reports all 25,000 rows.
    m.model.fetchMore(QModelIndex());
    EXPECT_EQ(m.model.rowCount(), 10000);
    EXPECT_EQ(m.model.totalRowCount(), 25000);
    // Rows beyond the loaded ones stay readable by index of the table.
    EXPECT_EQ(m.model.headerData(9999, Qt::Vertical).toString(), "10000");
    // Row headers end with the loaded rows, although the table itself has more.
    EXPECT_FALSE(m.model.headerData(10000, Qt::Vertical).isValid());
}

TEST(TableModel, ShortWholeTableFinishesWithTheRemainder)
{
    CheckedModel m;
    m.model.setTableData(makeGrid(730, 1), false, 0);
    EXPECT_EQ(m.model.rowCount(), 500);
    ASSERT_TRUE(m.model.canFetchMore(QModelIndex()));
    // The second batch is short: 730 - 500 = 230 rows. After that, and for the 20-row table from
    // the start, nothing is left to fetch.
    m.model.fetchMore(QModelIndex());
    EXPECT_EQ(m.model.rowCount(), 730);
    EXPECT_FALSE(m.model.canFetchMore(QModelIndex()));

    m.model.setTableData(makeGrid(20, 1), false, 0);
    EXPECT_EQ(m.model.rowCount(), 20);
    EXPECT_FALSE(m.model.canFetchMore(QModelIndex()));
}

TEST(TableModel, PageShowsAllRowsWithGlobalRowNumbers)
{
    CheckedModel m;
    // The true marks a page, so all 1,000 rows are there at once and not in batches.
    m.model.setTableData(makeGrid(1000, 3), true, 4000);
    EXPECT_EQ(m.model.rowCount(), 1000);
    EXPECT_FALSE(m.model.canFetchMore(QModelIndex()));
    EXPECT_EQ(m.model.rowOffset(), 4000);
    // The shown number is offset + row + 1: 4000 + 0 + 1 = 4001 here and 4000 + 999 + 1 = 5000 for
    // the last row.
    EXPECT_EQ(m.model.headerData(0, Qt::Vertical).toString(), "4001");
    EXPECT_EQ(m.model.headerData(999, Qt::Vertical).toString(), "5000");
    EXPECT_EQ(m.model.headerData(2, Qt::Horizontal).toString(), "c2");
    EXPECT_FALSE(m.model.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(m.model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // Reset to nothing and to another page.
    m.model.setTableData(nullptr, false, 0);
    EXPECT_EQ(m.model.rowCount(), 0);
    EXPECT_EQ(m.model.columnCount(), 0);
    EXPECT_FALSE(m.model.headerData(0, Qt::Horizontal).isValid());
    m.model.setTableData(makeGrid(3, 2), true, 0);
    EXPECT_EQ(m.model.headerData(0, Qt::Vertical).toString(), "1");

    // A filtered view numbers its rows by their places in the file, until
    // the next table.
    m.model.setRowNumbers({7, 120, 99999});
    EXPECT_EQ(m.model.headerData(1, Qt::Vertical).toString(), "120");
    // The widest number is 99999 from the given list, not one worked out from offset and row
    // count.
    EXPECT_EQ(m.model.widestRowNumber(), 99999);
    // The new table drops the list: row 1 is 10 + 1 + 1 = 12 again and the widest number is 10 + 3
    // = 13.
    m.model.setTableData(makeGrid(3, 2), true, 10);
    EXPECT_EQ(m.model.headerData(1, Qt::Vertical).toString(), "12");
    EXPECT_EQ(m.model.widestRowNumber(), 13);
}

TEST(TableModel, RolesFollowTheColumnType)
{
    CheckedModel m;
    // One column of each type. The first cell holds a line break, and "x" and the empty price are
    // cells that do not convert to a number.
    m.model.setTableData(makeTable({{"name", ColumnType::String}, {"qty", ColumnType::Integer},
                                    {"ok", ColumnType::Boolean}, {"price", ColumnType::Float}},
                                   {{"line1\r\nline2", "12", "true", ""}, {"b", "x", "false", "2.5"}}),
                         false, 0);
    const QModelIndex multiLine = m.model.index(0, 0);
    EXPECT_EQ(multiLine.data(Qt::DisplayRole).toString(), "line1 line2");
    // Only the display text is put on one line; the tooltip and the sort key keep the line break.
    EXPECT_EQ(multiLine.data(Qt::ToolTipRole).toString(), "line1\r\nline2");
    EXPECT_EQ(multiLine.data(SortKeyRole).toString(), "line1\r\nline2");
    EXPECT_EQ(multiLine.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    // Integer and float columns align right, text and boolean ones left.
    EXPECT_EQ(m.model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(m.model.index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(m.model.index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    EXPECT_EQ(m.model.index(0, 1).data(SortKeyRole).typeId(), QMetaType::Double);
    EXPECT_EQ(m.model.index(0, 1).data(SortKeyRole).toDouble(), 12.0);
    // Cells without a number give NaN as their key, so the key stays a double throughout the
    // column. NaN never equals itself, hence isnan().
    EXPECT_TRUE(std::isnan(m.model.index(1, 1).data(SortKeyRole).toDouble()));
    EXPECT_TRUE(std::isnan(m.model.index(0, 3).data(SortKeyRole).toDouble()));
    EXPECT_EQ(m.model.index(0, 2).data(SortKeyRole).toString(), "true");

    // Roles the model does not serve return an invalid value.
    EXPECT_FALSE(m.model.index(0, 0).data(Qt::EditRole).isValid());
    EXPECT_FALSE(m.model.index(0, 0).data(Qt::DecorationRole).isValid());
}

TEST(TableModel, NumericColumnWithoutUsableCacheSortsByText)
{
    auto table = makeTable({{"n", ColumnType::Float}}, {{"10"}, {"9"}});
    // With no converted numbers at all, a float column falls back to text keys.
    table->numeric.byColumn.clear();
    TableModel model;
    model.setTableData(table, true, 0);
    EXPECT_EQ(model.index(0, 0).data(SortKeyRole).typeId(), QMetaType::QString);

    auto shortCache = makeTable({{"n", ColumnType::Float}}, {{"10"}, {"9"}});
    // Keeps the number for row 0 only. The fallback works cell by cell, so row 0 still has a
    // double key and row 1, past the end of the numbers, gets text.
    shortCache->numeric.byColumn[0].resize(1);
    model.setTableData(shortCache, true, 0);
    EXPECT_EQ(model.index(0, 0).data(SortKeyRole).typeId(), QMetaType::Double);
    EXPECT_EQ(model.index(1, 0).data(SortKeyRole).typeId(), QMetaType::QString);
}

TEST(TableModel, ShortRowFromAFaultyProducerShowsEmptyCells)
{
    auto table = makeGrid(2, 3);
    // Row 1 now has one cell in a table of three columns. The cell it has is still read, and
    // column 2 must give an empty text instead of a read past the row's end.
    table->rows[1].resize(1);
    TableModel model;
    model.setTableData(table, true, 0);
    EXPECT_EQ(model.index(1, 0).data().toString(), "r1c0");
    EXPECT_EQ(model.index(1, 2).data().toString(), "");
}
