// The paged view on screen: what the view session reports, shown in the
// table, the bars and the host's facts, and the sort a header click asks for.
#include "plugin/Brisolo.h"

#include "plugin/CellDetail.h"
#include "plugin/FilterController.h"
#include "plugin/PageNavigator.h"
#include "plugin/SearchController.h"
#include "plugin/TableList.h"
#include "session/ViewSession.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableModel.h"
#include "ui/TableRenderer.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedLayout>
#include <QTextEdit>

using bso::session::PageView;
using bso::session::SortOrder;
using bso::session::ViewSession;

// Connects the session's signals: reports that concern one widget go straight to it, those that
// touch several parts go through a method or lambda here. Call it once per session, since a second
// call would connect everything twice and run each handler twice per signal.
void Brisolo::connectSession()
{
    ViewSession* s = session.get();
    bso::ui::StatusBar* statusBar = widgets.statusBar;
    bso::ui::PageBar* pageBar = widgets.pageBar;
    connect(s, &ViewSession::parsed, this, &Brisolo::onParsed);
    connect(s, &ViewSession::pageShown, this, &Brisolo::onPageShown);
    connect(s, &ViewSession::pageFailed, this, &Brisolo::onPageFailed);
    connect(s, &ViewSession::openFailed, this, &Brisolo::onOpenFailed);
    connect(s, &ViewSession::totalKnown, this, &Brisolo::onTotalKnown);
    // This total goes to the host's facts without the search check that onTotalKnown makes, and it
    // leaves the bars alone.
    connect(s, &ViewSession::sourceTotalKnown, this, [this](int64_t total) {
        facts.noteTotal(total);
        reportPagedFacts();
    });
    connect(s, &ViewSession::endReached, this, [this] {
        navigator->forget();
        widgets.statusBar->setValueText(tr("No more rows exist (data modified externally)"));
    });
    connect(s, &ViewSession::pagerChanged, pageBar, &bso::ui::PageBar::setPagerState);
    connect(s, &ViewSession::busyChanged, pageBar, &bso::ui::PageBar::setBusy);
    // The status bar is the context object, so Qt drops this connection when the bar is destroyed
    // and the captured pointer is not used after that.
    connect(s, &ViewSession::indexProgress, statusBar, [statusBar](int64_t records) {
        statusBar->setIndexingProgress(records);
    });
    connect(s, &ViewSession::indexFailed, statusBar, &bso::ui::StatusBar::setIndexingFailed);
    connect(s, &ViewSession::countFailed, this,
            [this](const QString& error) { widgets.statusBar->setWarning(tr("Row count failed: %1").arg(error)); });
    connect(s, &ViewSession::sortingChanged, statusBar, &bso::ui::StatusBar::setSorting);
    connect(s, &ViewSession::sortProgress, statusBar, &bso::ui::StatusBar::setSortProgress);
    connect(s, &ViewSession::readingChanged, this, &Brisolo::onReadingChanged);
    connect(s, &ViewSession::sortOrderChanged, this, &Brisolo::showSortIndicator);
    connect(s, &ViewSession::sortFailed, this,
            [this](const QString& error) { widgets.statusBar->setValueText(tr("Sort failed: %1").arg(error)); });
    connect(s, &ViewSession::sortRecoveryFailed, this, [this](const QString& error) {
        widgets.statusBar->setValueText(tr("Sort recovery failed: %1. Re-enter the table to retry.").arg(error));
    });
    connect(s, &ViewSession::refetched, widgets.renderer, &bso::ui::TableRenderer::onRefetchRowsCompleted);
}

// Passes the column to the navigator and does not set the new arrow itself; that comes when the
// session emits sortOrderChanged.
void Brisolo::onSortClicked(int column)
{
    if (!session->isPaged())
        return;
    // A click moves the header's indicator; put it back on the order in force.
    showSortIndicator(session->sortOrder());
    if (session->canSort()) {
        navigator->sortBy(column);
        return;
    }
    // Says what cannot be sorted, never how it is read: a file of one page
    // is paged too. Every table of a database sorts.
    widgets.statusBar->setValueText(tr("Sorting is not supported for this file"));
}

