/*
 * Saves through a part file that replaces the target only on commit. create() checks the target
 * and opens the part file, write() gathers bytes in a buffer that is flushed at a running offset,
 * and commit() flushes the rest before the rename. A writer that fills the part file itself calls
 * handOver() first, after which write() refuses bytes and commit() only renames. Until a commit
 * succeeds, abandon(), which the destructor also calls, removes the part file.
 */
#include "export/SaveTarget.h"

#include "platform/FileReplace.h"
#include "platform/TempStorage.h"

#include <atomic>

namespace bso::exporting {

namespace {

// Bytes gathered before a write reaches the system.
constexpr size_t kBufferBytes = size_t(1) << 20;
// Bytes written between two requests that the disk start on them.
constexpr uint64_t kWriteBackBytes = uint64_t(32) << 20;
// Names tried for the part file before giving up on a folder full of them.
constexpr int kPartNameTries = 100;

// Shared by all saves in the process, and atomic so that saves on different threads draw different
// numbers.
std::atomic<uint64_t> partCounter {0};

// The folder of a path ("." for a bare name) and the name in it.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos)
        return {".", path};
    // For "/a.csv" the separator is at 0 and the folder must stay "/", since cutting before it
    // would leave an empty name.
    return {separator == 0 ? path.substr(0, 1) : path.substr(0, separator), path.substr(separator + 1)};
}

// Compares the files' stamps rather than their paths, so another spelling or a link to a held file
// is found too. A target that cannot be stamped, such as one that does not exist yet, counts as
// not held.
bool isHeld(const std::string& target, const std::vector<std::string>& heldFiles)
{
    platform::FileStamp targetStamp;
    int error = 0;
    if (!platform::stampOfPath(target, targetStamp, error))
        return false;
    for (const std::string& held : heldFiles) {
        platform::FileStamp heldStamp;
        if (platform::stampOfPath(held, heldStamp, error) && heldStamp.sameFile(targetStamp))
            return true;
    }
    return false;
}

core::Failure refused(std::string text) { return {core::FailureKind::InvalidInput, std::move(text)}; }

} // namespace

core::Result<std::unique_ptr<SaveTarget>> SaveTarget::create(const std::string& target,
                                                             const std::vector<std::string>& heldFiles)
{
    if (target.empty() || target.find('\0') != std::string::npos)
        return refused("No file to save to");
    const auto [folder, name] = splitPath(target);
    if (name.empty())
        return refused("No file name in " + target);
    if (platform::pathKind(folder) != platform::PathKind::Directory)
        return refused("The folder " + folder + " does not exist");
    switch (platform::pathKind(target)) {
    case platform::PathKind::Directory:
        return refused(target + " is a folder");
    case platform::PathKind::Other:
        return refused(target + " is not a file that can be replaced");
    case platform::PathKind::File:
    case platform::PathKind::Missing:
        break;
    }
    if (isHeld(target, heldFiles))
        return refused(target + " is open in the viewer and cannot be saved over");

    // The part file sits beside the target, under the target's name hidden.
    const std::string prefix = target.substr(0, target.size() - name.size()) + "." + name + ".";
    // The prefix keeps the target's own folder part, so "out/a.csv" gives "out/.a.csv.1.part" when
    // the counter draws 1. A name already taken, perhaps left by another process, costs one
    // attempt and the next number is tried.
    for (int attempt = 0; attempt < kPartNameTries; ++attempt) {
        const std::string part = prefix + std::to_string(++partCounter) + ".part";
        int error = 0;
        platform::FileHandle file = platform::createNewFile(part, error);
        if (file.isOpen())
            return std::unique_ptr<SaveTarget>(new SaveTarget(target, part, std::move(file)));
        // Any other error would meet the next name as well, so it ends the loop at once.
        if (!platform::isNameTaken(error))
            return core::Failure {core::FailureKind::Io,
                                  "Cannot write in the folder " + folder + ": " + platform::errorText(error)};
    }
    return core::Failure {core::FailureKind::Io, "Cannot find a free name for the file being saved in " + folder};
}

