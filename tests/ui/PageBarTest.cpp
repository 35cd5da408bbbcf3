/*
 * Drives a page bar through its setters and mouse clicks and reads the result back from its child
 * label, its buttons, its style sheet and grabbed pixels. A pager state decides the label, which
 * buttons are enabled and whether the bar shows; being busy overrides the buttons for a while, and
 * the theme call sets colours and sizes together. The last test leaves the bar and renders the
 * icon templates, looking at pixel colour and opacity.
 */
#include "ui/IconTemplates.h"
#include "ui/Icons.h"
#include "ui/PageBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace bso::ui;
using bso::core::PagerState;

namespace {

// Members are initialised in the order declared, and the order matters: the bar needs the window
// as its parent, and the label and buttons are looked up inside the bar. The tests index the
// buttons by the order given below.
struct Bar {
    QWidget window;
    PageBar* bar = new PageBar(&window);
    QLabel* label = bar->findChild<QLabel*>("pageLabel");
    QList<QPushButton*> buttons = bar->findChildren<QPushButton*>(); // first, prev, next, last

    // A child of a hidden window is never visible, so without this the isVisible checks would fail
    // for bars that should show.
    Bar() { window.show(); }
    std::vector<bool> enabled() const
    {
        std::vector<bool> out;
        for (QPushButton* b : buttons)
            out.push_back(b->isEnabled());
        return out;
    }
};

// The page size keeps its default. The expected labels follow from 500 rows a page: 1201 rows make
// 3 pages, 501 make 2 and 10,000,000 make 20000.
PagerState state(int64_t page, std::optional<int64_t> total, bool hasMore = false)
{
    PagerState s;
    s.page = page;
    s.total = total;
    s.hasMore = hasMore;
    return s;
}

} // namespace

TEST(PageBar, ShowsThePageStateAndHidesWhenNothingToPage)
{
    // With an unknown total, hasMore alone enables the next button, while last stays off because
    // there is no page number to go to. An empty table still reads as page 1 of 1.
    const struct {
        const char* name;
        PagerState state;
        const char* label;
        std::vector<bool> enabled;
        bool visible;
    } cases[] = {
        {"default", PagerState{}, "1 / ...", {false, false, false, false}, false},
        {"last of three", state(3, 1201), "3 / 3", {true, true, false, false}, true},
        {"exactly one page", state(1, 500), "1 / 1", {false, false, false, false}, false},
        {"one row more", state(1, 501), "1 / 2", {false, false, true, true}, true},
        {"unknown total, more", state(1, std::nullopt, true), "1 / ...", {false, false, true, false}, true},
        {"empty table", state(1, 0), "1 / 1", {false, false, false, false}, false},
        {"page 12345", state(12345, 10000000), "12345 / 20000", {true, true, true, true}, true},
    };
    for (const auto& c : cases) {
        // A fresh bar for each case, so that no visibility or button state carries over from the
        // one before.
        Bar b;
        ASSERT_EQ(b.buttons.size(), 4);
        b.bar->setPagerState(c.state);
        EXPECT_EQ(b.label->text(), c.label) << c.name;
        EXPECT_EQ(b.enabled(), c.enabled) << c.name;
        EXPECT_EQ(b.bar->isVisible(), c.visible) << c.name;
        EXPECT_EQ(b.bar->shouldBeVisible(), c.visible) << c.name;
    }
}

TEST(PageBar, BusyDisablesEveryButtonAndClicksAreReported)
{
    Bar b;
    // Page 2 of 4, a middle page, so that all four buttons are enabled and take the click.
    b.bar->setPagerState(state(2, 2000));
    QSignalSpy first(b.bar, &PageBar::firstClicked);
    QSignalSpy prev(b.bar, &PageBar::prevClicked);
    QSignalSpy next(b.bar, &PageBar::nextClicked);
    QSignalSpy last(b.bar, &PageBar::lastClicked);
    for (QPushButton* button : b.buttons)
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(first.count() + prev.count() + next.count() + last.count(), 4);
    // The sum alone would not show which button sent what, so next is also counted by itself.
    EXPECT_EQ(next.count(), 1);

    b.bar->setBusy(true);
    EXPECT_EQ(b.enabled(), std::vector<bool>({false, false, false, false}));
    QTest::mouseClick(b.buttons[2], Qt::LeftButton);
    EXPECT_EQ(next.count(), 1);
    b.bar->setBusy(false);
    // The buttons come back from the state the bar kept, with no new setPagerState call. The page
    // is still 2 after the clicks, since they are reported and do not move the bar themselves.
    EXPECT_EQ(b.enabled(), std::vector<bool>({true, true, true, true}));
    EXPECT_EQ(b.bar->pagerState().page, 2);
}

