/*
 * Stores the byte span of each data record in a temporary file behind a fixed-size header, and
 * finds spans again by record number. Appended spans are counted at once, buffered, and written in
 * batches; the earliest ones also stay in memory. Reads try that memory, then the last window read
 * back, then the file, flushing the buffer first. init() has to come before appending, and
 * markComplete() closes the work by writing and checking the header. A failed write or read marks
 * the index as failed, and it then refuses appends, flushes and reads until init() starts it over.
 */
#include "parsers/csv/CsvRecordIndex.h"

#include "parsers/csv/CsvIndexDirectory.h"
#include "parsers/csv/CsvLittleEndian.h"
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
    // Each field goes to a fixed offset instead of copying the struct, so neither padding nor the
    // host's byte order reaches the file. The 17 reserved bytes from 47 on end exactly at 64.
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
    std::memcpy(out + 47, header.reserved, sizeof header.reserved);
}

std::optional<CsvIndexHeader> decodeIndexHeader(const char* bytes, size_t size)
{
    // A default-built header carries the magic, size and version that the bytes must match.
    const CsvIndexHeader expected;
    if (size < CsvRecordIndex::kHeaderBytes || std::memcmp(bytes, expected.magic, sizeof expected.magic) != 0
        || getLE(bytes + 8, 4) != expected.headerSize || getLE(bytes + 12, 4) != expected.version)
        return std::nullopt;
    CsvIndexHeader header;
    header.headerStart = getLE(bytes + 16, 8);
    header.headerEnd = getLE(bytes + 24, 8);
    header.dataRecordCount = getLE(bytes + 32, 8);
    header.columnCount = static_cast<uint32_t>(getLE(bytes + 40, 4));
    header.delimiter = bytes[44];
    header.hasBom = static_cast<uint8_t>(bytes[45]);
    header.complete = static_cast<uint8_t>(bytes[46]);
    std::memcpy(header.reserved, bytes + 47, sizeof header.reserved);
    return header;
}

} // namespace detail

