/*
 * Drives a table view through its renderer and checks sorting, paging, filtering, copying and
 * column layouts by what the view, the clipboard, the settings and the signals then show. Data
 * goes in either whole, with setData, or as one page, with setPageData, whose last argument is the
 * number of rows before the page; the two modes differ in who sorts and in what the page keys do.
 * Menu entries are reached through withContextMenu, which works while the menu is open. A sorted
 * table has two row numberings: clickCell takes the view's, the cell signals report the model's.
 */
#include "RendererFixture.h"

#include "ui/TableModel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

std::shared_ptr<TableData> numbersTable()
{
    // The letters in "s" name the rows, so reading column 1 shows the row order whatever was
    // sorted. Row 2 has an empty number, which makeTable caches as NaN, so a sort by "n" has a
    // cell without a value to place.
    return makeTable({{"n", ColumnType::Integer}, {"s", ColumnType::String}},
                     {{"3", "c"}, {"1", "a"}, {"", "x"}, {"2", "b"}});
}

// Opens the context menu at a cell and hands the menu to `inspect` while it
// is shown; the menu is closed afterwards unless `inspect` triggered an entry.
void withContextMenu(RendererFixture& f, int row, int column, const std::function<void(QMenu*)>& inspect)
{
    bool seen = false;
    // Queued before the signal is emitted, since the emit is expected to return only once the menu
    // has closed: the timer fires in the menu's own event loop, while the menu is the active
    // popup. The references to locals stay valid for the same reason.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        seen = true;
        inspect(menu);
        // A menu left open would keep the emit below waiting.
        if (menu->isVisible())
            menu->close();
    });
    const QRect rect = f.view->visualRect(f.view->model()->index(row, column));
    // Emitting the signal directly sends no mouse press, so the selection a test made before is
    // what the menu finds.
    emit f.view->customContextMenuRequested(rect.center());
    // Stays false when the emit came back before the timer ran or when no menu was up; a failed
    // assert in the lambda leaves only the lambda.
    EXPECT_TRUE(seen);
}

QAction* menuEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        // The whole text has to match, so "Copy" does not find "Copy as CSV". Null means there is
        // no such entry.
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

