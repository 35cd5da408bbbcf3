// The count worker over a real SQLite database: counts, failures, and the two
// ways a running count ends early (a view change, an interrupt).
#include "TestFiles.h"
#include "WorkerFixture.h"

#include <future>

namespace bso::workers::test {
namespace {

class CountWorkerTest : public WorkerFixture {
protected:
    void startWorker(std::function<void()> progressHook = {})
    {
        worker = new CountWorker(viewGen);
        if (progressHook)
            worker->setProgressHook(std::move(progressHook));
        mirror = std::make_unique<CountSignals>(worker);
        counted = std::make_unique<QSignalSpy>(mirror.get(), &CountSignals::countCompleted);
        host(worker).start();
    }

    CountWorker* worker = nullptr;
    std::unique_ptr<CountSignals> mirror;
    std::unique_ptr<QSignalSpy> counted;
};

struct CountCase {
    const char* name;
    bool useDatabase; // false: a path that does not exist
    const char* table;
    bool expectOk;
    qlonglong expectedTotal;
    const char* errorPart;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}


class CountResultTest : public CountWorkerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountResultTest, ReportsTheCountOrWhyThereIsNone)
{
    const CountCase& c = GetParam();
    startWorker();
    invokeCount(worker, 1, c.useDatabase ? databasePath() : freshPath("missing.sqlite"), QString::fromUtf8(c.table));
    WAIT_UNTIL(counted->count() == 1);
    const QList<QVariant>& args = counted->at(0);
    EXPECT_EQ(args.at(0).value<uint64_t>(), 1u);
    EXPECT_EQ(args.at(1).toBool(), c.expectOk) << args.at(2).toString().toStdString();
    EXPECT_EQ(args.at(3).toLongLong(), c.expectedTotal);
    EXPECT_TRUE(args.at(2).toString().contains(QString::fromUtf8(c.errorPart)))
        << args.at(2).toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountResultTest,
    ::testing::Values(CountCase{"Table", true, "items", true, kItemRows, ""},
                      CountCase{"NameWithAQuote", true, kQuotedTableName, true, kQuotedTableRows, ""},
                      CountCase{"MissingTable", true, "nope", false, 0, "no such table"},
                      CountCase{"MissingFile", false, "items", false, 0, "unable to open"}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(CountWorkerTest, ACountForAnOldViewIsNotRun)
{
    startWorker();
    viewGen->store(2);
    invokeCount(worker, 1, databasePath(), "items");
    invokeCount(worker, 2, databasePath(), "items");
    WAIT_UNTIL(counted->count() >= 1);
    ASSERT_EQ(counted->count(), 1);
    EXPECT_EQ(counted->at(0).at(0).value<uint64_t>(), 2u);
}

TEST_F(CountWorkerTest, ASpuriousAbortIsCountedAgain)
{
    auto throwOnce = std::make_shared<std::atomic<bool>>(true);
    startWorker([throwOnce] {
        if (throwOnce->exchange(false))
            throw 1;
    });
    invokeCount(worker, 1, databasePath(), "busy_numbers");
    WAIT_UNTIL(counted->count() == 1);
    EXPECT_FALSE(throwOnce->load()) << "the count never polled its progress";
    EXPECT_TRUE(counted->at(0).at(1).toBool()) << counted->at(0).at(2).toString().toStdString();
    EXPECT_EQ(counted->at(0).at(3).toLongLong(), kBusyRows);
}

// Holds the count inside its first progress callback until the test has done
// what the widget thread would do meanwhile.
struct RunningCount {
    std::promise<void> inside;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    std::atomic<bool> first{true};
    std::atomic<bool> resumeSent{false};

    void resumeOnce()
    {
        if (!resumeSent.exchange(true))
            resume.set_value();
    }
};

class RunningCountTest : public CountWorkerTest {
protected:
    // Starts a count over the view whose count polls its progress, and
    // returns once the worker's thread is held inside that count.
    void startHeldCount()
    {
        auto inside = running->inside.get_future();
        startWorker([running = running] {
            if (running->first.exchange(false)) {
                running->inside.set_value();
                running->resumed.wait();
            }
        });
        invokeCount(worker, 1, databasePath(), "busy_numbers");
        ASSERT_EQ(inside.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }

    void TearDown() override
    {
        running->resumeOnce(); // a failed assertion may have left the count held
        CountWorkerTest::TearDown();
    }

    std::shared_ptr<RunningCount> running = std::make_shared<RunningCount>();
};

TEST_F(RunningCountTest, AViewChangeEndsItWithoutASignal)
{
    startHeldCount();
    viewGen->store(2);
    running->resumeOnce();

    invokeCount(worker, 2, databasePath(), "items");
    WAIT_UNTIL(counted->count() >= 1);
    ASSERT_EQ(counted->count(), 1);
    EXPECT_EQ(counted->at(0).at(0).value<uint64_t>(), 2u);
    EXPECT_EQ(counted->at(0).at(3).toLongLong(), kItemRows);
}

TEST_F(RunningCountTest, AnInterruptEndsItWithInterrupted)
{
    startHeldCount();
    worker->interrupt(); // directly, from this thread, as the viewer does
    running->resumeOnce();

    WAIT_UNTIL(counted->count() == 1);
    EXPECT_EQ(counted->at(0).at(0).value<uint64_t>(), 1u);
    EXPECT_FALSE(counted->at(0).at(1).toBool());
    EXPECT_EQ(counted->at(0).at(2).toString(), QString("interrupted"));
    EXPECT_EQ(counted->at(0).at(3).toLongLong(), 0);
}

} // namespace
} // namespace bso::workers::test
