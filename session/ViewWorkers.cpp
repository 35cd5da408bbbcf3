/*
 * Owns the life of a view's background workers: one that reads the source and, when a counter
 * factory is given, one that counts rows. make() builds them on their own threads, start() sets
 * those threads running, and close() retires them without waiting. Two atomic counters shared with
 * the workers, one for the view and one for the operation, tell answers still wanted from stale
 * ones.
 */
#include "session/ViewWorkers.h"

#include "contract/BackgroundThread.h"
#include "session/WorkerSet.h"
#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"

namespace bso::session {

using workers::CountWorker;
using workers::SourceWorker;

ViewWorkers::ViewWorkers() : set_(std::make_unique<WorkerSet>()) {}

ViewWorkers::~ViewWorkers() = default;

void ViewWorkers::make(const core::RowCounterFactory& counter)
{
    // The shared view counter starts from viewGen_, which close() keeps raising, so numbers of an
    // earlier view are not used again.
    viewGenShared_ = std::make_shared<std::atomic<uint64_t>>(viewGen_);
    opGenShared_ = std::make_shared<std::atomic<uint64_t>>(1);

    sourceThread_ = new BackgroundThread;
    source_ = new SourceWorker(viewGenShared_, opGenShared_, nullptr, nullptr);
    source_->moveToThread(sourceThread_);
    QObject::connect(source_, &QObject::destroyed, sourceThread_, &QObject::deleteLater);
    set_->track(source_, sourceThread_);
    if (!counter)
        return;
    counterThread_ = new BackgroundThread;
    counter_ = new CountWorker(viewGenShared_, nullptr);
    counter_->setCounterFactory(counter);
    counter_->moveToThread(counterThread_);
    QObject::connect(counter_, &QObject::destroyed, counterThread_, &QObject::deleteLater);
    set_->track(counter_, counterThread_);
}

void ViewWorkers::start()
{
    if (counterThread_)
        counterThread_->start(QThread::InheritPriority);
    if (sourceThread_)
        sourceThread_->start(QThread::InheritPriority);
    // Clearing the pointers makes a second start() do nothing; the set was given the threads in
    // make().
    counterThread_ = nullptr;
    sourceThread_ = nullptr;
}

void ViewWorkers::close()
{
    set_->requestInterruption();
    // The member and the shared copy rise together, say both from 3 to 4, so work stamped 3 is out
    // of date.
    ++viewGen_;
    if (viewGenShared_)
        viewGenShared_->fetch_add(1);
    if (opGenShared_)
        opGenShared_->fetch_add(1);
    // The workers of this view live on until their queued shutdown has run;
    // their destroyed signal then deletes their threads.
    if (source_) {
        // Called directly because the queued shutdown cannot run until the worker's thread gets
        // back to its event loop.
        source_->interrupt();
        QMetaObject::invokeMethod(source_, "shutdown", Qt::QueuedConnection);
        source_ = nullptr;
    }
    if (counter_) {
        counter_->interrupt();
        QMetaObject::invokeMethod(counter_, "shutdown", Qt::QueuedConnection);
        counter_ = nullptr;
    }
    set_->reap();
}

void ViewWorkers::join() { set_->join(); }

void ViewWorkers::track(QObject* worker, BackgroundThread* thread) { set_->track(worker, thread); }

std::shared_ptr<std::atomic<int>> ViewWorkers::sortPercent() const
{
    return source_ ? source_->sortPercent() : nullptr;
}

// fetch_add gives the value before the addition, hence the + 1: the first call after make()
// returns 2. Before any make() the result is 0.
uint64_t ViewWorkers::raiseOperation() { return opGenShared_ ? opGenShared_->fetch_add(1) + 1 : 0; }

bool ViewWorkers::isCurrent(uint64_t viewGen, uint64_t opGen) const
{
    return isCurrent(viewGen) && (!opGenShared_ || opGenShared_->load() == opGen);
}

} // namespace bso::session