TEST(TableRenderer, HeaderClicksCycleAscendingDescendingAndSourceOrder)
{
    RendererFixture f;
    f.renderer->setData(numbersTable());
    const QStringList source{"c", "a", "x", "b"};

    f.clickHeader(0);
    // Ordered by the numbers 1, 2, 3, then the empty cell.
    EXPECT_EQ(f.viewColumn(1), QStringList({"a", "b", "c", "x"}));
    EXPECT_TRUE(f.header()->isSortIndicatorShown());
    EXPECT_EQ(f.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    f.clickHeader(0);
    // Only the numbers turn round, to 3, 2, 1; the empty cell stays last in both directions.
    EXPECT_EQ(f.viewColumn(1), QStringList({"c", "b", "a", "x"}));
    EXPECT_EQ(f.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    f.clickHeader(0);
    EXPECT_EQ(f.viewColumn(1), source);
    EXPECT_FALSE(f.header()->isSortIndicatorShown());

    // Another column while sorted starts ascending there.
    f.clickHeader(0);
    f.clickHeader(1);
    EXPECT_EQ(f.viewColumn(1), QStringList({"a", "b", "c", "x"}));
    // Sorting by "s" gives the same row order as sorting by "n" did, so the indicator's section is
    // what shows that the sort moved to column 1.
    EXPECT_EQ(f.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(f.header()->sortIndicatorOrder(), Qt::AscendingOrder);

    // A new whole table shows unsorted and without indicator.
    f.renderer->setData(numbersTable());
    EXPECT_EQ(f.viewColumn(1), source);
    EXPECT_FALSE(f.header()->isSortIndicatorShown());
    f.clickHeader(0); // the cycle starts over
    EXPECT_EQ(f.viewColumn(1), QStringList({"a", "b", "c", "x"}));
}

TEST(TableRenderer, HeaderClickInPagedModeLeavesTheOrderToTheSource)
{
    RendererFixture f;
    f.renderer->setPageData(numbersTable(), {}, {}, 0);
    EXPECT_TRUE(f.renderer->isPagedMode());
    // Shows that the click reached the header, so the unchanged order below is not just a missed
    // click.
    QSignalSpy clicked(f.header(), &QHeaderView::sectionClicked);
    f.clickHeader(0);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(f.viewColumn(1), QStringList({"c", "a", "x", "b"}));
}

TEST(TableRenderer, PageKeysAskForPagesOnlyAtTheEdgesOfAPage)
{
    RendererFixture f;
    // Rows 601 to 900 of a longer table. They must not all fit the view, or both edges would be
    // reached at once; the assert on the scroll bar makes sure of that.
    f.renderer->setPageData(makeGrid(300, 3), {}, {}, 600);
    QSignalSpy up(f.renderer, &TableRenderer::pageUpRequested);
    QSignalSpy down(f.renderer, &TableRenderer::pageDownRequested);
    QScrollBar* bar = f.view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    f.view->setFocus();
    f.renderer->selectCell(0, 0);

    QTest::keyClick(f.view, Qt::Key_PageUp);
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(bar->value(), 0);
    // With Shift here, and with Ctrl further down, the key no longer asks for a page.
    QTest::keyClick(f.view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(up.count(), 1);

    QTest::keyClick(f.view, Qt::Key_PageDown); // in the page: scrolls
    EXPECT_EQ(down.count(), 0);
    EXPECT_GT(bar->value(), 0);
    const int middle = bar->value();
    QTest::keyClick(f.view, Qt::Key_PageUp);
    EXPECT_EQ(up.count(), 1);
    EXPECT_LT(bar->value(), middle);

    // Moves the scroll bar alone and leaves the current cell where it was, so the edge has to be
    // judged by the scroll position and not by the current row.
    bar->setValue(bar->maximum());
    // Keys of the number pad carry KeypadModifier and have to count as plain ones.
    QTest::keyClick(f.view, Qt::Key_PageDown, Qt::KeypadModifier);
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(f.view, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(down.count(), 1);

    // A page that fits is at its top and its bottom at once.
    f.renderer->setPageData(makeGrid(3, 2), {}, {}, 0);
    QTest::keyClick(f.view, Qt::Key_PageDown);
    QTest::keyClick(f.view, Qt::Key_PageUp);
    EXPECT_EQ(down.count(), 2);
    EXPECT_EQ(up.count(), 2);

    // A whole table never asks for pages.
    f.renderer->setData(makeGrid(3, 2));
    QTest::keyClick(f.view, Qt::Key_PageDown);
    EXPECT_EQ(down.count(), 2);
}

TEST(TableRenderer, WholeTableLoadsMoreRowsAsTheUserScrolls)
{
    RendererFixture f;
    QSignalSpy counts(f.renderer, &TableRenderer::filterCountChanged);
    f.renderer->setData(makeGrid(1200, 2));
    // Rows come in batches of 500, so 1200 rows need three; one scroll to the end must bring only
    // the second.
    EXPECT_EQ(f.renderer->rowCount(), 500);
    f.view->scrollToBottom();
    // The view fetches the next batch from its event loop.
    EXPECT_TRUE(QTest::qWaitFor([&f] { return f.renderer->rowCount() >= 1000; }, 5000));
    EXPECT_EQ(f.renderer->rowCount(), 1000);
    ASSERT_FALSE(counts.isEmpty());
    // The reported count covers the rows loaded so far, not the 1200 of the table.
    EXPECT_EQ(counts.last().at(0).toInt(), 1000);
}

TEST(TableRenderer, FilterReportsMatchesAndFilterBySelectionUsesTheOneLineText)
{
    RendererFixture f;
    auto table = makeTable({{"a", ColumnType::String}, {"b", ColumnType::String}},
                           {{"one\ntwo", "x"}, {"three", "one two"}, {"four", "y"}});
    // Flags are listed per row, then per column: the shortened cell is row 0, column 1, the "x".
    // The second argument has one key per row, left empty here.
    f.renderer->setPageData(table, {{}, {}, {}}, {{false, true}, {false, false}, {false, false}}, 0);
    QSignalSpy counts(f.renderer, &TableRenderer::filterCountChanged);
    QSignalSpy requested(f.renderer, &TableRenderer::requestSearch);

    f.clickCell(0, 0);
    withContextMenu(f, 0, 0, [](QMenu* menu) {
        QAction* entry = menuEntry(menu, "Filter by Selection");
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isEnabled());
        entry->trigger();
    });
    ASSERT_EQ(requested.count(), 1);
    // The line break of "one\ntwo" arrives as a space, so the search text can match the cell as it
    // is shown on one line.
    EXPECT_EQ(requested.at(0).at(0).toString(), "one two");

    // Column -1 searches all columns: row 0 matches in "a" by its one-line text, row 1 in "b".
    // With column 1 only row 1 is left, and an empty filter brings back all 3 rows.
    f.renderer->setFilter("one two", -1);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().at(0).toInt(), 2);
    EXPECT_EQ(f.renderer->filterMatchCount(), 2);
    f.renderer->setFilter("one two", 1);
    EXPECT_EQ(counts.last().at(0).toInt(), 1);
    f.renderer->setFilter("", -1);
    EXPECT_EQ(counts.last().at(0).toInt(), 3);

    // Two cells, or one shortened cell: the entry is off and does nothing.
    f.clickCell(1, 0);
    f.clickCell(2, 0, Qt::ControlModifier);
    withContextMenu(f, 1, 0, [](QMenu* menu) {
        EXPECT_FALSE(menuEntry(menu, "Filter by Selection")->isEnabled());
        EXPECT_TRUE(menuEntry(menu, "Copy")->isEnabled());
        EXPECT_TRUE(menuEntry(menu, "Copy as Markdown")->isEnabled());
        EXPECT_TRUE(menuEntry(menu, "Resize Columns to Fit")->isEnabled());
    });
    f.clickCell(0, 1);
    EXPECT_TRUE(f.renderer->isSelectedCellClamped());
    withContextMenu(f, 0, 1, [](QMenu* menu) { EXPECT_FALSE(menuEntry(menu, "Filter by Selection")->isEnabled()); });
    // Called directly, past the disabled entry: the method has to check the selection itself, or
    // the count would rise to 2.
    f.renderer->filterBySelection();
    EXPECT_EQ(requested.count(), 1);
}

TEST(TableRenderer, ReportsTheCurrentCellInModelCoordinates)
{
    RendererFixture f;
    f.renderer->setData(numbersTable());
    QSignalSpy current(f.renderer, &TableRenderer::currentItemChanged);
    f.clickHeader(0); // sorted: view row 0 is model row 1
    f.clickCell(0, 1);
    ASSERT_FALSE(current.isEmpty());
    // The arguments are header, text, model row and model column.
    EXPECT_EQ(current.last(), QVariantList({"s", "a", 1, 1}));

    // selectCell takes model rows, unlike clickCell: model row 3 holds "2" and sits in view row 1
    // while sorted.
    f.renderer->selectCell(3, 0);
    EXPECT_EQ(current.last(), QVariantList({"n", "2", 3, 0}));
    // Losing the current cell is reported too, with empty texts and -1, so a listener must not use
    // the row and column as an index unchecked.
    f.view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    EXPECT_EQ(current.last(), QVariantList({"", "", -1, -1}));
}

TEST(TableRenderer, RowNumberHeaderIsSizedForTheLastGlobalRowNumber)
{
    RendererFixture f;
    QHeaderView* vh = f.view->verticalHeader();
    // Expected width: 16 px times the scale, plus the digits in the header's font. The font is
    // read at each call, so the result follows a font that updateTheme changes.
    const auto widthFor = [vh](const char* digits, double scale) {
        return qRound(16 * scale) + vh->fontMetrics().horizontalAdvance(QString::fromLatin1(digits));
    };
    // 122956 rows lie before the page, so its 500 rows are numbered 122957 to 123456, and the
    // width must fit six digits although the page itself needs only three.
    f.renderer->setPageData(makeGrid(500, 2), {}, {}, 123455 - 500 + 1);
    EXPECT_EQ(vh->width(), widthFor("123456", 1.0));
    f.renderer->updateTheme(false, 2.0);
    EXPECT_EQ(vh->width(), widthFor("123456", 2.0));
    EXPECT_EQ(vh->defaultSectionSize(), 44);
    EXPECT_EQ(f.header()->defaultSectionSize(), 240);
    f.renderer->clear();
    // Without rows the width falls back to that of a single digit.
    EXPECT_EQ(vh->width(), widthFor("1", 2.0));

    f.renderer->setShowRowIndex(false);
    EXPECT_TRUE(vh->isHidden());
    f.renderer->setShowRowIndex(true);
    EXPECT_FALSE(vh->isHidden());
}

TEST(TableRenderer, AColumnLayoutComesBackOnlyOntoTheColumnsItWasMadeFor)
{
    QTemporaryDir dir;
    // An ini file in the temporary folder keeps the user's own settings out. dir is declared first
    // so that it is destroyed last, after settings has written its file.
    QSettings settings(dir.filePath("layout.ini"), QSettings::IniFormat);
    RendererFixture f;
    const auto table = [](std::vector<std::string> names) {
        std::vector<ColumnMeta> columns;
        std::vector<std::string> row;
        for (const std::string& name : names) {
            columns.push_back({name, ColumnType::String});
            row.push_back(name + " cell");
        }
        return makeTable(columns, {row});
    };
    const auto abc = table({"a", "b", "c"});
    const int defaultWidth = 120;

    f.renderer->setData(abc);
    f.renderer->saveHeaderState(settings); // no key: nothing
    EXPECT_TRUE(settings.allKeys().isEmpty());
    f.renderer->setStateKey("CSV");
    // The order on screen becomes b, c, a, and b gets 77 px: resizeSection counts columns as the
    // model does, not by their place on screen.
    f.header()->moveSection(0, 2);
    f.header()->resizeSection(1, 77);
    f.renderer->saveHeaderState(settings);
    ASSERT_EQ(settings.allKeys().size(), 1);
    EXPECT_TRUE(settings.allKeys().first().startsWith("CSV/")) << qPrintable(settings.allKeys().first());

    // Other columns under the same key, of another count or other names,
    // start from the default layout; the same columns get theirs back.
    const struct {
        const char* label;
        std::shared_ptr<TableData> data;
        bool restored;
    } cases[] = {
        {"five columns", table({"a", "b", "c", "d", "e"}), false},
        {"other names", table({"x", "y", "z"}), false},
        {"the same columns", abc, true},
    };
    for (const auto& c : cases) {
        // As the viewer shows a new file or table: from an empty table.
        f.renderer->clear();
        f.renderer->setData(c.data);
        // Has to come after setData, as the columns shown decide whether a saved layout fits.
        f.renderer->restoreHeaderState(settings);
        // Guards against a layout of three sections being forced onto a table of five.
        EXPECT_EQ(f.header()->count(), f.renderer->model()->columnCount()) << c.label;
        // Without a layout the columns are fitted to their short cells.
        if (c.restored) {
            EXPECT_EQ(f.header()->sectionSize(1), 77) << c.label;
        } else {
            EXPECT_LT(f.header()->sectionSize(1), defaultWidth) << c.label;
        }
        EXPECT_EQ(f.header()->visualIndex(0), c.restored ? 2 : 0) << c.label;
    }
}

TEST(TableRenderer, ColumnsOpenFittedToTheirFirstPageUpToACap)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("layout.ini"), QSettings::IniFormat);
    const std::string title = "rank_among_15000_most_downloaded";
    // 200 wide letters go beyond the caps tested here. The title of 32 characters stands over
    // one-digit cells, so only the header can ask for its width.
    const std::string longText(200, 'w');
    const auto page = [&](const std::string& id, const std::string& note) {
        return makeTable({{"id", ColumnType::Integer}, {title, ColumnType::Integer}, {"note", ColumnType::String}},
                         {{id, "7", note}, {"2", "8", "short"}});
    };
    // A third of the view is at most about 160 px at the narrow size and 533 px at the wide one,
    // so the share and the character limit each get a chance to be the smaller one.
    for (const int windowWidth : {480, 1600}) {
        RendererFixture f(QSize(windowWidth, 300));
        const QFontMetrics cells = f.view->fontMetrics();
        f.renderer->setStateKey("CSV");
        f.renderer->setPageData(page("1", longText), {}, {}, 0);
        // No layout is saved yet, so this call fits the columns to the page.
        f.renderer->restoreHeaderState(settings);
        const int share = f.view->viewport()->width() / 3;
        const int id = f.header()->sectionSize(0), rank = f.header()->sectionSize(1), note = f.header()->sectionSize(2);
        EXPECT_LT(id, 120) << "a narrow column stays narrow";
        // The header is not cut, up to the cap.
        EXPECT_GE(rank, std::min(share, cells.horizontalAdvance(QString::fromStdString(title))));
        // A long text takes the cap: a third of the view or about 40 characters.
        EXPECT_LE(note, std::min(share, 45 * cells.averageCharWidth())) << windowWidth;
        // With characters of 7 px, a share of 150 px is below both 35 and 45 characters, so the
        // width must be exactly 150; a share of 500 px allows 245 to 315.
        EXPECT_GE(note, std::min(share, 35 * cells.averageCharWidth())) << windowWidth;

        // Later pages keep the widths, and so does a user's resize.
        f.renderer->setPageData(page(longText, "x"), {}, {}, 2);
        // The long text now sits in "id", and "note" holds only short ones; a new fit would have
        // widened the one and narrowed the other.
        EXPECT_EQ(f.header()->sectionSize(0), id);
        EXPECT_EQ(f.header()->sectionSize(2), note);
        f.header()->resizeSection(2, 61);
        f.renderer->setPageData(page("3", longText), {}, {}, 4);
        EXPECT_EQ(f.header()->sectionSize(2), 61);

        // A saved layout for the columns wins over the fit.
        f.renderer->saveHeaderState(settings);
        f.renderer->clear();
        f.renderer->setPageData(page("1", longText), {}, {}, 0);
        f.renderer->restoreHeaderState(settings);
        EXPECT_EQ(f.header()->sectionSize(2), 61);
        // Otherwise the second window width would find the saved 61 px instead of fitting its
        // columns.
        settings.clear();
    }
}

TEST(TableRenderer, LayoutsOfEarlierVersionsMoveToTheFirstColumnsTheyFit)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("layout.ini"), QSettings::IniFormat);
    RendererFixture f;
    // Earlier versions saved one layout per state key, or under "TablePlugin/".
    f.renderer->setData(makeGrid(1, 3));
    // Both layouts are made for three columns and differ only in the width of column 1, so 77 or
    // 88 tells which one came back.
    f.header()->resizeSection(1, 77);
    settings.setValue("TablePlugin/old/HeaderState", f.header()->saveState());
    f.header()->resizeSection(1, 88);
    settings.setValue("new/HeaderState", f.header()->saveState());

    // Starts from an empty table each time, so that no width is left over from the case before,
    // and answers with the width of column 1.
    const auto restore = [&](const char* key, const std::shared_ptr<TableData>& data) {
        f.renderer->clear();
        f.renderer->setData(data);
        f.renderer->setStateKey(key);
        f.renderer->restoreHeaderState(settings);
        return f.header()->sectionSize(1);
    };
    const auto otherNames = makeTable({{"p", ColumnType::String}, {"q", ColumnType::String}, {"r", ColumnType::String}},
                                      {{"1", "2", "3"}});
    // In order: a layout fits no other column count; the first columns it
    // fits take it over, and it is no longer there for any other. Columns
    // without a layout are fitted to their short cells.
    constexpr int fitted = -1;
    // The cases share one settings file and depend on their order, counted from 0. Cases 0 and 1
    // must leave the old entries in place. Case 2 takes over the 88 px layout, so case 4, with
    // other names, finds nothing, and case 5 gets 88 back although the old entry is gone.
    const struct {
        const char* key;
        std::shared_ptr<TableData> data;
        int width;
    } cases[] = {
        {"new", makeGrid(1, 5), fitted}, {"old", makeGrid(1, 2), fitted}, {"new", makeGrid(1, 3), 88},
        {"old", makeGrid(1, 3), 77},     {"new", otherNames, fitted},     {"new", makeGrid(1, 3), 88},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const int width = restore(c.key, c.data);
        // A width below 77 rules out both saved layouts; -1 itself can never be a width.
        if (c.width == fitted) {
            EXPECT_LT(width, 77) << i << ": " << c.key;
        } else {
            EXPECT_EQ(width, c.width) << i << ": " << c.key;
        }
        EXPECT_EQ(f.header()->count(), c.data->columns.size()) << i;
    }
    EXPECT_FALSE(settings.contains("new/HeaderState"));
    EXPECT_FALSE(settings.contains("TablePlugin/old/HeaderState"));
}

