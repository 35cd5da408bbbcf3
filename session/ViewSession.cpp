// Opening and closing a view, and what the source and the counter say of it
// in the background (totals, copies, cells). Page moves and their answers
// are in ViewSessionPaging.cpp, sorting and its recovery in
// ViewSessionSort.cpp, the search in ViewSessionSearch.cpp, the state and
// its transitions in ViewSessionState.cpp.
#include "session/ViewSession.h"

#include "contract/BackgroundThread.h"
#include "session/Search.h"
#include "session/SortProgress.h"
#include "session/ViewWorkers.h"
#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"
#include "workers/TableWorker.h"
#include "workers/WorkerMetaTypes.h"

namespace bso::session {

using workers::CountWorker;
using workers::SourceWorker;
using workers::TableWorker;

// Runs a view from open to close: it starts the workers, posts requests to them, and turns their
// answers into state changes and signals. open() drops the old view and queues the source's open,
// whose answer leads to the first page; parse() reads a table on a thread of its own instead.
// Answers come back with the view's generation, and the open's also with its operation, so that
// late ones can be told apart. The handlers share the pager, the source's traits and the
// background states, which resetView() puts back to their defaults.
ViewSession::ViewSession(QObject* parent)
    : QObject(parent)
    , workers_(std::make_unique<ViewWorkers>())
    , search_(std::make_unique<Search>(*workers_))
    , sortProgress_(std::make_unique<SortProgress>(this, [this](int percent) { emit sortProgress(percent); }))
    , profiles_(std::make_unique<Profiles>(*workers_))
{
    // Signals that cross threads are queued with copies of their arguments, which Qt can make only
    // for registered types, so this comes before any worker is connected.
    workers::registerWorkerMetatypes();
    qRegisterMetaType<std::shared_ptr<const core::TableParseResult>>(
        "std::shared_ptr<const bso::core::TableParseResult>");
}

ViewSession::~ViewSession()
{
    shutdown();
}

ViewSession::Background ViewSession::searching() const { return search_->state(); }

const core::SearchProgress& ViewSession::searchProgress() const { return search_->progress(); }

void ViewSession::resetView()
{
    pager_ = core::PagerState();
    token_ = core::PageToken();
    source_ = SourceTraits();
    sortOrder_.reset();
    totalFromSort_ = false;
    counting_ = Background::None;
    indexing_ = Background::None;
    lastFailure_ = core::FailureKind::None;
    hasShownPage_ = false;
    // The search and the profiles are reset rather than left or closed, since reset() posts
    // nothing to a worker.
    search_->reset();
    profiles_->reset();
    endSave(QStringLiteral("The view was closed before the file was saved"));
    rereadPending_ = false;
}

void ViewSession::close()
{
    workers_->close();
    resetView();
    enter(request::Closed{});
}

void ViewSession::shutdown()
{
    close();
    workers_->join();
}

void ViewSession::parse(std::unique_ptr<core::ITableParser> parser, const QString& path, const QString& table)
{
    close();
    auto* thread = new BackgroundThread;
    // The generation is read after close() and travels with the parse; its result is passed on
    // only while the view still has that number.
    const int generation = static_cast<int>(workers_->view());
    auto* worker = new TableWorker(std::move(parser), path, table, generation);
    // The thread object is deleted through the worker's end, so whoever destroys the worker need
    // not delete the thread as well.
    connect(worker, &QObject::destroyed, thread, &QObject::deleteLater);
    connect(thread, &QThread::started, worker, &TableWorker::doParse);
    connect(worker, &TableWorker::parseCompleted, this,
            [this](std::shared_ptr<const core::TableParseResult> result, const QString& parsedTable, int gen) {
                if (gen == static_cast<int>(workers_->view()))
                    emit parsed(std::move(result), parsedTable);
            });
    // The connections made above still hold after the move: Qt picks direct or queued delivery
    // when a signal is emitted, so the result reaches this object on its own thread.
    worker->moveToThread(thread);
    workers_->track(worker, thread);
    thread->start(QThread::InheritPriority);
}

void ViewSession::open(std::shared_ptr<const core::FormatDescriptor> format, const QString& path,
                       const QString& table, int pageRows, const core::TextReadChoice& text)
{
    close();
    file_ = ViewFile{std::move(format), path, table, pageRows, text};
    // Set after close(), which replaces the pager with a fresh one.
    pager_.pageRows = pageRows;
    enter(request::Open{});
    requestClock_.start();
    startWorkers();
}

void ViewSession::startWorkers()
{
    workers_->make(file_.format ? file_.format->counter : core::RowCounterFactory());
    SourceWorker* source = workers_->source();
    connect(source, &SourceWorker::openCompleted, this, &ViewSession::onOpenCompleted);
    connect(source, &SourceWorker::pageReady, this, &ViewSession::onPageReady);
    connect(source, &SourceWorker::sortCompleted, this, &ViewSession::onSortCompleted);
    connect(source, &SourceWorker::indexProgress, this, &ViewSession::onIndexProgress);
    connect(source, &SourceWorker::refetchRowsCompleted, this, &ViewSession::onRefetchCompleted);
    connect(source, &SourceWorker::searchProgress, this, &ViewSession::onSearchProgress);
    connect(source, &SourceWorker::cellRead, this, &ViewSession::onCellRead);
    connect(source, &SourceWorker::readingChanged, this, &ViewSession::onReadingChanged);
    connect(source, &SourceWorker::profileProgress, this, &ViewSession::onProfileProgress);
    connect(source, &SourceWorker::saveProgress, this, &ViewSession::onSaveProgress);
    // There may be no counter for this view; requestCount() makes the same check and then leaves
    // the counting state alone.
    if (CountWorker* counter = workers_->counter())
        connect(counter, &CountWorker::countCompleted, this, &ViewSession::onCountCompleted);
    // The open is queued before the threads start.
    openSource(1);
    workers_->start();
}

void ViewSession::openSource(uint64_t opGen)
{
    workers::SourceOpenDescriptor desc;
    desc.path = file_.path;
    desc.tableName = file_.table;
    desc.format = file_.format;
    desc.text = file_.text;
    // The descriptor is captured by value, so the job does not depend on file_, which a later
    // open() overwrites.
    workers_->toSource(
        [opGen, desc](SourceWorker* worker, uint64_t viewGen) { worker->openDescriptor(viewGen, opGen, desc); });
}

void ViewSession::onOpenCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error,
                                  const std::vector<core::ColumnMeta>& columns, bool sourceCanSort,
                                  const std::vector<core::SourceFact>& readingFacts)
{
    if (!isCurrent(viewGen, opGen) || !isPaged())
        return;
    source_.canSort = sourceCanSort;
    if (ok)
        source_.readingFacts = readingFacts;
    // In a recovery the source was opened again for a view that already has its columns and pager,
    // so both are kept. A confirmed order is sorted again under the same operation; without one
    // the recovery is finished here.
    if (std::holds_alternative<request::Recovery>(request_)) {
        if (!ok)
            failSortRecovery(error);
        else if (sortOrder_)
            postSort(opGen, request::Sort{sortOrder_, {}});
        else
            finishSortRecovery();
        return;
    }
    if (!ok) {
        // close() clears the last failure and enters Closed, so the failure and the Failed record
        // are set after it; in the other order they would be lost.
        close();
        lastFailure_ = core::FailureKind::Io;
        enter(request::Failed{});
        emit openFailed(error);
        return;
    }
    source_.columnCount = static_cast<int32_t>(columns.size());
    source_.columns = columns;
    // A total that came in before this answer is carried over to the new pager. With 100 rows to a
    // page, a total of 250 means more rows follow the first page, and one of 80 means none do.
    const std::optional<int64_t> knownTotal = pager_.total;
    pager_ = core::PagerState();
    pager_.pageRows = file_.pageRows;
    pager_.total = knownTotal;
    if (knownTotal)
        pager_.hasMore = file_.pageRows < *knownTotal;
    // The record changes before the page is asked for, because the cause of a page is read from
    // the record it answers.
    enter(request::FirstPage{});
    requestFirstPage(opGen);
}

