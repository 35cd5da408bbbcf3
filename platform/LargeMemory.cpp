// What both systems share: the memory changes hands by moving, and goes
// back to the system with its last owner.
#include "platform/LargeMemory.h"

#include <utility>

namespace bso::platform {

LargeMemory::~LargeMemory()
{
    release();
}

LargeMemory::LargeMemory(LargeMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)), mappedSize_(std::exchange(other.mappedSize_, 0))
{
}

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
    }
    return *this;
}

} // namespace bso::platform
