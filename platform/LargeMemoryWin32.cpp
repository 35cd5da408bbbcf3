// Plain committed pages from VirtualAlloc: large pages on Windows need a
// privilege users seldom hold, so none are asked for.
#include "platform/LargeMemory.h"

#include <windows.h>

#include <new>

namespace bso::platform {

LargeMemory::LargeMemory(size_t bytes)
{
    if (bytes == 0)
        return;
    void* at = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!at)
        throw std::bad_alloc();
    data_ = mapped_ = at;
    size_ = mappedSize_ = bytes;
}

void LargeMemory::release()
{
    if (mapped_)
        VirtualFree(mapped_, 0, MEM_RELEASE);
    data_ = mapped_ = nullptr;
    size_ = mappedSize_ = 0;
}

} // namespace bso::platform
