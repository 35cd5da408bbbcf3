/*
 * Drives a real search bar inside a shown window with simulated keys and clicks, and judges it by
 * the signals it emits, the state of its child widgets and its geometry. Text travels from the
 * line edit through a single-shot timer to the filter signal, so those checks wait on the event
 * loop, while the other signals are counted right after the input. The child widgets are found by
 * type or object name. Each test builds its own fixture, so no signal count carries over.
 */
#include "ui/SearchBar.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace bso::ui;

namespace {

// Declaration order matters here: the line edit is looked up in the bar, the icon in the line
// edit, and the spies connect to the bar. The window is declared first and so destroyed last, and
// as the parent it deletes the bar.
struct Fixture {
    QWidget window;
    SearchBar* bar = new SearchBar(&window);
    QLineEdit* edit = bar->findChild<QLineEdit*>();
    QLabel* icon = edit->findChild<QLabel*>();
    QSignalSpy filter{bar, &SearchBar::filterChanged};
    QSignalSpy next{bar, &SearchBar::nextMatch};
    QSignalSpy prev{bar, &SearchBar::prevMatch};

    Fixture()
    {
        window.resize(500, 40);
        window.show();
        // The clear button is later picked by isVisible(), which is true only once the window is
        // shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
    }
};

} // namespace

TEST(SearchBar, ReportsABurstOfTypingOnceAfterThePause)
{
    Fixture f;
    const auto* timer = f.bar->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 150);

    // Three keys restart one wait, so nothing is reported yet and a single signal later carries
    // the whole "abc".
    QTest::keyClicks(f.edit, "abc");
    EXPECT_EQ(f.filter.count(), 0);
    ASSERT_TRUE(f.filter.wait(2000));
    EXPECT_EQ(f.filter.count(), 1);
    EXPECT_EQ(f.filter.last().at(0).toString(), "abc");
    // Twice the 150 ms interval, long enough for a second report of the same burst to show up.
    QTest::qWait(300);
    EXPECT_EQ(f.filter.count(), 1);

    // The clear button empties the field and the filter, again after the pause.
    QToolButton* clearButton = nullptr;
    // The line edit may hold several tool buttons; the last visible one is taken.
    for (QToolButton* button : f.edit->findChildren<QToolButton*>())
        if (button->isVisible())
            clearButton = button;
    ASSERT_NE(clearButton, nullptr);
    QTest::mouseClick(clearButton, Qt::LeftButton);
    EXPECT_EQ(f.edit->text(), "");
    // The field is already empty but the count is still 1, so clearing is held back by the timer
    // too.
    EXPECT_EQ(f.filter.count(), 1);
    ASSERT_TRUE(f.filter.wait(2000));
    EXPECT_EQ(f.filter.last().at(0).toString(), "");

    // setText debounces like typing; the text is not trimmed.
    f.bar->setText(" x ");
    ASSERT_TRUE(f.filter.wait(2000));
    EXPECT_EQ(f.filter.last().at(0).toString(), " x ");
    EXPECT_EQ(f.bar->text(), " x ");
}

