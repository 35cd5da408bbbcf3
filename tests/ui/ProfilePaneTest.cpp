// The profile pane: what a click on a common value or on a histogram's bar
// asks for, the progress and Cancel of a running profile, what a partial or
// failed one says, and what "Copy profile" copies.
#include "TestProfiles.h"

#include "ui/ProfileHistogram.h"
#include "ui/ProfileMarkdown.h"
#include "ui/ProfilePane.h"
#include "ui/ProfileValueBars.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

// Each test gets its own pane, already sized and shown, because the clicks below are aimed at
// rectangles that exist only once the pane is laid out.
class ProfilePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane.resize(300, 800);
        pane.show();
        // A fatal failure in SetUp makes the framework skip the test body, so no test clicks on a
        // pane that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }

    // Finds a child by its object name. ASSERT_NE cannot be used in a function that returns a
    // value, so a missing child is recorded as a failure and null is returned.
    template <typename T>
    T* part(const char* name)
    {
        T* found = pane.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    ProfilePane pane;
};

} // namespace

TEST_F(ProfilePaneTest, AClickOnAValueAsksForItsWholeText)
{
    const ColumnProfile profile = textProfile();
    pane.showProfile("city", true, profile);
    // Lets pending layout work run, so that the row rectangles asked for below are the final ones.
    QCoreApplication::processEvents();
    auto* values = part<ProfileValueBars>("profileValues");
    ASSERT_EQ(values->rowCount(), int(profile.top.size()) + 1) << "the values and Other values";
    QSignalSpy activated(&pane, &ProfilePane::valueActivated);

    // The long value is cut on screen; the line break shows as a space.
    for (const size_t row : {size_t(3), size_t(2)}) {
        // Rows are in the order of profile.top, so the row number is also the index of the
        // expected text. The signal must carry the stored text and not the shortened one drawn.
        QTest::mouseClick(values, Qt::LeftButton, {}, values->rowRect(int(row)).center());
        ASSERT_EQ(activated.size(), 1);
        // takeFirst empties the spy again, so each round expects exactly one signal and the last
        // check sees only the click on Other values.
        EXPECT_EQ(activated.takeFirst().at(0).toString().toStdString(), profile.top[row].text);
    }
    QTest::mouseClick(values, Qt::LeftButton, {}, values->rowRect(values->rowCount() - 1).center());
    EXPECT_TRUE(activated.isEmpty()) << "Other values is no value to filter by";
}

TEST_F(ProfilePaneTest, AClickOnABarAsksForItsRangeOverTheBarsWholeHeight)
{
    const ColumnProfile profile = numberProfile();
    pane.showProfile("price", false, profile);
    QCoreApplication::processEvents();
    auto* histogram = part<ProfileHistogram>("profileHistogram");
    ASSERT_EQ(histogram->binCount(), int(profile.histogram.size()));
    QSignalSpy activated(&pane, &ProfilePane::rangeActivated);

    // Bin 4 is the highest; bin 19 a low bar, clicked far above it.
    QTest::mouseClick(histogram, Qt::LeftButton, {}, histogram->binRect(4).center());
    // binRect covers the full height of the plot and not just the drawn bar, so its top left
    // corner is empty space above a low bar. One pixel inwards keeps the click within the bin.
    QTest::mouseClick(histogram, Qt::LeftButton, {}, histogram->binRect(19).topLeft() + QPoint(1, 1));
    ASSERT_EQ(activated.size(), 2);
    // The signal carries the whole bin, so the receiver gets its exact bounds and not the rounded
    // ones on screen.
    EXPECT_EQ(activated.at(0).at(0).value<bso::core::HistogramBin>(), profile.histogram[4]);
    EXPECT_EQ(activated.at(1).at(0).value<bso::core::HistogramBin>(), profile.histogram[19]);
}

