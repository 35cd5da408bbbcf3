// The source worker over real delimited files: opening, background indexing in
// slices, page reads that wait for the index, and the ways a waiting read ends.
#include "TestFiles.h"
#include "WorkerFixture.h"
#include "WorkerGate.h"

#include <QFile>

namespace bso::workers::test {
namespace {

class SourceWorkerCsvTest : public WorkerFixture {
protected:
    // A worker whose open is queued and whose thread is held right after the
    // open has run: the index then covers only the start of the file.
    void startHeldAfterOpen(const QString& path)
    {
        worker = new SourceWorker(viewGen, opGen, nullptr);
        mirror = std::make_unique<SourceSignals>(worker);
        opened = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::openCompleted);
        pages = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::pageReady);
        progress = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::indexProgress);
        WorkerHost& h = host(worker);
        hostOfWorker = &h;
        invokeOpenDescriptor(worker, 1, 1, csvDescriptor(path));
        gate = std::make_unique<WorkerGate>(worker);
        h.start();
        ASSERT_TRUE(gate->waitUntilHeld());
    }

    void TearDown() override
    {
        gate.reset(); // a failed assertion may have left the worker held
        WorkerFixture::TearDown();
    }

    bool indexComplete() const
    {
        return !progress->isEmpty() && progress->last().at(2).toBool();
    }

    // Row i of the generated file starts with the number i.
    static std::string firstCell(const std::shared_ptr<const core::PageResult>& page)
    {
        return page && page->data && !page->data->rows.empty() ? page->data->rows.front().front() : "";
    }

    SourceWorker* worker = nullptr;
    WorkerHost* hostOfWorker = nullptr;
    std::unique_ptr<SourceSignals> mirror;
    std::unique_ptr<QSignalSpy> opened, pages, progress;
    std::unique_ptr<WorkerGate> gate;
};

TEST_F(SourceWorkerCsvTest, PagesALargeFileWhileItIsIndexedInSlices)
{
    startHeldAfterOpen(bigCsvPath());
    WAIT_UNTIL(opened->count() == 1);
    EXPECT_TRUE(opened->at(0).at(2).toBool());
    EXPECT_EQ(opened->at(0).at(4).value<std::vector<core::ColumnMeta>>().size(), 4u);
    EXPECT_TRUE(opened->at(0).at(5).toBool()) << "text files sort too";
    // Many slices are still ahead: the first page is served before they run.
    invokeFirst(worker, 1, 1, 500);
    gate->release();

    WAIT_UNTIL(pages->count() == 1);
    auto page = pageAt(*pages, 0);
    ASSERT_TRUE(page->ok) << page->error;
    EXPECT_EQ(page->data->rows.size(), 500u);
    EXPECT_EQ(firstCell(page), "0");
    EXPECT_TRUE(page->hasMore);

    WAIT_UNTIL(indexComplete());
    EXPECT_EQ(progress->last().at(0).value<uint64_t>(), 1u);
    EXPECT_EQ(progress->last().at(1).toLongLong(), kBigCsvRows);
    EXPECT_TRUE(progress->last().at(3).toString().isEmpty());

    opGen->store(2);
    invokeLast(worker, 1, 2, 500, kBigCsvRows);
    WAIT_UNTIL(pages->count() == 2);
    page = pageAt(*pages, 1);
    ASSERT_TRUE(page->ok) << page->error;
    EXPECT_EQ(pages->at(1).at(1).value<uint64_t>(), 2u);
    EXPECT_EQ(firstCell(page), std::to_string(kBigCsvRows - 500));
    EXPECT_FALSE(page->hasMore);

    // Full text of the last row, by the key the page handed out.
    RowKeyList keys{{499, page->keys.back()}};
    QSignalSpy refetched(mirror.get(), &SourceSignals::refetchRowsCompleted);
    invokeRefetchRows(worker, 1, 41, keys);
    WAIT_UNTIL(refetched.count() == 1);
    EXPECT_EQ(refetched.at(0).at(1).value<uint64_t>(), 41u);
    const auto results = refetched.at(0).at(2).value<RowRefetchList>();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, 499);
    ASSERT_TRUE(results[0].second.ok) << results[0].second.error;
    EXPECT_EQ(results[0].second.values.at(1), "item " + std::to_string(kBigCsvRows - 1));
}

TEST_F(SourceWorkerCsvTest, ASecondWaitingRequestReplacesTheFirst)
{
    startHeldAfterOpen(bigCsvPath());
    // Both reads lie far beyond the indexed rows, so both wait; the second
    // takes the first one's place.
    invokeStep(worker, "next", 1, 1, tokenAt(kBigCsvRows - 3000), 500);
    invokeStep(worker, "next", 1, 1, tokenAt(kBigCsvRows - 2000), 500);
    gate->release();

    WAIT_UNTIL(indexComplete());
    // The completing slice reports before it serves the waiting read; a read
    // queued now is answered after anything that slice emitted.
    invokeFirst(worker, 1, 1, 100);
    WAIT_UNTIL(pages->count() >= 2);
    ASSERT_EQ(pages->count(), 2);
    auto waited = pageAt(*pages, 0);
    ASSERT_TRUE(waited->ok) << waited->error;
    EXPECT_EQ(waited->token.rowOffset, kBigCsvRows - 1500);
    EXPECT_EQ(firstCell(waited), std::to_string(kBigCsvRows - 1500));
    EXPECT_EQ(firstCell(pageAt(*pages, 1)), "0");
}

