#include "parsers/csv/index/CsvRecordIndex.h"

#include "parsers/csv/index/CsvIndexDirectory.h"
#include "parsers/csv/index/CsvLittleEndian.h"
#include "platform/FileAccess.h"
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

std::atomic<uint64_t> freeSpaceFloorForTesting{0};
std::atomic<size_t> recordsPerBlockForTesting{0};
std::atomic<size_t> headBlocksForTesting{0};
std::atomic<size_t> windowBlocksForTesting{0};
std::atomic<size_t> flushBlocksForTesting{0};

size_t orDefault(const std::atomic<size_t>& forTesting, size_t constant)
{
    const size_t value = forTesting;
    return value != 0 ? value : constant;
}

std::string gibText(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    return text;
}

} // namespace

void CsvRecordIndex::setFreeSpaceFloorForTesting(uint64_t bytes)
{
    freeSpaceFloorForTesting = bytes;
}

void CsvRecordIndex::setBlockCountsForTesting(size_t recordsPerBlock, size_t headBlocks, size_t windowBlocks,
                                              size_t flushBlocks)
{
    recordsPerBlockForTesting = recordsPerBlock;
    headBlocksForTesting = headBlocks;
    windowBlocksForTesting = windowBlocks;
    flushBlocksForTesting = flushBlocks;
}

struct CsvRecordIndex::Impl {
    platform::FileHandle file;
    std::string filePath;
    std::string directoryPath; // set while this index holds the directory
    SpanFinder finder;
    // Fixed when the index starts, so that a knob turned later cannot
    // change the meaning of the offsets already kept.
    uint64_t recordsPerBlock = kRecordsPerBlock;
    size_t headBlocks = kHeadBlocks;
    size_t windowBlocks = kWindowBlocks;
    size_t flushBlocks = kFlushBlocks;
    // Block offsets: the first ones, those not yet written (the last ones
    // counted), and those last read back from the file.
    std::vector<uint64_t> head;
    std::vector<uint64_t> pending;
    std::vector<uint64_t> window;
    uint64_t windowStart = 0;
    // The spans last found: those of records [runStart, runStart + run.size()).
    std::vector<CsvRecordSpan> run;
    uint64_t runStart = 0;
    uint64_t lastEnd = 0; // the end of the last span appended
    // Records to append before the next one begins a block.
    uint64_t untilNextBlock = 0;
    bool failed = false;
    // The file size at which free space is looked at next.
    uint64_t nextSpaceCheck = 0;

    ~Impl() { close(); }

    void close()
    {
        file.close(); // the file has no name: closing it frees it
        if (!directoryPath.empty()) {
            detail::releaseIndexDirectory(directoryPath);
            directoryPath.clear();
        }
    }

    void reset()
    {
        close();
        filePath.clear();
        recordsPerBlock = orDefault(recordsPerBlockForTesting, kRecordsPerBlock);
        headBlocks = orDefault(headBlocksForTesting, kHeadBlocks);
        windowBlocks = orDefault(windowBlocksForTesting, kWindowBlocks);
        flushBlocks = orDefault(flushBlocksForTesting, kFlushBlocks);
        head.clear();
        pending.clear();
        window.clear();
        run.clear();
        lastEnd = 0;
        untilNextBlock = 0;
        failed = false;
        nextSpaceCheck = 0;
    }

    uint64_t blockCount(const CsvIndexHeader& header) const
    {
        return (header.dataRecordCount + recordsPerBlock - 1) / recordsPerBlock;
    }

    bool writeHeader(const CsvIndexHeader& header, std::string& error)
    {
        if (!file.isOpen()) {
            error = "Invalid index file handle";
            return false;
        }
        char bytes[kHeaderBytes];
        detail::encodeIndexHeader(header, bytes);
        int code = 0;
        if (!platform::writeAt(file, 0, bytes, sizeof bytes, code)) {
            error = "Failed to write index header";
            return false;
        }
        return true;
    }

    // Reads the header back and compares it with what was written.
    bool verifyHeader(const CsvIndexHeader& header, std::string& error)
    {
        char bytes[kHeaderBytes];
        size_t got = 0;
        int code = 0;
        if (!platform::readAt(file, 0, bytes, sizeof bytes, got, code)) {
            error = "Failed to read index header";
            return false;
        }
        const std::optional<CsvIndexHeader> read = detail::decodeIndexHeader(bytes, got);
        if (!read || read->dataRecordCount != header.dataRecordCount || read->complete != header.complete) {
            error = "Index file does not hold what was written";
            return false;
        }
        return true;
    }