TEST(TableRenderer, APageReachedFromAnEdgeKeepsTheUserAtThatEdge)
{
    RendererFixture f;
    QScrollBar* bar = f.view->verticalScrollBar();
    f.renderer->setPageData(makeGrid(300, 4), {}, {}, 300);
    f.renderer->selectCell(0, 2);
    // Read while the old page is still shown: this is the column to hand to landOnPage once the
    // next page is in.
    EXPECT_EQ(f.renderer->currentModelColumn(), 2);

    // The page before, reached by Page Up: at its end, on its last row.
    f.renderer->setPageData(makeGrid(300, 4), {}, {}, 0);
    // Comes after setPageData, as it places the user on the rows now shown.
    f.renderer->landOnPage(TableRenderer::PageEdge::Bottom, 2);
    // Keeps the next comparison from passing as 0 == 0.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(f.view->currentIndex().row(), 299);
    EXPECT_EQ(f.view->currentIndex().column(), 2);

    // The page after, reached by Page Down: at its start, on its first row.
    f.renderer->setPageData(makeGrid(300, 4), {}, {}, 300);
    // Column 3 differs from the 2 used before, so the column has to come from the argument.
    f.renderer->landOnPage(TableRenderer::PageEdge::Top, 3);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(f.view->currentIndex().row(), 0);
    EXPECT_EQ(f.view->currentIndex().column(), 3);
}