// An empty order hides the arrow, which stands for rows in the source's own order.
void Brisolo::showSortIndicator(const std::optional<SortOrder>& order)
{
    QHeaderView* header = widgets.renderer ? widgets.renderer->horizontalHeader() : nullptr;
    if (!header)
        return;
    header->setSortIndicatorShown(order.has_value());
    if (order)
        header->setSortIndicator(order->column, order->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Runs for each page the session delivers. The renderer gets the rows first, then the navigator
// and the search are told, and the bars and facts follow. The load is reported to the host last,
// when the view is complete.
void Brisolo::onPageShown(const PageView& page)
{
    facts.noteRequestTime(page.cause, page.elapsedMs);
    bso::ui::TableRenderer* renderer = widgets.renderer;
    const int64_t rows = static_cast<int64_t>(page.data->rows.size());
    // firstRow counts from 1 and the renderer is given the number of rows before the page: a page
    // starting at row 501 passes 500. A value below 1 passes 0.
    renderer->setPageData(page.data, page.keys, page.clamped, page.firstRow < 1 ? 0 : page.firstRow - 1);
    renderer->setRowNumbers(page.rowNumbers);
    navigator->land(page);
    search->notePageShown(page);
    // Only a load's first page sets up the view. Repeating this on later pages would restore the
    // saved header layout over changes made since.
    if (page.firstOfLoad)
        setUpPagedView();
    const bso::core::PagerState& pager = session->pager();
    // The last row is inclusive: 120 rows from row 501 end at 501 + 120 - 1 = 620. An empty page
    // gives 0.
    const int64_t lastRow = rows < 1 ? 0 : page.firstRow + rows - 1;
    const auto& format = *session->format();
    widgets.statusBar->setPagedLoadInfo(
        page.firstRow, lastRow, pager.total ? std::optional<long long>(*pager.total) : std::optional<long long>(),
        session->columnCount(), facts.fileSize(), facts.loadMs(), QString::fromStdString(format.displayName),
        QString::fromStdString(format.libraryCredit));
    // The host's facts are the file's: a search's view's rows are not.
    if (session->searching() == ViewSession::Background::None) {
        facts.noteRowsSeen(lastRow);
        if (pager.total)
            facts.noteTotal(*pager.total);
    }
    reportPagedFacts();
    widgets.pageBar->setPagerState(pager);
    updateTableTooltip();
    reportLoad(vantor::LoadState::Loaded);
}

void Brisolo::setUpPagedView()
{
    bso::ui::TableRenderer* renderer = widgets.renderer;
    // The key combines the format's layout key with the current table, so each table has its own
    // saved layout. It is set before the restore below.
    renderer->setStateKey(
        bso::plugin::ViewerSettings::layoutKey(QString::fromStdString(session->format()->layoutKey), currentTable));
    renderer->restoreHeaderState(settings.file());
    // A saved QHeaderView state can include a sort arrow, so the arrow is hidden after the
    // restore; otherwise it could show an order this load does not have.
    if (QHeaderView* header = renderer->horizontalHeader())
        header->setSortIndicatorShown(false);
    widgets.stack->setCurrentWidget(detail->area());
    widgets.searchBar->show();
    widgets.searchBar->setEnabled(true);
    renderer->setPagedMode(true);
    widgets.searchBar->setPagedMode(true);
    widgets.statusBar->setPagedMode(true);
    filters->noteColumns();
    focusTable();
}

void Brisolo::focusTable()
{
    // The keys go to the table a file opens with, unless someone is typing.
    QWidget* focus = QApplication::focusWidget();
    // qobject_cast of a null pointer gives null, so having no focused widget counts as not typing.
    const bool typing = qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QTextEdit*>(focus);
    if (!typing && widgets.renderer)
        widgets.renderer->setFocus(Qt::OtherFocusReason);
}

// Leaves the table as it is and puts the error in the status bar, whereas onOpenFailed also shows
// a failure page.
void Brisolo::onPageFailed(bso::core::FailureKind kind, const QString& error, bool firstOfLoad)
{
    navigator->forget();
    // Without a first page nothing will stop the load's busy indicator.
    if (firstOfLoad)
        widgets.statusBar->hideLoading();
    widgets.statusBar->setValueText(QStringLiteral("Error: ") + error);
    noteFailure(kind);
    reportLoad(vantor::LoadState::Failed);
}

void Brisolo::onOpenFailed(const QString& error)
{
    // Cleared first, so that the error text set next is what remains.
    widgets.statusBar->clear();
    widgets.statusBar->setValueText(QStringLiteral("Error: ") + error);
    showFailurePage(QStringLiteral("Error: ") + error);
    // openFailed carries only a text, so the kind of failure is read from the session.
    noteFailure(session->lastFailure());
    reportLoad(vantor::LoadState::Failed);
}

// The total can arrive after the page it belongs to, so this updates the bar and tooltip that
// onPageShown filled without one.
void Brisolo::onTotalKnown(int64_t total)
{
    // Before the first page is shown the page bar is left alone; onPageShown hands it the pager,
    // total included.
    if (session->hasShownPage())
        widgets.pageBar->setPagerState(session->pager());
    widgets.statusBar->updatePagedTotal(total);
    updateTableTooltip();
    // During a search the total counts matches, so the host's facts keep the file's own number.
    if (session->searching() == ViewSession::Background::None) {
        facts.noteTotal(total);
        reportPagedFacts();
    }
}

// The facts include the session's reading facts, so they are reported again after a change. The
// navigator is told to expect the page to be read once more.
void Brisolo::onReadingChanged(const bso::core::ReadingChange& change)
{
    switch (change.kind) {
    case bso::core::ReadingChange::Kind::QuotesAsText:
        widgets.statusBar->setReadingNotice(
            tr("Quotes are read as ordinary text: the file's quotes do not follow CSV quoting (row %L1)")
                .arg(static_cast<qlonglong>(change.row)));
        break;
    }
    reportPagedFacts();
    navigator->expectPageReadAgain();
}

void Brisolo::onCurrentItemChanged(const QString& header, const QString& value, int modelRow)
{
    bso::ui::StatusBar* statusBar = widgets.statusBar;
    // An empty header or a negative row means there is no current cell, so the old text is
    // removed.
    if (header.isEmpty() || modelRow < 0) {
        statusBar->setCellText(QString());
        return;
    }
    // The three-argument arg() fills all places in one pass, so a cell value that itself contains
    // "%1" is shown unchanged.
    statusBar->setCellText(QStringLiteral("%1%2 : %3").arg(cellPlace(modelRow), header, value));
}

// Builds the bracketed place shown before a cell's value. With 500 rows a page, model row 2
// holding file row 1003 of 12000 gives "[Row 3/500, file row 1,003 of 12,000] " in a US English
// locale.
QString Brisolo::cellPlace(int modelRow) const
{
    // The session's pager is the page's before the bars are told of it.
    const bso::core::PagerState& pager = session->pager();
    // Without paging there is no page size to show, so the place is counted against the rows in
    // the renderer.
    if (!session->isPaged() || pager.pageRows <= 0)
        return QStringLiteral("[Row %1/%2] ").arg(modelRow + 1).arg(widgets.renderer->rowCount());
    // The row header's number: the row's place in the file (or table), in a
    // sorted or filtered view as in the file's own order.
    const qint64 fileRow =
        widgets.renderer->model()->headerData(modelRow, Qt::Vertical, Qt::DisplayRole).toLongLong();
    // With no format known the wording falls back to "file row".
    const bool table = session->format() && session->format()->mode == bso::core::ReadMode::DatabaseTables;
    const QString place = QStringLiteral("[Row %1/%2, %3 %L4")
                              .arg(modelRow + 1)
                              .arg(pager.pageRows)
                              .arg(table ? tr("table row") : tr("file row"))
                              .arg(fileRow);
    // A search's pager counts its matches, not the file's rows.
    const bool ofFile = session->searching() == ViewSession::Background::None && pager.total;
    return ofFile ? place + QStringLiteral(" of %L1] ").arg(*pager.total) : place + QStringLiteral("] ");
}

// Reads the session's format without a check, so call it only while the session has one.
void Brisolo::reportPagedFacts()
{
    const auto& format = *session->format();
    reportFacts(facts.pagedRows(QString::fromStdString(format.displayName), session->columnCount(),
                                QString::fromStdString(format.libraryCredit), session->readingFacts()));
}

// Passes an empty total when the view is not paged or its rows are not counted yet, so the table
// list is not given a number that does not apply.
void Brisolo::updateTableTooltip()
{
    const bool shown = session->isPaged() && session->pager().total;
    tableList->updateTooltip(shown ? session->pager().total : std::nullopt);
}