    // Whether writing `bytes` more leaves the temporary folder its floor of
    // free space; a folder whose space cannot be told is trusted.
    bool leavesFreeSpace(uint64_t bytes, std::string& error) const
    {
        uint64_t available = 0, total = 0;
        if (!platform::freeSpace(directoryPath, available, total))
            return true;
        const uint64_t testFloor = freeSpaceFloorForTesting;
        const uint64_t floor = testFloor != 0 ? testFloor : std::max(kMinFreeBytes, total / 100 * kMinFreePercent);
        if (available >= floor && available - floor >= bytes)
            return true;
        error = "Indexing stopped: the temporary folder has less than " + gibText(floor) + " free";
        return false;
    }

    bool flushBuffer(const CsvIndexHeader& header, std::string& error)
    {
        if (pending.empty())
            return true;
        if (!file.isOpen()) {
            error = "Invalid index file handle";
            return false;
        }
        const uint64_t firstPending = blockCount(header) - pending.size();
        const uint64_t end = kHeaderBytes + kOffsetBytes * blockCount(header);
        if (end >= nextSpaceCheck) {
            if (!leavesFreeSpace(kSpaceCheckBytes, error))
                return false;
            nextSpaceCheck = end + kSpaceCheckBytes;
        }
        std::string bytes(pending.size() * kOffsetBytes, '\0');
        for (size_t i = 0; i < pending.size(); ++i)
            putLE(&bytes[i * kOffsetBytes], pending[i], kOffsetBytes);
        int code = 0;
        if (!platform::writeAt(file, kHeaderBytes + kOffsetBytes * firstPending, bytes.data(), bytes.size(), code)) {
            error = "Failed to write spans to index file";
            return false;
        }
        pending.clear();
        return true;
    }

    // Where block `block` (< blockCount) starts: from memory, or from a
    // window of the file read on a miss. Empty, with the reason, when the
    // file cannot be read.
    std::optional<uint64_t> blockOffset(uint64_t block, const CsvIndexHeader& header, std::string& error)
    {
        if (block < head.size())
            return head[block];
        const uint64_t firstPending = blockCount(header) - pending.size();
        if (block >= firstPending)
            return pending[block - firstPending];
        if (block >= windowStart && block - windowStart < window.size())
            return window[block - windowStart];

        const size_t count = static_cast<size_t>(std::min<uint64_t>(windowBlocks, firstPending - block));
        std::string bytes(count * kOffsetBytes, '\0');
        size_t got = 0;
        int code = 0;
        window.clear();
        if (!platform::readAt(file, kHeaderBytes + kOffsetBytes * block, bytes.data(), bytes.size(), got, code)) {
            error = platform::isBadOffset(code) ? "Seek failed during span read"
                                                : "ReadFile failed during span read";
            return std::nullopt;
        }
        if (got != bytes.size()) {
            error = "ReadFile failed during span read";
            return std::nullopt;
        }
        window.resize(count);
        for (size_t i = 0; i < count; ++i)
            window[i] = getLE(&bytes[i * kOffsetBytes], kOffsetBytes);
        windowStart = block;
        return window.front();
    }
};

CsvRecordIndex::CsvRecordIndex() : impl(std::make_unique<Impl>())
{
}

CsvRecordIndex::~CsvRecordIndex() = default;

CsvRecordIndex::CsvRecordIndex(CsvRecordIndex&& other) noexcept
    : impl(std::move(other.impl)), header(other.header), lastError(std::move(other.lastError))
{
    // The moved-from index refuses every further use.
    other.impl = std::make_unique<Impl>();
    other.impl->failed = true;
    other.header = CsvIndexHeader();
    other.lastError.clear();
}

CsvRecordIndex& CsvRecordIndex::operator=(CsvRecordIndex&& other) noexcept
{
    if (this != &other) {
        impl = std::move(other.impl);
        header = other.header;
        lastError = std::move(other.lastError);
        other.impl = std::make_unique<Impl>();
        other.impl->failed = true;
        other.header = CsvIndexHeader();
        other.lastError.clear();
    }
    return *this;
}

