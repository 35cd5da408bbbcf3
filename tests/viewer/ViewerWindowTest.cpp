// The viewer in the preview's window as a new user meets it: the keys work
// wherever the focus is, the facts say what happened, the current cell
// leaves the status line's link alone, and a narrow window keeps its width
// for the table.
#include "ViewerHarness.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using enum vantor::PageMove;

// id,name,tag: `rows` records, the first `hits` of them tagged "hit".
void writeTagged(const QString& path, int rows, int hits)
{
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own open.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray out = "id,name,tag\n";
    for (int i = 1; i <= rows; ++i) {
        out += QByteArray::number(i) + ",name " + QByteArray::number(i) + (i <= hits ? ",hit\n" : ",miss\n");
        // Flushing at 1 MiB keeps the buffer small for files of many rows; the write after the
        // loop stores the remainder.
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
}

// Reads "412 ms" as 412. A fact without that ending, including the empty string of an absent one,
// gives -1, which no measured time can be.
qint64 millis(const QString& fact)
{
    return fact.endsWith(" ms") ? fact.chopped(3).toLongLong() : -1;
}

// GoogleTest builds a fresh fixture for each test, so window, plugin folder and settings are never
// shared between tests.
class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.ready()) << qPrintable(h.error());
        // The temporary QSettings writes its file when destroyed at the end of this statement,
        // before a test opens anything. With 100 rows a page, 250 records make three pages.
        QSettings(h.iniPath(), QSettings::IniFormat).setValue("page_rows", 100);
        h.window().activateWindow();
        // Without an active window no widget reports hasFocus(), and the focus checks would fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window()));
    }
    QTableView* view() const { return h.widgets().tableView(); }
    QDockWidget* factsDock() { return h.window().findChild<QDockWidget*>("factsDock"); }
    QAction* factsEntry() { return h.window().findChild<QAction*>("viewFileFacts"); }
    bool settle()
    {
        return h.waitUntil([&] { return !h.probe().busy(); });
    }

    ViewerHarness h;
};

TEST_F(ViewerWindow, TheKeysWorkFromTheFactsPanelAndTheTableHasTheFocusAfterOpening)
{
    writeTagged(h.dataPath("keys.csv"), 250, 10);
    ASSERT_TRUE(h.open(h.dataPath("keys.csv")));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view()->hasFocus()) << "the table takes the keys a file opens with";

    QWidget* facts = factsDock()->widget();
    // Focus returns to the panel before each shortcut, since the previous one may have moved it.
    facts->setFocus();
    ASSERT_TRUE(facts->hasFocus());
    QTest::keyClick(facts, Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().page() == 2 && !h.probe().busy(); }));

    facts->setFocus();
    QTest::keyClick(facts, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(h.widgets().searchEdit()->hasFocus());

    facts->setFocus();
    QTest::keyClick(facts, Qt::Key_G, Qt::ControlModifier);
    // Null when the focus is not on a line edit. The filter is one too, hence the second check
    // below.
    auto* goTo = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(goTo, nullptr) << "the go-to box has the typing";
    EXPECT_NE(goTo, h.widgets().searchEdit());
    // Its own keys edit the number; Enter goes there.
    QTest::keyClicks(goTo, "120");
    // "120" becomes "12" by Backspace, then Home and Delete take the leading 1, leaving "2".
    QTest::keyClick(goTo, Qt::Key_Backspace);
    QTest::keyClick(goTo, Qt::Key_Home);
    QTest::keyClick(goTo, Qt::Key_Delete);
    EXPECT_EQ(goTo->text(), "2");
    QTest::keyClick(goTo, Qt::Key_Return);
    // Row 2 lies on page 1 (rows 1 to 100), so arriving there from page 2 shows that Enter acted
    // on the edited number.
    EXPECT_TRUE(h.waitUntil([&] { return h.probe().page() == 1 && !h.probe().busy(); }));
}

TEST_F(ViewerWindow, TheCurrentCellNamesItsFileRowBesideTheFormatLink)
{
    writeTagged(h.dataPath("rows.csv"), 250, 10);
    ASSERT_TRUE(h.open(h.dataPath("rows.csv")));
    // The expected texts end in "of 250", so the total has to be known first.
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().total() == 250 && !h.probe().busy(); }));
    auto* info = h.widgets().named<QLabel>("statusInfo");
    ASSERT_TRUE(info->text().contains("<a href=\"format\"")) << qPrintable(info->text());

    const struct {
        const char* what;
        int sortClicks;
        const char* place;
    } cases[] = {
        {"the file's order", 0, "[Row 1/100, file row 1 of 250] id : 1"},
        {"sorted descending", 2, "[Row 1/100, file row 250 of 250] id : 250"},
    };
    // The cases share one viewer and build on each other: the first leaves the file's order, then
    // two clicks sort ascending and descending. Id 250 on top also shows a numeric sort, as text
    // order would put 99 first.
    for (const auto& c : cases) {
        for (int click = 0; click < c.sortClicks; ++click) {
            h.viewer()->sortByColumn(0);
            // Each sort finishes before the next click or selection.
            ASSERT_TRUE(settle());
        }
        ASSERT_TRUE(h.viewer()->selectCells(0, 0, 0, 0));
        const QString status = h.probe().statusText();
        EXPECT_TRUE(status.contains(QLatin1String(c.place))) << c.what << ": " << qPrintable(status);
        EXPECT_TRUE(status.startsWith("CSV")) << c.what << ": the summary stays: " << qPrintable(status);
        EXPECT_TRUE(info->text().contains("<a href=\"format\"")) << c.what << ": " << qPrintable(info->text());
    }
}