TEST(PageBar, TooltipsCarryTheShortcutHints)
{
    Bar b;
    EXPECT_EQ(b.buttons[2]->toolTip(), "Next page");
    // The hints go in button order. An empty one leaves the plain tooltip, without empty brackets.
    b.bar->setShortcutHints("Ctrl+Home", "", "PgDown", "Ctrl+End");
    EXPECT_EQ(b.buttons[0]->toolTip(), "First page (Ctrl+Home)");
    EXPECT_EQ(b.buttons[1]->toolTip(), "Previous page");
    EXPECT_EQ(b.buttons[2]->toolTip(), "Next page (PgDown)");
    EXPECT_EQ(b.buttons[3]->toolTip(), "Last page (Ctrl+End)");
}

TEST(PageBar, SizesAndColoursFollowScaleAndTheme)
{
    Bar b;
    b.bar->updateTheme(true, 1.5);
    // 28 at scale 1.0, as checked at the end of this test, times 1.5.
    EXPECT_EQ(b.bar->height(), 42);
    EXPECT_EQ(b.buttons[0]->size(), QSize(36, 36));
    EXPECT_EQ(b.buttons[0]->iconSize(), QSize(24, 24));
    EXPECT_TRUE(b.bar->styleSheet().contains("border-radius: 6px;"));
    EXPECT_TRUE(b.bar->styleSheet().contains("font-size: 21px;"));
    EXPECT_TRUE(b.bar->styleSheet().contains("background-color: #1E1E1E;"));
    EXPECT_TRUE(b.bar->styleSheet().startsWith("\n    QWidget#pageBar {\n"));
    EXPECT_EQ(b.label->styleSheet(), "color: #EEEEEE; font-size: 21px; font-weight: 500; background: transparent;");
    const auto* layout = static_cast<QHBoxLayout*>(b.bar->layout());
    EXPECT_EQ(layout->spacing(), 9);
    EXPECT_EQ(layout->contentsMargins(), QMargins(18, 0, 18, 0));
    // Scale 1.0 after 1.5 must give 28 again: sizes are worked out from the base values, not from
    // the current ones.
    b.bar->updateTheme(false, 1.0);
    EXPECT_TRUE(b.bar->styleSheet().contains("color: #212121;"));
    EXPECT_EQ(b.bar->height(), 28);
}

TEST(PageBar, PaintsTheBackgroundOfTheLatestTheme)
{
    // Dark before the first show, then light once shown.
    PageBar bar;
    bar.updateTheme(true, 1.0);
    // 5000 rows are ten pages; with a single page the bar would hide itself.
    bar.setPagerState(state(2, 5000));
    bar.resize(300, 28);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // x = 3 lies in the left margin, which is 18 at scale 1.5 and so 12 here, and y = 14 is half
    // the height. The pixel is therefore background and not a button. QColor::name() writes lower
    // case hex.
    EXPECT_EQ(bar.grab().toImage().pixelColor(3, 14).name(), "#1e1e1e");
    bar.updateTheme(false, 1.0);
    EXPECT_EQ(bar.grab().toImage().pixelColor(3, 14).name(), "#f5f5f5");
}

TEST(Icons, RenderTheTemplateInTheColourWithAFadedDisabledForm)
{
    const QIcon icon = createMultiStateIcon(icons::kNextPage, QColor("#212121"), QColor("#0288D1"), 32);
    const QImage normal = icon.pixmap(32, QIcon::Normal).toImage();
    const QImage active = icon.pixmap(32, QIcon::Active).toImage();
    const QImage disabled = icon.pixmap(32, QIcon::Disabled).toImage();
    ASSERT_EQ(normal.size(), QSize(32, 32));

    // The most opaque pixel of each form: the glyph's solid inside.
    const auto solid = [](const QImage& image) {
        // Starts fully transparent and takes only a higher alpha, so a blank image returns alpha 0
        // and the first of equal pixels wins. Edge pixels are blended and would not give the exact
        // colour.
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > best.alpha())
                    best = image.pixelColor(x, y);
        return best;
    };
    // rgb() leaves alpha out of the comparison, so opacity is checked separately.
    EXPECT_EQ(solid(normal).rgb(), QColor("#212121").rgb());
    EXPECT_EQ(solid(normal).alpha(), 255);
    EXPECT_EQ(solid(active).rgb(), QColor("#0288D1").rgb());
    EXPECT_NEAR(solid(disabled).alpha(), 100, 2);
    // Transparent around the glyph.
    EXPECT_EQ(normal.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(normal.pixelColor(31, 31).alpha(), 0);

    // Every template renders something.
    for (const char* svg : {icons::kFirstPage, icons::kPrevPage, icons::kLastPage, icons::kMagnifier, icons::kTable,
                            icons::kTextDocument}) {
        const QImage image = createIcon(svg, Qt::black, 24).pixmap(24).toImage();
        // A blank rendering would give 0. The limit is below 255 so that a small glyph need not
        // fill a whole pixel.
        EXPECT_GT(solid(image).alpha(), 200) << svg;
    }
}
