// Taking choices from the front of a fuzzer's input, the rest being the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bso::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size)
    {
    }

    // One byte of choice (0 when the input is used up).
    uint8_t take()
    {
        if (bytes_.empty())
            return 0;
        const auto value = static_cast<uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return value;
    }
    std::string_view rest() const { return bytes_; }

private:
    std::string_view bytes_;
};

} // namespace bso::fuzz
