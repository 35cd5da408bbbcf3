// Opening, closing and the request state machine of a view. Page moves and
// their answers are in ViewSessionPaging.cpp, sorting and its recovery in
// ViewSessionSort.cpp.
#include "session/ViewSession.h"

#include "contract/BackgroundThread.h"
#include "session/WorkerSet.h"
#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"
#include "workers/TableWorker.h"
#include "workers/WorkerMetaTypes.h"

namespace bso::session {

using workers::CountWorker;
using workers::SourceWorker;
using workers::TableWorker;

ViewSession::ViewSession(QObject* parent)
    : QObject(parent)
    , workers_(std::make_unique<WorkerSet>())
{
    workers::registerWorkerMetatypes();
    qRegisterMetaType<std::shared_ptr<const core::TableParseResult>>(
        "std::shared_ptr<const bso::core::TableParseResult>");
    sortProgressTimer_ = new QTimer(this);
    sortProgressTimer_->setInterval(kSortProgressIntervalMs);
    connect(sortProgressTimer_, &QTimer::timeout, this, &ViewSession::showSortProgress);
}

ViewSession::~ViewSession()
{
    shutdown();
}

void ViewSession::enter(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    if (state == State::Sorting) {
        shownSortPercent_ = -1;
        sortProgressTimer_->start();
    } else {
        sortProgressTimer_->stop();
    }
    emit stateChanged(state);
    // A change of reading during a sort is acted on once the view settles.
    if (state == State::Ready && rereadPending_)
        QMetaObject::invokeMethod(this, [this] { rereadAfterReadingChange(); }, Qt::QueuedConnection);
}

void ViewSession::showSortProgress()
{
    const int percent = sortPercent_ ? sortPercent_->load() : -1;
    if (percent == shownSortPercent_)
        return;
    shownSortPercent_ = percent;
    emit sortProgress(percent);
}

uint64_t ViewSession::currentView() const { return viewGen_; }

uint64_t ViewSession::raiseOperation() { return opGenShared_ ? opGenShared_->fetch_add(1) + 1 : 0; }

bool ViewSession::isCurrent(uint64_t viewGen) const { return viewGen == viewGen_; }

bool ViewSession::isCurrent(uint64_t viewGen, uint64_t opGen) const
{
    return isCurrent(viewGen) && (!opGenShared_ || opGenShared_->load() == opGen);
}

void ViewSession::resetView()
{
    pager_ = core::PagerState();
    token_ = core::PageToken();
    pendingPage_ = 1;
    pendingCameBack_ = false;
    columnCount_ = 0;
    canSort_ = false;
    sortOrder_.reset();
    pendingSort_.reset();
    totalFromSort_ = false;
    counting_ = Background::None;
    indexing_ = Background::None;
    lastFailure_ = core::FailureKind::None;
    hasShownPage_ = false;
    filtering_ = Background::None;
    filterProgress_ = core::FilterProgress();
    filterOp_ = 0;
    awaitingFilterPage_ = false;
    filterShown_ = false;
    goToRow_.reset();
    rereadPending_ = false;
    filterRules_.reset();
    refilteringAfterReopen_ = false;
    lastPageWhenCounted_ = false;
    beforeFilter_.reset();
    readingFacts_.clear();
}

void ViewSession::close()
{
    workers_->requestInterruption();
    ++viewGen_;
    if (viewGenShared_)
        viewGenShared_->fetch_add(1);
    if (opGenShared_)
        opGenShared_->fetch_add(1);
    // The workers of this view live on until their queued shutdown has run;
    // their destroyed signal then deletes their threads.
    if (sourceWorker_) {
        sourceWorker_->interrupt();
        QMetaObject::invokeMethod(sourceWorker_, "shutdown", Qt::QueuedConnection);
        sourceWorker_ = nullptr;
    }
    if (countWorker_) {
        countWorker_->interrupt();
        QMetaObject::invokeMethod(countWorker_, "shutdown", Qt::QueuedConnection);
        countWorker_ = nullptr;
    }
    workers_->reap();
    resetView();
    enter(State::Idle);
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
    const int generation = static_cast<int>(viewGen_);
    auto* worker = new TableWorker(std::move(parser), path, table, generation);
    connect(worker, &QObject::destroyed, thread, &QObject::deleteLater);
    connect(thread, &QThread::started, worker, &TableWorker::doParse);
    connect(worker, &TableWorker::parseCompleted, this,
            [this](std::shared_ptr<const core::TableParseResult> result, const QString& parsedTable, int gen) {
                if (gen == static_cast<int>(viewGen_))
                    emit parsed(std::move(result), parsedTable);
            });
    worker->moveToThread(thread);
    workers_->track(worker, thread);
    thread->start(QThread::InheritPriority);
}

void ViewSession::open(std::shared_ptr<const core::FormatDescriptor> format, const QString& path,
                       const QString& table, int pageRows, const core::TextReadChoice& text)
{
    close();
    format_ = std::move(format);
    path_ = path;
    table_ = table;
    text_ = text;
    pageRows_ = pageRows;
    pager_.pageRows = pageRows;
    enter(State::Opening);
    requestClock_.start();
    startWorkers();
}

void ViewSession::startWorkers()
{
    viewGenShared_ = std::make_shared<std::atomic<uint64_t>>(viewGen_);
    opGenShared_ = std::make_shared<std::atomic<uint64_t>>(1);

    auto* sourceThread = new BackgroundThread;
    sourceWorker_ = new SourceWorker(viewGenShared_, opGenShared_, nullptr, nullptr);
    sortPercent_ = sourceWorker_->sortPercent();
    sourceWorker_->moveToThread(sourceThread);
    connect(sourceWorker_, &QObject::destroyed, sourceThread, &QObject::deleteLater);
    workers_->track(sourceWorker_, sourceThread);
    connect(sourceWorker_, &SourceWorker::openCompleted, this, &ViewSession::onOpenCompleted);
    connect(sourceWorker_, &SourceWorker::pageReady, this, &ViewSession::onPageReady);
    connect(sourceWorker_, &SourceWorker::sortCompleted, this, &ViewSession::onSortCompleted);
    connect(sourceWorker_, &SourceWorker::indexProgress, this, &ViewSession::onIndexProgress);
    connect(sourceWorker_, &SourceWorker::refetchRowsCompleted, this, &ViewSession::onRefetchCompleted);
    connect(sourceWorker_, &SourceWorker::filterProgress, this, &ViewSession::onFilterProgress);
    connect(sourceWorker_, &SourceWorker::cellRead, this, &ViewSession::onCellRead);
    connect(sourceWorker_, &SourceWorker::readingChanged, this, &ViewSession::onReadingChanged);

    if (format_ && format_->counter) {
        auto* countThread = new BackgroundThread;
        countWorker_ = new CountWorker(viewGenShared_, nullptr);
        countWorker_->setCounterFactory(format_->counter);
        countWorker_->moveToThread(countThread);
        connect(countWorker_, &QObject::destroyed, countThread, &QObject::deleteLater);
        workers_->track(countWorker_, countThread);
        connect(countWorker_, &CountWorker::countCompleted, this, &ViewSession::onCountCompleted);
        countThread->start(QThread::InheritPriority);
    }
    // The open is queued before the thread starts, so the thread's start
    // orders everything the request holds before the worker reads it.
    openSource(1);
    sourceThread->start(QThread::InheritPriority);
}

void ViewSession::openSource(uint64_t opGen)
{
    if (!sourceWorker_)
        return;
    workers::SourceOpenDescriptor desc;
    desc.path = path_;
    desc.tableName = table_;
    desc.format = format_;
    desc.text = text_;
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView();
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, desc] { worker->openDescriptor(viewGen, opGen, desc); },
        Qt::QueuedConnection);
}

