// CsvRecordIndex: appending spans and finding records again. How the block
// offsets are stored is CsvIndexBlocks.
#include "parsers/csv/index/CsvRecordIndex.h"

#include "parsers/csv/index/CsvIndexBlocks.h"

#include <algorithm>

namespace bso::parsers {

// Keeps the byte offset of the first record of each block and finds every other span again by
// scanning forward from it. init() opens the block store; appendSpan and appendCounted then
// advance one shared count and pass block starts to the store, and markComplete flushes and checks
// the header. Reads go through readRun, which asks the span finder for whole blocks and keeps the
// result as the run that later reads are served from. The finder must be set before the first
// read. A failure noted by fail() stops appends and reads until init() is called again.
void CsvRecordIndex::setFreeSpaceFloorForTesting(uint64_t bytes)
{
    CsvIndexBlocks::setFreeSpaceFloorForTesting(bytes);
}

void CsvRecordIndex::setBlockCountsForTesting(size_t recordsPerBlock, size_t headBlocks, size_t windowBlocks,
                                              size_t flushBlocks)
{
    CsvIndexBlocks::setBlockCountsForTesting(recordsPerBlock, headBlocks, windowBlocks, flushBlocks);
}

// What is replaced as a whole when an index is moved: the block store, the span finder, the run
// last read and the position within the current block.
struct CsvRecordIndex::Impl {
    CsvIndexBlocks blocks;
    SpanFinder finder;
    // The spans last found: those of records [runStart, runStart + run.size()).
    std::vector<CsvRecordSpan> run;
    uint64_t runStart = 0;
    uint64_t lastEnd = 0; // the end of the last span appended
    // Records to append before the next one begins a block.
    uint64_t untilNextBlock = 0;
    // Set by fail() and on a moved-from index; appends, flushes and lookups refuse while it is
    // set.
    bool failed = false;

    // The finder is left alone because it must outlive init(). runStart may keep its old value:
    // with an empty run no request for at least one record counts as cached, so the next read sets
    // both.
    void reset()
    {
        run.clear();
        lastEnd = 0;
        untilNextBlock = 0;
        failed = false;
    }
};

// For failures after which the stored offsets can no longer be relied on. Errors that leave them
// intact, such as a refused span or a failing finder, set only lastError, so the caller can go on
// or try again.
bool CsvRecordIndex::fail(core::Failure failure)
{
    lastError = std::move(failure.text);
    impl->failed = true;
    return false;
}

CsvRecordIndex::CsvRecordIndex() : impl(std::make_unique<Impl>())
{
}

CsvRecordIndex::~CsvRecordIndex() = default;

CsvRecordIndex::CsvRecordIndex(CsvRecordIndex&& other) noexcept
    : impl(std::move(other.impl)), header(other.header), lastError(std::move(other.lastError))
{
    // The moved-from index refuses every further use.
    other.impl = std::make_unique<Impl>();
    // Only init() clears this mark, and the fresh Impl has no finder, so an index reused after a
    // move needs both init() and setSpanFinder().
    other.impl->failed = true;
    other.header = CsvIndexHeader();
    other.lastError.clear();
}

CsvRecordIndex& CsvRecordIndex::operator=(CsvRecordIndex&& other) noexcept
{
    // Moving onto itself would otherwise swap the live blocks for the fresh, failed Impl made
    // below.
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
    lastError.clear();
    const core::Failure created = impl->blocks.create();
    // Read after create(), which fixes the block size for this file; taken earlier it could be the
    // size of the previous one.
    header.recordsPerBlock = static_cast<uint32_t>(impl->blocks.recordsPerBlock());
    core::Failure failed = created.failed() ? created : impl->blocks.writeHeader(header);
    if (!failed.failed())
        return true;
    lastError = std::move(failed.text);
    return false;
}

void CsvRecordIndex::setSpanFinder(SpanFinder finder)
{
    if (!impl)
        impl = std::make_unique<Impl>();
    impl->finder = std::move(finder);
}

// Only the first record of a block has its start stored; the others are just counted. With 256
// records per block, record 0 is stored and sets the countdown to 255, records 1 to 255 bring it
// down to 0, and record 256 is stored again.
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
    // Both checks come before any state changes, so a refused span leaves the index as it was and
    // still usable. A start equal to the last end is accepted.
    if (end < start) {
        lastError = "Inverted record span";
        return false;
    }
    if (header.dataRecordCount > 0 && start < impl->lastEnd) {
        lastError = "Record span out of order";
        return false;
    }
    ++header.dataRecordCount;
    impl->lastEnd = end;
    if (impl->untilNextBlock > 0) {
        --impl->untilNextBlock;
        return true;
    }
    // This record begins a block.
    impl->untilNextBlock = impl->blocks.recordsPerBlock() - 1;
    if (core::Failure failed = impl->blocks.add(start); failed.failed())
        return fail(std::move(failed));
    return true;
}

