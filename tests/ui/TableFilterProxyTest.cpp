/*
 * Puts small tables behind the filter proxy and reads back which rows remain and in which order.
 * Data goes from the table model through the proxy; filter text, column scope, matcher and text
 * order are set on the proxy and have to combine. Filtering works on the text as displayed.
 * Sorting uses converted numbers where the table has them and text otherwise. The last test gives
 * the settings before any data and checks that they hold through fetches, a page and an empty
 * table.
 */
#include "CheckedModel.h"
#include "TestTables.h"

#include "ui/TableFilterProxy.h"
#include "ui/TableModel.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

// The model is declared before the proxy, so it outlives the proxy that points to it. Tables are
// set later and reach the proxy through the model's reset.
struct Fixture {
    TableModel model;
    TableFilterProxy proxy;
    Fixture() { proxy.setSourceModel(&model); }

    // Reads one column through the proxy, so the list shows both which rows passed and their
    // order.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, c).data().toString();
        return out;
    }
};

} // namespace

TEST(TableFilterProxy, FiltersOneLineTextIgnoringCaseInScope)
{
    Fixture f;
    f.model.setTableData(makeTable({{"a", ColumnType::String}, {"b", ColumnType::String}, {"c", ColumnType::String}},
                                   {{"1", "2", "xABCx"}, {"abc", "2", "3"}, {"a\r\nb", "z", "q"}, {"n", "n", "n"}}),
                         false, 0);
    // Scope -1 searches every column. "abc" then finds the first row through "xABCx" in column 2
    // and the second through column 0; scope 2 leaves only the first.
    const struct {
        const char* text;
        int scope;
        QStringList firstColumn;
    } cases[] = {
        {"", -1, {"1", "abc", "a b", "n"}},
        {"abc", -1, {"1", "abc"}},
        {"abc", 2, {"1"}},
        {"abc", 0, {"abc"}},
        {"abc", 7, {}},          // a scope beyond the last column matches nothing
        {"a b", -1, {"a b"}},    // the line break displays as a space
        {"a\nb", -1, {}},
        {" abc", -1, {}},        // not trimmed
        {"*", -1, {}},           // no wildcards
    };
    // The cases share one proxy, so each must fully replace the text and scope of the one before.
    for (const auto& c : cases) {
        f.proxy.setColumnScope(c.scope);
        f.proxy.setFilterText(QString::fromUtf8(c.text));
        EXPECT_EQ(f.column(0), c.firstColumn) << c.text << " scope " << c.scope;
        EXPECT_EQ(f.proxy.filterMatchCount(), c.firstColumn.size());
    }
}

TEST(TableFilterProxy, OtherRulesMatchTheSameDisplayTexts)
{
    Fixture f;
    f.model.setTableData(makeTable({{"a", ColumnType::String}, {"b", ColumnType::String}},
                                   {{"Abc", "x1"}, {"abc", "x22"}, {"a\nb", "q"}}),
                         false, 0);
    // The rule flags are regex, then match case. "abc" with match case skips "Abc"; the two-digit
    // pattern takes "x22" but not "x1"; "^A" finds nothing because scope 1 leaves out the column
    // that holds "Abc".
    const struct {
        bso::core::MatchRules rules;
        int scope;
        QStringList firstColumn;
    } cases[] = {
        {{"abc", false, true}, -1, {"abc"}},
        {{"^x[0-9]{2}$", true, false}, -1, {"abc"}},
        {{"^a b$", true, false}, -1, {"a b"}},
        {{"^A", true, true}, 1, {}},
    };
    for (const auto& c : cases) {
        std::string error;
        f.proxy.setMatcher(bso::core::RowMatcher::create(c.rules, error));
        f.proxy.setColumnScope(c.scope);
        f.proxy.setFilterText(QString::fromStdString(c.rules.text));
        EXPECT_EQ(f.column(0), c.firstColumn) << c.rules.text;
    }
    // Without rules the plain text is back.
    f.proxy.setMatcher(nullptr);
    // The last case left the scope at column 1, where "ABC" would find nothing.
    f.proxy.setColumnScope(-1);
    f.proxy.setFilterText("ABC");
    EXPECT_EQ(f.column(0), (QStringList{"Abc", "abc"}));
}

TEST(TableFilterProxy, NumbersSortNumericallyWithNonNumbersLastInBothOrders)
{
    Fixture f;
    f.model.setTableData(makeTable({{"v", ColumnType::Float}, {"tag", ColumnType::String}},
                                   {{"3", "a"}, {"", "b"}, {"1", "c"}, {"n/a", "d"}, {"2", "e"}, {"10", "f"}}),
                         false, 0);
    // Sorts by the number column but checks the tags, which name the source rows. The empty cell
    // and "n/a" (b, d) stay last in both orders and keep their source order.
    f.proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(f.column(1), QStringList({"c", "e", "a", "f", "b", "d"}));
    f.proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(f.column(1), QStringList({"f", "a", "e", "c", "b", "d"}));
    // Column -1 switches sorting off and brings back the source order.
    f.proxy.sort(-1, Qt::AscendingOrder);
    EXPECT_EQ(f.column(1), QStringList({"a", "b", "c", "d", "e", "f"}));
}

