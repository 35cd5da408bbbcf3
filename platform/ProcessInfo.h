// Facts about the running process and the clock.
#pragma once

#include <cstdint>

namespace bso::platform {

int64_t processId();
// The error number of the last failed system call on this thread.
int lastError();
// Whether a process with this id is running (whoever owns it).
bool processExists(int64_t pid);
// A clock that never goes backwards, in nanoseconds from an arbitrary start.
uint64_t monotonicNanos();

} // namespace bso::platform
