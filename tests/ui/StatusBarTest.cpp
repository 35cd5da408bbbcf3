/*
 * Checks the status bar through the plain text it reports, the visibility of its child labels and
 * progress bar, and the signals its links raise. That text is layered: a summary, or a message or
 * value in its place, with a match-count prefix in front and warnings or the current cell behind.
 * The tests change one layer at a time and check that the others survive or come back, often
 * through restoreInfo(). One test stands apart and checks the theme's contrast formula, which the
 * link colour test then relies on.
 */
#include "ui/StatusBar.h"

#include "ui/ViewerTheme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace bso::ui;

namespace {

// The "Cancel" link as the light theme draws it.
QString cancelLink()
{
    return QStringLiteral("<a href=\"cancel\" style=\"color:%1\">Cancel</a>")
        .arg(ViewerTheme::linkColour(false).name());
}

// Expected texts group digits with commas, so the default locale is US English while a test runs.
// SetUp() runs after the members are built, so the bar already exists when the locale changes.
// TearDown() leaves the C locale as the default.
class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QWidget window;
    StatusBar* bar = new StatusBar(&window);
    QProgressBar* progress = bar->findChild<QProgressBar*>();

    // An empty total means the number of rows is not known yet. Format and column count are fixed,
    // so expected summaries start with "CSV" and end with "4 columns".
    void showPage(long long first, long long last, std::optional<long long> total)
    {
        bar->setPagedLoadInfo(first, last, total, 4, 1000, 5, "CSV", "credit");
    }
};

} // namespace

TEST_F(StatusBarTest, WholeTableSummaries)
{
    // The last two arguments are whether the table was cut short and the full row count. A
    // complete table shows its rows and load time. A cut one shows "100 of 250", or "100,000+"
    // when the full count is 0, and leaves the time out.
    bar->setLoadInfo(1234567, 5, 99, 12, "CSV/TSV", "credit", false, 1234567);
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV/TSV  ·  1,234,567 rows  ·  5 columns  ·  12 ms"));
    bar->setLoadInfo(100, 3, 99, 12, "CSV/TSV", "", true, 250);
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV/TSV  ·  Showing 100 of 250 rows  ·  3 columns"));
    bar->setLoadInfo(100000, 3, 99, 12, "CSV/TSV", "", true, 0);
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV/TSV  ·  100,000+ rows  ·  3 columns"));
    // A format name that looks like a placeholder is shown as it is.
    bar->setLoadInfo(2, 1, 0, 3, "%2 %L3", "", false, 2);
    // Chained QString::arg() calls would fill the %2 and %L3 that arrive with the name, so this
    // text shows that the name goes in untouched.
    EXPECT_EQ(bar->text(), QString::fromUtf8("%2 %L3  ·  2 rows  ·  1 columns  ·  3 ms"));
}

TEST_F(StatusBarTest, PageSummaryLearnsItsTotalWithoutOverwritingTheControllersText)
{
    showPage(501, 750, std::nullopt);
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV  ·  rows 501-750 of ...  ·  4 columns"));
    // The total replaces the "..." at once because the summary is what is on display.
    bar->updatePagedTotal(900);
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV  ·  rows 501-750 of 900  ·  4 columns"));

    showPage(1, 500, std::nullopt);
    bar->setValueText("[Row 1/500] h : v");
    // A value text is on display, so the total is only remembered; restoreInfo() then builds the
    // summary with 12,345.
    bar->updatePagedTotal(12345);
    EXPECT_EQ(bar->text(), "[Row 1/500] h : v");
    bar->restoreInfo();
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV  ·  rows 1-500 of 12,345  ·  4 columns"));
}

TEST_F(StatusBarTest, FilterPrefixDependsOnModeAndCount)
{
    showPage(1, 10, 10);
    const QString value = bar->text();
    // In paged mode zero and one have their own wording; otherwise the number is printed as it is,
    // even for 0.
    const struct {
        bool paged;
        int count;
        QString prefix;
    } cases[] = {
        {true, 0, "[no match on this page]  "},
        {true, 1, "[1 match on this page]  "},
        {true, 3, "[3 matches on this page]  "},
        {false, 3, "[Matches: 3]  "},
        {false, 0, "[Matches: 0]  "},
    };
    for (const auto& c : cases) {
        bar->setPagedMode(c.paged);
        bar->setFilterMatchCount(c.count, true);
        EXPECT_EQ(bar->text(), c.prefix + value);
    }
    // The false switches the prefix off, whatever the count.
    bar->setFilterMatchCount(3, false);
    EXPECT_EQ(bar->text(), value);
    // The value text is never filled into the prefix format.
    bar->setFilterMatchCount(2, true);
    // The last case left paged mode off, hence the "Matches: 2" wording below.
    bar->setValueText("%1 and %2");
    EXPECT_EQ(bar->text(), "[Matches: 2]  %1 and %2");
}

