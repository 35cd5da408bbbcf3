// Runs a worker on its own BackgroundThread the way the viewer does, ends it
// the way the viewer does, and counts the worker and thread objects that are
// still alive, so a test can prove that nothing outlives a shutdown.
#pragma once

#include "contract/BackgroundThread.h"

#include <QObject>
#include <QPointer>

#include <atomic>

namespace bso::workers::test {

// Worker and thread objects created through a WorkerHost and not yet destroyed.
int liveWorkerObjects();

class WorkerHost {
public:
    // Moves the parentless worker to a new thread (not started yet) and lets
    // the worker's destruction delete the thread. Slots invoked before
    // start() queue up and run in order once the thread runs.
    explicit WorkerHost(QObject* worker);
    WorkerHost(const WorkerHost&) = delete;
    WorkerHost& operator=(const WorkerHost&) = delete;

    void start();
    QObject* worker() const { return worker_; }
    BackgroundThread* thread() const { return thread_; }
    bool ended() const { return ended_; }

    // Source and count workers: interrupt() directly (unless told not to),
    // then "shutdown" queued.
    void requestShutdown(bool interruptFirst = true);
    // Marks a worker that ends by itself (the parse worker).
    void expectSelfDeletion() { ended_ = true; }
    // Waits until the worker and its thread have both been destroyed.
    bool waitUntilGone();

private:
    QPointer<QObject> worker_;
    QPointer<BackgroundThread> thread_;
    bool ended_ = false;
};

} // namespace bso::workers::test