TEST(TableRenderer, DoubleClickEnterAndTheMenuAskForACellsDetail)
{
    RendererFixture f;
    f.renderer->setData(numbersTable());
    QSignalSpy detail(f.renderer, &TableRenderer::cellDetailRequested);
    f.clickHeader(0); // sorted: view row 0 is model row 1
    // A double click is a click, then its second press.
    const QRect cell = f.view->visualRect(f.view->model()->index(0, 1));
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The plain click must not have asked on its own, or the count would be 2.
    ASSERT_EQ(detail.count(), 1);
    EXPECT_EQ(detail.last(), QVariantList({1, 1}));

    f.view->setFocus();
    f.clickCell(3, 0);
    QTest::keyClick(f.view, Qt::Key_Return);
    QTest::keyClick(f.view, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(detail.count(), 3);
    // View row 3 is the row with the empty number, sorted last, which is model row 2.
    EXPECT_EQ(detail.last(), QVariantList({2, 0}));
    QTest::keyClick(f.view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(detail.count(), 3) << "only a plain Enter";

    withContextMenu(f, 3, 0, [](QMenu* menu) { menuEntry(menu, "Show Cell")->trigger(); });
    EXPECT_EQ(detail.count(), 4);
}

TEST(TableRenderer, CellSnapshotSaysWhatThePageHolds)
{
    RendererFixture f;
    auto page = makeTable({{"a", ColumnType::String}, {"b", ColumnType::String}}, {{"", "short\ncut"}, {"x", ""}});
    // One inner list is given for a table of two rows and two columns; a cell it does not cover,
    // such as (1, 1), counts as not NULL.
    page->nulls = {{true, false}};
    bso::core::RefetchKey key;
    key.rowid = 7;
    f.renderer->setPageData(page, {key, key}, {{false, true}, {false, false}}, 40);
    const TableRenderer::CellSnapshot null = f.renderer->cellSnapshot(0, 0);
    EXPECT_TRUE(null.isNull);
    EXPECT_EQ(null.header, "a");
    // 40 rows before the page, plus 1, as row numbers start at 1.
    EXPECT_EQ(null.rowNumber, "41");
    const TableRenderer::CellSnapshot cut = f.renderer->cellSnapshot(0, 1);
    EXPECT_FALSE(cut.isNull);
    EXPECT_TRUE(cut.shortened);
    EXPECT_EQ(cut.text, "short\ncut") << "the page's text with its line break";
    ASSERT_TRUE(cut.key.has_value());
    EXPECT_EQ(cut.key->rowid, 7);
    EXPECT_FALSE(f.renderer->cellSnapshot(1, 1).isNull) << "empty text is no NULL";
    // The current cell reported for the status line says NULL too.
    QSignalSpy current(f.renderer, &TableRenderer::currentItemChanged);
    f.renderer->selectCell(0, 0);
    EXPECT_EQ(current.last(), QVariantList({"a", "NULL", 0, 0}));
    f.renderer->selectCell(1, 1);
    EXPECT_EQ(current.last(), QVariantList({"b", "", 1, 1}));

    f.renderer->setData(page);
    EXPECT_FALSE(f.renderer->cellSnapshot(0, 1).key.has_value()) << "a whole table has no row keys";
}

TEST(TableRenderer, CopyActionFollowsTheSelection)
{
    RendererFixture f;
    QAction copy("Copy");
    f.renderer->setData(numbersTable());
    f.renderer->setCopyAction(&copy);
    // An action handed over while nothing is selected is switched off at once; a new QAction
    // starts enabled.
    EXPECT_FALSE(copy.isEnabled());
    f.clickCell(1, 1);
    EXPECT_TRUE(copy.isEnabled());
    withContextMenu(f, 1, 1, [&copy](QMenu* menu) { EXPECT_TRUE(menu->actions().contains(&copy)); });
    f.renderer->setData(numbersTable());
    EXPECT_FALSE(copy.isEnabled());
}

TEST(TableRenderer, ContextMenuCopiesAndResizes)
{
    RendererFixture f;
    f.renderer->setData(numbersTable());
    f.clickCell(0, 0);
    f.clickCell(1, 1, Qt::ShiftModifier);
    withContextMenu(f, 0, 0, [](QMenu* menu) { menuEntry(menu, "Copy")->trigger(); });
    // Plain copy puts a tab between cells and "\n" between rows, with none at the end. Markdown
    // brings the headers along and ends with a line break, and CSV parts its rows with "\r\n".
    EXPECT_EQ(f.clipboard(), "3\tc\n1\ta");
    withContextMenu(f, 0, 0, [](QMenu* menu) { menuEntry(menu, "Copy as Markdown")->trigger(); });
    EXPECT_EQ(f.clipboard(), "|n|s|\n|---|---|\n|3|c|\n|1|a|\n");
    withContextMenu(f, 0, 0, [](QMenu* menu) { menuEntry(menu, "Copy with Headers")->trigger(); });
    EXPECT_EQ(f.clipboard(), "n\ts\n3\tc\n1\ta");
    withContextMenu(f, 0, 0, [](QMenu* menu) { menuEntry(menu, "Copy as CSV")->trigger(); });
    EXPECT_EQ(f.clipboard(), "3,c\r\n1,a");

    // setData alone leaves the default 120 px; the fit to the cells comes with restoreHeaderState
    // or with this menu entry.
    EXPECT_EQ(f.header()->sectionSize(1), 120);
    withContextMenu(f, 0, 0, [](QMenu* menu) { menuEntry(menu, "Resize Columns to Fit")->trigger(); });
    EXPECT_LT(f.header()->sectionSize(1), 120);

    // Entries that need a selection are off without one.
    f.view->clearSelection();
    withContextMenu(f, 0, 0, [](QMenu* menu) {
        EXPECT_FALSE(menuEntry(menu, "Copy")->isEnabled());
        EXPECT_FALSE(menuEntry(menu, "Copy as Markdown")->isEnabled());
        EXPECT_FALSE(menuEntry(menu, "Copy with Headers")->isEnabled());
        EXPECT_FALSE(menuEntry(menu, "Copy as CSV")->isEnabled());
        EXPECT_FALSE(menuEntry(menu, "Filter by Selection")->isEnabled());
        EXPECT_TRUE(menuEntry(menu, "Resize Columns to Fit")->isEnabled());
        // Seven entries and two separators; adding an entry changes this number.
        EXPECT_EQ(menu->actions().size(), 9); // with the two separators
    });
}
