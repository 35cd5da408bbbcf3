/*
 * Takes a file from creation to its final name with plain POSIX calls. The flush has to come
 * before the rename, or a crash could leave the target's name on incomplete data. Failures come
 * back as errno values, which errorText and isNoSpace interpret.
 */
#include "platform/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bso::platform {

FileHandle createNewFile(const std::string& path, int& error)
{
    error = 0;
    // 0666 less the umask: what any new file of the user's gets.
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.isOpen())
        error = errno;
    return file;
}

// Leaves `error` untouched on success, as replaceFile and removeFile do, so its value counts only
// after false.
bool flushToDisk(const FileHandle& file, int& error)
{
    if (::fsync(static_cast<int>(file.native())) == 0)
        return true;
    error = errno;
    return false;
}

void startWriteBack(const FileHandle& file, uint64_t offset, uint64_t length)
{
#if defined(__linux__)
    ::sync_file_range(static_cast<int>(file.native()), static_cast<off64_t>(offset), static_cast<off64_t>(length),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

bool replaceFile(const std::string& from, const std::string& to, int& error)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

bool removeFile(const std::string& path, int& error)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

// A link whose target is gone gives ENOENT and counts as Missing; a refusal such as EACCES gives
// Other, so it does not pass for a free name.
PathKind pathKind(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISREG(info.st_mode))
        return PathKind::File;
    return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
}

std::string errorText(int error) { return std::strerror(error); }

// A used-up quota (EDQUOT) counts as a full disk.
bool isNoSpace(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

} // namespace bso::platform
