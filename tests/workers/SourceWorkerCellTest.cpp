// One cell read whole for its detail: answered under the caller's request
// number, bounded by the copy budget, and never for an older view. And what
// a source without a capability answers.
#include "StubTableSource.h"
#include "WorkerFixture.h"

#include "core/Budgets.h"

namespace bso::workers::test {
namespace {

// The default cell read refetches the row: every refetch answers one text
// whose length is the key's rowid.
class SizedTextSource final : public StubTableSource {
public:
    SizedTextSource()
        : StubTableSource({{"text", core::ColumnType::String}})
    {
    }

    bool canRefetch() const override { return true; }
    core::RefetchResult refetch(const core::RefetchKey& key) override
    {
        core::RefetchResult result;
        result.ok = true;
        result.columns = {0};
        result.values = {std::string(static_cast<size_t>(key.rowid.value_or(0)), 'x')};
        return result;
    }
};

class SourceWorkerCell : public WorkerFixture {
protected:
    void SetUp() override
    {
        worker = new SourceWorker(viewGen, opGen, std::make_unique<SizedTextSource>());
        mirror = std::make_unique<SourceSignals>(worker);
        host(worker).start();
    }

    void readCell(uint64_t view, uint64_t requestId, int64_t textBytes)
    {
        core::RefetchKey key;
        key.rowid = textBytes;
        SourceWorker* w = worker;
        QMetaObject::invokeMethod(
            w, [w, view, requestId, key] { w->readCell(view, requestId, key, 0); }, Qt::QueuedConnection);
    }

    SourceWorker* worker = nullptr;
    std::unique_ptr<SourceSignals> mirror;
};

TEST_F(SourceWorkerCell, ATextIsAnsweredWholeWithinTheCopyBudget)
{
    QSignalSpy read(mirror.get(), &SourceSignals::cellRead);
    const struct {
        int64_t bytes;
        bool ok;
    } cases[] = {{5000, true}, {int64_t(core::kCopyBudgetBytes), true}, {int64_t(core::kCopyBudgetBytes) + 1, false}};
    uint64_t request = 10;
    for (const auto& c : cases) {
        read.clear();
        readCell(1, ++request, c.bytes);
        WAIT_UNTIL(read.count() == 1);
        EXPECT_EQ(read.at(0).at(1).toULongLong(), request);
        const auto cell = read.at(0).at(2).value<std::shared_ptr<const core::CellContent>>();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->ok, c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(static_cast<int64_t>(cell->content.size()), c.bytes);
        } else {
            EXPECT_EQ(cell->failure, core::FailureKind::OverBudget);
            EXPECT_TRUE(cell->content.empty());
        }
    }
}

TEST_F(SourceWorkerCell, AnOlderViewGetsNoAnswer)
{
    QSignalSpy read(mirror.get(), &SourceSignals::cellRead);
    viewGen->store(2);
    readCell(1, 1, 10);
    readCell(2, 2, 10);
    WAIT_UNTIL(read.count() == 1);
    QTest::qWait(50);
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read.at(0).at(1).toULongLong(), 2u);
}

// A go-to and a search need capabilities this source does not offer: each is
// refused as a request that cannot be served, not left waiting.
TEST_F(SourceWorkerCell, ARequestForAMissingCapabilityIsRefused)
{
    QSignalSpy pages(mirror.get(), &SourceSignals::pageReady);
    QSignalSpy searched(mirror.get(), &SourceSignals::searchProgress);
    SourceWorker* w = worker;
    QMetaObject::invokeMethod(w, [w] { w->pageAt(1, 1, 100, 50); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(w, [w] { w->search(1, 1, core::MatchRules{"x"}); }, Qt::QueuedConnection);
    WAIT_UNTIL(pages.count() == 1 && searched.count() == 1);
    const auto page = pages.at(0).at(2).value<std::shared_ptr<const core::PageResult>>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->ok);
    EXPECT_EQ(page->failure, core::FailureKind::InvalidInput);
    const auto search = searched.at(0).at(2).value<std::shared_ptr<const core::SearchProgress>>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->failure, core::FailureKind::InvalidInput);
}

} // namespace
} // namespace bso::workers::test
