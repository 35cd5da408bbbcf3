// The records of a sorted view of a delimited file, handed in the view's
// order for a save without a read per record.
//
// A sort's records lie anywhere in the file, so read one by one they cost
// a system call each, which on a large file takes several times the sort
// itself. Instead the view is gathered in three passes of sequential reads
// and writes, each run in bounded steps:
//  1. Spread: the view's rows, in order, are written to spill files by the
//     region of the file their record lies in (kRegionBytes each), and the
//     positions where the view's records reach another kBucketBytes are
//     noted: the buckets.
//  2. Fetch: each region is read in one piece, and each of its records is
//     written to the spill file of the bucket its position falls in.
//  3. Hand: each bucket is read whole and its records handed in position
//     order.
// So the file is read once, the records are written and read once more in
// temporary files, and memory is a region, a bucket and the spill files'
// buffers, whatever the size of the view. It starts only where the disk
// keeps the record index's floor of free space after all it may write. A bucket holds at least one
// record, so a record longer than a bucket makes a bucket of its own.
#pragma once

#include "core/Result.h"
#include "parsers/csv/index/CsvSpillFile.h"
#include "parsers/csv/source/CsvPageRows.h"
#include "parsers/csv/source/CsvSourceContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvSortedGather {
public:
    static constexpr uint64_t kRegionBytes = uint64_t(16) << 20;
    static constexpr uint64_t kBucketBytes = uint64_t(16) << 20;
    // The view's rows read at a time while they are spread.
    static constexpr int kSpreadRows = 4096;
    // Smaller regions and buckets, so that a small file makes several;
    // zero puts back the sizes above.
    static void setSizesForTesting(uint64_t regionBytes, uint64_t bucketBytes);

    // The view's rows [first, first + count), fewer at its end.
    using RowsAt = std::function<core::Result<CsvPageRows>(uint64_t first, int count)>;
    // Takes one record: its bytes and where they lie in the file.
    using Hand = std::function<core::Failure(std::string_view record, uint64_t offset)>;

    explicit CsvSortedGather(const CsvSourceContext& context);
    ~CsvSortedGather();
    CsvSortedGather(const CsvSortedGather&) = delete;
    CsvSortedGather& operator=(const CsvSortedGather&) = delete;

    // About `maxBytes` of the work; true once every record was handed. A
    // failure of `hand` stops the step before its record, which the next
    // step hands again; Cancelled stops a step between two pieces of work.
    core::Result<bool> advance(uint64_t maxBytes, const RowsAt& rowsAt, const Hand& hand);

private:
    core::Result<uint64_t> spread(const RowsAt& rowsAt);
    // Once, before the first spill file is written: the disk keeps the
    // record index's floor of free space after all the gather may write.
    core::Failure checkSpace(const std::string& directory);
    core::Failure endSpread();
    core::Result<uint64_t> fetch();
    core::Failure loadBucket();
    core::Result<uint64_t> handBucket(uint64_t maxBytes, const Hand& hand);

    enum class Pass { Spread, Fetch, Hand, Done };

    CsvSourceContext context_;
    const uint64_t regionBytes_;
    const uint64_t bucketBytes_;
    Pass pass_ = Pass::Spread;
    // Spread: the next view position, the bytes of the bucket being
    // measured, and per region its rows as (position, start, length).
    uint64_t nextRow_ = 0;
    uint64_t bucketFill_ = 0;
    bool spaceChecked_ = false;
    std::vector<std::unique_ptr<CsvSpillFile>> regions_;
    // The first position of each bucket, and after them the view's rows.
    std::vector<uint64_t> bucketStarts_;
    // Fetch: the next region, and per bucket its records as (position,
    // start, length) and their bytes.
    size_t nextRegion_ = 0;
    std::vector<std::unique_ptr<CsvSpillFile>> buckets_;
    // Hand: the next bucket, its bytes, where each of its positions'
    // records lies in them, and the next to hand.
    size_t nextBucket_ = 0;
    std::string bucket_;
    struct Placed {
        uint64_t start = 0;
        uint64_t at = 0;
        uint64_t length = 0;
    };
    std::vector<Placed> placed_;
    size_t nextPlaced_ = 0;
    std::string buffer_;
};

} // namespace bso::parsers
