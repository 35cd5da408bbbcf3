#include "platform/FileAccess.h"

#include "platform/Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace bso::platform {

namespace {

// The most one ReadFile or WriteFile call is asked to move (they count in
// DWORDs); longer transfers loop.
constexpr size_t kMaxTransfer = size_t(1) << 30;
// FILETIME counts 100 ns steps from 1601-01-01; stamps count nanoseconds
// from 1970-01-01.
constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000LL;
constexpr int64_t kNanosPerFileTimeStep = 100;

HANDLE handleOf(const FileHandle& file)
{
    return reinterpret_cast<HANDLE>(file.native());
}

int lastErrorNumber()
{
    return static_cast<int>(GetLastError());
}

int64_t unixNanos(const FILETIME& time)
{
    const uint64_t steps = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (static_cast<int64_t>(steps) - kFileTimeAtUnixEpoch) * kNanosPerFileTimeStep;
}

FileStamp stampFromInformation(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modifiedNs = unixNanos(info.ftLastWriteTime);
    return stamp;
}

// Offsets beyond a signed 64-bit file position cannot be addressed.
bool offsetFits(uint64_t offset, size_t length)
{
    constexpr uint64_t maxOffset = static_cast<uint64_t>(INT64_MAX);
    return offset <= maxOffset && length <= maxOffset - offset;
}

// The position of one transfer: a synchronous handle reads and writes at
// the OVERLAPPED offset, whatever its file pointer says.
OVERLAPPED at(uint64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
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
        // As on POSIX, a failed close loses nothing this layer could keep.
        CloseHandle(reinterpret_cast<HANDLE>(native_));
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
    return error == ERROR_NEGATIVE_SEEK || error == ERROR_INVALID_PARAMETER;
}

bool isNameTaken(int error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

FileHandle openForSharedRead(const std::string& path, int& error)
{
    error = 0;
    std::wstring wide;
    if (!win32::nativePath(path, wide)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return FileHandle();
    }
    // Sharing read, write and delete lets other programs go on writing,
    // renaming and deleting the file while it is shown. A directory cannot
    // be opened this way (ERROR_ACCESS_DENIED).
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastErrorNumber();
        return FileHandle();
    }
    FileHandle file(reinterpret_cast<FileHandle::Native>(handle));
    // Pipes, consoles and devices could block a read: only disk files pass.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        error = ERROR_INVALID_PARAMETER;
        file.close();
    }
    return file;
}

bool stampOf(const FileHandle& file, FileStamp& stamp, int& error)
{
    if (!file.isOpen()) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(file), &info)) {
        error = lastErrorNumber();
        return false;
    }
    stamp = stampFromInformation(info);
    error = 0;
    return true;
}

bool stampOfPath(const std::string& path, FileStamp& stamp, int& error)
{
    std::wstring wide;
    if (!win32::nativePath(path, wide)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    // Asking for attributes only, sharing everything: the file's users are
    // not disturbed, and a directory answers too.
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastErrorNumber();
        return false;
    }
    const FileHandle file(reinterpret_cast<FileHandle::Native>(handle));
    return stampOf(file, stamp, error);
}

bool readAt(const FileHandle& file, uint64_t offset, char* buffer, size_t length, size_t& bytesRead, int& error)
{
    bytesRead = 0;
    error = 0;
    if (!file.isOpen()) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!offsetFits(offset, length)) {
        error = ERROR_NEGATIVE_SEEK;
        return false;
    }
    while (bytesRead < length) {
        // A read may return fewer bytes than asked; none, or the end-of-file
        // error, means the end of the file.
        const auto want = static_cast<DWORD>(std::min(length - bytesRead, kMaxTransfer));
        OVERLAPPED position = at(offset + bytesRead);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), buffer + bytesRead, want, &got, &position)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            error = static_cast<int>(code);
            return false;
        }
        if (got == 0)
            break;
        bytesRead += got;
    }
    return true;
}

bool writeAt(const FileHandle& file, uint64_t offset, const char* data, size_t length, int& error)
{
    error = 0;
    if (!file.isOpen()) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!offsetFits(offset, length)) {
        error = ERROR_NEGATIVE_SEEK;
        return false;
    }
    size_t written = 0;
    while (written < length) {
        const auto want = static_cast<DWORD>(std::min(length - written, kMaxTransfer));
        OVERLAPPED position = at(offset + written);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), data + written, want, &put, &position)) {
            error = lastErrorNumber();
            return false;
        }
        if (put == 0) {
            // No progress and no error: the disk is full in all but name.
            error = ERROR_DISK_FULL;
            return false;
        }
        written += put;
    }
    return true;
}

} // namespace bso::platform
