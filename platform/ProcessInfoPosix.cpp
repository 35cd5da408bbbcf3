#include "platform/ProcessInfo.h"

#include <cerrno>
#include <csignal>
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

bool processExists(int64_t pid)
{
    if (pid <= 0 || pid != static_cast<int64_t>(static_cast<pid_t>(pid)))
        return false;
    // Signal 0 only asks; a process of another user refuses it but exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

uint64_t monotonicNanos()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace bso::platform
