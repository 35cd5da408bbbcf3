/*
 * Stores one offset per block of records in a temporary file, behind an encoded header, and finds
 * it again by block number. create() sets up the directory and the file, add() buffers offsets and
 * flushes them in batches, and offset() searches the buffers in memory before it reads a window
 * from disk. The header is written and verified by separate calls, so a caller has to flush before
 * writing a header that counts those blocks. Problems come back as failure values, and no failed
 * state is kept here.
 */
#include "parsers/csv/index/CsvIndexBlocks.h"

#include "parsers/csv/index/CsvIndexDirectory.h"
#include "parsers/csv/index/CsvLittleEndian.h"
#include "platform/TempStorage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace bso::parsers {

using detail::getLE;
using detail::putLE;

namespace detail {

void encodeIndexHeader(const CsvIndexHeader& header, char* out)
{
    std::memset(out, 0, CsvRecordIndex::kHeaderBytes);
    std::memcpy(out, header.magic, sizeof header.magic);
    putLE(out + 8, header.headerSize, 4);
    putLE(out + 12, header.version, 4);
    putLE(out + 16, header.headerStart, 8);
    putLE(out + 24, header.headerEnd, 8);
    putLE(out + 32, header.dataRecordCount, 8);
    putLE(out + 40, header.columnCount, 4);
    out[44] = header.delimiter;
    out[45] = static_cast<char>(header.hasBom);
    out[46] = static_cast<char>(header.complete);
    // Takes bytes 47 to 50, right after the three single-byte fields, so the reserved bytes start
    // at 51. Writing byte by byte makes the odd offset harmless.
    putLE(out + 47, header.recordsPerBlock, 4);
    std::memcpy(out + 51, header.reserved, sizeof header.reserved);
}

std::optional<CsvIndexHeader> decodeIndexHeader(const char* bytes, size_t size)
{
    const CsvIndexHeader expected;
    if (size < CsvRecordIndex::kHeaderBytes || std::memcmp(bytes, expected.magic, sizeof expected.magic) != 0
        || getLE(bytes + 8, 4) != expected.headerSize || getLE(bytes + 12, 4) != expected.version
        || getLE(bytes + 47, 4) == 0)
        return std::nullopt;
    CsvIndexHeader header;
    header.headerStart = getLE(bytes + 16, 8);
    header.headerEnd = getLE(bytes + 24, 8);
    header.dataRecordCount = getLE(bytes + 32, 8);
    header.columnCount = static_cast<uint32_t>(getLE(bytes + 40, 4));
    header.delimiter = bytes[44];
    header.hasBom = static_cast<uint8_t>(bytes[45]);
    header.complete = static_cast<uint8_t>(bytes[46]);
    header.recordsPerBlock = static_cast<uint32_t>(getLE(bytes + 47, 4));
    std::memcpy(header.reserved, bytes + 51, sizeof header.reserved);
    return header;
}

} // namespace detail

namespace {

constexpr uint64_t kHeaderBytes = CsvRecordIndex::kHeaderBytes;
constexpr uint64_t kOffsetBytes = CsvRecordIndex::kOffsetBytes;
constexpr const char* kNoFileText = "Invalid index file handle";
constexpr const char* kSpanReadText = "ReadFile failed during span read";

std::atomic<size_t> recordsPerBlockForTesting{0};
std::atomic<size_t> headBlocksForTesting{0};
std::atomic<size_t> windowBlocksForTesting{0};
std::atomic<size_t> flushBlocksForTesting{0};

size_t orDefault(const std::atomic<size_t>& forTesting, size_t constant)
{
    // One load serves both the test and the result, so a change in between cannot return zero.
    const size_t value = forTesting;
    return value != 0 ? value : constant;
}

core::Failure ioFailure(std::string text)
{
    return {core::FailureKind::Io, std::move(text)};
}

} // namespace

void CsvIndexBlocks::setFreeSpaceFloorForTesting(uint64_t bytes) { detail::setFreeSpaceFloorForTesting(bytes); }

void CsvIndexBlocks::setBlockCountsForTesting(size_t recordsPerBlock, size_t headBlocks, size_t windowBlocks,
                                              size_t flushBlocks)
{
    recordsPerBlockForTesting = recordsPerBlock;
    headBlocksForTesting = headBlocks;
    windowBlocksForTesting = windowBlocks;
    flushBlocksForTesting = flushBlocks;
}

void CsvIndexBlocks::close()
{
    // Closed before its directory is released. The path is cleared below, so that calling close()
    // again does not release the directory twice.
    file_.close(); // the file has no name: closing it frees it
    if (!directoryPath_.empty()) {
        detail::releaseIndexDirectory(directoryPath_);
        directoryPath_.clear();
    }
}

// Starts over on a new file: whatever was held is let go first, then the counts, buffers and space
// check are reset. Each failure past the acquired directory calls close(), which gives the
// directory back.
core::Failure CsvIndexBlocks::create()
{
    close();
    filePath_.clear();
    // The test settings are copied once here, so changing them later does not disturb an index
    // already in use.
    recordsPerBlock_ = orDefault(recordsPerBlockForTesting, CsvRecordIndex::kRecordsPerBlock);
    headBlocks_ = orDefault(headBlocksForTesting, CsvRecordIndex::kHeadBlocks);
    windowBlocks_ = orDefault(windowBlocksForTesting, CsvRecordIndex::kWindowBlocks);
    flushBlocks_ = orDefault(flushBlocksForTesting, CsvRecordIndex::kFlushBlocks);
    blockCount_ = 0;
    head_.clear();
    pending_.clear();
    window_.clear();
    nextSpaceCheck_ = 0;

    core::Result<std::string> directory = detail::acquireIndexDirectory();
    if (!directory)
        return directory.failure();
    directoryPath_ = directory.value();
    // Looked at before the file is created, but after the directory is acquired, because the check
    // goes by its path. nextSpaceCheck_ stays 0, so the first flush checks again.
    if (core::Failure failed = leaveFreeSpace(CsvRecordIndex::kSpaceCheckBytes); failed.failed()) {
        close();
        return failed;
    }
    int code = 0;
    std::string path;
    file_ = detail::createIndexFile(directoryPath_, "bso_idx_", path, code);
    if (!file_.isOpen()) {
        close();
        return ioFailure("Failed to create temporary index file: " + std::to_string(code));
    }
    filePath_ = path;
    return {};
}

