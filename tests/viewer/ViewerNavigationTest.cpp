// Moving about a file as a new user does, through the real plugin file in
// the preview host: column layouts that stay with their columns, Ctrl+F
// from anywhere, Page Up and Page Down across pages, and the facts a page,
// a sort and a count leave in the host's panel.
#include "ViewerHarness.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using enum vantor::PageMove;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// `rows` records of the named columns; cell (r, c) reads "<column> r".
QByteArray csvOf(const QList<QByteArray>& columns, int rows)
{
    QByteArray out = columns.join(',') + "\n";
    for (int r = 1; r <= rows; ++r) {
        QList<QByteArray> cells;
        for (const QByteArray& column : columns)
            cells << column + ' ' + QByteArray::number(r);
        out += cells.join(',') + "\n";
    }
    return out;
}

class ViewerNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.ready()) << qPrintable(h.error());
        h.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window()));
    }
    QTableView* view() const { return h.widgets().tableView(); }
    // Presses a key on the table and waits for the page it asks for.
    bool pressForPage(Qt::Key key)
    {
        const int shown = h.window().tablesShown(), failed = h.window().failures();
        QTest::keyClick(view(), key);
        return h.waitForTable(shown, failed) && h.window().failures() == failed;
    }

    ViewerHarness h;
};

TEST_F(ViewerNavigation, ColumnLayoutsStayWithTheColumnsTheyWereMadeFor)
{
    writeFile(h.dataPath("wide.csv"), csvOf({"a", "b", "c", "d", "e"}, 5));
    writeFile(h.dataPath("narrow.csv"), csvOf({"x", "y", "z"}, 5));
    ASSERT_TRUE(h.open(h.dataPath("wide.csv")));
    view()->horizontalHeader()->resizeSection(1, 333);
    const QByteArray wideState = view()->horizontalHeader()->saveState();

    // Opening another file replaces the viewer; the old one saves on its way out.
    ASSERT_TRUE(h.open(h.dataPath("narrow.csv")));
    QHeaderView* header = view()->horizontalHeader();
    EXPECT_EQ(header->count(), 3);
    EXPECT_NE(header->sectionSize(1), 333) << "another file's layout";
    ASSERT_TRUE(h.open(h.dataPath("wide.csv")));
    EXPECT_EQ(view()->horizontalHeader()->sectionSize(1), 333) << "the file's own layout comes back";

    // A settings file of an earlier version holds one layout for the whole
    // format: it fits no file of another column count.
    h.window().openFile(QString()); // the viewer saves and goes
    QSettings(h.iniPath(), QSettings::IniFormat).setValue("CSV/TSV/HeaderState", wideState);
    writeFile(h.dataPath("fresh.csv"), csvOf({"p", "q", "r"}, 5));
    ASSERT_TRUE(h.open(h.dataPath("fresh.csv")));
    header = view()->horizontalHeader();
    EXPECT_EQ(header->count(), 3) << "no empty columns";
    EXPECT_NE(header->sectionSize(1), 333) << "no widths of another file";
    EXPECT_EQ(h.probe().columns(), QStringList({"p", "q", "r"}));
}

TEST_F(ViewerNavigation, CtrlFPutsTheTypingIntoTheFilterFromAnywhere)
{
    writeFile(h.dataPath("find.csv"), csvOf({"id", "name"}, 20));
    ASSERT_TRUE(h.open(h.dataPath("find.csv")));
    QLineEdit* filter = h.widgets().searchEdit();
    ASSERT_NE(filter, nullptr);

    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view()->visualRect(view()->model()->index(2, 1)).center());
    ASSERT_TRUE(view()->hasFocus());
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(filter->hasFocus()) << qPrintable(QApplication::focusWidget()->metaObject()->className());
    QTest::keyClicks(QApplication::focusWidget(), "name 1");
    EXPECT_EQ(filter->text(), "name 1");

    // Back in the grid, the find key selects what the field holds, so that
    // typing replaces it.
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(filter->hasFocus());
    EXPECT_EQ(filter->selectedText(), "name 1");
}

