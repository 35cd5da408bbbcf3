#include "platform/FileAccess.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bso::platform {

namespace {

FileStamp stampFromStat(const struct stat& info)
{
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<uint64_t>(info.st_size);
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

// Offsets beyond off_t cannot be addressed; report them as invalid arguments.
bool offsetFits(uint64_t offset, size_t length)
{
    constexpr uint64_t maxOffset = static_cast<uint64_t>(INT64_MAX);
    return offset <= maxOffset && length <= maxOffset - offset;
}

// The descriptor of an open handle.
int descriptorOf(const FileHandle& file)
{
    return static_cast<int>(file.native());
}

} // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        close();
        native_ = other.release();
    }
    return *this;
}

void FileHandle::close()
{
    if (native_ != kInvalid) {
        // A failed close of a descriptor that was only read or whose data is
        // disposable loses nothing; the descriptor is gone either way.
        ::close(static_cast<int>(native_));
        native_ = kInvalid;
    }
}

FileHandle::Native FileHandle::release()
{
    const Native native = native_;
    native_ = kInvalid;
    return native;
}

bool isBadOffset(int error)
{
    return error == EINVAL;
}

bool isNameTaken(int error)
{
    return error == EEXIST;
}

FileHandle openForSharedRead(const std::string& path, int& error)
{
    error = 0;
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a
    // FIFO; such files are refused below anyway.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) {
        error = errno;
        return file;
    }
    struct stat info {};
    if (::fstat(descriptorOf(file), &info) != 0) {
        error = errno;
        file.close();
        return file;
    }
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        file.close();
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
        file.close();
        return file;
    }
    const int flags = ::fcntl(descriptorOf(file), F_GETFL);
    if (flags == -1 || ::fcntl(descriptorOf(file), F_SETFL, flags & ~O_NONBLOCK) == -1) {
        error = errno;
        file.close();
    }
    return file;
}

bool stampOf(const FileHandle& file, FileStamp& stamp, int& error)
{
    struct stat info {};
    if (!file.isOpen()) {
        error = EBADF;
        return false;
    }
    if (::fstat(descriptorOf(file), &info) != 0) {
        error = errno;
        return false;
    }
    stamp = stampFromStat(info);
    error = 0;
    return true;
}

bool stampOfPath(const std::string& path, FileStamp& stamp, int& error)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return false;
    }
    stamp = stampFromStat(info);
    error = 0;
    return true;
}

bool readAt(const FileHandle& file, uint64_t offset, char* buffer, size_t length, size_t& bytesRead,
            int& error)
{
    bytesRead = 0;
    error = 0;
    if (!file.isOpen()) {
        error = EBADF;
        return false;
    }
    if (!offsetFits(offset, length)) {
        error = EINVAL;
        return false;
    }
    while (bytesRead < length) {
        // pread may return fewer bytes than asked (signals, huge requests);
        // 0 means the end of the file.
        const size_t want = std::min<size_t>(length - bytesRead, 1u << 30);
        const ssize_t got = ::pread(descriptorOf(file), buffer + bytesRead, want,
                                    static_cast<off_t>(offset + bytesRead));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (got == 0)
            break;
        bytesRead += static_cast<size_t>(got);
    }
    return true;
}

bool writeAt(const FileHandle& file, uint64_t offset, const char* data, size_t length, int& error)
{
    error = 0;
    if (!file.isOpen()) {
        error = EBADF;
        return false;
    }
    if (!offsetFits(offset, length)) {
        error = EINVAL;
        return false;
    }
    size_t written = 0;
    while (written < length) {
        const size_t want = std::min<size_t>(length - written, 1u << 30);
        const ssize_t put = ::pwrite(descriptorOf(file), data + written, want,
                                     static_cast<off_t>(offset + written));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (put == 0) {
            // No progress and no error: the device is full in all but name.
            error = ENOSPC;
            return false;
        }
        written += static_cast<size_t>(put);
    }
    return true;
}

} // namespace bso::platform
