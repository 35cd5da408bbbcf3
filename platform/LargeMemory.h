// Memory for large tables that are read at random, such as the column
// profiler's hash table. On Linux it is asked to be backed by huge pages
// (transparent huge pages on request, MADV_HUGEPAGE), which spares most of
// the TLB misses a random probe into tens of MiB otherwise costs; elsewhere
// it is plain memory from the system. Always zero-filled when made.
#pragma once

#include <cstddef>

namespace bso::platform {

class LargeMemory {
public:
    LargeMemory() = default;
    // `bytes` zero bytes; throws std::bad_alloc when the system has none.
    explicit LargeMemory(size_t bytes);
    ~LargeMemory();
    LargeMemory(LargeMemory&& other) noexcept;
    LargeMemory& operator=(LargeMemory&& other) noexcept;
    LargeMemory(const LargeMemory&) = delete;
    LargeMemory& operator=(const LargeMemory&) = delete;

    void* data() const { return data_; }
    size_t size() const { return size_; }

private:
    // Gives the memory back to the system (LargeMemoryPosix.cpp, ...Win32).
    void release();

    void* data_ = nullptr;
    size_t size_ = 0;
    // What the system mapped, when more than data_ for alignment.
    void* mapped_ = nullptr;
    size_t mappedSize_ = 0;
};

} // namespace bso::platform
