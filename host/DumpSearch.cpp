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

namespace {

// Where the column's name ends in a --where text, or -1: the name is all of
// the text or stands before a space or the start of a condition.
qsizetype nameEnd(const QString& text, const QString& name, Qt::CaseSensitivity cs)
{
    if (name.isEmpty() || !text.startsWith(name, cs))
        return -1;
    if (text.size() == name.size())
        return name.size();
    const QChar next = text.at(name.size());
    static const QString kConditionStarts = QStringLiteral(" \t<>=!~");
    return kConditionStarts.contains(next) ? name.size() : -1;
}

// The column named at the start of `text` (the longest name that fits, its
// case first) and the condition after it.
int splitWhere(const QStringList& columns, const QString& text, QString& condition)
{
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        int best = -1;
        qsizetype bestEnd = -1;
        for (int i = 0; i < columns.size(); ++i) {
            const qsizetype end = nameEnd(text, columns.at(i), cs);
            if (end > bestEnd) {
                best = i;
                bestEnd = end;
            }
        }
        if (best >= 0) {
            condition = text.mid(bestEnd);
            // The spaces between the name and the condition part them.
            while (!condition.isEmpty() && condition.front().isSpace())
                condition.remove(0, 1);
            return best;
        }
    }
    return -1;
}

} // namespace

bool DumpRunner::where(const QString& text, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    if (!viewer || !viewer->state().searchOffered) {
        error = QStringLiteral("this view has no filter row");
        return false;
    }
    QString condition;
    const int column = splitWhere(viewer->columns(), text, condition);
    if (column < 0) {
        error = QStringLiteral("--where \"%1\" names no column of this view").arg(text);
        return false;
    }
    if (condition.isEmpty()) {
        error = QStringLiteral("--where \"%1\" has no condition after the column").arg(text);
        return false;
    }
    const int failures = failureCount();
    if (!viewer->setFilter(column, condition)) {
        error = QStringLiteral("the filter row took no condition for \"%1\"").arg(viewer->columns().at(column));
        return false;
    }
    // A refused condition leaves the view as it was, and says so in the
    // filters; one that was taken shows its first page, as a search does.
    if (!waitUntil([&] { return !probe().busy() || failureCount() > failures; }, kTotalTimeoutMs)) {
        error = QStringLiteral("timed out filtering by \"%1\"").arg(text);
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