void ViewSession::onOpenCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error,
                                  const std::vector<core::ColumnMeta>& columns, bool sourceCanSort,
                                  const std::vector<core::SourceFact>& readingFacts)
{
    if (!isCurrent(viewGen, opGen) || !isPaged())
        return;
    canSort_ = sourceCanSort;
    if (ok)
        readingFacts_ = readingFacts;
    if (state_ == State::Recovering) {
        if (!ok)
            failSortRecovery(error);
        else if (sortOrder_)
            postSort(opGen, *sortOrder_);
        else
            finishSortRecovery();
        return;
    }
    if (!ok) {
        close();
        lastFailure_ = core::FailureKind::Io;
        enter(State::Failed);
        emit openFailed(error);
        return;
    }
    columnCount_ = static_cast<int32_t>(columns.size());
    const std::optional<int64_t> knownTotal = pager_.total;
    pager_ = core::PagerState();
    pager_.pageRows = pageRows_;
    pager_.total = knownTotal;
    if (knownTotal)
        pager_.hasMore = pageRows_ < *knownTotal;
    pendingPage_ = 1;
    pendingCameBack_ = false;
    enter(State::FirstPage);
    emit busyChanged(true);
    requestFirstPage(opGen);
}

void ViewSession::requestCount()
{
    if (!countWorker_)
        return;
    counting_ = Background::Running;
    workers::CountWorker* worker = countWorker_;
    const uint64_t viewGen = currentView();
    const QString path = path_, table = table_;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, path, table] { worker->count(viewGen, path, table); }, Qt::QueuedConnection);
}

