// The source worker over a real SQLite table: open, keyset pages, sort posted
// as a function object, full-text refetch, and the one retry after an
// interruption that nobody asked for.
#include "TestFiles.h"
#include "WorkerFixture.h"

#include "core/MaterializedTableSource.h"
#include "core/PagerState.h"

namespace bso::workers::test {
namespace {

// The inherited counters viewGen and opGen both start at 1, so requests carry 1, 1 until a test
// stores a higher number.
class SourceWorkerSqliteTest : public WorkerFixture {
protected:
    // Starts a worker and opens "items"; returns once the open has answered.
    void startOpened(std::function<void()> progressHook = {})
    {
        worker = new SourceWorker(viewGen, opGen, nullptr);
        // The hook and both spies are in place before the thread starts, so the hook is not
        // replaced while it may be running and no early signal goes unrecorded.
        worker->setProgressHook(std::move(progressHook));
        mirror = std::make_unique<SourceSignals>(worker);
        opened = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::openCompleted);
        pages = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::pageReady);
        host(worker).start();
        invokeOpen(worker, 1, 1, databasePath(), "items");
        WAIT_UNTIL(opened->count() == 1);
    }

    // Waits for one more pageReady than is recorded on entry and returns the newest page, or null
    // after 30 seconds. Callers therefore test the pointer before they look at ok.
    std::shared_ptr<const core::PageResult> nextPage()
    {
        // Call this straight after the request. A page recorded before this line counts as an old
        // one, and the wait would then run out.
        const auto before = pages->count();
        if (!QTest::qWaitFor([&] { return pages->count() > before; }, 30000))
            return nullptr;
        return pageAt(*pages, pages->count() - 1);
    }

    // Handed to a WorkerHost by startOpened() or by the test itself; nothing in this class deletes
    // it.
    SourceWorker* worker = nullptr;
    std::unique_ptr<SourceSignals> mirror;
    // Declared after mirror, so the spies are destroyed before the object they watch.
    std::unique_ptr<QSignalSpy> opened, pages;
};

TEST_F(SourceWorkerSqliteTest, OpensPagesSortsAndRefetchesATable)
{
    startOpened();
    // In openCompleted, argument 2 is success, 3 the error text, 4 the columns and 5 whether the
    // table can be sorted.
    ASSERT_TRUE(opened->at(0).at(2).toBool()) << opened->at(0).at(3).toString().toStdString();
    const auto columns = opened->at(0).at(4).value<std::vector<core::ColumnMeta>>();
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[3].name, "note");
    EXPECT_TRUE(opened->at(0).at(5).toBool()) << "a table with a rowid can be sorted";

    // 500 of the 1200 rows are asked for, which is why hasMore must be set.
    invokeFirst(worker, 1, 1, 500);
    auto first = nextPage();
    ASSERT_TRUE(first && first->ok) << (first ? first->error : "no page");
    ASSERT_EQ(first->data->rows.size(), 500u);
    EXPECT_TRUE(first->hasMore);
    // Ids start at 1 and the unsorted page comes in id order, so the row with id 7 is at index 6.
    const size_t longRow = kLongNoteId - 1;
    // A page carries long values shortened and flags them by row and column. Column 3 is the note,
    // here cut to less than its 5000 bytes.
    EXPECT_TRUE(first->clamped.at(longRow).at(3));
    EXPECT_LT(first->data->rows[longRow][3].size(), static_cast<size_t>(kLongNoteBytes));

    // The counter is raised before the request is queued and the request carries the same number,
    // so the step is the current operation when the worker gets to it.
    opGen->store(2);
    invokeStep(worker, "next", 1, 2, first->token, 500);
    auto second = nextPage();
    ASSERT_TRUE(second && second->ok);
    // The first page held ids 1 to 500. Cell values are strings, even for an INTEGER column.
    EXPECT_EQ(second->data->rows.front().front(), "501");

    QSignalSpy sorted(mirror.get(), &SourceSignals::sortCompleted);
    opGen->store(3);
    // Column 2 is amount, in ascending order.
    postSort(worker, 1, 3, 2, true);
    WAIT_UNTIL(sorted.count() == 1);
    EXPECT_TRUE(sorted.at(0).at(2).toBool()) << sorted.at(0).at(3).toString().toStdString();
    EXPECT_TRUE(sorted.at(0).at(3).toString().isEmpty());
    EXPECT_EQ(sorted.at(0).at(4).toLongLong(), kItemRows);
    // The page is asked for again under the sort's own operation number, 3, and must now come in
    // the new order.
    invokeFirst(worker, 1, 3, 500);
    auto ordered = nextPage();
    ASSERT_TRUE(ordered && ordered->ok);
    // Compared as numbers, because as text "111" would come before "37". Equal neighbours are
    // allowed since amounts repeat: ids 1 and 1001 both have amount 37.
    for (size_t i = 1; i < ordered->data->rows.size(); ++i)
        ASSERT_LE(std::stoi(ordered->data->rows[i - 1][2]), std::stoi(ordered->data->rows[i][2])) << "row " << i;

    // The key of the first page still names its row after the sort.
    QSignalSpy refetched(mirror.get(), &SourceSignals::refetchRowsCompleted);
    // Each key travels with a row position, here 6, and 9 is the copy request's id. The page in
    // first is still held, so its keys outlive the sort.
    invokeRefetchRows(worker, 1, 9, RowKeyList{{static_cast<int>(longRow), first->keys.at(longRow)}});
    WAIT_UNTIL(refetched.count() == 1);
    const auto results = refetched.at(0).at(2).value<RowRefetchList>();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].second.ok) << results[0].second.error;
    // The refetch returns all 5000 characters, where the page had only a part of them.
    EXPECT_EQ(results[0].second.values.at(3), std::string(kLongNoteBytes, 'x'));
}

