// Where every data record of a delimited file begins, kept so that any row
// can be found without scanning the file from its start.
//
// The index holds one offset per block of kRecordsPerBlock records: where
// the block's first record starts. The spans of the records inside a block
// are found again when asked for, by scanning forward from that offset with
// the span finder the owner gives (the same scanner that found them), and the
// last block read is kept. So the index stays a small fraction of the file
// whatever its records' length: 8 bytes per 256 records, at most 1/32 of a
// file of empty lines, while a page scans at most one block it does not show.
//
// Offsets are appended in file order while pages are already being read; the
// first 65,536 stay in memory as well, later ones are read back in windows
// from a private temporary file.
#pragma once

#include "core/Failure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bso::parsers {

struct CsvRecordSpan {
    uint64_t start = 0; // first byte of the record
    uint64_t end = 0;   // its line terminator, or the end of the file
};

// The first 64 bytes of the index file; integers little-endian on disk.
struct CsvIndexHeader {
    char magic[8] = {'B', 'S', 'O', 'C', 'S', 'V', '0', '1'};
    uint32_t headerSize = 64;
    uint32_t version = 2;
    uint64_t headerStart = 0;
    uint64_t headerEnd = 0;
    uint64_t dataRecordCount = 0;
    uint32_t columnCount = 0;
    char delimiter = ',';
    uint8_t hasBom = 0;
    uint8_t complete = 0;
    uint32_t recordsPerBlock = 0;
    uint8_t reserved[13] = {};
};

namespace detail {
// The header in its on-disk form, and back. Decoding refuses fewer than 64
// bytes, another magic, size or version: bytes this code did not write.
void encodeIndexHeader(const CsvIndexHeader& header, char* out64);
std::optional<CsvIndexHeader> decodeIndexHeader(const char* bytes, size_t size);
} // namespace detail

class CsvRecordIndex {
public:
    // The spans of `count` consecutive records, the first starting at byte
    // `start`, appended to `spans`; the failure when the file cannot be
    // read. Fewer spans than asked mean the file ended first.
    using SpanFinder = std::function<core::Failure(uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans)>;

    static constexpr uint64_t kHeaderBytes = 64;
    static constexpr uint64_t kOffsetBytes = 8;
    static constexpr size_t kRecordsPerBlock = 256;
    // Offsets written at once, kept in memory, and read back at once.
    static constexpr size_t kFlushBlocks = 4096;
    static constexpr size_t kHeadBlocks = 65536;
    static constexpr size_t kWindowBlocks = 2048;
    // Indexing stops before the temporary folder's free space falls below
    // the larger of these; it is looked at when the index starts and every
    // kSpaceCheckBytes written.
    static constexpr uint64_t kMinFreeBytes = uint64_t(1) << 30;
    static constexpr uint64_t kMinFreePercent = 10;
    static constexpr uint64_t kSpaceCheckBytes = uint64_t(64) << 20;

    // Tests: a floor of free bytes in place of the rule above (0 restores it).
    static void setFreeSpaceFloorForTesting(uint64_t bytes);
    // Tests and fuzzers: smaller blocks and smaller counts of offsets kept
    // in memory, read back at once and written at once (0 restores each
    // constant), so that small inputs reach the index file and its window.
    static void setBlockCountsForTesting(size_t recordsPerBlock, size_t headBlocks, size_t windowBlocks,
                                         size_t flushBlocks);

    CsvRecordIndex();
    ~CsvRecordIndex();
    CsvRecordIndex(CsvRecordIndex&& other) noexcept;
    CsvRecordIndex& operator=(CsvRecordIndex&& other) noexcept;
    CsvRecordIndex(const CsvRecordIndex&) = delete;
    CsvRecordIndex& operator=(const CsvRecordIndex&) = delete;

    // Starts over on a new, empty temporary file.
    bool init();
    // How spans are found again from a block's start; kept across init().
    void setSpanFinder(SpanFinder finder);
    // The next data record; spans come in file order.
    bool appendSpan(uint64_t start, uint64_t end);
    // The data record that will begin the next block, and the records a
    // block holds.
    uint64_t nextBlockRecord() const;
    uint64_t recordsPerBlock() const;
    // The data records up to `count` in all, given not by their spans but
    // by the starts of those that begin a block (see nextBlockRecord), in
    // order: what a scan that only counts records finds. A start missing,
    // one too many or out of order fails the index.
    bool appendCounted(uint64_t count, const std::vector<uint64_t>& blockStarts);
    // Writes the buffered offsets, then the header.
    bool flush();
    // Writes everything, then reads the header back: an index whose file
    // does not hold what was written is not complete but failed.
    bool markComplete();

    // Empty when the record is not indexed or cannot be read.
    std::optional<CsvRecordSpan> readSpan(int64_t recordNumber);
    // Stops at the first record that cannot be read, so it may be short.
    std::vector<CsvRecordSpan> readSpans(int64_t firstRecord, size_t count);
    // The indexed data record whose span holds byte `place`: Found, with
    // its number and span; NoRecord when the place lies in none (the header,
    // a line end, past the indexed part); Unreadable when the spans cannot
    // be read (error() says why).
    enum class Lookup { Found, NoRecord, Unreadable };
    Lookup findRecordAt(uint64_t place, int64_t& recordNumber, CsvRecordSpan& span);

    void setHeaderByteSpan(uint64_t start, uint64_t end);
    std::pair<uint64_t, uint64_t> headerByteSpan() const;
    void setMetadata(unsigned int columnCount, char delimiter, bool hasBom);

    bool isComplete() const;
    bool hasFailed() const;
    uint64_t dataRecordCount() const { return header.dataRecordCount; }
    // The bytes the index file holds once flushed: its header and offsets.
    uint64_t fileBytes() const;
    // The name the file was created under. On POSIX the name is removed
    // right after creation; on Windows it stays while the file is open,
    // shared with nobody. Either way nothing else can open the file.
    std::string filePath() const;
    const std::string& error() const { return lastError; }

private:
    struct Impl;
    bool readRun(uint64_t firstRecord, uint64_t endRecord);
    // Notes `failure` as the reason and fails the index for good; false.
    bool fail(core::Failure failure);
    std::unique_ptr<Impl> impl;
    CsvIndexHeader header;
    std::string lastError;
};

} // namespace bso::parsers
