// Writes pictures of the profile pane, a number, a text, a date, a running
// and a stopped profile, a narrow pane and one at ratio 2, in both themes to $BRISOLO_SHOTS_DIR (by default
// /tmp/ui-shots) for a look by eye. Disabled by default; run with
//   ui_tests --gtest_also_run_disabled_tests --gtest_filter='*ProfilePaneScreenshots*'
#include "TestProfiles.h"

#include "ui/ProfileHistogram.h"
#include "ui/ProfilePane.h"

#include <QDir>
#include <QLocale>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

// About the width the viewer gives a side pane.
constexpr int kPaneWidth = 300;
constexpr int kPaneHeight = 760;
constexpr int kNarrowWidth = 220;
constexpr int kShortHeight = 320;

QString shotsDir()
{
    const QString dir = qEnvironmentVariable("BRISOLO_SHOTS_DIR");
    return dir.isEmpty() ? QStringLiteral("/tmp/ui-shots") : dir;
}

} // namespace

TEST(ProfilePaneScreenshots, DISABLED_WritePanePictures)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QDir().mkpath(shotsDir());
    const struct {
        const char* name;
        ColumnProfile profile;
        const char* column;
        bool filtered;
    } shots[] = {
        {"number", numberProfile(), "price", false},
        {"text", textProfile(), "city", true},
        {"date", dateProfile(), "ordered_on", false},
        {"running", runningProfile(), "price", false},
        {"partial", runningProfile(), "price", true},
    };
    for (const bool dark : {false, true}) {
        for (const auto& shot : shots) {
            ProfilePane pane;
            pane.updateTheme(dark, 1.0);
            if (QLatin1String(shot.name) == QLatin1String("running"))
                pane.showRunning(shot.column, shot.filtered, shot.profile);
            else
                pane.showProfile(shot.column, shot.filtered, shot.profile);
            pane.resize(kPaneWidth, kPaneHeight);
            pane.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
            QTest::qWait(20);
            const QString file = QStringLiteral("%1/profile-%2-%3.png")
                                     .arg(shotsDir(), QLatin1String(shot.name), QLatin1String(dark ? "dark" : "light"));
            ASSERT_TRUE(pane.grab().save(file)) << file.toStdString();
        }
    }
    // Narrow and short (it scrolls), at ratio 2, and with the pointer on
    // the highest bar.
    for (const bool dark : {false, true}) {
        const QString theme = QLatin1String(dark ? "dark" : "light");
        ProfilePane narrow;
        narrow.updateTheme(dark, 1.0);
        narrow.showProfile("a column with a long name that wraps", false, textProfile());
        narrow.resize(kNarrowWidth, kShortHeight);
        narrow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrow));
        ASSERT_TRUE(narrow.grab().save(shotsDir() + "/profile-narrow-" + theme + ".png"));

        ProfilePane sharp;
        sharp.updateTheme(dark, 2.0);
        sharp.showProfile("price", false, numberProfile());
        sharp.resize(2 * kPaneWidth, 2 * kPaneHeight);
        sharp.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sharp));
        auto* histogram = sharp.findChild<ProfileHistogram*>();
        ASSERT_NE(histogram, nullptr);
        // Sent as such: the offscreen platform has no pointer to move.
        const QPointF at = histogram->binRect(4).center();
        QMouseEvent move(QEvent::MouseMove, at, histogram->mapToGlobal(at), Qt::NoButton, {}, {});
        QCoreApplication::sendEvent(histogram, &move);
        QTest::qWait(20);
        ASSERT_TRUE(sharp.grab().save(shotsDir() + "/profile-number-2x-hover-" + theme + ".png"));
    }

    ProfilePane failed;
    failed.showFailure("price", false, "the file changed while it was read");
    failed.resize(kPaneWidth, 160);
    failed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&failed));
    ASSERT_TRUE(failed.grab().save(shotsDir() + "/profile-failed-light.png"));
    QLocale::setDefault(QLocale::c());
}
