#include "core/InterruptHandle.h"

namespace bso::core {

void InterruptHandle::setTarget(std::function<void()> stop)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = std::move(stop);
}

uint64_t InterruptHandle::interrupt()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counter_;
    // The lock keeps the target alive for the duration of the call.
    if (stop_)
        stop_();
    return counter_;
}

uint64_t InterruptHandle::sequence() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counter_;
}

} // namespace bso::core
