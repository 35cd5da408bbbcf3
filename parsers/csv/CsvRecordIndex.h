// The byte span of every data record of a delimited file, kept in a private
// temporary file so that any row can be found without re-scanning the text.
// Spans are appended in file order while pages are already being read; the
// first 65,536 stay in memory as well, later ones are read back in windows.
#pragma once

#include <cstdint>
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
    uint32_t version = 1;
    uint64_t headerStart = 0;
    uint64_t headerEnd = 0;
    uint64_t dataRecordCount = 0;
    uint32_t columnCount = 0;
    char delimiter = ',';
    uint8_t hasBom = 0;
    uint8_t complete = 0;
    uint8_t reserved[17] = {};
};

namespace detail {
// The header in its on-disk form, and back. Decoding refuses fewer than 64
// bytes, another magic, size or version: bytes this code did not write.
void encodeIndexHeader(const CsvIndexHeader& header, char* out64);
std::optional<CsvIndexHeader> decodeIndexHeader(const char* bytes, size_t size);
} // namespace detail

class CsvRecordIndex {
public:
    static constexpr uint64_t kHeaderBytes = 64;
    static constexpr uint64_t kSpanBytes = 16;
    static constexpr size_t kFlushSpans = 4096;
    static constexpr size_t kHeadSpans = 65536;
    static constexpr size_t kWindowSpans = 2048;
    // Indexing stops before the temporary folder's free space falls below
    // the larger of these; it is looked at every kSpaceCheckBytes written.
    static constexpr uint64_t kMinFreeBytes = uint64_t(1) << 30;
    static constexpr uint64_t kMinFreePercent = 10;
    static constexpr uint64_t kSpaceCheckBytes = uint64_t(64) << 20;

    // Tests: a floor of free bytes in place of the rule above (0 restores it).
    static void setFreeSpaceFloorForTesting(uint64_t bytes);
    // Tests and fuzzers: smaller counts of spans kept in memory, read back
    // at once and written at once (0 restores each constant), so that small
    // inputs reach the index file and its read window.
    static void setSpanCountsForTesting(size_t headSpans, size_t windowSpans, size_t flushSpans);

    CsvRecordIndex();
    ~CsvRecordIndex();
    CsvRecordIndex(CsvRecordIndex&& other) noexcept;
    CsvRecordIndex& operator=(CsvRecordIndex&& other) noexcept;
    CsvRecordIndex(const CsvRecordIndex&) = delete;
    CsvRecordIndex& operator=(const CsvRecordIndex&) = delete;

    // Starts over on a new, empty temporary file.
    bool init();
    bool appendSpan(uint64_t start, uint64_t end);
    // Writes the buffered spans, then the header.
    bool flush();
    // Writes everything, then reads the header back: an index whose file
    // does not hold what was written is not complete but failed.
    bool markComplete();

    // Empty when the record is not indexed or the index has failed.
    std::optional<CsvRecordSpan> readSpan(int64_t recordNumber);
    // Stops at the first record that cannot be read, so it may be short.
    std::vector<CsvRecordSpan> readSpans(int64_t firstRecord, size_t count);

    void setHeaderByteSpan(uint64_t start, uint64_t end);
    std::pair<uint64_t, uint64_t> headerByteSpan() const;
    void setMetadata(unsigned int columnCount, char delimiter, bool hasBom);

    bool isComplete() const;
    bool hasFailed() const;
    uint64_t dataRecordCount() const { return header.dataRecordCount; }
    // The name the file was created under. The name is removed right after
    // creation, so nothing else can open the file by it.
    std::string filePath() const;
    const std::string& error() const { return lastError; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    CsvIndexHeader header;
    std::string lastError;
};

} // namespace bso::parsers
