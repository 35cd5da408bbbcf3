// The stored side of CsvRecordIndex: where each block of records starts,
// kept in a private temporary file laid out as the 64-byte header
// (CsvIndexHeader) followed by one 8-byte little-endian offset per block,
// in block order. Offsets are written kFlushBlocks at a time; the first
// kHeadBlocks stay in memory as well, those not yet written are at hand,
// and later ones are read back a window of kWindowBlocks at a time. The
// temporary folder's free space is looked at before the file grows past
// each kSpaceCheckBytes, so that indexing never fills the disk.
#pragma once

#include "core/Result.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bso::parsers {

class CsvIndexBlocks {
public:
    // See CsvRecordIndex.
    static void setFreeSpaceFloorForTesting(uint64_t bytes);
    static void setBlockCountsForTesting(size_t recordsPerBlock, size_t headBlocks, size_t windowBlocks,
                                         size_t flushBlocks);

    CsvIndexBlocks() = default;
    ~CsvIndexBlocks() { close(); }
    CsvIndexBlocks(const CsvIndexBlocks&) = delete;
    CsvIndexBlocks& operator=(const CsvIndexBlocks&) = delete;

    // Forgets every block and starts over on a new, empty file, with the
    // block sizes fixed now: a knob turned later cannot change the meaning
    // of the offsets already kept.
    core::Failure create();
    // Frees the file; the offsets in memory stay.
    void close();

    uint64_t recordsPerBlock() const { return recordsPerBlock_; }
    uint64_t blockCount() const { return blockCount_; }
    const std::string& filePath() const { return filePath_; }

    // The next block starts at byte `offset` of the data file.
    core::Failure add(uint64_t offset);
    // Writes the offsets not yet written.
    core::Failure flush();
    core::Failure writeHeader(const CsvIndexHeader& header);
    // Reads the header back: it must say what `header` says of the count
    // and of completion.
    core::Failure verifyHeader(const CsvIndexHeader& header);
    // Where block `block` (< blockCount) starts: from memory, or from a
    // window of the file read on a miss.
    core::Result<uint64_t> offset(uint64_t block);

private:
    // Whether writing `bytes` more leaves the temporary folder its floor of
    // free space; a folder whose space cannot be told is trusted.
    core::Failure leaveFreeSpace(uint64_t bytes) const;
    core::Result<uint64_t> readWindow(uint64_t block);

    platform::FileHandle file_;
    std::string filePath_;
    std::string directoryPath_; // set while these blocks hold the directory
    uint64_t recordsPerBlock_ = CsvRecordIndex::kRecordsPerBlock;
    size_t headBlocks_ = CsvRecordIndex::kHeadBlocks;
    size_t windowBlocks_ = CsvRecordIndex::kWindowBlocks;
    size_t flushBlocks_ = CsvRecordIndex::kFlushBlocks;
    uint64_t blockCount_ = 0;
    // Block offsets: the first ones, those not yet written (the last ones
    // counted), and those last read back from the file.
    std::vector<uint64_t> head_;
    std::vector<uint64_t> pending_;
    std::vector<uint64_t> window_;
    uint64_t windowStart_ = 0;
    // The file size at which free space is looked at next.
    uint64_t nextSpaceCheck_ = 0;
};

} // namespace bso::parsers
