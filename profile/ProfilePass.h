// The life of one profile as a source makes it: a pass that reads the
// column's cells into a ColumnProfiler, then the profiler's merge, each in
// slices; it ends complete, stopped (what was counted, as partial) or
// failed. The sources differ only in how they read their cells; this is
// what they share. The profiler, and with it every file it wrote, goes as
// soon as the pass ends in any way.
#pragma once

#include "core/ColumnProfile.h"
#include "core/Result.h"

#include <cstdint>
#include <memory>

namespace bso::profile {

class ColumnProfiler;

class ProfilePass {
public:
    explicit ProfilePass(std::unique_ptr<ColumnProfiler> profiler);
    ~ProfilePass();
    ProfilePass(const ProfilePass&) = delete;
    ProfilePass& operator=(const ProfilePass&) = delete;

    // While reading: where the cells go.
    bool reading() const { return phase_ == Phase::Reading; }
    ColumnProfiler& profiler() { return *profiler_; }
    // The last cell was read: the merge comes next.
    void endReading() { phase_ = Phase::Merging; }
    // One slice of the merge worth about `maxBytes` of reading; true once
    // the profile is complete, and at once when the pass has ended. A pass
    // that failed answers its failure.
    core::Result<bool> merge(uint64_t maxBytes);
    // Ends the pass with `failure`, which it answers from then on.
    core::Failure fail(core::Failure failure);
    core::Failure failure() const { return failure_; }

    // What was counted so far, the reading `readDone` (0 to 1) of the way.
    core::ColumnProfile profile(double readDone) const;
    // Ends the pass where it is: what was counted, as partial.
    core::ColumnProfile stop(double readDone);

private:
    enum class Phase { Reading, Merging, Ended, Failed };

    std::unique_ptr<ColumnProfiler> profiler_;
    Phase phase_ = Phase::Reading;
    core::Failure failure_;
    core::ColumnProfile ended_;
};

} // namespace bso::profile