TEST_F(StatusBarTest, AWholeFileSearchShowsItsCountAndProgressInPlaceOfThePages)
{
    showPage(1, 10, 10);
    const QString value = bar->text();
    auto* note = bar->findChild<QLabel*>("statusSearch");
    ASSERT_NE(note, nullptr);
    using Search = StatusBar::WholeFileSearch;
    // The search fields are, in order: matches, fraction done, running, stopped early, table
    // instead of file, and conditions only. The last may be left out and is then false. The note
    // with the Cancel link is expected only while a search runs. A conditions-only search uses the
    // same "Filtered" wording for table and file.
    const struct {
        Search search;
        QString prefix;
        bool noteShown;
    } cases[] = {
        {{1234, 0.437, true, false, false}, "[1,234 matches so far]  ", true},
        {{1, 0.2, true, false, false}, "[1 match so far]  ", true},
        {{1234, 1.0, false, false, false}, "[1,234 matches in file]  ", false},
        {{0, 1.0, false, false, false}, "[no match in file]  ", false},
        {{1, 1.0, false, false, true}, "[1 match in table]  ", false},
        {{75, 0.43, false, true, false}, "[75 matches, search stopped at 43%]  ", false},
        // The filter row's conditions alone count rows.
        {{1234, 0.437, true, false, false, true}, "[Filtered: 1,234 rows so far]  ", true},
        {{34, 1.0, false, false, true, true}, "[Filtered: 34 rows]  ", false},
        {{1, 1.0, false, false, false, true}, "[Filtered: 1 row]  ", false},
        {{0, 1.0, false, false, false, true}, "[Filtered: no rows]  ", false},
        {{5, 0.5, false, true, false, true}, "[Filtered: 5 rows, stopped at 50%]  ", false},
    };
    // This page count stays hidden behind the whole-file prefix during the loop and must reappear
    // at the end.
    bar->setFilterMatchCount(3, true);
    for (const auto& c : cases) {
        bar->setWholeFileSearch(c.search);
        EXPECT_EQ(bar->text(), c.prefix + value);
        // The window is not shown in this test, so isVisible() would be false for each case;
        // isHidden() reads the label's own state.
        EXPECT_EQ(!note->isHidden(), c.noteShown) << qPrintable(c.prefix);
    }
    bar->setWholeFileSearch(Search{10, 0.437, true, false, false});
    // The percentage is cut, not rounded: 0.437 gives 43, where rounding would give 44.
    EXPECT_EQ(note->text(), QString::fromUtf8("Searching\u2026 43% ") + cancelLink());
    QSignalSpy cancel(bar, &StatusBar::cancelSearchRequested);
    // Emitting the label's signal takes the place of a mouse click on the link.
    emit note->linkActivated("cancel");
    EXPECT_EQ(cancel.count(), 1);
    // Without a whole-file search the page's count is back.
    bar->setWholeFileSearch(std::nullopt);
    EXPECT_EQ(bar->text(), "[3 matches on this page]  " + value);
    EXPECT_TRUE(note->isHidden());
}

TEST_F(StatusBarTest, WarningsAreAppendedOnceEach)
{
    bar->setLoadInfo(10, 2, 0, 1, "SQLite", "", false, 10);
    const QString info = bar->text();
    bar->setWarning("Row count failed: busy");
    // A repeated warning is dropped, a different one is added behind it, and an empty one changes
    // nothing.
    bar->setWarning("Row count failed: busy");
    EXPECT_EQ(bar->text(), info + "  (Warning: Row count failed: busy)");
    bar->setWarning("other");
    EXPECT_EQ(bar->text(), info + "  (Warning: Row count failed: busy)  (Warning: other)");
    bar->setWarning("");
    EXPECT_EQ(bar->text(), info + "  (Warning: Row count failed: busy)  (Warning: other)");
}