void ViewSession::requestCount()
{
    if (!workers_->counter())
        return;
    counting_ = Background::Running;
    workers_->toCounter([path = file_.path, table = file_.table](CountWorker* worker, uint64_t viewGen) {
        worker->count(viewGen, path, table);
    });
}

// Returns true when the pager took the total, and the caller then announces it with totalKnown.
// False means that the search put it aside for the return and sourceTotalKnown was emitted
// instead.
bool ViewSession::takeTotal(int64_t total)
{
    // A search's view has its own total; the file's waits for the return.
    if (search_->keepSourceTotal(total)) {
        emit sourceTotalKnown(total);
        return false;
    }
    pager_.total = total;
    return true;
}

void ViewSession::onCountCompleted(uint64_t viewGen, bool ok, const QString& error, qlonglong total)
{
    if (!isCurrent(viewGen) || !isPaged())
        return;
    if (!ok) {
        counting_ = Background::Failed;
        emit countFailed(error);
        // A go-to that waits for the count must hear of the failure too, as this count brings no
        // total.
        finishGoToPastEnd(false, error);
        return;
    }
    counting_ = Background::Done;
    // The source gets the total in either case below, also when the pager does not take it.
    workers_->toSource([total = int64_t(total)](SourceWorker* worker, uint64_t gen) { worker->takeCount(gen, total); });
    // The pager's total is left as it is here and not announced again, but a go-to that waited for
    // the count is still finished.
    if (totalFromSort_) {
        finishGoToPastEnd(true, QString());
        return;
    }
    if (!takeTotal(total))
        return;
    emit totalKnown(total);
    finishGoToPastEnd(true, QString());
}