// With 256 records per block and 1 record appended, the countdown is 255 and the answer 256; at
// the very start both are 0 and record 0 is the answer.
uint64_t CsvRecordIndex::nextBlockRecord() const
{
    return impl ? header.dataRecordCount + impl->untilNextBlock : 0;
}

uint64_t CsvRecordIndex::recordsPerBlock() const
{
    return impl ? impl->blocks.recordsPerBlock() : CsvRecordIndex::kRecordsPerBlock;
}

bool CsvRecordIndex::appendCounted(uint64_t count, const std::vector<uint64_t>& blockStarts)
{
    if (!impl || impl->failed) {
        if (lastError.empty())
            lastError = "Index has failed";
        return false;
    }
    if (count < header.dataRecordCount)
        return fail({core::FailureKind::Io, "Record count went back"});
    const uint64_t perBlock = impl->blocks.recordsPerBlock();
    // Continues from the current position, so counted and span-wise appends can be mixed. From an
    // empty index with 256 per block, a count of 600 takes starts for records 0, 256 and 512 and
    // leaves next at 768.
    uint64_t next = nextBlockRecord();
    size_t given = 0;
    for (; next < count; next += perBlock, ++given) {
        if (given == blockStarts.size())
            return fail({core::FailureKind::Io, "Block start missing"});
        const uint64_t start = blockStarts[given];
        if (header.dataRecordCount > 0 && start < impl->lastEnd)
            return fail({core::FailureKind::Io, "Record span out of order"});
        if (core::Failure failed = impl->blocks.add(start); failed.failed())
            return fail(std::move(failed));
        // Only the order of the starts can be checked: the ends are unknown.
        impl->lastEnd = start;
        // Making the count non-zero here also turns on the order check for the following starts.
        header.dataRecordCount = next + 1;
    }
    if (given != blockStarts.size())
        return fail({core::FailureKind::Io, "Block start past the records counted"});
    // In the example above 768 - 600 leaves 168 records before the next block, so
    // nextBlockRecord() still answers 768.
    impl->untilNextBlock = next - count;
    header.dataRecordCount = count;
    return true;
}

bool CsvRecordIndex::flush()
{
    if (!impl || impl->failed)
        return false;
    if (core::Failure failed = impl->blocks.flush(); failed.failed())
        return fail(std::move(failed));
    // The header goes last, so the record count it carries is written only after the offsets it
    // relies on.
    if (core::Failure failed = impl->blocks.writeHeader(header); failed.failed())
        return fail(std::move(failed));
    return true;
}