TEST_F(StatusBarTest, IndexingProgressFollowsOnlyWhileTheSummaryIsShown)
{
    showPage(1, 500, std::nullopt);
    // Progress takes the place of the summary while the total is unknown.
    bar->setIndexingProgress(1500);
    EXPECT_EQ(bar->text(), "Loading records: 1,500...");
    EXPECT_FALSE(progress->isHidden());
    bar->setValueText("[Row 2/500] h : v");
    // The user is reading a cell, so the new number is kept but not shown; restoreInfo() then
    // brings up 3,000 and not the older 1,500.
    bar->setIndexingProgress(3000);
    EXPECT_EQ(bar->text(), "[Row 2/500] h : v");
    bar->restoreInfo();
    EXPECT_EQ(bar->text(), "Loading records: 3,000...");
    // The next page keeps showing progress while indexing runs.
    showPage(501, 1000, std::nullopt);
    EXPECT_EQ(bar->text(), "Loading records: 3,000...");
    // A known total ends indexing: the progress bar goes away and the summary shows the page set
    // during indexing, 501-1,000.
    bar->updatePagedTotal(4000);
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV  ·  rows 501-1,000 of 4,000  ·  4 columns"));
    EXPECT_TRUE(progress->isHidden());
}

TEST_F(StatusBarTest, IndexingErrorSurvivesPageChangesUntilTheTotalIsKnown)
{
    showPage(1, 500, std::nullopt);
    bar->setIndexingProgress(100);
    // The error ends the progress display and then stands in for the summary. Neither a new page
    // nor restoreInfo() removes it; only the total set further down does.
    bar->setIndexingFailed("File changed");
    EXPECT_EQ(bar->text(), "Indexing error: File changed");
    EXPECT_TRUE(progress->isHidden());
    showPage(501, 1000, std::nullopt);
    EXPECT_EQ(bar->text(), "Indexing error: File changed");
    bar->setValueText("cell");
    bar->restoreInfo();
    EXPECT_EQ(bar->text(), "Indexing error: File changed");
    bar->updatePagedTotal(700);
    bar->restoreInfo();
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV  ·  rows 501-1,000 of 700  ·  4 columns"));
}

TEST_F(StatusBarTest, ClearLoadingSortingAndScale)
{
    // Loading blanks the text as well as showing the progress bar.
    bar->showLoading();
    EXPECT_FALSE(progress->isHidden());
    EXPECT_EQ(bar->text(), "");
    bar->hideLoading();
    EXPECT_TRUE(progress->isHidden());

    bar->setLoadInfo(1, 1, 0, 0, "CSV", "", false, 1);
    bar->setFilterMatchCount(1, true);
    // Drops the summary and the filter prefix together, although the filter count was switched on
    // just before.
    bar->clear();
    EXPECT_EQ(bar->text(), "");
    bar->restoreInfo(); // no summary: stays empty, prefix off
    EXPECT_EQ(bar->text(), "");

    auto* sortLabel = bar->findChild<QLabel*>("statusSorting");
    ASSERT_NE(sortLabel, nullptr);
    EXPECT_EQ(sortLabel->text(), "Sorting... " + cancelLink());
    bar->setSorting(true);
    EXPECT_FALSE(sortLabel->isHidden());
    QSignalSpy cancel(bar, &StatusBar::cancelSortRequested);
    emit sortLabel->linkActivated("cancel");
    // Only the "cancel" target counts, so two activations give one signal.
    emit sortLabel->linkActivated("other");
    EXPECT_EQ(cancel.count(), 1);
    bar->setSortProgress(37);
    EXPECT_EQ(sortLabel->text(), QString::fromUtf8("Sorting\u2026 37% ") + cancelLink());
    bar->setSorting(false);
    EXPECT_TRUE(sortLabel->isHidden());
    // The earlier 37% must not leak into the next sort, so the label is back to its text without a
    // number.
    bar->setSorting(true);
    EXPECT_EQ(sortLabel->text(), "Sorting... " + cancelLink()) << "a new sort starts unknown";
    bar->setSorting(false);

    // At scale 2.0 the bar's height, the progress bar's size limit and the layout margins and
    // spacing are all checked in one go.
    bar->updateTheme(true, 2.0);
    EXPECT_EQ(bar->height(), 52);
    EXPECT_EQ(progress->maximumSize(), QSize(160, 24));
    EXPECT_EQ(bar->layout()->contentsMargins(), QMargins(24, 0, 24, 0));
    EXPECT_EQ(bar->layout()->spacing(), 4);
}

