// The headless run's whole-file search and go to row, driven through the
// viewer's automation surface as a user drives the search bar and the
// "Go to" box.
#include "host/DumpRunner.h"

#include "host/HostWindow.h"

#include <utility>

bool DumpRunner::search(const QString& text, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    if (!viewer || !viewer->state().searchOffered) {
        error = QStringLiteral("this view has no whole-file search");
        return false;
    }
    vantor::SearchRequest request;
    request.text = text;
    request.regex = std::exchange(nextRegex_, false);
    request.matchCase = std::exchange(nextMatchCase_, false);
    const QString column = std::exchange(nextColumn_, QString());
    if (!column.isEmpty()) {
        request.column = probe().columnIndex(column);
        if (request.column < 0) {
            error = QStringLiteral("no column \"%1\"").arg(column);
            return false;
        }
    }
    const int failures = failureCount();
    if (!viewer->search(request, error))
        return false;
    if (!probe().search()) {
        // Refused before it started: the status line says why.
        error = probe().statusText();
        return false;
    }
    // Nothing is in flight once the first page of matches is on screen or
    // the search has ended without one.
    if (!waitUntil([&] { return !probe().busy() || failureCount() > failures; }, kTotalTimeoutMs)) {
        error = QStringLiteral("timed out searching for \"%1\"").arg(text);
        return false;
    }
    if (failureCount() > failures) {
        error = probe().statusText();
        return false;
    }
    return true;
}

bool DumpRunner::waitSearch(QString& error)
{
    const int failures = failureCount();
    const auto done = [this] {
        const vantor::ViewerState state = probe().state();
        return (!state.search || state.search->ended()) && !state.busy();
    };
    if (!waitUntil([&] { return done() || failureCount() > failures; }, kTotalTimeoutMs)) {
        error = QStringLiteral("timed out waiting for the search");
        return false;
    }
    if (failureCount() > failures) {
        error = probe().statusText();
        return false;
    }
    return true;
}

bool DumpRunner::goTo(qint64 row, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    if (!viewer || !viewer->goToRow(row)) {
        // A view of one page has no page bar: every row is on screen.
        if (probe().pages().value_or(0) == 1)
            return true;
        error = QStringLiteral("this view has no pages to go to");
        return false;
    }
    const int failures = failureCount();
    if (!waitUntil([&] { return !probe().busy() || failureCount() > failures; }, kLoadTimeoutMs)) {
        error = QStringLiteral("timed out going to row %1").arg(row);
        return false;
    }
    return true;
}
