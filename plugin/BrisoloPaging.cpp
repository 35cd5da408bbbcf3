// Paging: page actions, and the handlers of everything the source and count
// workers send back. Every handler drops results of older generations.
#include "plugin/Brisolo.h"

#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"
#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"
#include "workers/WorkerMetaTypes.h"

#include <QHeaderView>
#include <QStackedLayout>

using bso::core::PageResult;
using bso::core::PagerState;

// Turns pages in a paged view and takes in what the workers send back. A button handler goes
// through navigatePage, which marks a page as in flight and posts a queued call to the source
// worker; onPageReady clears the mark, moves the pager and fills the renderer and bars. Two
// counters sort out late answers: the view generation and the operation generation, which rises
// with each accepted page turn. onOpenCompleted asks for the first page or carries on a sort
// recovery. Row totals arrive separately, from the index or the count worker, and correct the
// pager when they come.
bool Brisolo::isCurrentOp(uint64_t opGen) const { return !opGenShared || opGenShared->load() == opGen; }

// fetch_add returns the old value, so 1 is added to get the new one: a counter at 4 becomes 5 and
// 5 is returned. Without a shared counter the result is 0, and isCurrentOp then accepts any
// number.
uint64_t Brisolo::raiseOpGen() { return opGenShared ? opGenShared->fetch_add(1) + 1 : 0; }

void Brisolo::onFirstPageClicked()
{
    if (!pager.canFirst())
        return;
    navigatePage(1, false, [this](uint64_t vg, uint64_t og) {
        // The slot is looked up by name and argument types at run time: a renamed slot or a
        // changed type still compiles, but the call then fails with only a warning. The queued
        // call copies its arguments, so they need not outlive this function.
        QMetaObject::invokeMethod(sourceWorker, "first", Qt::QueuedConnection, Q_ARG(uint64_t, vg),
                                  Q_ARG(uint64_t, og), Q_ARG(int, pager.pageRows));
    });
}

void Brisolo::onPrevPageClicked()
{
    if (!pager.canPrev())
        return;
    // The token is the one that came with the page on screen; it tells the worker where to go on
    // from. The flag set to true records that this page was reached by going back.
    navigatePage(pager.page - 1, true, [this](uint64_t vg, uint64_t og) {
        QMetaObject::invokeMethod(sourceWorker, "prev", Qt::QueuedConnection, Q_ARG(uint64_t, vg),
                                  Q_ARG(uint64_t, og), Q_ARG(bso::core::PageToken, token),
                                  Q_ARG(int, pager.pageRows));
    });
}

void Brisolo::onNextPageClicked()
{
    if (!pager.canNext())
        return;
    navigatePage(pager.page + 1, false, [this](uint64_t vg, uint64_t og) {
        QMetaObject::invokeMethod(sourceWorker, "next", Qt::QueuedConnection, Q_ARG(uint64_t, vg),
                                  Q_ARG(uint64_t, og), Q_ARG(bso::core::PageToken, token),
                                  Q_ARG(int, pager.pageRows));
    });
}

void Brisolo::onLastPageClicked()
{
    // The last page can be placed only from a known total, so without one the click does nothing.
    if (!pager.canLast() || !pager.total)
        return;
    const qlonglong total = *pager.total;
    navigatePage(pager.pages(), false, [this, total](uint64_t vg, uint64_t og) {
        QMetaObject::invokeMethod(sourceWorker, "last", Qt::QueuedConnection, Q_ARG(uint64_t, vg),
                                  Q_ARG(uint64_t, og), Q_ARG(int, pager.pageRows), Q_ARG(qlonglong, total));
    });
}

// The one gate for the four page buttons. The target page is only pending here; pager.page changes
// when the rows arrive, so a failed turn leaves the pager on the page still shown.
void Brisolo::navigatePage(int64_t page, bool cameBack, std::function<void(uint64_t, uint64_t)> invoke)
{
    // Clicks made while a page or a sort is in flight are dropped, not queued.
    if (!paged || !sourceUsable || sortInFlight || pageInFlight || !sourceWorker)
        return;
    pageInFlight = true;
    pageBar->setBusy(true);
    pendingPage = page;
    pendingCameBack = cameBack;
    loadTimer.restart();
    // Raising the number makes answers to earlier operations stale, so it must happen before the
    // new request is posted with it.
    const uint64_t op = raiseOpGen();
    invoke(viewGenShared ? viewGenShared->load() : static_cast<uint64_t>(viewGen), op);
}