SaveTarget::SaveTarget(std::string target, std::string part, platform::FileHandle file)
    : target_(std::move(target))
    , part_(std::move(part))
    , file_(std::move(file))
{
    buffer_.reserve(kBufferBytes);
}

SaveTarget::~SaveTarget() { abandon(); }

core::Failure SaveTarget::writeFailure(const char* what, int error) const
{
    const std::string reason = platform::isNoSpace(error)
        ? "the disk is full or the file is too large (" + platform::errorText(error) + ")"
        : platform::errorText(error);
    return {core::FailureKind::Io, std::string(what) + " " + target_ + " failed: " + reason};
}

core::Failure SaveTarget::write(std::string_view bytes)
{
    // After a hand-over another writer owns the part file's content, and after a commit or abandon
    // there is no part file to write to.
    if (done_ || handedOver_)
        return {core::FailureKind::InvalidInput, "The file being saved is closed"};
    // The comparison is strict, so the buffer stays below its reserved size and appending does not
    // reallocate it.
    if (buffer_.size() + bytes.size() < kBufferBytes) {
        buffer_ += bytes;
        return {};
    }
    // The gathered bytes go out first, because a large piece written directly must land after
    // them.
    if (core::Failure flushed = flushBuffer(); flushed.failed())
        return flushed;
    // A piece as large as the buffer goes to the file without a copy.
    if (bytes.size() >= kBufferBytes)
        return writeOut(bytes);
    buffer_ += bytes;
    return {};
}

core::Failure SaveTarget::flushBuffer()
{
    if (buffer_.empty())
        return {};
    core::Failure written = writeOut(buffer_);
    buffer_.clear();
    return written;
}

core::Failure SaveTarget::writeOut(std::string_view bytes)
{
    int error = 0;
    if (!platform::writeAt(file_, offset_, bytes.data(), bytes.size(), error))
        return writeFailure("Writing", error);
    // Advances only after a successful write, so it is both the next write position and the count
    // of bytes in the file.
    offset_ += bytes.size();
    // The disk starts on what is written while the rest is made, so the
    // flush at the end waits for little.
    if (offset_ - writtenBack_ >= kWriteBackBytes) {
        // Covers just the range since the last request: with 40 MiB written and 32 MiB already
        // requested, nothing happens until the offset reaches 64 MiB.
        platform::startWriteBack(file_, writtenBack_, offset_ - writtenBack_);
        writtenBack_ = offset_;
    }
    return {};
}

void SaveTarget::handOver()
{
    // Nothing is flushed here, so the hand-over belongs before any write(); bytes still in the
    // buffer would not reach the file.
    file_.close();
    handedOver_ = true;
}

core::Failure SaveTarget::commit()
{
    if (done_)
        return {core::FailureKind::InvalidInput, "The file was saved or dropped already"};
    if (!handedOver_) {
        // A failure here or below leaves done_ false, so the destructor still removes the part
        // file.
        if (core::Failure flushed = flushBuffer(); flushed.failed())
            return flushed;
        int error = 0;
        // The flush precedes the rename so that the target's name never refers to content the disk
        // has not been asked to keep.
        if (!platform::flushToDisk(file_, error))
            return writeFailure("Writing", error);
        file_.close();
    }
    int error = 0;
    if (!platform::replaceFile(part_, target_, error))
        return writeFailure("Putting the saved file in place as", error);
    // Set only once the rename has succeeded; from then on abandon() does nothing and a second
    // commit() is refused.
    done_ = true;
    return {};
}

void SaveTarget::abandon()
{
    if (done_)
        return;
    // Set first, so repeated calls, including the destructor's, return early and later writes are
    // refused.
    done_ = true;
    file_.close();
    // The error is dropped: abandon() returns nothing and also runs during destruction, where no
    // caller could act on it.
    int error = 0;
    platform::removeFile(part_, error);
}

} // namespace bso::exporting