bool CsvRecordIndex::init()
{
    if (!impl)
        impl = std::make_unique<Impl>();
    impl->reset();
    header = CsvIndexHeader();
    header.recordsPerBlock = static_cast<uint32_t>(impl->recordsPerBlock);
    lastError.clear();

    core::Result<std::string> directory = detail::acquireIndexDirectory();
    if (!directory) {
        lastError = directory.failure().text;
        return false;
    }
    impl->directoryPath = directory.value();
    if (!impl->leavesFreeSpace(kSpaceCheckBytes, lastError)) {
        impl->close();
        return false;
    }

    int code = 0;
    std::string path;
    impl->file = detail::createIndexFile(impl->directoryPath, "bso_idx_", path, code);
    if (!impl->file.isOpen()) {
        lastError = "Failed to create temporary index file: " + std::to_string(code);
        impl->close();
        return false;
    }
    impl->filePath = path;
    return impl->writeHeader(header, lastError);
}

void CsvRecordIndex::setSpanFinder(SpanFinder finder)
{
    if (!impl)
        impl = std::make_unique<Impl>();
    impl->finder = std::move(finder);
}

bool CsvRecordIndex::appendSpan(uint64_t start, uint64_t end)
{
    if (!impl) {
        lastError = "Index is not initialized";
        return false;
    }
    if (impl->failed) {
        // The first failure's reason is the one worth telling.
        if (lastError.empty())
            lastError = "Index has failed";
        return false;
    }
    if (end < start) {
        lastError = "Inverted record span";
        return false;
    }
    if (header.dataRecordCount > 0 && start < impl->lastEnd) {
        lastError = "Record span out of order";
        return false;
    }
    if (impl->untilNextBlock == 0) {
        if (impl->head.size() < impl->headBlocks)
            impl->head.push_back(start);
        impl->pending.push_back(start);
        impl->untilNextBlock = impl->recordsPerBlock;
    }
    --impl->untilNextBlock;
    ++header.dataRecordCount;
    impl->lastEnd = end;
    if (impl->pending.size() >= impl->flushBlocks && !impl->flushBuffer(header, lastError)) {
        impl->failed = true;
        return false;
    }
    return true;
}

bool CsvRecordIndex::flush()
{
    if (!impl || impl->failed)
        return false;
    if (!impl->flushBuffer(header, lastError) || !impl->writeHeader(header, lastError)) {
        impl->failed = true;
        return false;
    }
    return true;
}

bool CsvRecordIndex::markComplete()
{
    if (!impl || impl->failed)
        return false;
    header.complete = 1;
    if (!flush()) {
        header.complete = 0;
        return false;
    }
    if (!impl->verifyHeader(header, lastError)) {
        header.complete = 0;
        impl->failed = true;
        return false;
    }
    return true;
}

// Finds the spans of the records from the start of `firstRecord`'s block up
// to `endRecord` and keeps them as the run. Each later block start they pass
// must be the offset the index holds for it: spans that disagree with the
// index are not trusted.
bool CsvRecordIndex::readRun(uint64_t firstRecord, uint64_t endRecord)
{
    Impl& d = *impl;
    const uint64_t block = firstRecord / d.recordsPerBlock;
    const uint64_t runStart = block * d.recordsPerBlock;
    const std::optional<uint64_t> offset = d.blockOffset(block, header, lastError);
    if (!offset) {
        d.failed = true;
        return false;
    }
    if (!d.finder) {
        lastError = "Index has no way to find spans";
        return false;
    }
    std::vector<CsvRecordSpan> spans;
    spans.reserve(static_cast<size_t>(endRecord - runStart));
    if (const core::Failure failed = d.finder(*offset, static_cast<size_t>(endRecord - runStart), spans);
        failed.failed()) {
        lastError = failed.text;
        return false;
    }
    for (uint64_t next = d.recordsPerBlock; next < spans.size(); next += d.recordsPerBlock) {
        const std::optional<uint64_t> expected = d.blockOffset(block + next / d.recordsPerBlock, header, lastError);
        if (!expected) {
            d.failed = true;
            return false;
        }
        if (spans[next].start != *expected) {
            lastError = "Index does not match the file";
            return false;
        }
    }
    if (spans.empty() || spans.front().start != *offset) {
        lastError = "Index does not match the file";
        return false;
    }
    d.run = std::move(spans);
    d.runStart = runStart;
    return true;
}

