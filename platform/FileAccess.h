// Reading and writing files by absolute offset, and what the system knows about
// an open file. The CSV engine reads its source files and writes its index
// files through these calls only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bso::platform {

// An open file. Owns its descriptor and closes it when destroyed; move only.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : descriptor_(descriptor) {}
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept : descriptor_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int native() const { return descriptor_; }
    void close();

private:
    int release();
    int descriptor_ = -1;
};

// What identifies a file's content: which file it is (device and inode), how
// long it is and when it was last written, in nanoseconds since the epoch.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;

    bool sameFile(const FileStamp& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileStamp&) const = default;
};

// Opens an existing regular file for reading. Others may go on writing,
// renaming or deleting it. Directories (EISDIR) and other non-regular files
// (EINVAL) are refused, so that a pipe can never block the caller.
// On failure the handle is closed and `error` holds the errno value.
FileHandle openForSharedRead(const std::string& path, int& error);

// The stamp of an open file, or of whatever the path names now (following
// symbolic links). False with the errno value in `error` when the system
// cannot tell.
bool stampOf(const FileHandle& file, FileStamp& stamp, int& error);
bool stampOfPath(const std::string& path, FileStamp& stamp, int& error);

// Reads up to `length` bytes at `offset`, repeating short reads until the
// length is reached or the file ends; `bytesRead` says how many arrived.
// False only on a system error (errno in `error`).
bool readAt(const FileHandle& file, uint64_t offset, char* buffer, size_t length, size_t& bytesRead,
            int& error);

// Writes all `length` bytes at `offset`, repeating short writes.
bool writeAt(const FileHandle& file, uint64_t offset, const char* data, size_t length, int& error);

} // namespace bso::platform
