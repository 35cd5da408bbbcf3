#include "WorkerHost.h"

#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"

#include <QMetaObject>
#include <QTest>

namespace bso::workers::test {

namespace {

std::atomic<int> liveObjects{0};

void countWhileAlive(QObject* object)
{
    liveObjects.fetch_add(1);
    // Runs on whichever thread destroys the object.
    QObject::connect(object, &QObject::destroyed, [] { liveObjects.fetch_sub(1); });
}

} // namespace

int liveWorkerObjects()
{
    return liveObjects.load();
}

WorkerHost::WorkerHost(QObject* worker)
    : worker_(worker)
    , thread_(new BackgroundThread())
{
    countWhileAlive(worker);
    countWhileAlive(thread_);
    worker->moveToThread(thread_);
    QObject::connect(worker, &QObject::destroyed, thread_.data(), &QObject::deleteLater);
}

void WorkerHost::start()
{
    thread_->start();
}

void WorkerHost::requestShutdown(bool interruptFirst)
{
    if (ended_ || !worker_)
        return;
    ended_ = true;
    if (interruptFirst) {
        if (auto* source = qobject_cast<SourceWorker*>(worker_.data()))
            source->interrupt();
        else if (auto* count = qobject_cast<CountWorker*>(worker_.data()))
            count->interrupt();
    }
    QMetaObject::invokeMethod(worker_.data(), "shutdown", Qt::QueuedConnection);
}

bool WorkerHost::waitUntilGone()
{
    // The thread object is deleted on this thread, after the worker's
    // destruction was announced; by then the worker is gone.
    return QTest::qWaitFor([this] { return thread_.isNull(); }, 30000) && worker_.isNull();
}

} // namespace bso::workers::test
