/*
 * Converts text between UTF-8 and UTF-16 through the Windows API, measuring the output with a
 * first call and filling it with a second; nativePath builds on toWide and then prefixes long
 * absolute paths.
 */
#include "platform/Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace bso::platform::win32 {

bool toWide(const std::string& utf8, std::wstring& wide)
{
    wide.clear();
    if (utf8.empty())
        return true;
    if (utf8.size() > static_cast<size_t>(INT_MAX))
        return false;
    const int bytes = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, wide.data(), length) == length;
}

std::string toUtf8(const wchar_t* wide, size_t length)
{
    if (length == 0 || length > static_cast<size_t>(INT_MAX))
        return {};
    const int units = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

bool nativePath(const std::string& utf8, std::wstring& path)
{
    if (!toWide(utf8, path))
        return false;
    // MAX_PATH counts the terminating zero and size() does not: 259 units pass unchanged, 260 go
    // on to the prefix.
    if (path.size() < MAX_PATH)
        return true;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    const bool drive = path.size() > 2 && path[1] == L':' && path[2] == L'\\';
    const bool unc = path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\?\\", 0) != 0;
    if (drive)
        path.insert(0, L"\\\\?\\");
    else if (unc)
        path.replace(0, 2, L"\\\\?\\UNC\\");
    return true;
}

} // namespace bso::platform::win32