TEST(SearchBar, ReturnStepsForwardAndShiftReturnBack)
{
    Fixture f;
    // With an empty field neither direction is signalled.
    QTest::keyClick(f.edit, Qt::Key_Return);
    QTest::keyClick(f.edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.next.count(), 0);
    EXPECT_EQ(f.prev.count(), 0);

    f.edit->setText("x");
    QTest::keyClick(f.edit, Qt::Key_Return);
    EXPECT_EQ(f.next.count(), 1);
    QTest::keyClick(f.edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.prev.count(), 1);
    EXPECT_EQ(f.next.count(), 1);
    // Shift decides the direction even with Control held, so prev goes from 1 to 2.
    QTest::keyClick(f.edit, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(f.prev.count(), 2);
    // Enter on the keypad steps forward despite Shift: next rises to 2 and prev stays at 2.
    QTest::keyClick(f.edit, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(f.next.count(), 2);
    EXPECT_EQ(f.prev.count(), 2);
}

TEST(SearchBar, WholeFileControlsShowInPagedModeAndEscapeGoesToTheOwnerOnlyWhenAsked)
{
    Fixture f;
    auto* wholeFile = f.bar->findChild<QToolButton*>("wholeFileButton");
    auto* regex = f.bar->findChild<QToolButton*>("regexToggle");
    auto* matchCase = f.bar->findChild<QToolButton*>("matchCaseToggle");
    auto* scope = f.bar->findChild<QToolButton*>("scopeChip");
    // Stops the test here if a name is not found, since the pointers are dereferenced below.
    ASSERT_TRUE(wholeFile && regex && matchCase && scope);
    EXPECT_TRUE(wholeFile->isHidden());
    f.bar->setPagedMode(true);
    EXPECT_FALSE(wholeFile->isHidden());
    EXPECT_FALSE(regex->isHidden());

    QSignalSpy requested(f.bar, &SearchBar::wholeFileRequested);
    QSignalSpy toggled(f.bar, &SearchBar::ruleTogglesChanged);
    wholeFile->click();
    EXPECT_EQ(requested.count(), 1);
    regex->click();
    EXPECT_TRUE(f.bar->regex());
    EXPECT_EQ(toggled.count(), 1);
    // The arguments are regex, then match case. Setting them from code changes both getters but
    // emits nothing, so the toggle count stays at the 1 from the click.
    f.bar->setRuleToggles(false, true);
    EXPECT_FALSE(f.bar->regex());
    EXPECT_TRUE(f.bar->matchCase());
    EXPECT_EQ(toggled.count(), 1) << "settings are not the user's switch";

    QSignalSpy escape(f.bar, &SearchBar::escapePressed);
    // Escape is not reported until setEscapeHandled(true) asks for it.
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_EQ(escape.count(), 0);
    f.bar->setEscapeHandled(true);
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_EQ(escape.count(), 1);

    QSignalSpy edited(f.bar, &SearchBar::textEdited);
    // Only the typed "x" counts as an edit; text set from code does not.
    f.bar->setText("set");
    QTest::keyClicks(f.edit, "x");
    EXPECT_EQ(edited.count(), 1);

    QSignalSpy cleared(f.bar, &SearchBar::scopeCleared);
    f.bar->setScope("city");
    EXPECT_FALSE(scope->isHidden());
    EXPECT_TRUE(scope->text().contains("city"));
    // The click is checked for its signal alone; it is the null scope set afterwards that must
    // hide the chip.
    scope->click();
    EXPECT_EQ(cleared.count(), 1);
    f.bar->setScope(QString());
    EXPECT_TRUE(scope->isHidden());
}

TEST(SearchBar, GeometryFollowsTheScale)
{
    Fixture f;
    f.bar->updateDPR(2.0);
    EXPECT_EQ(f.edit->height(), 60);
    // The left margin is the icon's x plus its width, 4 + 40 = 44, so the text begins where the
    // icon ends.
    EXPECT_EQ(f.edit->textMargins(), QMargins(44, 0, 16, 0));
    EXPECT_EQ(f.icon->size(), QSize(40, 60));
    EXPECT_EQ(f.icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(f.icon->pos(), QPoint(4, 0));
    EXPECT_EQ(f.bar->layout()->contentsMargins(), QMargins(18, 0, 18, 0));
    EXPECT_EQ(f.bar->layout()->spacing(), 20);
    // Clicks on the icon pass through to the line edit beneath it.
    EXPECT_TRUE(f.icon->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Going back to 1.0 halves the values again (x from 4 to 2, pixmap from 32 to 16), so sizes
    // must come from the scale itself and not build up over calls.
    f.bar->updateDPR(1.0);
    EXPECT_EQ(f.icon->pos(), QPoint(2, 0));
    EXPECT_EQ(f.icon->pixmap().size(), QSize(16, 16));

    EXPECT_EQ(f.edit->placeholderText(), "Filter current view...");
    f.bar->setPagedMode(true);
    EXPECT_EQ(f.edit->placeholderText(), "Filter current page");
    f.bar->setPagedMode(false);
    EXPECT_EQ(f.edit->placeholderText(), "Filter current view...");
}

TEST(SearchBar, MagnifierTakesTheThemeColour)
{
    Fixture f;
    // Returns the colour of the most opaque pixel, because smoothed edges are only partly opaque.
    // A fully transparent pixmap would give #000000, which matches neither expected colour.
    const auto darkest = [&f] {
        const QImage image = f.icon->pixmap().toImage();
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > best.alpha())
                    best = image.pixelColor(x, y);
        return best.name().toUpper();
    };
    EXPECT_EQ(darkest(), "#212121");
    f.bar->updateTheme(true);
    EXPECT_EQ(darkest(), "#EEEEEE");
}
