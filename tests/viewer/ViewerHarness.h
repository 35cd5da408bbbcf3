// Runs the real plugin file inside the preview host's window, offscreen, and
// waits for what the viewer reports. The plugin is copied into a private
// folder first, so its settings file belongs to this test process alone.
#pragma once

#include "host/HostWindow.h"
#include "host/PluginCheck.h"
#include "host/ViewerProbe.h"
#include "tests/ViewerWidgets.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

struct sqlite3;

// Runs statements on a database a test writes; a failure fails the test.
void execSql(sqlite3* db, const char* sql);

class ViewerHarness {
public:
    ViewerHarness();

    bool ready() const { return window_ != nullptr; }
    QString error() const { return error_; }
    QString pluginDir() const { return pluginDir_.path(); }
    QString iniPath() const { return pluginDir_.filePath("Brisolo.ini"); }
    // A scratch folder for data files.
    QString dataPath(const QString& name) const { return dataDir_.filePath(name); }

    HostWindow& window() { return *window_; }
    ViewerPluginInterface* plugin() const { return plugin_.viewers; }
    ViewerProbe probe() const { return ViewerProbe(window_->viewer()); }
    // The automation surface of the viewer on screen; null without one.
    vantor::ViewerAutomation* viewer() const { return probe().automation(); }
    ViewerWidgets widgets() const { return ViewerWidgets(window_->viewerArea()); }

    // Opens a file and waits for the first page or a failure.
    bool open(const QString& path);
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);
    // Waits for the next table on screen (command 0 with 1) or failure.
    bool waitForTable(int shownBefore, int failedBefore, int timeoutMs = 30000);
    // Moves as a page button does and waits for the page.
    bool clickPage(vantor::PageMove move);
    QString fact(const QString& name) const;

private:
    QTemporaryDir pluginDir_;
    QTemporaryDir dataDir_;
    LoadedPlugin plugin_;
    std::unique_ptr<HostWindow> window_;
    QString error_;
};