TEST_F(SourceWorkerCsvTest, AWaitingRequestThatGoesStaleIsDroppedSilently)
{
    startHeldAfterOpen(bigCsvPath());
    opGen->store(2);
    invokeStep(worker, "next", 1, 2, tokenAt(kBigCsvRows - 2000), 500);
    WorkerGate afterRequest(worker);
    gate->release();
    ASSERT_TRUE(afterRequest.waitUntilHeld());
    // The read waits for the index now; the user moves on before it is served.
    opGen->store(3);
    afterRequest.release();

    WAIT_UNTIL(indexComplete());
    invokeFirst(worker, 1, 3, 100);
    WAIT_UNTIL(pages->count() >= 1);
    ASSERT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->at(0).at(1).value<uint64_t>(), 3u);
}

TEST_F(SourceWorkerCsvTest, AnIndexErrorFailsTheWaitingRequestAndStopsIndexing)
{
    const QString path = freshPath("changing.csv");
    ASSERT_TRUE(QFile::copy(bigCsvPath(), path));
    startHeldAfterOpen(path);
    invokeStep(worker, "next", 1, 1, tokenAt(kBigCsvRows - 2000), 500);
    WorkerGate afterRequest(worker);
    gate->release();
    ASSERT_TRUE(afterRequest.waitUntilHeld());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("99999999,appended,0,x\n");
    }
    afterRequest.release();

    const QString changed = "Source file changed while it was being read";
    WAIT_UNTIL(pages->count() == 1);
    auto failed = pageAt(*pages, 0);
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(QString::fromStdString(failed->error), changed);
    EXPECT_EQ(pages->at(0).at(1).value<uint64_t>(), 1u);
    ASSERT_FALSE(progress->isEmpty());
    EXPECT_EQ(progress->last().at(3).toString(), changed);
    EXPECT_FALSE(progress->last().at(2).toBool());

    // A read queued now comes after any slice the failed one could have posted.
    const auto reportsAtError = progress->count();
    invokeFirst(worker, 1, 1, 100);
    WAIT_UNTIL(pages->count() == 2);
    EXPECT_FALSE(pageAt(*pages, 1)->ok);
    EXPECT_EQ(progress->count(), reportsAtError) << "indexing went on after its error";
}

TEST_F(SourceWorkerCsvTest, AFileIndexedAtOpenReportsCompletionAtOnce)
{
    startHeldAfterOpen(smallCsvPath());
    invokeFirst(worker, 1, 1, 500);
    gate->release();
    WAIT_UNTIL(pages->count() == 1);
    ASSERT_EQ(progress->count(), 1);
    EXPECT_EQ(progress->at(0).at(1).toLongLong(), kSmallCsvRows);
    EXPECT_TRUE(progress->at(0).at(2).toBool());
    EXPECT_EQ(progress->at(0).at(3).toString(), QString(""));
    const auto page = pageAt(*pages, 0);
    ASSERT_TRUE(page->ok) << page->error;
    EXPECT_EQ(page->data->rows.size(), static_cast<size_t>(kSmallCsvRows));
    EXPECT_FALSE(page->hasMore);
}

TEST_F(SourceWorkerCsvTest, ShutdownDropsAWaitingRequest)
{
    startHeldAfterOpen(bigCsvPath());
    invokeStep(worker, "next", 1, 1, tokenAt(kBigCsvRows - 2000), 500);
    WorkerGate afterRequest(worker);
    gate->release();
    ASSERT_TRUE(afterRequest.waitUntilHeld());
    // Only the queued shutdown: the waiting read must end with the worker.
    hostOfWorker->requestShutdown(false);
    afterRequest.release();
    ASSERT_TRUE(hostOfWorker->waitUntilGone());
    EXPECT_EQ(pages->count(), 0);
    EXPECT_EQ(liveWorkerObjects(), 0);
}

TEST_F(SourceWorkerCsvTest, AStaleOpenAnswersNothing)
{
    worker = new SourceWorker(viewGen, opGen, nullptr);
    SourceSignals mirrorOfWorker(worker);
    QSignalSpy openedSpy(&mirrorOfWorker, &SourceSignals::openCompleted);
    host(worker).start();
    viewGen->store(2);
    invokeOpenDescriptor(worker, 1, 1, csvDescriptor(smallCsvPath()));
    invokeOpenDescriptor(worker, 2, 1, csvDescriptor(smallCsvPath()));
    WAIT_UNTIL(openedSpy.count() >= 1);
    ASSERT_EQ(openedSpy.count(), 1);
    EXPECT_EQ(openedSpy.at(0).at(0).value<uint64_t>(), 2u);
}

} // namespace
} // namespace bso::workers::test
