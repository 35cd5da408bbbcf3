// Sorting a paged source, and the recovery that reopens the source with the
// last confirmed order after a sort was cancelled or failed.
#include "plugin/Brisolo.h"

#include "ui/PageBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"
#include "workers/SourceWorker.h"

#include <QHeaderView>

// Turns a header click into a sort queued on the source worker and handles its answer.
// onSortClicked raises the operation number and postSort passes it along; onSortCompleted ignores
// answers with an outdated view or operation number and otherwise asks for the first page. A
// failed or cancelled sort goes to recoverSort, which reopens the source and ends in
// finishSortRecovery or failSortRecovery. pendingSort is the order asked for, sortState the order
// in force.
void Brisolo::showSortIndicator(const std::optional<SortState>& sort)
{
    QHeaderView* header = renderer ? renderer->horizontalHeader() : nullptr;
    if (!header)
        return;
    header->setSortIndicatorShown(sort.has_value());
    if (sort)
        header->setSortIndicator(sort->column, sort->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void Brisolo::onSortClicked(int column)
{
    if (!paged)
        return;
    // A click moves the header's indicator; put it back on the order in force.
    showSortIndicator(sourceUsable ? sortState : std::nullopt);
    if (!canSort) {
        statusBar->setValueText(delimited ? tr("Sorting is not supported for paged CSV/TSV files")
                                          : tr("Sorting is not supported for tables without a rowid"));
        return;
    }
    // A click during a running sort is accepted and replaces it; one during a recovery or a plain
    // page load is dropped.
    if (!sourceWorker || recovering || (pageInFlight && !sortInFlight))
        return;
    const std::optional<SortState> base = pendingSort ? pendingSort : sortState;
    // Only a column already ascending turns descending, so repeated clicks on column 2 give
    // ascending, descending, ascending. Counting from pendingSort lets quick clicks toggle before
    // any sort is confirmed.
    const bool descending = base && base->column == column && base->ascending;
    pendingSort = SortState{column, !descending};
    sortInFlight = true;
    statusBar->setSorting(true);
    pageBar->setBusy(true);
    loadTimer.restart();
    const uint64_t op = raiseOpGen();
    postSort(viewGenShared ? viewGenShared->load() : static_cast<uint64_t>(viewGen), op, *pendingSort);
}

// The lambda holds copies of the numbers, so a later click cannot change a request already queued.
void Brisolo::postSort(uint64_t vg, uint64_t og, const SortState& sort)
{
    if (!sourceWorker)
        return;
    bso::workers::SourceWorker* worker = sourceWorker;
    const size_t column = static_cast<size_t>(sort.column);
    const bool ascending = sort.ascending;
    QMetaObject::invokeMethod(
        worker, [worker, vg, og, column, ascending] { worker->sort(vg, og, column, ascending); },
        Qt::QueuedConnection);
}

void Brisolo::onSortCompleted(uint64_t vg, uint64_t og, bool ok, const QString& error, qlonglong total)
{
    if (vg != static_cast<uint64_t>(viewGen) || !paged || !isCurrentOp(og))
        return;
    // recoverSort raised the operation number, so a current answer during recovery belongs to the
    // reopening, not to the abandoned sort.
    if (recovering) {
        if (ok)
            finishSortRecovery();
        else
            failSortRecovery(error);
        return;
    }
    if (!ok) {
        statusBar->setValueText(tr("Sort failed: %1").arg(error));
        recoverSort();
        return;
    }
    totalFromSort = true;
    pager.total = total;
    pendingPage = 1;
    pendingCameBack = false;
    pageInFlight = true;
    requestFirstPage(vg, og);
}

void Brisolo::cancelSort()
{
    if (sortInFlight && !recovering)
        recoverSort();
}

// sortInFlight stays set until the recovery ends, while recovering keeps cancelSort from starting
// a second one.
void Brisolo::recoverSort()
{
    statusBar->setSorting(false);
    pendingSort.reset();
    recovering = true;
    pageInFlight = false;
    const uint64_t op = raiseOpGen();
    openCurrentSource(viewGenShared ? viewGenShared->load() : static_cast<uint64_t>(viewGen), op);
}

void Brisolo::finishSortRecovery()
{
    sortInFlight = false;
    recovering = false;
    statusBar->setSorting(false);
    pageBar->setBusy(false);
    showSortIndicator(sortState);
}

// With canSort and sourceUsable cleared, a later click shows no arrow and gets a message. The page
// bar stays busy, unlike after a successful recovery.
void Brisolo::failSortRecovery(const QString& error)
{
    canSort = sourceUsable = sortInFlight = recovering = false;
    statusBar->setSorting(false);
    statusBar->setValueText(tr("Sort recovery failed: %1. Re-enter the table to retry.").arg(error));
    showSortIndicator(std::nullopt);
    pageBar->setBusy(true);
}
