#include "parsers/csv/index/CsvIndexDirectory.h"

#include "parsers/csv/index/CsvRecordIndex.h"
#include "platform/ProcessInfo.h"
#include "platform/TempStorage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace bso::parsers::detail {

namespace {

// Room left in a path for the directory and file names appended to it.
constexpr size_t kNameRoom = 80;
// An index directory is named for its process: prefix, process id, "_",
// process stamp.
constexpr std::string_view kDirectoryPrefix = "bso_idx_";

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
std::atomic<uint64_t> freeSpaceFloorForTesting {0};

std::string gibText(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    return text;
}

// The process id in an index directory's name, or -1 when the name is not
// one (digits, "_", digits after the prefix).
int64_t processOf(std::string_view name)
{
    name.remove_prefix(kDirectoryPrefix.size());
    const size_t split = name.find('_');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 18
               && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (split == std::string_view::npos || !digits(name.substr(0, split)) || !digits(name.substr(split + 1)))
        return -1;
    return std::stoll(std::string(name.substr(0, split)));
}

// Removes the index directories that processes of this user left when they
// were killed: those of processes no longer running. Their index files had
// no names, so they are empty; one that is not is left alone.
void sweepStaleDirectories(const std::string& temp, const std::string& own)
{
    for (const std::string& name : platform::ownedDirectories(temp, kDirectoryPrefix)) {
        const int64_t pid = processOf(name);
        const std::string path = temp + platform::kPathSeparator + name;
        if (pid < 0 || path == own)
            continue;
        // A directory of this process id but another stamp is an earlier
        // process's that had the same id.
        if (pid == platform::processId() || !platform::processExists(pid))
            platform::removeDirectory(path);
    }
}

} // namespace

core::Result<std::string> acquireIndexDirectory()
{
    const std::string temp = platform::temporaryDirectory();
    if (temp.empty() || temp.size() + kNameRoom > platform::maxPathLength())
        return core::Failure{core::FailureKind::Io, "Failed to get temp path"};
    const std::string path = temp + platform::kPathSeparator + std::string(kDirectoryPrefix)
                             + std::to_string(platform::processId()) + "_" + std::to_string(processStamp());

    std::lock_guard<std::mutex> lock(directoryMutex());
    int& users = directoryUsers()[path];
    if (users == 0) {
        int code = 0;
        if (!platform::createPrivateDirectory(path, code)) {
            directoryUsers().erase(path);
            return core::Failure{core::FailureKind::Io, "Failed to create index directory: " + std::to_string(code)};
        }
        sweepStaleDirectories(temp, path);
    }
    ++users;
    return path;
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
        if (file.isOpen() || !platform::isNameTaken(code))
            break;
    }
    return file;
}

core::Failure leaveFreeSpace(const std::string& directory, uint64_t bytes, const char* work)
{
    uint64_t available = 0, total = 0;
    if (!platform::freeSpace(directory, available, total))
        return {};
    const uint64_t testFloor = freeSpaceFloorForTesting;
    const uint64_t floor = testFloor != 0
        ? testFloor
        : std::max(CsvRecordIndex::kMinFreeBytes, total / 100 * CsvRecordIndex::kMinFreePercent);
    if (available >= floor && available - floor >= bytes)
        return {};
    return {core::FailureKind::Io,
            std::string(work) + " stopped: the temporary folder has less than " + gibText(floor) + " free"};
}

void setFreeSpaceFloorForTesting(uint64_t bytes) { freeSpaceFloorForTesting = bytes; }

} // namespace bso::parsers::detail
