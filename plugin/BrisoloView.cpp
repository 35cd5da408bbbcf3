// The paged view on screen: user actions forwarded to the view session, and
// what the session reports, shown in the table, the bars and the host's facts.
#include "plugin/Brisolo.h"

#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"

#include <QHeaderView>
#include <QSplitter>
#include <QStackedLayout>

#include <algorithm>
#include <utility>

using bso::session::PageView;
using bso::session::SortOrder;
using bso::session::ViewSession;

void Brisolo::connectSession()
{
    ViewSession* s = session.get();
    connect(s, &ViewSession::parsed, this, &Brisolo::onParseCompleted);
    connect(s, &ViewSession::pageShown, this, &Brisolo::onPageShown);
    connect(s, &ViewSession::pageFailed, this, &Brisolo::onPageFailed);
    connect(s, &ViewSession::openFailed, this, &Brisolo::onOpenFailed);
    connect(s, &ViewSession::totalKnown, this, &Brisolo::onTotalKnown);
    connect(s, &ViewSession::sourceTotalKnown, this, [this](int64_t total) {
        fileTotal = total;
        reportPagedFacts();
    });
    connect(s, &ViewSession::endReached, this, [this] {
        pendingLanding.reset();
        statusBar->setValueText(tr("No more rows exist (data modified externally)"));
    });
    connect(s, &ViewSession::pagerChanged, pageBar, &bso::ui::PageBar::setPagerState);
    connect(s, &ViewSession::busyChanged, pageBar, &bso::ui::PageBar::setBusy);
    connect(s, &ViewSession::indexProgress, this, [this](int64_t records) { statusBar->setIndexingProgress(records); });
    connect(s, &ViewSession::indexFailed, statusBar, &bso::ui::StatusBar::setIndexingFailed);
    connect(s, &ViewSession::countFailed, this,
            [this](const QString& error) { statusBar->setWarning(tr("Row count failed: %1").arg(error)); });
    connect(s, &ViewSession::sortingChanged, statusBar, &bso::ui::StatusBar::setSorting);
    connect(s, &ViewSession::sortProgress, statusBar, &bso::ui::StatusBar::setSortProgress);
    connect(s, &ViewSession::readingChanged, this, &Brisolo::onReadingChanged);
    connect(s, &ViewSession::sortOrderChanged, this, &Brisolo::showSortIndicator);
    connect(s, &ViewSession::sortFailed, this,
            [this](const QString& error) { statusBar->setValueText(tr("Sort failed: %1").arg(error)); });
    connect(s, &ViewSession::sortRecoveryFailed, this, [this](const QString& error) {
        statusBar->setValueText(tr("Sort recovery failed: %1. Re-enter the table to retry.").arg(error));
    });
    connect(s, &ViewSession::refetched, renderer, &bso::ui::TableRenderer::onRefetchRowsCompleted);
    // What the session reports besides pages changes what viewState() answers.
    connect(s, &ViewSession::stateChanged, this, &Brisolo::viewStateChanged);
    connect(s, &ViewSession::totalKnown, this, &Brisolo::viewStateChanged);
    connect(s, &ViewSession::indexFailed, this, &Brisolo::viewStateChanged);
    connect(s, &ViewSession::countFailed, this, &Brisolo::viewStateChanged);
    connect(s, &ViewSession::endReached, this, &Brisolo::viewStateChanged);
}

void Brisolo::onFirstPageClicked() { movePageKeepingColumn([this] { session->first(); }); }

void Brisolo::onPrevPageClicked() { movePageKeepingColumn([this] { session->previous(); }); }

void Brisolo::onNextPageClicked() { movePageKeepingColumn([this] { session->next(); }); }

void Brisolo::movePageKeepingColumn(const std::function<void()>& move)
{
    const int column = renderer->currentModelColumn();
    move();
    // A current cell stays in its column, on the new page's first row.
    if (column >= 0 && session->state() == ViewSession::State::Paging)
        pendingLanding = Landing{false, column, std::nullopt};
}

void Brisolo::movePageFromEdge(bool backward)
{
    // Nothing moves from the first or last page, or while a request runs:
    // only a move this key started lands where the key says.
    if (session->state() != ViewSession::State::Ready)
        return;
    const int column = renderer->currentModelColumn();
    if (backward)
        session->previous();
    else
        session->next();
    if (session->state() == ViewSession::State::Paging)
        pendingLanding = Landing{backward, column, std::nullopt};
}

void Brisolo::onLastPageClicked() { movePageKeepingColumn([this] { session->last(); }); }

void Brisolo::cancelSort() { session->cancelSort(); }

void Brisolo::onSortClicked(int column)
{
    if (!session->isPaged())
        return;
    // A click moves the header's indicator; put it back on the order in force.
    showSortIndicator(session->sortOrder());
    if (!session->canSort()) {
        // Says what cannot be sorted, never how it is read: a file of one
        // page is paged too.
        const bool database = session->format() && session->format()->mode == bso::core::ReadMode::DatabaseTables;
        const bool view = tableKinds.value(tableNames.indexOf(currentTable)) == bso::core::TableKind::View;
        statusBar->setValueText(!database ? tr("Sorting is not supported for this file")
                                : view    ? tr("Sorting is not supported for views")
                                          : tr("Sorting is not supported for tables without a rowid"));
        return;
    }
    session->sortBy(column);
}

