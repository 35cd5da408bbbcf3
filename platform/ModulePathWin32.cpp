#include "platform/ModulePath.h"

#include "platform/Win32Text.h"

#include <windows.h>

#include <string_view>

namespace bso::platform {

namespace {

// The first buffer is the classic path limit; a longer name doubles it, up
// to the longest path the system has.
constexpr DWORD kFirstNameChars = MAX_PATH;
constexpr DWORD kLongestNameChars = 32768;
constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";

} // namespace

std::string moduleFileOf(const void* address, int& error)
{
    error = 0;
    // The allocation that holds the address starts at its module's base,
    // which is the module's handle.
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(address, &region, sizeof region) == 0) {
        error = static_cast<int>(GetLastError());
        return {};
    }
    const auto module = static_cast<HMODULE>(region.AllocationBase);
    if (module == nullptr) {
        error = ERROR_MOD_NOT_FOUND;
        return {};
    }
    std::wstring name;
    for (DWORD size = kFirstNameChars; size <= kLongestNameChars; size *= 2) {
        name.assign(size, L'\0');
        const DWORD length = GetModuleFileNameW(module, name.data(), size);
        if (length == 0) {
            error = static_cast<int>(GetLastError());
            return {};
        }
        // A name that fills the buffer was cut.
        if (length < size) {
            name.resize(length);
            break;
        }
        name.clear();
    }
    if (name.empty()) {
        error = ERROR_INSUFFICIENT_BUFFER;
        return {};
    }
    // Long names may come in their long-path form; callers want a plain path.
    if (name.rfind(kLongPathPrefix, 0) == 0 && name.size() > kLongPathPrefix.size() + 1
        && name[kLongPathPrefix.size() + 1] == L':')
        name.erase(0, kLongPathPrefix.size());
    return win32::toUtf8(name.data(), name.size());
}

} // namespace bso::platform