namespace {

// Zero in any of these four means that the built-in rule or constant applies.
std::atomic<uint64_t> freeSpaceFloorForTesting{0};
std::atomic<size_t> headSpansForTesting{0};
std::atomic<size_t> windowSpansForTesting{0};
std::atomic<size_t> flushSpansForTesting{0};

size_t orDefault(const std::atomic<size_t>& forTesting, size_t constant)
{
    // Loaded once, so that the value tested is also the value returned, even if another thread
    // changes it in between.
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

void CsvRecordIndex::setSpanCountsForTesting(size_t headSpans, size_t windowSpans, size_t flushSpans)
{
    headSpansForTesting = headSpans;
    windowSpansForTesting = windowSpans;
    flushSpansForTesting = flushSpans;
}

// Holds the file and three span buffers. head keeps the first records for good, pending holds
// spans that are counted but not yet written, and window is the last stretch read back from the
// file.
struct CsvRecordIndex::Impl {
    platform::FileHandle file;
    std::string filePath;
    std::string directoryPath; // set while this index holds the directory
    std::vector<CsvRecordSpan> head;
    std::vector<CsvRecordSpan> pending;
    std::vector<CsvRecordSpan> window;
    // The record number of window's first span; -1 means that no window is loaded.
    int64_t windowStart = -1;
    bool failed = false;
    // The file size at which free space is looked at next.
    uint64_t nextSpaceCheck = 0;

    ~Impl() { close(); }

    void close()
    {
        // The file goes first, because it lies in the directory that is released next. Clearing
        // the path afterwards makes a second close() harmless, such as the destructor's after one
        // in init().
        file.close(); // the file has no name: closing it frees it
        if (!directoryPath.empty()) {
            detail::releaseIndexDirectory(directoryPath);
            directoryPath.clear();
        }
    }

    void invalidateCache()
    {
        windowStart = -1;
        window.clear();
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
        // The magic, size and version are checked by the decoding; of the other fields only the
        // record count and the complete mark are compared.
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
        // Dividing before multiplying keeps the product from overflowing. A 500 GiB volume gives a
        // floor of 50 GiB; a 5 GiB volume would give 0.5 GiB, so the 1 GiB minimum applies.
        const uint64_t floor = testFloor != 0 ? testFloor : std::max(kMinFreeBytes, total / 100 * kMinFreePercent);
        // The first test keeps the unsigned subtraction from wrapping when less than the floor is
        // available.
        if (available >= floor && available - floor >= bytes)
            return true;
        error = "Indexing stopped: the temporary folder has less than " + gibText(floor) + " free";
        return false;
    }

    // Writes the pending spans at the place their record numbers give them and empties the buffer.
    // On failure the buffer is kept, and the callers mark the index as failed.
    bool flushBuffer(CsvIndexHeader& header, std::string& error)
    {
        if (pending.empty())
            return true;
        if (!file.isOpen()) {
            error = "Invalid index file handle";
            return false;
        }
        // The pending spans are the last ones counted.
        const uint64_t firstPending = header.dataRecordCount - pending.size();
        // The file size once this batch is written. With 4,096 records counted it is 64 + 16 *
        // 4096 = 65,600 bytes.
        const uint64_t end = kHeaderBytes + kSpanBytes * header.dataRecordCount;
        if (end >= nextSpaceCheck) {
            // Asks for room for the whole stretch up to the next check, not just for this batch.
            // nextSpaceCheck starts at 0, so the first flush always looks.
            if (!leavesFreeSpace(kSpaceCheckBytes, error))
                return false;
            nextSpaceCheck = end + kSpaceCheckBytes;
        }
        std::string bytes(pending.size() * kSpanBytes, '\0');
        for (size_t i = 0; i < pending.size(); ++i) {
            putLE(&bytes[i * kSpanBytes], pending[i].start, 8);
            putLE(&bytes[i * kSpanBytes + 8], pending[i].end, 8);
        }
        int code = 0;
        // Record n lies at byte 64 + 16 * n, so a batch needs no other bookkeeping than the number
        // of its first record.
        if (!platform::writeAt(file, kHeaderBytes + kSpanBytes * firstPending, bytes.data(), bytes.size(),
                               code)) {
            error = "Failed to write spans to index file";
            return false;
        }
        pending.clear();
        return true;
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
    // Makes appendSpan, flush, markComplete and readSpan refuse. init() clears this mark, so the
    // object can be started again.
    other.impl->failed = true;
    other.header = CsvIndexHeader();
    other.lastError.clear();
}

CsvRecordIndex& CsvRecordIndex::operator=(CsvRecordIndex&& other) noexcept
{
    if (this != &other) {
        // Drops the Impl held so far, whose destructor closes its file and releases its directory.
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

// Lets go of any earlier file and directory before resetting the state, then takes a directory,
// creates the file and writes a default header. From then on the file holds a decodable header
// that says zero records and not complete.
bool CsvRecordIndex::init()
{
    if (!impl)
        impl = std::make_unique<Impl>();
    impl->close();
    impl->filePath.clear();
    impl->head.clear();
    impl->pending.clear();
    impl->invalidateCache();
    impl->failed = false;
    impl->nextSpaceCheck = 0;
    header = CsvIndexHeader();
    lastError.clear();

    std::string directory;
    if (!detail::acquireIndexDirectory(directory, lastError))
        return false;
    // Set only after the directory was acquired, since close() releases whatever is named here.
    impl->directoryPath = directory;

    int code = 0;
    std::string path;
    impl->file = detail::createIndexFile(directory, "bso_idx_", path, code);
    if (!impl->file.isOpen()) {
        lastError = "Failed to create temporary index file: " + std::to_string(code);
        // Gives the directory back, as no file was created in it.
        impl->close();
        return false;
    }
    impl->filePath = path;
    return impl->writeHeader(header, lastError);
}

// Takes spans in record order: the record's number is the count before the call. The index file is
// touched only when the batch is full, so a write error may surface many records after the span it
// concerns.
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
    // An empty span, with end equal to start, is accepted. An inverted one is refused without
    // failing the index, and neither the count nor the buffers change.
    if (end < start) {
        lastError = "Inverted record span";
        return false;
    }
    const CsvRecordSpan span{start, end};
    // Filled from record 0 without gaps, so head[i] is record i.
    if (impl->head.size() < orDefault(headSpansForTesting, kHeadSpans))
        impl->head.push_back(span);
    // The push and the count must go together: flushBuffer finds the first pending record as the
    // count minus the buffer's size.
    impl->pending.push_back(span);
    ++header.dataRecordCount;
    const bool full = impl->pending.size() >= orDefault(flushSpansForTesting, kFlushSpans);
    if (full && !impl->flushBuffer(header, lastError)) {
        impl->failed = true;
        return false;
    }
    return true;
}

bool CsvRecordIndex::flush()
{
    if (!impl || impl->failed)
        return false;
    // Spans go first, so that the count in the header on disk covers only spans already written.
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
    // Set before flushing, because the header written there must carry the mark. Every failure
    // below takes it back.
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

// Looks in head, then in the window, then in the file. A miss loads a window that starts at the
// asked record, so reading onward is served from memory for a while.
std::optional<CsvRecordSpan> CsvRecordIndex::readSpan(int64_t recordNumber)
{
    if (!impl || impl->failed || recordNumber < 0 ||
        static_cast<uint64_t>(recordNumber) >= header.dataRecordCount)
        return std::nullopt;
    const auto record = static_cast<uint64_t>(recordNumber);
    if (record < impl->head.size())
        return impl->head[record];
    if (impl->windowStart >= 0) {
        const auto windowStart = static_cast<uint64_t>(impl->windowStart);
        if (record >= windowStart && record - windowStart < impl->window.size())
            return impl->window[record - windowStart];
    }

    // A miss: every counted span must be on disk before reading it back.
    if (!impl->flushBuffer(header, lastError)) {
        impl->failed = true;
        return std::nullopt;
    }
    // Dropped before the read, so that a failed read leaves no old window behind.
    impl->invalidateCache();
    // The window ends at the last counted record: with 70,000 records, a miss at 69,000 reads
    // 1,000 spans instead of 2,048.
    const size_t count = static_cast<size_t>(
        std::min<uint64_t>(orDefault(windowSpansForTesting, kWindowSpans), header.dataRecordCount - record));
    std::string bytes(count * kSpanBytes, '\0');
    size_t got = 0;
    int code = 0;
    if (!platform::readAt(impl->file, kHeaderBytes + kSpanBytes * record, bytes.data(), bytes.size(), got,
                          code)) {
        lastError = code == EINVAL ? "Seek failed during span read" : "ReadFile failed during span read";
        impl->failed = true;
        return std::nullopt;
    }
    // Fewer bytes than asked means that the file is shorter than the record count says.
    if (got != bytes.size()) {
        lastError = "ReadFile failed during span read";
        impl->failed = true;
        return std::nullopt;
    }
    impl->window.resize(count);
    for (size_t i = 0; i < count; ++i) {
        impl->window[i].start = getLE(&bytes[i * kSpanBytes], 8);
        impl->window[i].end = getLE(&bytes[i * kSpanBytes + 8], 8);
    }
    impl->windowStart = recordNumber;
    return impl->window.front();
}

std::vector<CsvRecordSpan> CsvRecordIndex::readSpans(int64_t firstRecord, size_t count)
{
    std::vector<CsvRecordSpan> spans;
    spans.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Going through readSpan, a long run costs about one file read per window. With 3 records,
        // a call for 5 from record 1 returns records 1 and 2.
        const auto span = readSpan(firstRecord + static_cast<int64_t>(i));
        if (!span)
            break;
        spans.push_back(*span);
    }
    return spans;
}

// Changes only the header in memory, as setMetadata does. The values reach the file with the next
// flush() or markComplete().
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
    // A read that fails after markComplete() turns this back to false, although the header still
    // has its mark.
    return impl && header.complete != 0 && !impl->failed;
}

bool CsvRecordIndex::hasFailed() const
{
    return !impl || impl->failed;
}

std::string CsvRecordIndex::filePath() const
{
    return impl ? impl->filePath : std::string();
}

} // namespace bso::parsers
