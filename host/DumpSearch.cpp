// The headless run's whole-file search and go to row, driven through the
// viewer's own widgets as a user drives them.
#include "host/DumpRunner.h"

#include "host/HostWindow.h"
#include "host/ViewerProbe.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>

namespace {

// The search has ended: it looked at everything, was stopped, or is gone
// (it failed, or was refused).
bool searchEnded(const QVariantMap& search)
{
    return search.isEmpty() || search.value(QStringLiteral("complete")).toBool()
        || search.value(QStringLiteral("stopped")).toBool() || !search.value(QStringLiteral("matches")).isNull();
}

bool setToggle(ViewerProbe& probe, const char* name, bool on)
{
    auto* toggle = probe.named<QToolButton>(name);
    if (!toggle)
        return false;
    if (toggle->isChecked() != on)
        toggle->click();
    return true;
}

} // namespace

bool DumpRunner::scopeSearch(int column, QString& error)
{
    // "Filter by Selection" on a cell of the column scopes the filter to it.
    ViewerProbe probe(window_.viewerArea());
    QTableView* view = probe.tableView();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model || model->rowCount() == 0) {
        error = QStringLiteral("no cell on screen to scope the search by");
        return false;
    }
    view->selectionModel()->select(model->index(0, column), QItemSelectionModel::ClearAndSelect);
    view->selectionModel()->setCurrentIndex(model->index(0, column), QItemSelectionModel::NoUpdate);
    QMetaObject::invokeMethod(view->parentWidget(), "filterBySelection");
    return true;
}

bool DumpRunner::search(const QString& text, QString& error)
{
    ViewerProbe probe(window_.viewerArea());
    QLineEdit* edit = probe.searchEdit();
    auto* wholeFile = probe.named<QToolButton>("wholeFileButton");
    if (!edit || !wholeFile || wholeFile->isHidden()) {
        error = QStringLiteral("this view has no whole-file search");
        return false;
    }
    const QString column = std::exchange(nextColumn_, QString());
    if (!column.isEmpty()) {
        const int index = probe.columnIndex(column);
        if (index < 0) {
            error = QStringLiteral("no column \"%1\"").arg(column);
            return false;
        }
        if (!scopeSearch(index, error))
            return false;
    }
    if (!setToggle(probe, "regexToggle", std::exchange(nextRegex_, false))
        || !setToggle(probe, "matchCaseToggle", std::exchange(nextMatchCase_, false))) {
        error = QStringLiteral("the search bar has no rule toggles");
        return false;
    }
    edit->setText(text);
    const int failures = failureCount();
    wholeFile->click();
    const QVariantMap started = ViewerProbe(window_.viewerArea()).search();
    if (started.isEmpty()) {
        // Refused before it started: the status line says why.
        error = ViewerProbe(window_.viewerArea()).statusText();
        return false;
    }
    // Nothing is in flight once the first page of matches is on screen or
    // the search has ended without one.
    if (!waitUntil([&] { return !ViewerProbe(window_.viewerArea()).busy() || failureCount() > failures; },
                   kTotalTimeoutMs)) {
        error = QStringLiteral("timed out searching for \"%1\"").arg(text);
        return false;
    }
    if (failureCount() > failures) {
        error = ViewerProbe(window_.viewerArea()).statusText();
        return false;
    }
    return true;
}

bool DumpRunner::waitSearch(QString& error)
{
    const int failures = failureCount();
    const auto done = [this] {
        ViewerProbe probe(window_.viewerArea());
        return searchEnded(probe.search()) && !probe.busy();
    };
    if (!waitUntil([&] { return done() || failureCount() > failures; }, kTotalTimeoutMs)) {
        error = QStringLiteral("timed out waiting for the search");
        return false;
    }
    if (failureCount() > failures) {
        error = ViewerProbe(window_.viewerArea()).statusText();
        return false;
    }
    return true;
}

bool DumpRunner::goTo(qint64 row, QString& error)
{
    // A click on the page label opens the "Go to" box, which then asks for
    // a row rather than a page.
    ViewerProbe probe(window_.viewerArea());
    auto* label = probe.named<QLabel>("pageLabel");
    if (!label || !label->isVisible()) {
        // A view of one page has no page bar: every row is on screen.
        if (probe.pages().value_or(0) == 1)
            return true;
        error = QStringLiteral("this view has no pages to go to");
        return false;
    }
    const QPointF centre(label->width() / 2.0, label->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, label->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(label, &release);
    auto* target = probe.named<QComboBox>("goToTarget");
    auto* edit = probe.named<QLineEdit>("goToEdit");
    if (!target || !edit || !edit->isVisible()) {
        error = QStringLiteral("the \"Go to\" box did not open");
        return false;
    }
    target->setCurrentIndex(0);
    edit->setText(QString::number(row));
    const int failures = failureCount();
    emit edit->returnPressed();
    if (!waitUntil([&] { return !ViewerProbe(window_.viewerArea()).busy() || failureCount() > failures; },
                   kLoadTimeoutMs)) {
        error = QStringLiteral("timed out going to row %1").arg(row);
        return false;
    }
    return true;
}
