// Worker lifecycle: tracking, cancelling everything of the current view, and
// joining every thread when the viewer goes away.
#include "plugin/Brisolo.h"

#include "contract/BackgroundThread.h"

#include "ui/StatusBar.h"
#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"

#include <QCoreApplication>

void Brisolo::trackWorker(QObject* worker, BackgroundThread* thread) { workers.push_back({worker, thread}); }

void Brisolo::reapWorkers()
{
    std::erase_if(workers, [](const WorkerHandle& h) { return h.worker.isNull() && h.thread.isNull(); });
}

void Brisolo::cancelPending()
{
    saveCurrentHeaderState();
    emit cancelRequested();
    for (const WorkerHandle& h : workers) {
        if (h.thread)
            h.thread->requestInterruption();
    }
    ++viewGen;
    if (viewGenShared)
        viewGenShared->fetch_add(1);
    if (opGenShared)
        opGenShared->fetch_add(1);
    // The workers of this view live on until their queued shutdown has run;
    // their destroyed signal then deletes their threads.
    if (sourceWorker) {
        sourceWorker->interrupt();
        QMetaObject::invokeMethod(sourceWorker, "shutdown", Qt::QueuedConnection);
        sourceWorker = nullptr;
        sourceThread = nullptr;
    }
    if (countWorker) {
        countWorker->interrupt();
        QMetaObject::invokeMethod(countWorker, "shutdown", Qt::QueuedConnection);
        countWorker = nullptr;
        countThread = nullptr;
    }
    paged = delimited = awaitingFirstPage = sortInFlight = recovering = canSort = false;
    totalFromSort = pageInFlight = countRequested = countFailed = pendingCameBack = false;
    sourceUsable = true;
    sortState.reset();
    pendingSort.reset();
    if (statusBar)
        statusBar->setSorting(false);
    pendingPage = 1;
    pager = bso::core::PagerState();
    token = bso::core::PageToken();
    columnCount = 0;
    reapWorkers();
}

void Brisolo::joinBackgroundWorkers()
{
    // Every worker here has had its shutdown queued by cancelPending, which
    // also interrupted the running statements; a worker may be deleting itself
    // on its own thread right now. So nothing touches a worker until its
    // thread has stopped: first every thread is told to stop, then all are
    // waited for, and only then is anything disconnected or deleted.
    for (const WorkerHandle& h : workers) {
        if (h.thread) {
            h.thread->requestInterruption();
            h.thread->quit();
        }
    }
    for (const WorkerHandle& h : workers) {
        if (h.thread)
            h.thread->wait();
    }
    for (const WorkerHandle& h : workers) {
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
    workers.clear();
    sourceWorker = nullptr;
    countWorker = nullptr;
    sourceThread = nullptr;
    countThread = nullptr;
}
