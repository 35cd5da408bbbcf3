/*
 * Blocks a worker's thread inside a functor: the functor fulfils one promise to report that it is
 * held, then waits on a future that release() or the destructor fulfils, both sides keeping the
 * state alive through a shared_ptr.
 */
#include "WorkerGate.h"

#include <QMetaObject>

#include <chrono>

namespace bso::workers::test {

namespace {

template <typename State>
auto holdUntilReleased(std::shared_ptr<State> state)
{
    return [state] {
        state->held.set_value();
        state->goSignal.wait();
    };
}

} // namespace

WorkerGate::WorkerGate()
    : state(std::make_shared<State>())
    , heldSignal(state->held.get_future())
{
}

WorkerGate::WorkerGate(QObject* worker)
    : WorkerGate()
{
    QMetaObject::invokeMethod(worker, holdUntilReleased(state), Qt::QueuedConnection);
}

std::unique_ptr<WorkerGate> WorkerGate::atThreadStart(QThread* thread)
{
    std::unique_ptr<WorkerGate> gate(new WorkerGate());
    // The QThread object lives in the thread that created it, so a direct connection is needed to
    // run the functor on the new thread, which emits started.
    QObject::connect(thread, &QThread::started, thread, holdUntilReleased(gate->state), Qt::DirectConnection);
    return gate;
}

WorkerGate::~WorkerGate()
{
    release();
}

bool WorkerGate::waitUntilHeld()
{
    return heldSignal.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

void WorkerGate::release()
{
    // A promise can be set only once; a second set_value() would throw.
    if (released)
        return;
    released = true;
    state->go.set_value();
}

} // namespace bso::workers::test
