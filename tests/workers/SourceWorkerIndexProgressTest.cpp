// Index progress is reported at most every 100 ms while indexing runs, while
// completion is always reported. A source whose slices cost nothing shows the
// throttle without a large file: hundreds of slices run within a few
// milliseconds, so nearly all of their reports must be held back.
#include "StubTableSource.h"
#include "WorkerFixture.h"

namespace bso::workers::test {
namespace {

constexpr int kSlices = 300;
constexpr int kRowsPerSlice = 10;

// Indexes kRowsPerSlice rows per slice and is complete after kSlices slices.
class InstantIndexSource final : public StubTableSource {
public:
    InstantIndexSource() : StubTableSource({{"n", core::ColumnType::Integer}}) {}

    std::optional<int64_t> rowCount() const override
    {
        return slices == kSlices ? std::optional<int64_t>(indexedRows()) : std::nullopt;
    }
    bool isIndexable() const override { return true; }

    core::IndexProgress advanceIndex(size_t, std::function<bool()>) override
    {
        if (slices < kSlices)
            ++slices;
        core::IndexProgress progress;
        progress.recordsIndexed = static_cast<uint64_t>(indexedRows());
        progress.complete = slices == kSlices;
        return progress;
    }

private:
    int64_t indexedRows() const { return static_cast<int64_t>(slices) * kRowsPerSlice; }

    int slices = 0;
};

class SourceWorkerIndexProgressTest : public WorkerFixture {};

TEST_F(SourceWorkerIndexProgressTest, ReportsAreThrottledButCompletionIsAlwaysReported)
{
    auto* worker = new SourceWorker(viewGen, opGen, std::make_unique<InstantIndexSource>());
    SourceSignals mirror(worker);
    QSignalSpy progress(&mirror, &SourceSignals::indexProgress);
    host(worker).start();
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, "indexSlice", Qt::QueuedConnection, Q_ARG(uint64_t, 1)));

    WAIT_UNTIL(!progress.isEmpty() && progress.last().at(2).toBool());
    EXPECT_EQ(progress.last().at(1).toLongLong(), kSlices * kRowsPerSlice);
    EXPECT_TRUE(progress.last().at(3).toString().isEmpty());
    // One report per 100 ms of indexing at most, plus the completion; the
    // bound leaves room for a machine that is a hundred times slower.
    EXPECT_LT(progress.count(), kSlices / 10) << "progress was not throttled";
    for (qsizetype i = 0; i + 1 < progress.count(); ++i)
        EXPECT_FALSE(progress.at(i).at(2).toBool()) << "completion reported twice";
}

} // namespace
} // namespace bso::workers::test
