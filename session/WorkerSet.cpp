#include "session/WorkerSet.h"

#include "contract/BackgroundThread.h"

#include <QCoreApplication>

namespace bso::session {

void WorkerSet::track(QObject* worker, BackgroundThread* thread)
{
    handles_.push_back({worker, thread});
}

void WorkerSet::requestInterruption()
{
    for (const Handle& h : handles_) {
        if (h.thread)
            h.thread->requestInterruption();
    }
}

void WorkerSet::reap()
{
    std::erase_if(handles_, [](const Handle& h) { return h.worker.isNull() && h.thread.isNull(); });
}

void WorkerSet::join()
{
    // Every worker here has had its shutdown queued, which also interrupted
    // its running statement; a worker may be deleting itself on its own
    // thread right now. So nothing touches a worker until its thread has
    // stopped: first every thread is told to stop, then all are waited for,
    // and only then is anything disconnected or deleted.
    for (const Handle& h : handles_) {
        if (h.thread) {
            h.thread->requestInterruption();
            h.thread->quit();
        }
    }
    for (const Handle& h : handles_) {
        if (h.thread)
            h.thread->wait();
    }
    for (const Handle& h : handles_) {
        if (QObject* worker = h.worker.data()) {
            // Its destroyed signal would queue a second deletion of the thread.
            QObject::disconnect(worker, &QObject::destroyed, nullptr, nullptr);
            worker->disconnect();
            QCoreApplication::removePostedEvents(worker);
            delete worker;
        }
        if (BackgroundThread* thread = h.thread.data()) {
            QCoreApplication::removePostedEvents(thread);
            delete thread;
        }
    }
    handles_.clear();
}

} // namespace bso::session