bool CsvRecordIndex::markComplete()
{
    if (!impl || impl->failed)
        return false;
    // Set before the flush because the flag must be in the header that is written; it is taken
    // back if writing or verifying fails.
    header.complete = 1;
    if (!flush()) {
        header.complete = 0;
        return false;
    }
    if (core::Failure failed = impl->blocks.verifyHeader(header); failed.failed()) {
        header.complete = 0;
        return fail(std::move(failed));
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
    const uint64_t perBlock = d.blocks.recordsPerBlock();
    const uint64_t block = firstRecord / perBlock;
    const uint64_t runStart = block * perBlock;
    const core::Result<uint64_t> offset = d.blocks.offset(block);
    if (!offset)
        return fail(offset.failure());
    if (!d.finder) {
        lastError = "Index has no way to find spans";
        return false;
    }
    std::vector<CsvRecordSpan> spans;
    spans.reserve(static_cast<size_t>(endRecord - runStart));
    // A finder error does not fail the index: the offsets are still good and a later read may
    // succeed.
    if (const core::Failure failed = d.finder(offset.value(), static_cast<size_t>(endRecord - runStart), spans);
        failed.failed()) {
        lastError = failed.text;
        return false;
    }
    // For a run starting at block 1 with 256 per block, spans[256] must start at the offset of
    // block 2, spans[512] at that of block 3.
    for (uint64_t next = perBlock; next < spans.size(); next += perBlock) {
        const core::Result<uint64_t> expected = d.blocks.offset(block + next / perBlock);
        if (!expected)
            return fail(expected.failure());
        if (spans[next].start != expected.value()) {
            lastError = "Index does not match the file";
            return false;
        }
    }
    if (spans.empty() || spans.front().start != offset.value()) {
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
    // Both ends must lie in the run; a partial overlap is read again from the start of the first
    // block.
    const bool cached = first >= d.runStart && end <= d.runStart + d.run.size();
    if (!cached) {
        // Whole blocks are found, so that the next records asked for are
        // likely at hand.
        const uint64_t perBlock = d.blocks.recordsPerBlock();
        // Rounds up to a block end: for first 300 and count 100, end is 400 and blockEnd 512, so
        // records 256 to 511 are found, or fewer if fewer are indexed.
        const uint64_t blockEnd = (end + perBlock - 1) / perBlock * perBlock;
        if (!readRun(first, std::min(blockEnd, header.dataRecordCount)))
            return {};
    }
    // The finder may return fewer spans than asked when the file ends first, so the answer is cut
    // to what the run holds.
    const uint64_t available = std::min(end, d.runStart + d.run.size());
    if (available <= first)
        return {};
    return std::vector<CsvRecordSpan>(d.run.begin() + static_cast<ptrdiff_t>(first - d.runStart),
                                      d.run.begin() + static_cast<ptrdiff_t>(available - d.runStart));
}

// Costs a whole block on a miss, but neighbouring records are then answered from the run.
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
        uint64_t low = 0, high = d.blocks.blockCount();
        // Ends with low as the number of blocks starting at or before the place. For starts 100,
        // 5000 and 9000 and place 6000, low ends at 2, so block 1 is the one to search.
        while (low < high) {
            const uint64_t middle = low + (high - low) / 2;
            const core::Result<uint64_t> offset = d.blocks.offset(middle);
            if (!offset) {
                fail(offset.failure());
                return Lookup::Unreadable;
            }
            if (offset.value() <= place)
                low = middle + 1;
            else
                high = middle;
        }
        if (low == 0)
            return Lookup::NoRecord;
        const uint64_t perBlock = d.blocks.recordsPerBlock();
        const uint64_t first = (low - 1) * perBlock;
        const uint64_t end = std::min(first + perBlock, header.dataRecordCount);
        // The place can lie just outside the run's spans, on its last line end for example, while
        // its block is already loaded; this avoids scanning it again.
        const bool cached = first >= d.runStart && end <= d.runStart + d.run.size();
        if (!cached && !readRun(first, end))
            return Lookup::Unreadable;
    }
    // Finds the first span starting after the place, so the one before it is the only candidate. A
    // place at or past that span's end is on a line terminator or beyond the records, and an empty
    // record holds no place.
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

// Changes the header in memory only; the file gets it with the next flush() or markComplete().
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

// Counts offsets still waiting to be written too. With 256 per block, 1000 records make 4 blocks,
// so 64 + 8 * 4 = 96 bytes.
uint64_t CsvRecordIndex::fileBytes() const
{
    return impl ? kHeaderBytes + kOffsetBytes * impl->blocks.blockCount() : 0;
}

std::string CsvRecordIndex::filePath() const
{
    return impl ? impl->blocks.filePath() : std::string();
}

} // namespace bso::parsers
