// Holds a worker's thread at a known point of its queue. The gate is a
// function object posted to the worker's thread; it blocks there until the
// test releases it, so the test can queue requests and move generation
// counters while the worker is known to be idle, in a fixed order.
#pragma once

#include <QObject>
#include <QThread>

#include <future>
#include <memory>

namespace bso::workers::test {

class WorkerGate {
public:
    // Posts the gate to the end of the worker's queue.
    explicit WorkerGate(QObject* worker);
    // A gate that holds the thread as soon as it starts, before any slot
    // connected to its started signal later than this one.
    static std::unique_ptr<WorkerGate> atThreadStart(QThread* thread);
    ~WorkerGate();
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    // True once the worker's thread is blocked in the gate (waits up to 30 s).
    bool waitUntilHeld();
    void release();

private:
    WorkerGate();

    struct State {
        std::promise<void> held;
        std::promise<void> go;
        std::shared_future<void> goSignal = go.get_future().share();
    };
    std::shared_ptr<State> state;
    std::future<void> heldSignal;
    bool released = false;
};

} // namespace bso::workers::test
