// Bytes written once, in order, and read back by offset, kept the way the
// record index is kept: in a private temporary file beside it that no
// other process can open and that is gone with the object and its process.
// Appends are gathered in a buffer of kBufferBytes, so a caller that keeps
// many of these open at once (the buckets of a sorted view's save) holds
// that much memory per file. A failure is Io with the system's reason.
#pragma once

#include "core/Failure.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bso::parsers {

class CsvSpillFile {
public:
    static constexpr size_t kBufferBytes = size_t(64) << 10;

    CsvSpillFile() = default;
    ~CsvSpillFile();
    CsvSpillFile(const CsvSpillFile&) = delete;
    CsvSpillFile& operator=(const CsvSpillFile&) = delete;

    core::Failure init();
    core::Failure append(std::string_view bytes);
    // The bytes appended so far, written or not.
    uint64_t size() const { return written_ + buffer_.size(); }
    // The folder the file was made in (once init() succeeded).
    const std::string& directory() const { return directory_; }
    // Bytes [offset, offset + length) of what was appended, into `out`.
    core::Failure read(uint64_t offset, uint64_t length, std::string& out);

private:
    core::Failure writeBuffer();

    platform::FileHandle file_;
    std::string directory_;
    uint64_t written_ = 0;
    std::string buffer_;
};

} // namespace bso::parsers
