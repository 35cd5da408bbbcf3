/*
 * Turns records scattered over a file into a stream in view order, as a state machine that
 * advance() drives piece by piece within a byte budget. `pass_` selects spread(), fetch() or
 * handBucket(), and the method that exhausts its input moves it on. All progress is kept in
 * members, so work continues in the next call. A row's view position ties the passes together:
 * `bucketStarts_`, filled while spreading, tells fetch() which bucket a record goes to and
 * loadBucket() which slot it fills. `bucket_` holds file bytes during the fetch and a bucket's
 * content during the hand pass.
 */
#include "parsers/csv/source/CsvSortedGather.h"

#include "parsers/csv/index/CsvIndexDirectory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace bso::parsers {

namespace {

// A row in a spill file: its position in the view, where its record starts
// in the file and its length, as this process holds them (the files never
// outlive it); in a bucket the record's bytes follow.
struct Entry {
    uint64_t position = 0;
    uint64_t start = 0;
    uint64_t length = 0;
};
constexpr size_t kEntryBytes = sizeof(Entry);
static_assert(kEntryBytes == 24, "an entry is three integers, unpadded");

void putEntry(char* out, const Entry& entry) { std::memcpy(out, &entry, kEntryBytes); }

// Copied rather than cast: in a bucket, entries follow records of any length and may lie
// unaligned.
Entry getEntry(const char* in)
{
    Entry entry;
    std::memcpy(&entry, in, kEntryBytes);
    return entry;
}

// Records read ahead of the one handed: a bucket's records are handed in
// an order that jumps about its bytes.
constexpr size_t kPrefetchRecords = 8;

// Zero means the class's own size. The constructor reads both once, so a gather already made keeps
// its sizes.
std::atomic<uint64_t> testRegionBytes {0};
std::atomic<uint64_t> testBucketBytes {0};

core::Failure gatherFailure()
{
    return {core::FailureKind::Io, "The sorted rows could not be gathered: a temporary file is damaged"};
}

} // namespace

void CsvSortedGather::setSizesForTesting(uint64_t regionBytes, uint64_t bucketBytes)
{
    testRegionBytes = regionBytes;
    testBucketBytes = bucketBytes;
}

CsvSortedGather::CsvSortedGather(const CsvSourceContext& context)
    : context_(context)
    , regionBytes_(testRegionBytes ? testRegionBytes.load() : kRegionBytes)
    , bucketBytes_(testBucketBytes ? testBucketBytes.load() : kBucketBytes)
{
}

CsvSortedGather::~CsvSortedGather() = default;

// The budget is checked between pieces, so a step can exceed it: a region is always fetched whole.
core::Result<bool> CsvSortedGather::advance(uint64_t maxBytes, const RowsAt& rowsAt, const Hand& hand)
{
    for (uint64_t worked = 0; worked < maxBytes;) {
        if (pass_ == Pass::Done)
            return true;
        // In the hand pass the source's cancel state is not asked; there `hand` can end the step
        // by returning a failure.
        if (pass_ != Pass::Hand && context_.cancelled())
            return core::Failure {core::FailureKind::Cancelled, "Cancelled"};
        const core::Result<uint64_t> done = pass_ == Pass::Spread ? spread(rowsAt)
            : pass_ == Pass::Fetch                                ? fetch()
                                                                  : handBucket(maxBytes - worked, hand);
        if (!done)
            return done.failure();
        // Some pieces report 0 bytes, such as the change from fetching to handing; counting at
        // least 1 keeps the loop bounded by the budget.
        worked += std::max<uint64_t>(done.value(), 1);
    }
    return pass_ == Pass::Done;
}