void Brisolo::requestFirstPage(uint64_t vg, uint64_t og)
{
    QMetaObject::invokeMethod(sourceWorker, "first", Qt::QueuedConnection, Q_ARG(uint64_t, vg), Q_ARG(uint64_t, og),
                              Q_ARG(int, pager.pageRows));
}

void Brisolo::requestCount(uint64_t vg, const QString& path, const QString& table)
{
    // Keeps onPageReady from asking for the total again with each later page.
    countRequested = true;
    QMetaObject::invokeMethod(countWorker, "count", Qt::QueuedConnection, Q_ARG(uint64_t, vg), Q_ARG(QString, path),
                              Q_ARG(QString, table));
}

void Brisolo::onOpenCompleted(uint64_t vg, uint64_t og, bool ok, const QString& error,
                              const std::vector<bso::core::ColumnMeta>& columns, bool sourceCanSort)
{
    // Tests the view and the operation, since an open overtaken by either a new view or a newer
    // request must not touch the pager.
    if (vg != static_cast<uint64_t>(viewGen) || !paged || !isCurrentOp(og))
        return;
    canSort = sourceCanSort;
    // This open was part of getting over a failed sort: the last order that worked is asked for
    // again, or, if the view had none, the recovery ends here.
    if (recovering) {
        if (!ok)
            failSortRecovery(error);
        else if (sortState)
            postSort(vg, og, *sortState);
        else
            finishSortRecovery();
        return;
    }
    if (!ok) {
        cancelPending();
        statusBar->clear();
        statusBar->setValueText(QStringLiteral("Error: ") + error);
        emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(vantor::LoadState::Failed));
        return;
    }
    columnCount = static_cast<int32_t>(columns.size());
    const int rows = readConfiguredPageSize();
    // The index or the count can finish before the open does, so a total already learned is
    // carried over the pager's reset.
    const std::optional<int64_t> knownTotal = pager.total;
    pager = PagerState();
    pager.pageRows = rows;
    pager.total = knownTotal;
    // With 1000 rows a page, a total of 2500 means more pages and a total of 800 does not.
    if (knownTotal)
        pager.hasMore = rows < *knownTotal;
    pendingPage = 1;
    pendingCameBack = false;
    // This request does not pass through navigatePage, so the in-flight mark, the busy bar and the
    // pending page are set by hand. It keeps the open's operation number instead of raising a new
    // one.
    pageInFlight = true;
    pageBar->setBusy(true);
    requestFirstPage(vg, og);
}

void Brisolo::failPage(const QString& text)
{
    // Without a first page nothing will stop the load's busy indicator.
    if (awaitingFirstPage)
        statusBar->hideLoading();
    statusBar->setValueText(text);
    // Takes back the page that was asked for, as the one on screen is still the old one.
    pendingPage = pager.page;
    emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(vantor::LoadState::Failed));
}

