// The worker objects of a view and the threads they run on. A worker ends by
// deleting itself on its own thread after its queued shutdown, and its
// destroyed signal deletes its thread; the set only remembers both so that
// the viewer can interrupt them and, when it goes away, wait for them.
#pragma once

#include <QPointer>

#include <vector>

class BackgroundThread;
class QObject;

namespace bso::session {

class WorkerSet {
public:
    WorkerSet() = default;
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    void track(QObject* worker, BackgroundThread* thread);
    // Asks every thread to stop at its next interruption check.
    void requestInterruption();
    // Forgets the pairs whose worker and thread are both gone.
    void reap();
    // Stops every thread, waits for each, then deletes what is left.
    void join();

private:
    struct Handle {
        QPointer<QObject> worker;
        QPointer<BackgroundThread> thread;
    };
    std::vector<Handle> handles_;
};

} // namespace bso::session