core::Result<uint64_t> CsvSortedGather::spread(const RowsAt& rowsAt)
{
    const core::Result<CsvPageRows> rows = rowsAt(nextRow_, kSpreadRows);
    if (!rows)
        return rows.failure();
    const std::vector<CsvRecordSpan>& spans = rows.value().spans;
    uint64_t bytes = 0;
    char entry[kEntryBytes];
    for (size_t i = 0; i < spans.size(); ++i) {
        const uint64_t position = nextRow_ + i;
        const uint64_t length = spans[i].end - spans[i].start;
        // A record belongs to the region it starts in, even if it runs past that region's end.
        // With 16 MiB regions, one starting at 40 MiB goes to region 2.
        const size_t region = static_cast<size_t>(spans[i].start / regionBytes_);
        if (region >= regions_.size())
            regions_.resize(region + 1);
        // Spill files are made on first use; regions without a row stay null and fetch() skips
        // them.
        if (!regions_[region]) {
            regions_[region] = std::make_unique<CsvSpillFile>();
            if (core::Failure made = regions_[region]->init(); made.failed())
                return made;
            if (core::Failure full = checkSpace(regions_[region]->directory()); full.failed())
                return full;
        }
        putEntry(entry, {position, spans[i].start, length});
        if (core::Failure written = regions_[region]->append({entry, kEntryBytes}); written.failed())
            return written;
        // A bucket takes records up to its size, and at least one.
        if (bucketStarts_.empty() || (bucketFill_ > 0 && bucketFill_ + length > bucketBytes_)) {
            // With buckets of 100 bytes and records of 60, 30 and 50, the third would make 140, so
            // buckets start at positions 0 and 2.
            bucketStarts_.push_back(position);
            bucketFill_ = 0;
        }
        bucketFill_ += length;
        bytes += length;
    }
    nextRow_ += spans.size();
    if (spans.empty() || !rows.value().hasMore) {
        if (core::Failure ended = endSpread(); ended.failed())
            return ended;
    }
    return bytes;
}

// Called after the first region's file is made, because its directory names the disk to check. For
// a file of 1,000,000 bytes with 10,000 rows it asks for 1,000,000 + 2 * 24 * 10,000 = 1,480,000
// bytes.
core::Failure CsvSortedGather::checkSpace(const std::string& directory)
{
    if (spaceChecked_)
        return {};
    spaceChecked_ = true;
    // At most every record of the file, twice with its entry: in the
    // regions' files, then in the buckets' with its bytes.
    const uint64_t rows = context_.index.dataRecordCount();
    return detail::leaveFreeSpace(directory, context_.file.size() + 2 * kEntryBytes * rows, "Saving the sorted rows");
}

core::Failure CsvSortedGather::endSpread()
{
    // An empty view has no buckets, so the other passes are skipped.
    if (nextRow_ == 0) {
        pass_ = Pass::Done;
        return {};
    }
    // The closing entry gives the last bucket an end: bucket i covers positions from
    // `bucketStarts_[i]` up to, but not including, `bucketStarts_[i + 1]`. Three rows in buckets
    // starting at 0 and 2 give 0, 2, 3.
    bucketStarts_.push_back(nextRow_);
    buckets_.resize(bucketStarts_.size() - 1);
    // All buckets are made before the fetch, since one region may hold records for any of them.
    for (std::unique_ptr<CsvSpillFile>& bucket : buckets_) {
        bucket = std::make_unique<CsvSpillFile>();
        if (core::Failure made = bucket->init(); made.failed())
            return made;
    }
    pass_ = Pass::Fetch;
    return {};
}

