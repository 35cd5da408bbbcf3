#include "platform/TempStorage.h"

#include "platform/Win32Text.h"

#include <windows.h>

namespace bso::platform {

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A directory in its own right: not a file, and not a junction or symbolic
// link that could lead elsewhere.
bool isRealDirectory(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

} // namespace

std::string temporaryDirectory()
{
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        // The answer is the length written, or the size needed when the
        // buffer is too small (terminator included); 0 on failure.
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length);
    }
    while (buffer.size() > 1 && isSeparator(buffer.back()))
        buffer.pop_back();
    return win32::toUtf8(buffer.data(), buffer.size());
}

size_t maxPathLength()
{
    return MAX_PATH - 1;
}

bool createPrivateDirectory(const std::string& path, int& error)
{
    error = 0;
    std::wstring wide;
    if (!win32::nativePath(path, wide)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    if (CreateDirectoryW(wide.c_str(), nullptr))
        return true;
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) {
        error = static_cast<int>(code);
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = static_cast<int>(GetLastError());
        return false;
    }
    if (!isRealDirectory(attributes)) {
        error = ERROR_ALREADY_EXISTS;
        return false;
    }
    return true;
}

std::vector<std::string> ownedDirectories(const std::string& directory, std::string_view prefix)
{
    std::vector<std::string> names;
    std::wstring pattern;
    if (!win32::nativePath(directory + kPathSeparator + std::string(prefix) + "*", pattern))
        return names;
    WIN32_FIND_DATAW entry{};
    const HANDLE listing =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchLimitToDirectories, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    do {
        // The pattern also matches short (8.3) names: the long name is checked.
        const std::string name = win32::toUtf8(entry.cFileName, wcslen(entry.cFileName));
        if (name.compare(0, prefix.size(), prefix) == 0 && isRealDirectory(entry.dwFileAttributes))
            names.push_back(name);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return names;
}

bool freeSpace(const std::string& path, uint64_t& available, uint64_t& total)
{
    std::wstring wide;
    if (!win32::nativePath(path, wide))
        return false;
    ULARGE_INTEGER forCaller{}, size{};
    if (!GetDiskFreeSpaceExW(wide.c_str(), &forCaller, &size, nullptr))
        return false;
    available = forCaller.QuadPart;
    total = size.QuadPart;
    return true;
}

bool removeDirectory(const std::string& path)
{
    std::wstring wide;
    return win32::nativePath(path, wide) && RemoveDirectoryW(wide.c_str());
}

FileHandle createPrivateTemporaryFile(const std::string& path, int& error)
{
    error = 0;
    std::wstring wide;
    if (!win32::nativePath(path, wide)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return FileHandle();
    }
    // No sharing: nobody else can open it while it lives. Marked temporary,
    // so that its pages stay in memory where they can, and deleted when its
    // last handle closes, also when the process dies.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return FileHandle();
    }
    return FileHandle(reinterpret_cast<FileHandle::Native>(handle));
}

} // namespace bso::platform
