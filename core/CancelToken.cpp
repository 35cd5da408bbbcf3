#include "core/CancelToken.h"

#include <utility>

namespace bso::core {

void CancelToken::arm(std::function<bool()> stale)
{
    stale_ = std::move(stale);
    armedAt_ = triggers();
    armed_ = true;
}

uint64_t CancelToken::trigger()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++triggers_;
    // The lock keeps the stop's engine open for the duration of the call.
    if (stop_)
        stop_();
    return triggers_;
}

uint64_t CancelToken::triggers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return triggers_;
}

bool CancelToken::cancelled() const
{
    if (armed_ && triggers() > armedAt_)
        return true;
    return asks(stale_) || asks(extra_);
}

void CancelToken::setStop(std::function<void()> stop)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = std::move(stop);
}

bool CancelToken::asks(const std::function<bool()>& check)
{
    if (!check)
        return false;
    // Sources poll from inside engines' C frames, which an exception must
    // not unwind through.
    try {
        return check();
    } catch (...) {
        return true;
    }
}

CancelToken::Scope::Scope(CancelToken& token, std::function<bool()> extra)
    : token_(token)
    , saved_(token.extra_)
{
    if (extra)
        token_.extra_ = [saved = saved_, extra = std::move(extra)] { return asks(saved) || asks(extra); };
}

CancelToken::Scope::~Scope()
{
    token_.extra_ = std::move(saved_);
}

} // namespace bso::core
