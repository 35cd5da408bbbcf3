// A headless run: waits for the first page or a failure, performs the
// actions in order, each waiting for its result, and prints one JSON object.
#pragma once

#include "contract/ViewerAutomation.h"
#include "host/DumpAction.h"
#include "host/ViewerProbe.h"

#include <QJsonObject>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class HostWindow;

class DumpRunner {
public:
    DumpRunner(HostWindow& window, const PreviewArguments& args);

    // Returns the exit code: 0 loaded, 1 failed. Writes the JSON to stdout and
    // a one-line reason to stderr on failure.
    int run();

    // How long a page, and a whole-file wait (a count, an index, a search),
    // may take before the run gives up.
    static constexpr int kLoadTimeoutMs = 120'000;
    static constexpr int kTotalTimeoutMs = 900'000;
    // `--sort none`: the file's own order.
    static constexpr const char* kSortNone = "none";
    // The orders a header click cycles through.
    static constexpr int kSortStates = 3;

private:
    bool perform(const DumpAction& action, QString& error);
    bool pageMove(vantor::PageMove move, int times, QString& error);
    bool sortBy(const QString& argument, QString& error);
    bool chooseSortOrder(bool codePoints, QString& error);
    bool select(const QString& argument, QString& error);
    bool copy(const QString& format, QString& error);
    // Selects the cell, presses Enter on it and waits until its detail is
    // read (or failed).
    bool openDetail(const QString& cell, QString& error);
    bool showTables(QString& error);
    // The window as it looks, with the lists and menus open over it drawn in.
    QPixmap screenshot() const;
    // DumpSearch.cpp: the whole-file search and go to row, as a user drives
    // them (the search bar and its toggles, "Filter by Selection" for the
    // column, the "Go to" box of the page bar).
    bool search(const QString& text, QString& error);
    bool waitSearch(QString& error);
    // --where: the column named at the start of `text`, and the condition
    // after it, typed into the filter row.
    bool where(const QString& text, QString& error);
    bool goTo(qint64 row, QString& error);
    // DumpProfile.cpp: "Profile column", the wait for its end, and a click
    // on a common value or a histogram bar (after the wait).
    bool profile(const QString& column, QString& error);
    // Until the profile has counted `percent` of the view; 100: its end.
    bool waitProfile(int percent, QString& error);
    bool clickProfile(bool bin, int index, QString& error);
    // DumpSave.cpp: "Save view as…" to `path` with --export-format and
    // --export-no-header, and the wait for its end; false when it failed.
    bool saveView(const QString& path, QString& error);
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    bool waitForPage(int shownBefore, int failedBefore, int timeoutMs);
    // The viewer on screen now (each file gets a new one).
    ViewerProbe probe() const;
    // How many failures the viewer has reported, for waits that end on one.
    int failureCount() const;
    QJsonObject result() const;

    HostWindow& window_;
    const PreviewArguments& args_;
    bool copied_ = false;
    QString clipboard_;
    // Set by --regex, --match-case and --search-column for the next --search.
    bool nextRegex_ = false;
    bool nextMatchCase_ = false;
    QString nextColumn_;
};
