// Lets another thread stop the operation a worker is running right now.
//
// The owner of an engine records here how to stop its running work (for a
// database connection, the engine's own interrupt call) before it starts any,
// and clears it before that engine goes away. Any thread may call interrupt()
// at any time: the counter moves, and the recorded stop, if any, runs. The
// mutex makes sure the stop never runs on an engine that is being closed or
// already closed. Engines without a stop of their own see interrupts through
// the counter, in their cancel polling.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace bso::core {

class InterruptHandle {
public:
    InterruptHandle() = default;
    InterruptHandle(const InterruptHandle&) = delete;
    InterruptHandle& operator=(const InterruptHandle&) = delete;

    // What interrupt() runs besides counting; an empty function means none.
    // It runs under the handle's lock and must not call back into the handle.
    void setTarget(std::function<void()> stop);
    void clear() { setTarget({}); }

    // Counts the interrupt and stops the recorded target's running work.
    // Returns the new count.
    uint64_t interrupt();
    // Interrupts issued so far. An operation that read this before it started
    // treats a larger value as an interrupt aimed at it.
    uint64_t sequence() const;

private:
    mutable std::mutex mutex_;
    std::function<void()> stop_;
    uint64_t counter_ = 0;
};

} // namespace bso::core
