// Paths and texts between the engines' UTF-8 and the wide strings of the
// Windows API. Private to the Windows platform layer.
#pragma once

#include <cstddef>
#include <string>

namespace bso::platform::win32 {

// The wide form of a UTF-8 text; false when its bytes are not UTF-8.
bool toWide(const std::string& utf8, std::wstring& wide);
// The UTF-8 form of `length` wide characters (unpaired surrogates become
// U+FFFD, as the system converts them).
std::string toUtf8(const wchar_t* wide, size_t length);

// The wide path to hand to CreateFileW and its kin. An absolute path too
// long for the classic limit (MAX_PATH) gets the long-path prefix, "\\?\"
// or "\\?\UNC\", with its separators made backslashes, so that it opens
// too; others go as they are. False when the path is not UTF-8.
bool nativePath(const std::string& utf8, std::wstring& path);

} // namespace bso::platform::win32
