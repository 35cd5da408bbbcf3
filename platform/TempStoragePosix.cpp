#include "platform/TempStorage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace bso::platform {

std::string temporaryDirectory()
{
    const char* configured = std::getenv("TMPDIR");
    if (configured != nullptr && configured[0] != '\0')
        return configured;
    return "/tmp";
}

size_t maxPathLength()
{
    return PATH_MAX - 1;
}

bool createPrivateDirectory(const std::string& path, int& error)
{
    error = 0;
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST) {
        error = errno;
        return false;
    }
    // The temporary directory is shared with other users: only a directory
    // this user owns, and not a link planted in its place, may be reused.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = EEXIST;
        return false;
    }
    return true;
}

std::vector<std::string> ownedDirectories(const std::string& directory, std::string_view prefix)
{
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        struct stat info {};
        const std::string path = directory + kPathSeparator + std::string(name);
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

bool freeSpace(const std::string& path, uint64_t& available, uint64_t& total)
{
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return false;
    available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    return true;
}

bool removeDirectory(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0;
}

FileHandle createPrivateTemporaryFile(const std::string& path, int& error)
{
    error = 0;
    FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isOpen()) {
        error = errno;
        return file;
    }
    // Without a name the file cannot be opened by anyone else, and the system
    // frees it when the last descriptor goes, also when the process dies.
    if (::unlink(path.c_str()) != 0) {
        error = errno;
        file.close();
        ::unlink(path.c_str());
    }
    return file;
}

} // namespace bso::platform
