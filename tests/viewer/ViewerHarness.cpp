/*
 * Puts a copy of the built plugin into a HostWindow and drives it for the tests. The constructor
 * stops at the first step that fails, leaving the window null and the reason in error_, so ready()
 * has to hold before anything touches the window. Loads and page moves are awaited by comparing
 * the window's counts of shown tables and failures with earlier values.
 */
#include "ViewerHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <gtest/gtest.h>

void execSql(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

ViewerHarness::ViewerHarness()
{
    const QString built = QCoreApplication::applicationDirPath()
                          + QStringLiteral("/libbrisolo.so");
    const QString copy = pluginDir_.filePath(QStringLiteral("libbrisolo.so"));
    if (!QFile::copy(built, copy)) {
        error_ = QStringLiteral("cannot copy %1").arg(built);
        return;
    }
    if (!loadViewerPlugin(copy, plugin_, error_))
        return;
    window_ = std::make_unique<HostWindow>(plugin_.viewers);
    window_->setThemeCode(0);
    window_->show();
}

bool ViewerHarness::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

bool ViewerHarness::waitForTable(int shownBefore, int failedBefore, int timeoutMs)
{
    // A failure ends the wait with true as well, so a caller that needs a page checks failures()
    // afterwards, as clickPage does.
    return waitUntil(
        [&] { return window_->tablesShown() > shownBefore || window_->failures() > failedBefore; }, timeoutMs);
}

bool ViewerHarness::open(const QString& path)
{
    window_->openFile(path);
    return waitForTable(0, 0);
}

bool ViewerHarness::clickPage(vantor::PageMove move)
{
    const int shown = window_->tablesShown(), failed = window_->failures();
    if (!viewer() || !viewer()->movePage(move))
        return false;
    return waitForTable(shown, failed) && window_->failures() == failed;
}

QString ViewerHarness::fact(const QString& name) const
{
    for (const auto& [key, value] : window_->facts()) {
        if (key == name)
            return value;
    }
    return QString();
}