void Brisolo::onPageReady(uint64_t vg, uint64_t og, std::shared_ptr<const PageResult> result, const QString& path,
                          const QString& table, const QString& format, const QString& library,
                          const QString& stateKey)
{
    // A stale answer leaves before the in-flight mark is cleared, because that mark belongs to the
    // newer request.
    if (vg != static_cast<uint64_t>(viewGen) || !isCurrentOp(og) || !paged || !result)
        return;
    pageInFlight = false;
    pageBar->setBusy(false);
    if (!result->ok) {
        // A failed sort is not shown as a page error; the recovery brings the view back first.
        if (sortInFlight)
            recoverSort();
        else
            failPage(QStringLiteral("Error: ") + QString::fromStdString(result->error));
        return;
    }
    if (!result->data) {
        if (sortInFlight)
            recoverSort();
        else
            failPage(tr("Error: Empty page result payload"));
        return;
    }
    const int64_t rows = static_cast<int64_t>(result->data->rows.size());
    if (rows == 0 && !awaitingFirstPage && !sortInFlight) {
        // The source ran out of rows before the known end: the file or table
        // changed underneath. Keep the page on screen and learn the new total.
        pager.hasMore = false;
        pageBar->setPagerState(pager);
        statusBar->setValueText(tr("No more rows exist (data modified externally)"));
        if (!countFailed && countWorker) {
            // Otherwise onCountCompleted would throw the new count away in favour of the total a
            // sort had given.
            totalFromSort = false;
            requestCount(vg, path, table);
        }
        return;
    }

    loadMs = loadTimer.elapsed();
    pager.page = pendingPage;
    pager.cameBack = pendingCameBack;
    // With a known total the page position decides: at 1000 rows a page and 2500 in all, page 2
    // has more (2000 < 2500) and page 3 has not. The cast keeps the product in 64 bits. Without a
    // total the source's own word is taken.
    pager.hasMore = pager.total ? int64_t(pager.pageRows) * pager.page < *pager.total : result->hasMore;
    token = result->token;
    const int64_t firstRow = rows < 1 ? 0 : bso::core::firstRowOnPage(pager.page, pager.pageRows);
    // Row numbers shown to the user start at 1, the renderer's offset at 0: a first row of 2001
    // gives 2000. An empty page gives 0 for both.
    renderer->setPageData(result->data, result->keys, result->clamped, firstRow < 1 ? 0 : firstRow - 1);
    if (sortInFlight && !recovering) {
        // The new order becomes the view's order only now that its rows have arrived; until then
        // sortState holds the one to fall back on.
        sortState = pendingSort;
        pendingSort.reset();
        finishSortRecovery();
    }
    // Done once for each view. It comes after setPageData because the saved header layout needs
    // the columns, and the state key must be set before that layout is read.
    if (awaitingFirstPage) {
        awaitingFirstPage = false;
        renderer->setStateKey(stateKey);
        renderer->restoreHeaderState(ini());
        // A restored header layout can bring back an old sort arrow, which would not match the
        // rows just loaded.
        if (QHeaderView* header = renderer->horizontalHeader())
            header->setSortIndicatorShown(false);
        stack->setCurrentWidget(renderer);
        searchBar->show();
        searchBar->setEnabled(true);
        renderer->setPagedMode(true);
        searchBar->setPagedMode(true);
        statusBar->setPagedMode(true);
    }
    // A first row of 2001 with 500 rows gives 2500; an empty page shows 0 to 0.
    const int64_t lastRow = rows < 1 ? 0 : firstRow + rows - 1;
    statusBar->setPagedLoadInfo(firstRow, lastRow,
                                pager.total ? std::optional<long long>(*pager.total) : std::optional<long long>(),
                                columnCount, fileSize, loadMs, format, library);
    const bool approximate = !pager.total || pager.hasMore;
    emitHostProperties(format, pager.total ? *pager.total : rows, columnCount, fileSize, loadMs, library, approximate,
                       pager.total ? static_cast<uint64_t>(*pager.total) : 0);
    pageBar->setPagerState(pager);
    updateTableComboTooltip();
    emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(vantor::LoadState::Loaded));
    // The count waits until a page is on screen. Delimited files are left out because their total
    // comes through onIndexProgress.
    if (!delimited && !pager.total && !countRequested && !countFailed && countWorker)
        requestCount(vg, path, table);
}

void Brisolo::onIndexProgress(uint64_t vg, qlonglong totalRows, bool isComplete, const QString& error)
{
    if (vg != static_cast<uint64_t>(viewGen) || !paged || !delimited)
        return;
    if (!error.isEmpty()) {
        statusBar->setIndexingFailed(error);
        return;
    }
    if (!isComplete) {
        statusBar->setIndexingProgress(totalRows);
        return;
    }
    pager.total = totalRows;
    pager.hasMore = int64_t(pager.pageRows) * pager.page < totalRows;
    statusBar->updatePagedTotal(totalRows);
    const QString format =
        currentPath.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive) ? QStringLiteral("TSV") : QStringLiteral("CSV");
    emitHostProperties(format, totalRows, columnCount, fileSize, loadMs, QStringLiteral("(built-in RFC 4180 parser)"),
                       false, static_cast<uint64_t>(totalRows));
    // Before the first page the bar is left alone; the total is already in the pager, and
    // onPageReady shows it.
    if (!awaitingFirstPage)
        pageBar->setPagerState(pager);
}

