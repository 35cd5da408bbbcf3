#include "profile/ProfilePass.h"

#include "profile/ColumnProfiler.h"

#include <algorithm>

namespace bso::profile {

namespace {

// The values merged in a slice worth `maxBytes` of reading: about what
// reading that much of a run costs.
constexpr uint64_t kMergeBytesPerValue = 32;

} // namespace

ProfilePass::ProfilePass(std::unique_ptr<ColumnProfiler> profiler)
    : profiler_(std::move(profiler))
{
}

ProfilePass::~ProfilePass() = default;

core::Failure ProfilePass::fail(core::Failure failure)
{
    phase_ = Phase::Failed;
    failure_ = core::asFailure(std::move(failure));
    profiler_.reset();
    // Nothing counted stands once the pass failed, not even a complete
    // profile of a file found changed afterwards.
    ended_ = {};
    return failure_;
}

core::Result<bool> ProfilePass::merge(uint64_t maxBytes)
{
    if (phase_ == Phase::Failed)
        return failure_;
    if (phase_ == Phase::Ended)
        return true;
    if (phase_ == Phase::Reading)
        return false;
    const size_t values = static_cast<size_t>(std::max<uint64_t>(1, maxBytes / kMergeBytesPerValue));
    core::Result<bool> merged = profiler_->finishStep(values);
    if (!merged)
        return fail(merged.failure());
    if (!merged.value())
        return false;
    ended_ = profiler_->result();
    profiler_.reset();
    phase_ = Phase::Ended;
    return true;
}

core::ColumnProfile ProfilePass::profile(double readDone) const
{
    if (!profiler_)
        return ended_;
    return profiler_->snapshot(phase_ == Phase::Reading ? std::clamp(readDone, 0.0, 1.0) : 1.0);
}

core::ColumnProfile ProfilePass::stop(double readDone)
{
    if (phase_ != Phase::Reading && phase_ != Phase::Merging)
        return ended_;
    ended_ = profile(readDone);
    ended_.complete = false;
    profiler_.reset();
    phase_ = Phase::Ended;
    return ended_;
}

} // namespace bso::profile
