// The source and count workers of the open view, the generations that tell
// their answers apart, and the queue into them.
//
// The view generation moves with every close; the operation generation with
// every request that supersedes the one in flight. Both are shared with the
// workers, which drop work whose generation has moved on; the session drops
// answers the same way (isCurrent). A call is queued to a worker together
// with the view it was made for, so that nothing reaches a worker of another
// view.
#pragma once

#include "core/FormatDescriptor.h"

#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <memory>

class BackgroundThread;
class QObject;

namespace bso::workers {
class CountWorker;
class SourceWorker;
} // namespace bso::workers

namespace bso::session {

class WorkerSet;

class ViewWorkers {
public:
    ViewWorkers();
    ~ViewWorkers();
    ViewWorkers(const ViewWorkers&) = delete;
    ViewWorkers& operator=(const ViewWorkers&) = delete;

    // Makes the source worker of a new view, and its count worker when the
    // format has a row counter; their threads start with start(), so that
    // calls queued before it are ordered before the worker reads them.
    void make(const core::RowCounterFactory& counter);
    void start();
    // Moves the generations on, interrupts the workers and lets them go;
    // they end on their own threads.
    void close();
    // Waits for every worker thread to end.
    void join();
    // Keeps a worker of the view's that is not a source or count worker.
    void track(QObject* worker, BackgroundThread* thread);

    workers::SourceWorker* source() const { return source_; }
    workers::CountWorker* counter() const { return counter_; }
    // The running sort's progress in percent, as the source worker writes it.
    std::shared_ptr<std::atomic<int>> sortPercent() const;

    uint64_t view() const { return viewGen_; }
    uint64_t raiseOperation();
    bool isCurrent(uint64_t viewGen) const { return viewGen == viewGen_; }
    bool isCurrent(uint64_t viewGen, uint64_t opGen) const;

    // Queues call(worker, viewGen) on the source worker; nothing when none
    // is open.
    template <typename Call>
    void toSource(Call call) const
    {
        queue(source_, std::move(call));
    }
    template <typename Call>
    void toCounter(Call call) const
    {
        queue(counter_, std::move(call));
    }

private:
    template <typename Worker, typename Call>
    void queue(Worker* worker, Call call) const
    {
        if (!worker)
            return;
        const uint64_t viewGen = viewGen_;
        QMetaObject::invokeMethod(
            worker, [worker, viewGen, call] { call(worker, viewGen); }, Qt::QueuedConnection);
    }

    std::unique_ptr<WorkerSet> set_;
    uint64_t viewGen_ = 1;
    std::shared_ptr<std::atomic<uint64_t>> viewGenShared_;
    std::shared_ptr<std::atomic<uint64_t>> opGenShared_;
    workers::SourceWorker* source_ = nullptr;
    workers::CountWorker* counter_ = nullptr;
    BackgroundThread* sourceThread_ = nullptr;
    BackgroundThread* counterThread_ = nullptr;
};

} // namespace bso::session
