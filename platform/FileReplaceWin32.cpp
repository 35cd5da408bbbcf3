/*
 * Runs the create, flush and rename steps through the wide-character Windows calls. Each path goes
 * through win32::nativePath first, and one that cannot be converted fails before the system is
 * asked. A handle from createNewFile has to be flushed and then closed before replaceFile, because
 * its sharing mode keeps the file from being renamed while it is open.
 */
#include "platform/FileReplace.h"

#include "platform/Win32Text.h"

#include <windows.h>

namespace bso::platform {

namespace {

// Has to run straight after the failed call: a later system call may overwrite the thread's error
// number.
int lastError() { return static_cast<int>(GetLastError()); }

} // namespace

FileHandle createNewFile(const std::string& path, int& error)
{
    error = 0;
    std::wstring wide;
    if (!win32::nativePath(path, wide)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return FileHandle();
    }
    // Shared for reading only: nothing else writes it while it is made, and
    // the rename over the target needs no other handle open on it.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return FileHandle();
    }
    return FileHandle(reinterpret_cast<FileHandle::Native>(handle));
}

// FlushFileBuffers needs a handle with write access, which createNewFile asks for.
bool flushToDisk(const FileHandle& file, int& error)
{
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(file.native())))
        return true;
    error = lastError();
    return false;
}

void startWriteBack(const FileHandle&, uint64_t, uint64_t)
{
    // Windows writes a file's cache back on its own schedule; FlushFileBuffers
    // at the end waits for what is left.
}

bool replaceFile(const std::string& from, const std::string& to, int& error)
{
    std::wstring wideFrom, wideTo;
    if (!win32::nativePath(from, wideFrom) || !win32::nativePath(to, wideTo)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    // Write-through holds the call back until the move is on the disk. Without
    // MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy, which would
    // not be atomic.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = lastError();
    return false;
}

bool removeFile(const std::string& path, int& error)
{
    std::wstring wide;
    if (!win32::nativePath(path, wide)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    if (DeleteFileW(wide.c_str()))
        return true;
    error = lastError();
    return false;
}

PathKind pathKind(const std::string& path)
{
    std::wstring wide;
    if (!win32::nativePath(path, wide))
        return PathKind::Other;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Only the two not-found errors count as absence; a refusal such as ERROR_ACCESS_DENIED gives
    // Other.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Other;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Directory;
    return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::Other : PathKind::File;
}

std::string errorText(int error)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast of a
    // pointer to a pointer; LocalFree has to release it. Inserts such as %1 stay in the text,
    // since no arguments are passed for them.
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return "System error " + std::to_string(error);
    std::string utf8 = win32::toUtf8(text, length);
    LocalFree(text);
    // The system's text ends in a line break.
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == '.'))
        utf8.pop_back();
    // "Access is denied." with its line break comes out as "Access is denied".
    return utf8;
}

// writeAt reports a write that makes no progress as ERROR_DISK_FULL, so that case counts here too.
bool isNoSpace(int error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
}

} // namespace bso::platform