void ViewSession::onCountCompleted(uint64_t viewGen, bool ok, const QString& error, qlonglong total)
{
    if (!isCurrent(viewGen) || !isPaged())
        return;
    if (!ok) {
        counting_ = Background::Failed;
        emit countFailed(error);
        finishGoToPastEnd(false, error);
        return;
    }
    counting_ = Background::Done;
    if (totalFromSort_) {
        finishGoToPastEnd(true, QString());
        return;
    }
    // A filter's view has its own total; the table's waits for the return.
    if (beforeFilter_) {
        beforeFilter_->first.total = total;
        emit sourceTotalKnown(total);
        return;
    }
    pager_.total = total;
    emit totalKnown(total);
    finishGoToPastEnd(true, QString());
}

void ViewSession::onIndexProgress(uint64_t viewGen, qlonglong totalRows, bool isComplete, const QString& error)
{
    if (!isCurrent(viewGen) || state_ == State::Idle)
        return;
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
    if (beforeFilter_) {
        beforeFilter_->first.total = totalRows;
        emit sourceTotalKnown(totalRows);
        return;
    }
    pager_.total = totalRows;
    pager_.hasMore = int64_t(pager_.pageRows) * pager_.page < totalRows;
    emit totalKnown(totalRows);
}

void ViewSession::refetch(uint64_t copyRequestId, const std::vector<std::pair<int, core::RefetchKey>>& rowKeys)
{
    if (!sourceWorker_ || !isPaged()) {
        emit refetched(copyRequestId, {});
        return;
    }
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView();
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, copyRequestId, rowKeys] { worker->refetchRows(viewGen, copyRequestId, rowKeys); },
        Qt::QueuedConnection);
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
    if (!sourceWorker_ || !isPaged()) {
        auto cell = std::make_shared<core::CellContent>();
        cell->failure = core::FailureKind::InvalidInput;
        cell->error = "Nothing is open";
        emit cellRead(requestId, std::move(cell));
        return;
    }
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView();
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, requestId, key, column] { worker->readCell(viewGen, requestId, key, column); },
        Qt::QueuedConnection);
}

void ViewSession::onCellRead(uint64_t viewGen, uint64_t requestId, std::shared_ptr<const core::CellContent> cell)
{
    if (!isCurrent(viewGen) || !cell)
        return;
    emit cellRead(requestId, std::move(cell));
}

} // namespace bso::session