void Brisolo::onCountCompleted(uint64_t vg, bool ok, const QString& error, qlonglong total)
{
    if (vg != static_cast<uint64_t>(viewGen) || !paged)
        return;
    if (!ok) {
        // Stops further count requests for this view; the pages themselves go on working without a
        // total.
        countFailed = true;
        statusBar->setWarning(tr("Row count failed: %1").arg(error));
        return;
    }
    // A total that came with a sort is kept over a count that finishes later.
    if (totalFromSort)
        return;
    pager.total = total;
    pageBar->setPagerState(pager);
    statusBar->updatePagedTotal(total);
    updateTableComboTooltip();
    emitHostProperties(QStringLiteral("SQLite"), total, columnCount, fileSize, loadMs, QStringLiteral("sqlite3"), false,
                       static_cast<uint64_t>(total));
}

void Brisolo::onCurrentItemChanged(const QString& header, const QString& value, int modelRow, int modelCol)
{
    (void)modelCol;
    if (header.isEmpty() || modelRow < 0) {
        statusBar->restoreInfo();
        return;
    }
    const bool pagedView = paged && pageBar && pageBar->shouldBeVisible();
    QString prefix;
    if (pagedView && pager.pageRows > 0) {
        // modelRow starts at 0 within the page: on a page whose first row is 2001, modelRow 4 is
        // shown as row 5 and global row 2005.
        const int64_t global = bso::core::firstRowOnPage(pager.page, pager.pageRows) + modelRow;
        if (pager.total)
            prefix = QStringLiteral("[Row %1/%2, Global #%L3/%L4] ")
                         .arg(modelRow + 1)
                         .arg(pager.pageRows)
                         .arg(global)
                         .arg(*pager.total);
        else
            prefix = QStringLiteral("[Row %1/%2, Global #%L3] ").arg(modelRow + 1).arg(pager.pageRows).arg(global);
    } else {
        prefix = QStringLiteral("[Row %1/%2] ").arg(modelRow + 1).arg(renderer->rowCount());
    }
    // The three texts go in with one arg call on purpose: chained calls would also replace a "%2"
    // that happens to stand in a cell's value.
    statusBar->setValueText(QStringLiteral("%1%2 : %3").arg(prefix, header, value));
}

void Brisolo::onRefetchRowsRequested(uint64_t copyRequestId, bool isMarkdown,
                                     const std::vector<std::pair<int, bso::core::RefetchKey>>& rowKeys)
{
    (void)isMarkdown;
    if (sourceWorker && paged && viewGenShared) {
        // The key list's type has a comma in it, which the Q_ARG macro would split, so the
        // argument is built by hand. The type name in the string must match the registered one
        // exactly.
        QMetaObject::invokeMethod(sourceWorker, "refetchRows", Qt::QueuedConnection,
                                  Q_ARG(uint64_t, viewGenShared->load()), Q_ARG(uint64_t, copyRequestId),
                                  QGenericArgument("std::vector<std::pair<int,bso::core::RefetchKey>>", &rowKeys));
        return;
    }
    // With no worker to ask, the copy request is answered at once with no rows, so that it does
    // not stay open.
    renderer->onRefetchRowsCompleted(copyRequestId, {});
}

void Brisolo::onRefetchRowsCompleted(uint64_t vg, uint64_t copyRequestId,
                                     const std::vector<std::pair<int, bso::core::RefetchResult>>& results)
{
    if (!paged)
        return;
    if (vg != static_cast<uint64_t>(viewGen)) {
        // The rows belong to an earlier view, but the copy request still needs an answer, so it
        // gets an empty one.
        renderer->onRefetchRowsCompleted(copyRequestId, {});
        return;
    }
    renderer->onRefetchRowsCompleted(copyRequestId, results);
}