core::Result<uint64_t> CsvSortedGather::fetch()
{
    while (nextRegion_ < regions_.size() && !regions_[nextRegion_])
        ++nextRegion_;
    if (nextRegion_ == regions_.size()) {
        pass_ = Pass::Hand;
        // The first bucket is loaded here because handBucket() expects one in memory.
        if (core::Failure loaded = loadBucket(); loaded.failed())
            return loaded;
        return 0;
    }
    CsvSpillFile& region = *regions_[nextRegion_];
    if (core::Failure read = region.read(0, region.size(), buffer_); read.failed())
        return read;
    std::vector<Entry> entries(buffer_.size() / kEntryBytes);
    // Narrows the read to the stretch from the first record's start to the furthest end. Records
    // at 100 (20 bytes) and 300 (50 bytes) need 250 bytes from offset 100, and the second then
    // lies at 200 in `bucket_`.
    uint64_t from = UINT64_MAX;
    uint64_t to = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = getEntry(buffer_.data() + i * kEntryBytes);
        from = std::min(from, entries[i].start);
        to = std::max(to, entries[i].start + entries[i].length);
    }
    if (core::Failure read = context_.file.readBytes(from, to - from, bucket_); read.failed())
        return context_.file.whyReadFailed(std::move(read));
    char header[kEntryBytes];
    for (const Entry& entry : entries) {
        // Finds the first start beyond the position; the bucket is the one before it. With starts
        // 0, 2, 3, position 1 finds the 2 and so bucket 0, while position 3 finds the end and is
        // rejected as outside the view.
        const auto after = std::upper_bound(bucketStarts_.begin(), bucketStarts_.end(), entry.position);
        if (after == bucketStarts_.begin() || after == bucketStarts_.end())
            return gatherFailure();
        CsvSpillFile& bucket = *buckets_[static_cast<size_t>(after - bucketStarts_.begin() - 1)];
        putEntry(header, entry);
        // The entry goes before its bytes, because loadBucket() needs the length to find where the
        // next entry begins.
        if (core::Failure written = bucket.append({header, kEntryBytes}); written.failed())
            return written;
        if (core::Failure written = bucket.append(std::string_view(bucket_).substr(entry.start - from, entry.length));
            written.failed())
            return written;
    }
    regions_[nextRegion_++].reset();
    return to - from;
}

// A bucket's records lie in the order the regions were fetched, not in view order. Each is noted
// in the slot of its position, by offset, so the bytes need not be moved.
core::Failure CsvSortedGather::loadBucket()
{
    bucket_.clear();
    placed_.clear();
    nextPlaced_ = 0;
    if (nextBucket_ == buckets_.size()) {
        pass_ = Pass::Done;
        return {};
    }
    CsvSpillFile& bucket = *buckets_[nextBucket_];
    if (core::Failure read = bucket.read(0, bucket.size(), bucket_); read.failed())
        return read;
    const uint64_t first = bucketStarts_[nextBucket_];
    // The length UINT64_MAX marks a slot that no record has filled yet.
    placed_.assign(static_cast<size_t>(bucketStarts_[nextBucket_ + 1] - first), Placed {0, 0, UINT64_MAX});
    for (uint64_t at = 0; at < bucket_.size();) {
        if (bucket_.size() - at < kEntryBytes)
            return gatherFailure();
        const Entry entry = getEntry(bucket_.data() + at);
        at += kEntryBytes;
        // The length is compared with the bytes left instead of being added to `at`, so a damaged,
        // huge value cannot overflow the check.
        if (entry.position < first || entry.position - first >= placed_.size() || entry.length > bucket_.size() - at)
            return gatherFailure();
        placed_[static_cast<size_t>(entry.position - first)] = {entry.start, at, entry.length};
        at += entry.length;
    }
    // A slot still unfilled means a row of the view is missing, which must fail rather than be
    // left out of the save.
    const bool whole = std::none_of(placed_.begin(), placed_.end(),
                                    [](const Placed& placed) { return placed.length == UINT64_MAX; });
    if (!whole)
        return gatherFailure();
    buckets_[nextBucket_].reset();
    return {};
}

core::Result<uint64_t> CsvSortedGather::handBucket(uint64_t maxBytes, const Hand& hand)
{
    uint64_t handed = 0;
    while (nextPlaced_ < placed_.size() && handed < maxBytes) {
        if (nextPlaced_ + kPrefetchRecords < placed_.size()) {
            const char* ahead = bucket_.data() + placed_[nextPlaced_ + kPrefetchRecords].at;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        const Placed& placed = placed_[nextPlaced_];
        const std::string_view record = std::string_view(bucket_).substr(placed.at, placed.length);
        // The record is a view into `bucket_`, valid only until the next bucket is loaded, so
        // `hand` must copy what it wants to keep.
        if (core::Failure failed = hand(record, placed.start); failed.failed())
            return failed;
        ++nextPlaced_;
        // The extra 1 makes empty records use up budget too.
        handed += placed.length + 1;
    }
    if (nextPlaced_ == placed_.size()) {
        ++nextBucket_;
        // Loads the next bucket at once; after the last one this sets Pass::Done, so the same step
        // can return true.
        if (core::Failure loaded = loadBucket(); loaded.failed())
            return loaded;
    }
    return handed;
}

} // namespace bso::parsers
