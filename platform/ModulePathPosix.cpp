#include "platform/ModulePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace bso::platform {

std::string moduleFileOf(const void* address, int& error)
{
    error = 0;
    Dl_info info{};
    // dladdr reports failure as 0 and sets no errno; ENOENT stands for
    // "no module holds this address".
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        error = ENOENT;
        return {};
    }
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) {
        error = errno;
        return {};
    }
    return resolved;
}

} // namespace bso::platform