TEST_F(ViewerNavigation, PageUpAndPageDownAcrossPagesKeepTheCellAndTheEdge)
{
    QSettings(h.iniPath(), QSettings::IniFormat).setValue("page_rows", 100);
    writeFile(h.dataPath("pages.csv"), csvOf({"id", "name", "note"}, 250));
    ASSERT_TRUE(h.open(h.dataPath("pages.csv")));
    QScrollBar* bar = view()->verticalScrollBar();
    view()->setFocus();

    // Page Down at the bottom of page 1: page 2 from its start, first row.
    view()->scrollToBottom();
    view()->setCurrentIndex(view()->model()->index(99, 2));
    ASSERT_TRUE(pressForPage(Qt::Key_PageDown));
    EXPECT_EQ(*h.probe().page(), 2);
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_EQ(view()->currentIndex().row(), 0);
    EXPECT_EQ(view()->currentIndex().column(), 2);

    // Page Up at the top of page 2: page 1 from its end, so the rows just
    // above come next; the current cell on its last row, same column.
    ASSERT_TRUE(pressForPage(Qt::Key_PageUp));
    EXPECT_EQ(*h.probe().page(), 1);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view()->currentIndex().row(), 99);
    EXPECT_EQ(view()->currentIndex().column(), 2);
    EXPECT_EQ(view()->model()->index(99, 0).data().toString(), "id 100");

    // A page button still shows a page from its start.
    ASSERT_TRUE(h.clickPage(Next));
    EXPECT_EQ(bar->value(), bar->minimum());

    // Page Up while the button's page is on its way moves nothing, and the
    // page comes from its start, as the button asked.
    view()->setCurrentIndex(view()->model()->index(0, 1));
    const int shown = h.window().tablesShown(), failed = h.window().failures();
    ASSERT_TRUE(h.viewer()->movePage(Next));
    QTest::keyClick(view(), Qt::Key_PageUp);
    ASSERT_TRUE(h.waitForTable(shown, failed));
    EXPECT_EQ(*h.probe().page(), 3);
    EXPECT_EQ(bar->value(), bar->minimum());
}

TEST_F(ViewerNavigation, LoadTimeStaysTheLoadsAndRowsIsOneNumber)
{
    QSettings(h.iniPath(), QSettings::IniFormat).setValue("page_rows", 100);
    writeFile(h.dataPath("facts.csv"), csvOf({"id", "name"}, 250));
    ASSERT_TRUE(h.open(h.dataPath("facts.csv")));
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().total().has_value(); }));
    ASSERT_TRUE(h.waitUntil([&] { return h.fact("Rows") == "250"; })) << qPrintable(h.fact("Rows"));
    EXPECT_TRUE(h.fact("Page time").isEmpty());
    const QString loadTime = h.fact("Load time");
    EXPECT_TRUE(loadTime.endsWith(" ms")) << qPrintable(loadTime);

    ASSERT_TRUE(h.clickPage(Next));
    EXPECT_EQ(h.fact("Rows"), "250") << "one number once the total is known";
    EXPECT_EQ(h.fact("Load time"), loadTime) << "a later page leaves the load's time";
    EXPECT_TRUE(h.fact("Page time").endsWith(" ms")) << "the page's time has a row of its own";

    const int shown = h.window().tablesShown();
    h.viewer()->sortByColumn(1);
    ASSERT_TRUE(h.waitForTable(shown, h.window().failures()));
    EXPECT_TRUE(h.fact("Sort time").endsWith(" ms"));
    EXPECT_EQ(h.fact("Load time"), loadTime) << "a sort leaves the load's time";
    QStringList names;
    for (const auto& [name, value] : h.window().facts())
        names << name;
    EXPECT_EQ(names.mid(names.indexOf("Load time")), QStringList({"Load time", "Page time", "Sort time", "Library"}));
}

} // namespace