void Brisolo::showSortIndicator(const std::optional<SortOrder>& order)
{
    QHeaderView* header = renderer ? renderer->horizontalHeader() : nullptr;
    if (!header)
        return;
    header->setSortIndicatorShown(order.has_value());
    if (order)
        header->setSortIndicator(order->column, order->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void Brisolo::onPageShown(const PageView& page)
{
    noteRequestTime(page.cause, page.elapsedMs);
    if (page.cause == bso::session::PageCause::Search)
        searchFirstPageMs = page.elapsedMs;
    const int64_t rows = static_cast<int64_t>(page.data->rows.size());
    renderer->setPageData(page.data, page.keys, page.clamped, page.firstRow < 1 ? 0 : page.firstRow - 1);
    renderer->setRowNumbers(page.rowNumbers);
    const std::optional<Landing> landing = std::exchange(pendingLanding, std::nullopt);
    if (page.goToRow && rows > 0)
        renderer->landOnRow(static_cast<int>(std::min<int64_t>(*page.goToRow - page.firstRow, rows - 1)),
                            goToColumn);
    else if (landing && landing->row && page.cause == bso::session::PageCause::Move)
        renderer->landOnRow(*landing->row, landing->column);
    else if (landing && page.cause == bso::session::PageCause::Move)
        renderer->landOnPage(landing->atBottom ? bso::ui::TableRenderer::PageEdge::Bottom
                                               : bso::ui::TableRenderer::PageEdge::Top,
                             landing->column);
    const bool filtered = session->filtering() != ViewSession::Background::None;
    renderer->setHighlight(filtered ? searchMatcher : nullptr);
    if (page.firstOfLoad)
        setUpPagedView();
    const bso::core::PagerState& pager = session->pager();
    const int64_t lastRow = rows < 1 ? 0 : page.firstRow + rows - 1;
    const auto& format = *session->format();
    statusBar->setPagedLoadInfo(page.firstRow, lastRow,
                                pager.total ? std::optional<long long>(*pager.total) : std::optional<long long>(),
                                session->columnCount(), fileSize, loadMs, QString::fromStdString(format.displayName),
                                QString::fromStdString(format.libraryCredit));
    // The host's facts are the file's: a filtered view's rows are not.
    if (!filtered) {
        rowsSeen = std::max(rowsSeen, lastRow);
        if (pager.total)
            fileTotal = pager.total;
    }
    reportPagedFacts();
    pageBar->setPagerState(pager);
    updateTableComboTooltip();
    reportLoad(vantor::LoadState::Loaded);
}

void Brisolo::setUpPagedView()
{
    renderer->setStateKey(makeKey(QString::fromStdString(session->format()->layoutKey), currentTable));
    renderer->restoreHeaderState(ini());
    if (QHeaderView* header = renderer->horizontalHeader())
        header->setSortIndicatorShown(false);
    stack->setCurrentWidget(tableArea);
    searchBar->show();
    searchBar->setEnabled(true);
    renderer->setPagedMode(true);
    searchBar->setPagedMode(true);
    statusBar->setPagedMode(true);
}

void Brisolo::onPageFailed(bso::core::FailureKind kind, const QString& error, bool firstOfLoad)
{
    pendingLanding.reset();
    // Without a first page nothing will stop the load's busy indicator.
    if (firstOfLoad)
        statusBar->hideLoading();
    statusBar->setValueText(QStringLiteral("Error: ") + error);
    noteFailure(kind);
    reportLoad(vantor::LoadState::Failed);
}

void Brisolo::onOpenFailed(const QString& error)
{
    statusBar->clear();
    statusBar->setValueText(QStringLiteral("Error: ") + error);
    noteFailure(session->lastFailure());
    reportLoad(vantor::LoadState::Failed);
}

void Brisolo::onTotalKnown(int64_t total)
{
    if (session->hasShownPage())
        pageBar->setPagerState(session->pager());
    statusBar->updatePagedTotal(total);
    updateTableComboTooltip();
    if (session->filtering() == ViewSession::Background::None) {
        fileTotal = total;
        reportPagedFacts();
    }
}

void Brisolo::onCurrentItemChanged(const QString& header, const QString& value, int modelRow, int modelCol)
{
    (void)modelCol;
    if (header.isEmpty() || modelRow < 0) {
        statusBar->restoreInfo();
        return;
    }
    const bso::core::PagerState& pager = session->pager();
    const bool pagedView = session->isPaged() && pageBar && pageBar->shouldBeVisible();
    QString prefix;
    if (pagedView && pager.pageRows > 0) {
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
    statusBar->setValueText(QStringLiteral("%1%2 : %3").arg(prefix, header, value));
}