core::Failure CsvIndexBlocks::leaveFreeSpace(uint64_t bytes) const
{
    return detail::leaveFreeSpace(directoryPath_, bytes, "Indexing");
}

// Appends the offset of the next block, whose number is the count before the call. A failure
// reported here comes from writing the batch; the offset itself is already counted and stays in
// pending_.
core::Failure CsvIndexBlocks::add(uint64_t offset)
{
    // Filled from block 0 without gaps, so the index into head_ is the block number.
    if (head_.size() < headBlocks_)
        head_.push_back(offset);
    pending_.push_back(offset);
    ++blockCount_;
    return pending_.size() >= flushBlocks_ ? flush() : core::Failure{};
}

core::Failure CsvIndexBlocks::flush()
{
    if (pending_.empty())
        return {};
    if (!file_.isOpen())
        return ioFailure(kNoFileText);
    // The pending offsets are the last ones counted: with 10 blocks of which 4 are pending, the
    // batch starts at block 6.
    const uint64_t firstPending = blockCount_ - pending_.size();
    const uint64_t end = kHeaderBytes + kOffsetBytes * blockCount_;
    if (end >= nextSpaceCheck_) {
        // Checks room for everything up to the next check rather than for this batch alone, so
        // most flushes skip the question.
        if (core::Failure failed = leaveFreeSpace(CsvRecordIndex::kSpaceCheckBytes); failed.failed())
            return failed;
        nextSpaceCheck_ = end + CsvRecordIndex::kSpaceCheckBytes;
    }
    std::string bytes(pending_.size() * kOffsetBytes, '\0');
    for (size_t i = 0; i < pending_.size(); ++i)
        putLE(&bytes[i * kOffsetBytes], pending_[i], kOffsetBytes);
    int code = 0;
    if (!platform::writeAt(file_, kHeaderBytes + kOffsetBytes * firstPending, bytes.data(), bytes.size(), code))
        return ioFailure("Failed to write spans to index file");
    // Reached only after a successful write. On failure the offsets remain, and offset() can still
    // find them.
    pending_.clear();
    return {};
}

core::Failure CsvIndexBlocks::writeHeader(const CsvIndexHeader& header)
{
    if (!file_.isOpen())
        return ioFailure(kNoFileText);
    char bytes[kHeaderBytes];
    detail::encodeIndexHeader(header, bytes);
    int code = 0;
    if (!platform::writeAt(file_, 0, bytes, sizeof bytes, code))
        return ioFailure("Failed to write index header");
    return {};
}

core::Failure CsvIndexBlocks::verifyHeader(const CsvIndexHeader& header)
{
    char bytes[kHeaderBytes];
    size_t got = 0;
    int code = 0;
    if (!platform::readAt(file_, 0, bytes, sizeof bytes, got, code))
        return ioFailure("Failed to read index header");
    const std::optional<CsvIndexHeader> read = detail::decodeIndexHeader(bytes, got);
    // Compares the fields that say how much the index holds and whether it is finished; the
    // decoding has already checked the magic, size, version and block size.
    if (!read || read->dataRecordCount != header.dataRecordCount || read->complete != header.complete)
        return ioFailure("Index file does not hold what was written");
    return {};
}

// The block must be below blockCount_. Memory is tried first: head_, then pending_, then the
// cached window. Nothing is flushed for a read.
core::Result<uint64_t> CsvIndexBlocks::offset(uint64_t block)
{
    if (block < head_.size())
        return head_[block];
    const uint64_t firstPending = blockCount_ - pending_.size();
    // With 100 blocks of which 10 are pending, block 95 is pending_[5].
    if (block >= firstPending)
        return pending_[block - firstPending];
    // An empty window fails the second test whatever windowStart_ holds, so clearing window_ is
    // enough to drop it.
    if (block >= windowStart_ && block - windowStart_ < window_.size())
        return window_[block - windowStart_];
    return readWindow(block);
}

core::Result<uint64_t> CsvIndexBlocks::readWindow(uint64_t block)
{
    const uint64_t firstPending = blockCount_ - pending_.size();
    // Only blocks before the first pending one are on disk. With a window of 8, a first pending
    // block 90 and block 85, 5 offsets are read. offset() has already ruled out pending blocks, so
    // the difference is at least 1.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(windowBlocks_, firstPending - block));
    std::string bytes(count * kOffsetBytes, '\0');
    size_t got = 0;
    int code = 0;
    // Emptied before the read, so that after a failure no old offsets are matched.
    window_.clear();
    if (!platform::readAt(file_, kHeaderBytes + kOffsetBytes * block, bytes.data(), bytes.size(), got, code))
        return ioFailure(platform::isBadOffset(code) ? "Seek failed during span read" : kSpanReadText);
    // A short read is a failure, since the rest of the buffer would decode as zero offsets.
    if (got != bytes.size())
        return ioFailure(kSpanReadText);
    window_.resize(count);
    for (size_t i = 0; i < count; ++i)
        window_[i] = getLE(&bytes[i * kOffsetBytes], kOffsetBytes);
    windowStart_ = block;
    return window_.front();
}

} // namespace bso::parsers