std::vector<CsvRecordSpan> CsvRecordIndex::readSpans(int64_t firstRecord, size_t count)
{
    if (!impl || impl->failed || firstRecord < 0 || static_cast<uint64_t>(firstRecord) >= header.dataRecordCount)
        return {};
    Impl& d = *impl;
    const auto first = static_cast<uint64_t>(firstRecord);
    const uint64_t end = std::min<uint64_t>(first + count, header.dataRecordCount);
    const bool cached = first >= d.runStart && end <= d.runStart + d.run.size();
    if (!cached) {
        // Whole blocks are found, so that the next records asked for are
        // likely at hand.
        const uint64_t blockEnd = (end + d.recordsPerBlock - 1) / d.recordsPerBlock * d.recordsPerBlock;
        if (!readRun(first, std::min(blockEnd, header.dataRecordCount)))
            return {};
    }
    const uint64_t available = std::min(end, d.runStart + d.run.size());
    if (available <= first)
        return {};
    return std::vector<CsvRecordSpan>(d.run.begin() + static_cast<ptrdiff_t>(first - d.runStart),
                                      d.run.begin() + static_cast<ptrdiff_t>(available - d.runStart));
}

std::optional<CsvRecordSpan> CsvRecordIndex::readSpan(int64_t recordNumber)
{
    const std::vector<CsvRecordSpan> spans = readSpans(recordNumber, 1);
    if (spans.empty())
        return std::nullopt;
    return spans.front();
}

CsvRecordIndex::Lookup CsvRecordIndex::findRecordAt(uint64_t place, int64_t& recordNumber, CsvRecordSpan& span)
{
    if (!impl || impl->failed)
        return Lookup::Unreadable;
    Impl& d = *impl;
    const bool inRun = !d.run.empty() && place >= d.run.front().start && place < d.run.back().end;
    if (!inRun) {
        // The last block that starts at or before the place.
        uint64_t low = 0, high = d.blockCount(header);
        while (low < high) {
            const uint64_t middle = low + (high - low) / 2;
            const std::optional<uint64_t> offset = d.blockOffset(middle, header, lastError);
            if (!offset) {
                d.failed = true;
                return Lookup::Unreadable;
            }
            if (*offset <= place)
                low = middle + 1;
            else
                high = middle;
        }
        if (low == 0)
            return Lookup::NoRecord;
        const uint64_t first = (low - 1) * d.recordsPerBlock;
        const uint64_t end = std::min(first + d.recordsPerBlock, header.dataRecordCount);
        const bool cached = first >= d.runStart && end <= d.runStart + d.run.size();
        if (!cached && !readRun(first, end))
            return Lookup::Unreadable;
    }
    const auto after = std::upper_bound(d.run.begin(), d.run.end(), place,
                                        [](uint64_t p, const CsvRecordSpan& s) { return p < s.start; });
    if (after == d.run.begin() || place >= (after - 1)->end)
        return Lookup::NoRecord;
    recordNumber = static_cast<int64_t>(d.runStart + static_cast<uint64_t>(after - 1 - d.run.begin()));
    span = *(after - 1);
    return Lookup::Found;
}

void CsvRecordIndex::setHeaderByteSpan(uint64_t start, uint64_t end)
{
    header.headerStart = start;
    header.headerEnd = end;
}

std::pair<uint64_t, uint64_t> CsvRecordIndex::headerByteSpan() const
{
    return {header.headerStart, header.headerEnd};
}

void CsvRecordIndex::setMetadata(unsigned int columnCount, char delimiter, bool hasBom)
{
    header.columnCount = columnCount;
    header.delimiter = delimiter;
    header.hasBom = hasBom ? 1 : 0;
}

bool CsvRecordIndex::isComplete() const
{
    return impl && header.complete != 0 && !impl->failed;
}

bool CsvRecordIndex::hasFailed() const
{
    return !impl || impl->failed;
}

uint64_t CsvRecordIndex::fileBytes() const
{
    return impl ? kHeaderBytes + kOffsetBytes * impl->blockCount(header) : 0;
}

std::string CsvRecordIndex::filePath() const
{
    return impl ? impl->filePath : std::string();
}

} // namespace bso::parsers