TEST_F(SourceWorkerSqliteTest, AFailedOpenCarriesSqlitesMessage)
{
    worker = new SourceWorker(viewGen, opGen, nullptr);
    SourceSignals mirrorOfWorker(worker);
    QSignalSpy openedSpy(&mirrorOfWorker, &SourceSignals::openCompleted);
    host(worker).start();
    // The database file exists and only the table is missing, so the failure comes from looking up
    // the table and not from opening the file.
    invokeOpen(worker, 1, 1, databasePath(), "no_such_table");
    WAIT_UNTIL(openedSpy.count() == 1);
    EXPECT_FALSE(openedSpy.at(0).at(2).toBool());
    EXPECT_TRUE(openedSpy.at(0).at(3).toString().contains("no such table")) << openedSpy.at(0).at(3).toString().toStdString();
    EXPECT_TRUE(openedSpy.at(0).at(4).value<std::vector<core::ColumnMeta>>().empty());
}

// What the progress hook does on its n-th call (counted from 0) once armed.
struct HookScript {
    // Atomic because the test sets it while the hook may run on another thread. Hook calls made
    // before it is set do nothing and are not counted.
    std::atomic<bool> armed{false};
    std::atomic<int> calls{0};
    std::function<void(int)> action;
};

struct RetryCase {
    // Also used as the last part of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // Builds the hook's action; gets the worker for interrupt().
    std::function<void(int)> (*action)(SourceWorker*);
    // True expects a full page of 500 rows, false a failed page whose failure kind is Cancelled.
    bool expectOk;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RetryCase& c, std::ostream* os)
{
    *os << c.name;
}


// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class SourceWorkerRetryTest : public SourceWorkerSqliteTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SourceWorkerRetryTest, PageReadAfterAnInterruption)
{
    // Shared with the hook, which the worker keeps until TearDown() ends it, after this function's
    // locals are gone.
    auto script = std::make_shared<HookScript>();
    startOpened([script] {
        if (script->armed.load())
            script->action(script->calls.fetch_add(1));
    });
    ASSERT_TRUE(opened->at(0).at(2).toBool());
    // The hook reads the action only once armed; arming publishes it.
    script->action = GetParam().action(worker);
    // Armed only after the open has answered, so the open runs undisturbed and call 0 belongs to
    // the page read.
    script->armed.store(true);
    invokeFirst(worker, 1, 1, 500);
    auto page = nextPage();
    ASSERT_TRUE(page);
    // Without this check, a read too short to reach the hook would pass the SpuriousOnce case and
    // prove nothing.
    EXPECT_GT(script->calls.load(), 0) << "the hook never ran";
    if (GetParam().expectOk) {
        ASSERT_TRUE(page->ok) << page->error;
        EXPECT_EQ(page->data->rows.size(), 500u);
    } else {
        EXPECT_FALSE(page->ok);
        EXPECT_EQ(page->failure, core::FailureKind::Cancelled) << page->error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceWorkerRetryTest,
    ::testing::Values(
        // No interrupt was issued: the cancellation was spurious, one retry succeeds.
        RetryCase{"SpuriousOnce",
                  [](SourceWorker*) -> std::function<void(int)> {
                      // Only call 0 throws. The calls made during the retry are numbered from 1
                      // and return normally, so the second read can finish.
                      return [](int call) {
                          if (call == 0)
                              throw 1;
                      };
                  },
                  true},
        // Retried once only: a second cancellation is final.
        RetryCase{"SpuriousAlways",
                  [](SourceWorker*) -> std::function<void(int)> { return [](int) { throw 1; }; }, false},
        // An interrupt during the read is genuine: no retry.
        RetryCase{"InterruptDuringRead",
                  [](SourceWorker* w) -> std::function<void(int)> {
                      // The hook returns normally here; the cancellation comes from interrupt(),
                      // called while the read is still in progress.
                      return [w](int call) {
                          if (call == 0)
                              w->interrupt();
                      };
                  },
                  false}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST_F(SourceWorkerSqliteTest, ARefetchForAnOldViewIsAnsweredWithAnEmptyList)
{
    startOpened();
    invokeFirst(worker, 1, 1, 500);
    auto page = nextPage();
    ASSERT_TRUE(page && page->ok);

    // Only the view counter moves on, while the request below still carries view 1. The keys
    // themselves are good, so an empty answer can only be due to the old view.
    viewGen->store(2);
    QSignalSpy refetched(mirror.get(), &SourceSignals::refetchRowsCompleted);
    invokeRefetchRows(worker, 1, 5, RowKeyList{{0, page->keys.at(0)}, {1, page->keys.at(1)}});
    WAIT_UNTIL(refetched.count() == 1);
    // The answer repeats the request's own view and copy id, not the current view 2, so the asker
    // can match it to its request.
    EXPECT_EQ(refetched.at(0).at(0).value<uint64_t>(), 1u);
    EXPECT_EQ(refetched.at(0).at(1).value<uint64_t>(), 5u);
    EXPECT_TRUE(refetched.at(0).at(2).value<RowRefetchList>().empty());
}

TEST_F(SourceWorkerSqliteTest, ASourceThatCannotSortSaysSo)
{
    auto table = std::make_shared<core::TableData>();
    table->columns = {{"a", core::ColumnType::String}};
    table->rows = {{"x"}, {"y"}, {"z"}};
    // The source is passed in ready-made, so the worker can be asked to sort without an open
    // first.
    worker = new SourceWorker(viewGen, opGen, std::make_unique<core::MaterializedTableSource>(table));
    SourceSignals mirrorOfWorker(worker);
    QSignalSpy sorted(&mirrorOfWorker, &SourceSignals::sortCompleted);
    host(worker).start();
    postSort(worker, 1, 1, 0, true);
    WAIT_UNTIL(sorted.count() == 1);
    EXPECT_FALSE(sorted.at(0).at(2).toBool());
    EXPECT_EQ(sorted.at(0).at(3).toString(), QString("Sorting is not supported by this source"));
    // Even a refused sort reports the row count, here the three rows x, y and z.
    EXPECT_EQ(sorted.at(0).at(4).toLongLong(), 3);
}

} // namespace
} // namespace bso::workers::test
