// Anonymous mappings, aligned on the huge page size when they are at least
// that large (a huge page backs only an aligned range), and advised to use
// huge pages where the system knows the advice.
#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace bso::platform {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

LargeMemory::LargeMemory(size_t bytes)
{
    if (bytes == 0)
        return;
    const bool huge = bytes >= kHugePage;
    const size_t mapped = huge ? bytes + kHugePage : bytes;
    void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    mapped_ = at;
    mappedSize_ = mapped;
    data_ = at;
    size_ = bytes;
    if (!huge)
        return;
    const auto address = reinterpret_cast<uintptr_t>(at);
    data_ = reinterpret_cast<void*>((address + kHugePage - 1) / kHugePage * kHugePage);
#ifdef MADV_HUGEPAGE
    // Only advice: without it the memory is the same, in small pages.
    madvise(data_, (bytes + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
}

void LargeMemory::release()
{
    if (mapped_)
        munmap(mapped_, mappedSize_);
    data_ = mapped_ = nullptr;
    size_ = mappedSize_ = 0;
}

} // namespace bso::platform
