#include "platform/ProcessInfo.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace bso::platform {

int64_t processId()
{
    return static_cast<int64_t>(::getpid());
}

int lastError()
{
    return errno;
}

uint64_t monotonicNanos()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace bso::platform