TEST(TableFilterProxy, EqualKeysKeepSourceOrder)
{
    Fixture f;
    f.model.setTableData(makeTable({{"k", ColumnType::Integer}, {"s", ColumnType::String}, {"id", ColumnType::String}},
                                   {{"2", "x", "0"}, {"1", "y", "1"}, {"2", "x", "2"}, {"1", "y", "3"}, {"2", "x", "4"}}),
                         false, 0);
    f.proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(f.column(2), QStringList({"1", "3", "0", "2", "4"}));
    // Descending is not ascending turned round: the 2s come first, but within them the ids still
    // run 0, 2, 4.
    f.proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(f.column(2), QStringList({"0", "2", "4", "1", "3"}));
    f.proxy.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(f.column(2), QStringList({"1", "3", "0", "2", "4"}));
}

// Text as the paged sources sort it: naturally (numbers in text, and
// numbers the table did not convert, as numbers), or by code points, with
// empty cells last both ways.
TEST(TableFilterProxy, TextSortsNaturallyOrByCodePointsWithEmptyCellsLast)
{
    Fixture f;
    auto table = makeTable({{"t", ColumnType::String}, {"n", ColumnType::Integer}},
                           {{"item 10", "10"}, {"B", "9"}, {"", "100"}, {"a", ""}, {"é", "1"}, {"item 2", "2"}});
    // Without converted numbers the integer column has only its text to sort by, which natural
    // order must still put as 2, 9, 10.
    table->numeric.byColumn.clear();
    f.model.setTableData(table, false, 0);
    f.proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(f.column(0), QStringList({"a", "B", "é", "item 2", "item 10", ""}));
    f.proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(f.column(0), QStringList({"item 10", "item 2", "é", "B", "a", ""}));
    f.proxy.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(f.column(1), QStringList({"1", "2", "9", "10", "100", ""}));

    // Changing the order sorts again by the current column without a new sort() call. By code
    // points "100" comes before "2", as '1' is below '2'.
    f.proxy.setTextOrder(bso::core::TextOrder::CodePoint);
    EXPECT_EQ(f.column(1), QStringList({"1", "10", "100", "2", "9", ""})) << "sorted again";
    f.proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(f.column(0), QStringList({"B", "a", "item 10", "item 2", "é", ""}));
    // Above U+FFFF (a surrogate pair in UTF-16) after U+FF21.
    f.model.setTableData(makeTable({{"t", ColumnType::String}}, {{"\U0001D49C"}, {"\uFF21"}, {"z"}}), false, 0);
    // Compared by UTF-16 units, the last letter would come before U+FF21, because its first
    // surrogate is 0xD835. The sort by column 0 carries over to this new table.
    EXPECT_EQ(f.column(0), QStringList({"z", "\uFF21", "\U0001D49C"}));
}

TEST(TableFilterProxy, KeepsItsInvariantsAndItsSettingsThroughResetsAndFetches)
{
    Checked<TableModel> model;
    Checked<TableFilterProxy> proxy;
    proxy.setSourceModel(&model);
    const auto firstColumn = [&proxy] {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 0).data().toString();
        return out;
    };

    // Filter and sort are set while the model is still empty and must apply to the tables that
    // come later.
    proxy.setFilterText("7");
    proxy.sort(0, Qt::DescendingOrder);
    model.setTableData(makeGrid(3000, 2), false, 0);
    // Fetching through the proxy has to reach the source model, which hands out a whole table in
    // batches.
    while (proxy.canFetchMore(QModelIndex()))
        proxy.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 3000);
    // Rows that arrived by fetching are filtered and sorted as they came in.
    const QStringList rows = firstColumn();
    EXPECT_EQ(rows.size(), proxy.filterMatchCount());
    for (const QString& cell : rows)
        EXPECT_TRUE(cell.contains('7')) << cell.toStdString();
    // Numbers in text as numbers: the largest first.
    EXPECT_EQ(rows.first(), "r2997c0");

    // The filter "7" and the descending sort survive the switch to a page of 50 rows.
    model.setTableData(makeGrid(50, 3), true, 100);
    EXPECT_EQ(firstColumn(), QStringList({"r47c0", "r37c0", "r27c0", "r17c0", "r7c0"}));
    // Column 1 holds the same row numbers, as in "r47c1", so the same five rows match.
    proxy.setColumnScope(1);
    EXPECT_EQ(proxy.filterMatchCount(), 5);
    proxy.setFilterText("");
    EXPECT_EQ(proxy.filterMatchCount(), 50);
    model.setTableData(nullptr, false, 0);
    EXPECT_EQ(proxy.filterMatchCount(), 0);
}