void ViewSession::onIndexProgress(uint64_t viewGen, qlonglong totalRows, bool isComplete, const QString& error)
{
    if (!isCurrent(viewGen) || state() == State::Idle)
        return;
    // An error is looked at first, so a report with one ends as failed even if it is also marked
    // complete.
    if (!error.isEmpty()) {
        indexing_ = Background::Failed;
        emit indexFailed(error);
        return;
    }
    if (!isComplete) {
        indexing_ = Background::Running;
        emit indexProgress(totalRows);
        return;
    }
    indexing_ = Background::Done;
    if (!takeTotal(totalRows))
        return;
    // With 100 rows to a page and 250 in all, page 2 reaches row 200 and more follow, while page 3
    // reaches 300 and none do. The cast makes the product 64 bits wide.
    pager_.hasMore = int64_t(pager_.pageRows) * pager_.page < totalRows;
    emit totalKnown(totalRows);
}

void ViewSession::refetch(uint64_t copyRequestId, const std::vector<std::pair<int, core::RefetchKey>>& rowKeys)
{
    if (!workers_->source() || !isPaged()) {
        // An empty answer goes out under the same id before this call returns, so a copy that
        // waits for it can end.
        emit refetched(copyRequestId, {});
        return;
    }
    workers_->toSource([copyRequestId, rowKeys](SourceWorker* worker, uint64_t viewGen) {
        worker->refetchRows(viewGen, copyRequestId, rowKeys);
    });
}

void ViewSession::onRefetchCompleted(uint64_t viewGen, uint64_t copyRequestId,
                                     const std::vector<std::pair<int, core::RefetchResult>>& results)
{
    if (!isPaged())
        return;
    // An answer for an older view still ends the copy that waits for it.
    emit refetched(copyRequestId, isCurrent(viewGen) ? results : std::vector<std::pair<int, core::RefetchResult>>{});
}

void ViewSession::readCell(uint64_t requestId, const core::RefetchKey& key, int column)
{
    if (!workers_->source() || !isPaged()) {
        // The failure takes the same signal as a cell that was read, so the receiver tells them
        // apart by the content's failure kind. It is emitted before this call returns.
        auto cell = std::make_shared<core::CellContent>();
        cell->failure = core::FailureKind::InvalidInput;
        cell->error = "Nothing is open";
        emit cellRead(requestId, std::move(cell));
        return;
    }
    workers_->toSource([requestId, key, column](SourceWorker* worker, uint64_t viewGen) {
        worker->readCell(viewGen, requestId, key, column);
    });
}

void ViewSession::onCellRead(uint64_t viewGen, uint64_t requestId, std::shared_ptr<const core::CellContent> cell)
{
    // Unlike a refetch, a cell read for an older view is dropped without a signal.
    if (!isCurrent(viewGen) || !cell)
        return;
    emit cellRead(requestId, std::move(cell));
}

} // namespace bso::session
