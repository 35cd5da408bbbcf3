// The 64 MiB budget of one refetch batch. A source that hands back texts of
// the sizes its keys ask for shows where the budget starts to bite without a
// 64 MiB file on disk.
#include "StubTableSource.h"
#include "WorkerFixture.h"

namespace bso::workers::test {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

// Every refetch answers one text whose length is the key's rowid.
class SizedTextSource final : public StubTableSource {
public:
    explicit SizedTextSource(std::shared_ptr<std::atomic<int>> refetches)
        : StubTableSource({{"text", core::ColumnType::String}})
        , refetches(std::move(refetches))
    {
    }

    bool canRefetch() const override { return true; }
    core::RefetchResult refetch(const core::RefetchKey& key) override
    {
        refetches->fetch_add(1);
        core::RefetchResult result;
        result.ok = true;
        result.columns = {0};
        result.values = {std::string(static_cast<size_t>(key.rowid.value_or(0)), 'x')};
        return result;
    }

private:
    std::shared_ptr<std::atomic<int>> refetches;
};

struct BudgetCase {
    const char* name;
    std::vector<int64_t> textSizes; // one key per entry
    bool expectOk;
    int expectedRefetches; // keys past the budget are not read at all
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BudgetCase& c, std::ostream* os)
{
    *os << c.name;
}


class RefetchBudgetTest : public WorkerFixture, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(RefetchBudgetTest, OneBatchCarriesAtMost64MiB)
{
    const BudgetCase& c = GetParam();
    auto refetches = std::make_shared<std::atomic<int>>(0);
    auto* worker = new SourceWorker(viewGen, opGen, std::make_unique<SizedTextSource>(refetches));
    SourceSignals mirror(worker);
    QSignalSpy refetched(&mirror, &SourceSignals::refetchRowsCompleted);
    host(worker).start();

    RowKeyList keys;
    for (size_t i = 0; i < c.textSizes.size(); ++i) {
        core::RefetchKey key;
        key.rowid = c.textSizes[i];
        keys.emplace_back(static_cast<int>(10 + i), key);
    }
    invokeRefetchRows(worker, 1, 3, keys);
    WAIT_UNTIL(refetched.count() == 1);

    const auto results = refetched.at(0).at(2).value<RowRefetchList>();
    ASSERT_EQ(results.size(), c.textSizes.size());
    EXPECT_EQ(refetches->load(), c.expectedRefetches);
    for (size_t i = 0; i < results.size(); ++i) {
        const core::RefetchResult& r = results[i].second;
        EXPECT_EQ(results[i].first, static_cast<int>(10 + i)) << "results keep the order of the keys";
        if (c.expectOk) {
            EXPECT_TRUE(r.ok) << r.error;
            ASSERT_EQ(r.values.size(), 1u);
            EXPECT_EQ(static_cast<int64_t>(r.values[0].size()), c.textSizes[i]);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.failure, core::FailureKind::OverBudget);
            EXPECT_EQ(r.error, "Copy budget exceeded (64 MiB)");
            EXPECT_TRUE(r.values.empty());
            EXPECT_TRUE(r.columns.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefetchBudgetTest,
    ::testing::Values(BudgetCase{"Exactly64MiB", {32 * kMiB, 32 * kMiB}, true, 2},
                      BudgetCase{"OneByteMoreFailsEveryRow", {32 * kMiB, 32 * kMiB + 1, 10}, false, 2},
                      BudgetCase{"FirstRowAloneTooLarge", {64 * kMiB + 1, 10, 10}, false, 1}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace bso::workers::test
