#include "platform/ProcessInfo.h"

#include <windows.h>

namespace bso::platform {

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000u;

} // namespace

int64_t processId()
{
    return static_cast<int64_t>(GetCurrentProcessId());
}

int lastError()
{
    return static_cast<int>(GetLastError());
}

bool processExists(int64_t pid)
{
    if (pid <= 0 || pid > static_cast<int64_t>(MAXDWORD))
        return false;
    // SYNCHRONIZE is what waiting on the handle below needs.
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // A process of another user may refuse to be opened, but exists.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    // An ended process whose handle someone still holds can be opened too:
    // only one still running counts.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

uint64_t monotonicNanos()
{
    static const uint64_t frequency = [] {
        LARGE_INTEGER perSecond{};
        QueryPerformanceFrequency(&perSecond);
        return static_cast<uint64_t>(perSecond.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<uint64_t>(now.QuadPart);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    return ticks / frequency * kNanosPerSecond + ticks % frequency * kNanosPerSecond / frequency;
}

} // namespace bso::platform
