// Reading and writing files by absolute offset, and what the system knows about
// an open file. The CSV engine reads its source files and writes its index
// files through these calls only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bso::platform {

// An open file. Owns the system's handle for it (a POSIX descriptor, or a
// Windows HANDLE held as an integer) and closes it when destroyed; move only.
class FileHandle {
public:
    using Native = intptr_t;
    // What both systems use for "no file": -1, INVALID_HANDLE_VALUE.
    static constexpr Native kInvalid = -1;

    FileHandle() = default;
    explicit FileHandle(Native native) : native_(native) {}
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const { return native_ != kInvalid; }
    Native native() const { return native_; }
    void close();

private:
    Native release();
    Native native_ = kInvalid;
};

// Error numbers are the system's own: errno values on POSIX, GetLastError()
// values on Windows. The few the engines tell apart are asked for by kind.
// The error of a read or write at an offset the system cannot address.
bool isBadOffset(int error);
// The error of creating a file or directory whose name is taken.
bool isNameTaken(int error);

// What identifies a file's content: which file it is (device and inode; on
// Windows the volume serial number and file index), how long it is and when
// it was last written, in nanoseconds since the Unix epoch.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;

    bool sameFile(const FileStamp& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileStamp&) const = default;
};

// Opens an existing regular file for reading, from a UTF-8 path. Others may
// go on writing, renaming or deleting it. Directories (EISDIR; on Windows
// ERROR_ACCESS_DENIED, as the system refuses them) and other non-regular
// files (EINVAL, ERROR_INVALID_PARAMETER) are refused, so that a pipe can
// never block the caller. On failure the handle is closed and `error` holds
// the system's error number.
FileHandle openForSharedRead(const std::string& path, int& error);

// The stamp of an open file, or of whatever the path names now (following
// symbolic links). False with the system's error number in `error` when it
// cannot tell.
bool stampOf(const FileHandle& file, FileStamp& stamp, int& error);
bool stampOfPath(const std::string& path, FileStamp& stamp, int& error);

// Reads up to `length` bytes at `offset`, repeating short reads until the
// length is reached or the file ends; `bytesRead` says how many arrived.
// False only on a system error (its number in `error`).
bool readAt(const FileHandle& file, uint64_t offset, char* buffer, size_t length, size_t& bytesRead,
            int& error);

// Writes all `length` bytes at `offset`, repeating short writes.
bool writeAt(const FileHandle& file, uint64_t offset, const char* data, size_t length, int& error);

} // namespace bso::platform