TEST_F(ViewerWindow, TheSearchTimeIsTheWholeSearchsAndItsFirstPageHasItsOwn)
{
    // The matches fill the first page at once; the search goes on over the
    // rest of a large file.
    constexpr int kRows = 600000;
    writeTagged(h.dataPath("slow.csv"), kRows, 300);
    ASSERT_TRUE(h.open(h.dataPath("slow.csv")));
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().total() == kRows && !h.probe().busy(); }, 120000));
    QElapsedTimer clock;
    // Started before the search, so its later reading is an upper bound for the reported time.
    clock.start();
    QString error;
    ASSERT_TRUE(h.viewer()->search({"hit", 2, false, false}, error)) << qPrintable(error);
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().search() && h.probe().search()->firstPageMs; }));
    // A time the search had surely run when its first page was on screen.
    const qint64 seenRunning = h.probe().search()->complete ? -1 : clock.elapsed();
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().search()->complete; }, 120000));
    // Awaited separately, because the panel may get its row after the probe reports completion.
    ASSERT_TRUE(h.waitUntil([&] { return !h.fact("Search time").isEmpty(); }));

    const qint64 whole = millis(h.fact("Search time")), firstPage = millis(h.fact("Search first page"));
    ASSERT_GE(firstPage, 0) << qPrintable(h.fact("Search first page"));
    EXPECT_GE(whole, firstPage);
    EXPECT_GE(whole, seenRunning) << "the whole search, not its first page";
    EXPECT_LE(whole, clock.elapsed());
    QStringList names;
    for (const auto& [name, value] : h.window().facts())
        names << name;
    EXPECT_EQ(names.indexOf("Search first page"), names.indexOf("Search time") + 1);

    // A new search starts its facts afresh: no time until it ends.
    ASSERT_TRUE(h.viewer()->search({"name 1", -1, false, false}, error)) << qPrintable(error);
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().search() && h.probe().search()->firstPageMs; }));
    // A search that has already finished rightly shows its time, so only a running one is checked.
    if (!h.probe().search()->complete) {
        EXPECT_TRUE(h.fact("Search time").isEmpty());
    }
}

TEST_F(ViewerWindow, TheFactsPanelGivesWayOnANarrowWindow)
{
    writeTagged(h.dataPath("narrow.csv"), 50, 5);
    ASSERT_TRUE(h.open(h.dataPath("narrow.csv")));
    HostWindow& window = h.window();
    QDockWidget* dock = factsDock();
    ASSERT_TRUE(dock->isVisible());

    window.resize(500, 400);
    ASSERT_TRUE(h.waitUntil([&] { return !dock->isVisible(); })) << "collapsed on a narrow window";
    ASSERT_TRUE(settle());
    const auto tableScrollsSideways = [&] {
        // Pending layout work has to run before the scroll bar's visibility means anything.
        QCoreApplication::processEvents();
        return view()->horizontalScrollBar()->isVisible();
    };
    EXPECT_FALSE(tableScrollsSideways()) << "three short columns fit in 500 pixels";
    window.resize(1240, 720);
    EXPECT_TRUE(h.waitUntil([&] { return dock->isVisible(); })) << "back when there is room";

    // The user's choice holds: hidden stays hidden when the window widens,
    // shown on a narrow window stays shown.
    factsEntry()->trigger();
    ASSERT_FALSE(dock->isVisible());
    // Narrowing and widening again would bring back a panel the window had collapsed itself; one
    // hidden through the menu entry must not return.
    window.resize(500, 400);
    window.resize(1240, 720);
    // The expected result is that nothing changes, so there is no condition to wait for; pending
    // events just get their chance to act.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dock->isVisible());
    window.resize(500, 400);
    factsEntry()->trigger();
    EXPECT_TRUE(dock->isVisible());
    // Still narrow, but a new size, so the window gets another occasion to collapse the panel and
    // must leave it.
    window.resize(520, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock->isVisible());
}

} // namespace