TEST_F(ProfilePaneTest, ARunningProfileCancelsAndAStoppedOneSaysItIsPartial)
{
    QSignalSpy cancelled(&pane, &ProfilePane::cancelRequested);
    QSignalSpy closed(&pane, &ProfilePane::closed);
    const ColumnProfile running = runningProfile();
    pane.showRunning("price", false, running);
    EXPECT_EQ(pane.state(), ProfilePane::State::Running);
    EXPECT_EQ(pane.title(), "price \u00B7 whole file");
    EXPECT_EQ(pane.statusText(), "Profiling\u2026 43%");
    EXPECT_TRUE(part<QProgressBar>("profileProgress")->isVisible());
    auto* cancel = part<QLabel>("profileCancel");
    ASSERT_TRUE(cancel->isVisible());
    // Emits the label's own signal, which avoids having to find where the link's text is drawn.
    emit cancel->linkActivated("cancel");
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 2) << "the link and Esc";
    EXPECT_TRUE(closed.isEmpty()) << "Esc stops a running profile, it does not close the pane";

    // The same unfinished profile as before, now shown as a result. That it is partial comes from
    // the profile itself, since the complete one below goes through the same call and gets no
    // status.
    pane.showProfile("price", true, running);
    EXPECT_EQ(pane.title(), "price \u00B7 filtered view");
    EXPECT_EQ(pane.statusText(), "Partial: stopped at 43%");
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(part<QProgressBar>("profileProgress")->isVisible());
    emit part<QLabel>("profileCopy")->linkActivated("copy");
    // The copy must use the column and the filtered flag of the latest showProfile call, not those
    // of showRunning.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), profileMarkdown(running, "price", true));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Partial: stopped at 43%"));

    pane.showProfile("price", true, numberProfile());
    EXPECT_EQ(pane.statusText(), "") << "a complete profile says nothing of its progress";
    // With nothing running, the same key now closes the pane, and the cancel count stays at the 2
    // from before.
    QTest::keyClick(&pane, Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(pane.isVisible());
    EXPECT_EQ(cancelled.size(), 2);
}

TEST_F(ProfilePaneTest, AViewsProfileWaitsForItsSearchWithNothingToCancelOrCopy)
{
    QSignalSpy cancelled(&pane, &ProfilePane::cancelRequested);
    // No filtered flag is passed: waiting happens only for a filtered view, so the title says so
    // by itself.
    pane.showWaiting("price");
    EXPECT_EQ(pane.state(), ProfilePane::State::Waiting);
    EXPECT_EQ(pane.title(), "price \u00B7 filtered view");
    EXPECT_EQ(pane.statusText(), "Waiting for the search to end\u2026");
    EXPECT_FALSE(part<QLabel>("profileCancel")->isVisible());
    EXPECT_FALSE(part<QLabel>("profileCopy")->isVisible());
    // There are no numbers yet, so the Markdown is empty and the copy link is hidden with it.
    EXPECT_TRUE(pane.markdown().isEmpty());
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_Escape);
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_FALSE(pane.isVisible()) << "Esc closes a pane with nothing running";
}

TEST_F(ProfilePaneTest, AFailureSaysWhyAndLeavesNothingToCopy)
{
    // Starts from a running profile so that the failure has a Cancel link and partial numbers to
    // take away.
    pane.showRunning("price", false, runningProfile());
    pane.showFailure("price", false, "the file changed while it was read");
    EXPECT_EQ(pane.state(), ProfilePane::State::Failed);
    EXPECT_TRUE(pane.statusText().contains("the file changed while it was read"));
    EXPECT_FALSE(part<QLabel>("profileCopy")->isVisible());
    EXPECT_FALSE(part<QLabel>("profileCancel")->isVisible());
    EXPECT_TRUE(pane.markdown().isEmpty());
    // Clearing also drops the title, which a failure keeps no longer than this.
    pane.clear();
    EXPECT_EQ(pane.state(), ProfilePane::State::Empty);
    EXPECT_TRUE(pane.title().isEmpty());
}
