#include "parsers/csv/CsvIndexDirectory.h"

#include "platform/ProcessInfo.h"
#include "platform/TempStorage.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

namespace bso::parsers::detail {

namespace {

// Room left in a path for the directory and file names appended to it.
constexpr size_t kNameRoom = 80;

// Taken once per process, so that every index of the process shares one
// directory and a later process with the same id gets another one.
uint64_t processStamp()
{
    static const uint64_t stamp = platform::monotonicNanos();
    return stamp;
}

std::mutex& directoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Live references per directory. The index files have no names, so the
// directory is always empty and removing it would succeed while another
// index is between creating it and creating its file; counting prevents that.
std::map<std::string, int>& directoryUsers()
{
    static std::map<std::string, int> users;
    return users;
}

std::atomic<uint64_t> fileCounter{0};

} // namespace

bool acquireIndexDirectory(std::string& directory, std::string& error)
{
    const std::string temp = platform::temporaryDirectory();
    if (temp.empty() || temp.size() + kNameRoom > platform::maxPathLength()) {
        error = "Failed to get temp path";
        return false;
    }
    const std::string path = temp + platform::kPathSeparator + "bso_idx_" +
                             std::to_string(platform::processId()) + "_" + std::to_string(processStamp());

    std::lock_guard<std::mutex> lock(directoryMutex());
    int& users = directoryUsers()[path];
    if (users == 0) {
        int code = 0;
        if (!platform::createPrivateDirectory(path, code)) {
            directoryUsers().erase(path);
            error = "Failed to create index directory: " + std::to_string(code);
            return false;
        }
    }
    ++users;
    directory = path;
    return true;
}

void releaseIndexDirectory(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(directoryMutex());
    auto it = directoryUsers().find(directory);
    if (it == directoryUsers().end())
        return;
    if (--it->second > 0)
        return;
    directoryUsers().erase(it);
    // Fails quietly if something else was put there.
    platform::removeDirectory(directory);
}

uint64_t nextIndexFileNumber()
{
    return fileCounter.fetch_add(1);
}

platform::FileHandle createIndexFile(const std::string& directory, const char* prefix, std::string& path,
                                     int& code)
{
    constexpr int kCreateAttempts = 5;
    platform::FileHandle file;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        path = directory + platform::kPathSeparator + prefix + std::to_string(nextIndexFileNumber()) + ".bin";
        file = platform::createPrivateTemporaryFile(path, code);
        // Only a name already taken is worth another try.
        if (file.isOpen() || code != EEXIST)
            break;
    }
    return file;
}

} // namespace bso::parsers::detail