TEST_F(StatusBarTest, TheCurrentCellStandsBesideTheSummaryAndItsLink)
{
    QMenu menu;
    // With a menu set, the format name becomes a link in the label. The label's own text then
    // holds markup, while text() still returns plain words, so the two are checked differently.
    bar->setFormatMenu(&menu);
    showPage(1, 100, 250);
    auto* info = bar->findChild<QLabel*>("statusInfo");
    auto* cell = bar->findChild<QLabel*>("statusCell");
    ASSERT_NE(cell, nullptr);
    const QString summary = QString::fromUtf8("CSV  ·  rows 1-100 of 250  ·  4 columns");
    bar->setCellText("[Row 3/100, file row 3 of 250] name : Ada");
    EXPECT_TRUE(info->text().contains(">CSV</a>")) << qPrintable(info->text());
    EXPECT_EQ(bar->text(), summary + QString::fromUtf8("  ·  [Row 3/100, file row 3 of 250] name : Ada"))
        << qPrintable(bar->text());
    // A page, a total or a message change the summary, never the cell.
    bar->updatePagedTotal(300);
    EXPECT_TRUE(bar->text().endsWith("name : Ada"));
    bar->setCellText(QString());
    EXPECT_TRUE(cell->isHidden());
    EXPECT_EQ(bar->text(), QString::fromUtf8("CSV  ·  rows 1-100 of 300  ·  4 columns"));
    bar->setCellText("x : y");
    // Loading starts over, so the cell goes along with the summary.
    bar->showLoading();
    EXPECT_TRUE(cell->isHidden()) << "a new load forgets the cell";

    // On screen the summary keeps the room it needs, and the cell is cut to
    // the rest.
    showPage(1, 100, 250);
    // The finished search puts a prefix in front of the summary and makes it wider, which leaves
    // the cell less room.
    bar->setWholeFileSearch(WholeFileSearchState{2000, 1.0, false, false, false});
    bar->setCellText("[Row 3/100, file row 3 of 250] name : " + QString(300, 'x'));
    window.resize(980, 40);
    // The test puts no layout on the window, so the bar is given its width by hand. Processing
    // events then lets the bar's own layout settle before widths are read.
    bar->resize(980, bar->height());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GE(info->width(), info->sizeHint().width());
    // The 300 letters cannot fit, so the cell must end in an ellipsis while the summary keeps at
    // least its size hint.
    EXPECT_TRUE(cell->text().endsWith(QChar(0x2026))) << qPrintable(cell->text());
}

TEST(ViewerTheme, ContrastRatioFollowsWcag)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: white on black is
    // 1.05 / 0.05 = 21, and a colour on itself is 1. Swapping the two colours must not change it.
    const struct {
        const char* a;
        const char* b;
        double ratio;
    } cases[] = {
        {"#000000", "#FFFFFF", 21.0},
        {"#FFFFFF", "#000000", 21.0},
        {"#777777", "#777777", 1.0},
        {"#767676", "#FFFFFF", 4.54}, // the lightest grey that passes on white
        {"#0000FF", "#FFFFFF", 8.59},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ViewerTheme::contrastRatio(QColor(c.a), QColor(c.b)), c.ratio, 0.01) << c.a << " on " << c.b;
}

TEST_F(StatusBarTest, EveryLinkIsTheThemesOneLinkColourAndReadsOnTheBar)
{
    // All four links are put in place before the theme changes, so updateTheme() has to recolour
    // links already on display, not just new ones.
    QMenu menu;
    bar->setFormatMenu(&menu);
    showPage(1, 100, 250);
    bar->setSorting(true);
    bar->setWholeFileSearch(WholeFileSearchState{3, 0.5, true, false, false});
    bar->setReadingNotice("Quotes are read as ordinary text");
    static const QRegularExpression anchor(QStringLiteral("<a [^>]*>"));
    for (const bool dark : {false, true}) {
        bar->updateTheme(dark, 1.0);
        const QColor link = ViewerTheme::linkColour(dark);
        // One link colour must reach the required contrast on both backgrounds of the theme.
        for (const QColor& background : {ViewerTheme::barBackground(dark), ViewerTheme::fieldBackground(dark)})
            EXPECT_GE(ViewerTheme::contrastRatio(link, background), ViewerTheme::kLinkContrast)
                << "dark " << dark << " on " << qPrintable(background.name());
        int links = 0;
        for (const char* name : {"statusInfo", "statusNotice", "statusSorting", "statusSearch"}) {
            const QString html = bar->findChild<QLabel*>(name)->text();
            // Each opening anchor tag has to carry the theme's colour itself. The count below
            // keeps the loop from passing when a label holds no link.
            for (const QRegularExpressionMatch& a : anchor.globalMatch(html)) {
                ++links;
                EXPECT_TRUE(a.captured().contains("color:" + link.name())) << name << ": " << qPrintable(a.captured());
            }
        }
        EXPECT_EQ(links, 4) << "the format, the reading options and two Cancel links";
    }
}
