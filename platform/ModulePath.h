// Locating the module file (shared library or executable) that holds code.
#pragma once

#include <string>

namespace bso::platform {

// The absolute path of the module file that contains `address`, or an empty
// string when the system cannot tell; `error` then holds the error number.
std::string moduleFileOf(const void* address, int& error);

} // namespace bso::platform
