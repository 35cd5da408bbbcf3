// The whole-file search through the source worker, over a delimited file
// still being indexed and over a database table: steps with progress, pages
// of the matches by position with their row numbers, refused rules, and a
// search that a newer one supersedes.
#include "TestFiles.h"
#include "WorkerFixture.h"

namespace bso::workers::test {
namespace {

class SourceWorkerSearchTest : public WorkerFixture {
protected:
    void start(const QString& path, const QString& table = QString())
    {
        worker = new SourceWorker(viewGen, opGen, nullptr);
        mirror = std::make_unique<SourceSignals>(worker);
        opened = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::openCompleted);
        pages = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::pageReady);
        filtered = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::searchProgress);
        host(worker).start();
        SourceOpenDescriptor desc;
        desc.path = path;
        desc.tableName = table;
        invokeOpenDescriptor(worker, 1, 1, desc);
        WAIT_UNTIL(opened->count() == 1);
        ASSERT_TRUE(opened->at(0).at(2).toBool()) << opened->at(0).at(3).toString().toStdString();
    }

    void postFilter(uint64_t op, const core::MatchRules& rules)
    {
        SourceWorker* w = worker;
        QMetaObject::invokeMethod(w, [w, op, rules] { w->search(1, op, rules); }, Qt::QueuedConnection);
    }

    std::shared_ptr<const core::SearchProgress> progressAt(qsizetype i) const
    {
        return filtered->at(i).at(2).value<std::shared_ptr<const core::SearchProgress>>();
    }

    bool searchEnded() const
    {
        if (filtered->isEmpty())
            return false;
        const auto last = progressAt(filtered->count() - 1);
        return last->complete || last->failure != core::FailureKind::None;
    }

    SourceWorker* worker = nullptr;
    std::unique_ptr<SourceSignals> mirror;
    std::unique_ptr<QSignalSpy> opened;
    std::unique_ptr<QSignalSpy> pages;
    std::unique_ptr<QSignalSpy> filtered;
};

TEST_F(SourceWorkerSearchTest, ADelimitedFileIsFilteredInStepsWhileItIsIndexed)
{
    start(bigCsvPath());
    // Rows whose first cell ends in 777: rows 777, 1777, ..., 49777.
    postFilter(1, core::MatchRules{"777$", true, false, 0});
    // A page of the matches waits until the search has found them.
    invokeFirst(worker, 1, 1, 30);
    WAIT_UNTIL(searchEnded());
    const auto last = progressAt(filtered->count() - 1);
    ASSERT_TRUE(last->complete) << last->error;
    EXPECT_EQ(last->matches, 50u);
    EXPECT_DOUBLE_EQ(last->scanned, 1.0);
    WAIT_UNTIL(pages->count() == 1);
    const auto page = pageAt(*pages, 0);
    ASSERT_TRUE(page->ok) << page->error;
    ASSERT_EQ(page->rowNumbers.size(), 30u);
    EXPECT_EQ(page->rowNumbers.front(), 777 + 1) << "row 777 is data row 778 (row 0 is the first)";
    EXPECT_EQ(page->data->rows.front().front(), "777");
    EXPECT_EQ(page->data->rows.back().front(), "29777");
}

TEST_F(SourceWorkerSearchTest, ATableIsFilteredInOneStep)
{
    start(databasePath(), QStringLiteral("items"));
    postFilter(1, core::MatchRules{"^item 1[0-9]$", true, false, 1});
    WAIT_UNTIL(searchEnded());
    const auto last = progressAt(filtered->count() - 1);
    ASSERT_TRUE(last->complete) << last->error;
    EXPECT_EQ(last->matches, 10u);
    invokeFirst(worker, 1, 1, 100);
    WAIT_UNTIL(pages->count() == 1);
    const auto page = pageAt(*pages, 0);
    ASSERT_TRUE(page->ok) << page->error;
    ASSERT_EQ(page->data->rows.size(), 10u);
    EXPECT_EQ(page->data->rows.front()[1], "item 10");
}

TEST_F(SourceWorkerSearchTest, RefusedRulesSayWhyAndANewerFilterReplacesAnOlder)
{
    start(bigCsvPath());
    postFilter(1, core::MatchRules{"item (", true});
    WAIT_UNTIL(searchEnded());
    EXPECT_EQ(progressAt(0)->failure, core::FailureKind::InvalidInput);
    EXPECT_NE(progressAt(0)->error.find("missing )"), std::string::npos) << progressAt(0)->error;

    // The older search runs until the newer one reaches the worker and may
    // report under its own operation until then (the viewer drops those);
    // from the newer one's start on, nothing of the older is reported.
    filtered->clear();
    postFilter(1, core::MatchRules{"item"});
    opGen->store(2); // the viewer moves the operation on with the next request
    postFilter(2, core::MatchRules{"^49999$", true, false, 0});
    WAIT_UNTIL(searchEnded() && filtered->last().at(1).toULongLong() == 2u);
    qsizetype newer = 0;
    while (newer < filtered->count() && filtered->at(newer).at(1).toULongLong() == 1u)
        ++newer;
    for (qsizetype i = newer; i < filtered->count(); ++i)
        EXPECT_EQ(filtered->at(i).at(1).toULongLong(), 2u) << "the superseded filter reported after the newer began";
    EXPECT_EQ(progressAt(filtered->count() - 1)->matches, 1u);
}

} // namespace
} // namespace bso::workers::test
