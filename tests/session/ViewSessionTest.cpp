// The view session's request states, driven through its real workers with a
// scripted source: pages, the end of the data, a failed first page, sorts
// that succeed, fail and fail to recover, the way back to the file's order,
// and a close with a page in flight.
#include "session/ViewSession.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using namespace bso;
using session::SortOrder;
using session::ViewSession;
using State = ViewSession::State;

// What the scripted source does; shared with the worker's thread.
struct Script {
    // Tests change these switches from their own thread while the workers read them, hence the
    // atomics. Lowering this one in mid-test plays a file that shrinks.
    std::atomic<int64_t> rows{1234};
    std::atomic<bool> firstPageFails{false};
    std::atomic<bool> sortFails{false};
    // Opens after this many succeed; -1: every open succeeds.
    std::atomic<int> opensBeforeFailure{-1};
    // While set, page reads wait (as a slow disk would).
    std::atomic<bool> holdPages{false};
    // Counts attempts, failed sorts included, so a test can tell a recovery that sorted again from
    // one that did not.
    std::atomic<int> sorts{0};
    std::atomic<int> restores{0};
    // The search looks at no row past this one until it is raised.
    std::atomic<int64_t> filterLimit{std::numeric_limits<int64_t>::max()};
    // At the limit the search fails: the table changed underneath.
    std::atomic<bool> filterFailsAtLimit{false};
    // The sort finds the file is read another way, and drops the search,
    // as the CSV source does when its index meets stray quotes.
    std::atomic<bool> sortChangesReading{false};
    // The format says a failed sort leaves its source's order as it was.
    std::atomic<bool> failedSortKeepsOrder{false};
    // Without an index the total comes from a count, which waits while held.
    std::atomic<bool> indexed{true};
    std::atomic<bool> holdCount{false};
    // The profile counts no row past this one until it is raised; the
    // passes it started.
    std::atomic<int64_t> profileLimit{std::numeric_limits<int64_t>::max()};
    std::atomic<int> profiles{0};

    // The reading each open was asked for, in order.
    void noteOpen(const core::TextReadChoice& text)
    {
        // The readings are a vector, which unlike the atomics above needs a lock: a worker may
        // append while the test reads. opens() hands out a copy for the same reason.
        std::lock_guard lock(mutex);
        readings.push_back(text);
    }
    std::vector<core::TextReadChoice> opens()
    {
        std::lock_guard lock(mutex);
        return readings;
    }

private:
    std::mutex mutex;
    std::vector<core::TextReadChoice> readings;
};

class ScriptedCounter : public core::IRowCounter {
public:
    explicit ScriptedCounter(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    core::CountResult count(const std::string&, const std::string&, const std::function<bool()>& cancelled,
                            const std::function<void()>&) override
    {
        // The wait ends when the test lets go or when the count is cancelled, so a view that is
        // closed in the meantime does not have to wait for the test.
        while (script_->holdCount && !cancelled())
            QThread::msleep(1);
        core::CountResult result;
        result.ok = true;
        result.total = script_->rows;
        return result;
    }
    void close() override {}

private:
    std::shared_ptr<Script> script_;
};

// An in-memory table of one column that holds the row's own number, so a cell tells which row it
// came from. matcher_ decides what the view is: while it is set, page() and profileTotal() go by
// matches_, otherwise by the rows in Script. Searching fills matches_ step by step, and the calls
// that change the rows or their order also drop the running profile.
class ScriptedSource : public core::ITableSource,
                       public core::IPositionPaging,
                       public core::IRowSearch,
                       public core::IFileOrder,
                       public core::IReadingReport,
                       public core::IColumnProfiling {
public:
    explicit ScriptedSource(std::shared_ptr<Script> script, core::TextReadChoice text = {})
        : script_(std::move(script))
        , text_(text)
    {
    }

    // The delimiter in use: the one chosen, or a comma.
    std::vector<core::SourceFact> readingFacts() const override
    {
        return {{"Delimiter", core::delimiterText(text_.delimiter ? text_.delimiter : ',')}};
    }

    const std::vector<core::ColumnMeta>& columns() const override { return columns_; }
    std::optional<int64_t> rowCount() const override
    {
        // With no index there is no total either, so the session has to get it from the format's
        // counter.
        return script_->indexed ? std::optional<int64_t>(script_->rows.load()) : std::nullopt;
    }
    void setKnownTotal(int64_t) override {}
    bool isIndexable() const override { return script_->indexed; }

    core::PageResult first(int pageRows) override
    {
        if (script_->firstPageFails) {
            core::PageResult failed;
            failed.failure = core::FailureKind::Io;
            failed.error = "disk on fire";
            return failed;
        }
        return page(0, pageRows);
    }
    // The offset may lie past the end, as when the rows have shrunk; page() then returns no rows
    // and a token that is not valid, but still succeeds.
    core::PageResult next(const core::PageToken& t, int pageRows) override { return page(t.rowOffset + pageRows, pageRows); }
    core::PageResult prev(const core::PageToken& t, int pageRows) override
    {
        return page(std::max<int64_t>(0, t.rowOffset - pageRows), pageRows);
    }
    core::PageResult last(int pageRows, std::optional<int64_t> total) override
    {
        const int64_t rows = total.value_or(0);
        // The last page holds the remainder, or a full page when the rows divide evenly: 1234 rows
        // by 100 start at 1200, while 1200 rows start at 1100.
        return page(rows - (rows % pageRows == 0 ? pageRows : rows % pageRows), pageRows);
    }
    core::PageResult pageAt(int64_t firstRow, int pageRows) override { return page(firstRow, pageRows); }

    bool canSort() const override { return true; }
    bool canRefetch() const override { return false; }
    core::SortResult sort(size_t, bool ascending, std::function<bool()>) override
    {
        ++script_->sorts;
        profiling_ = false;
        // exchange makes this a one-time event: the sort that sees the flag clears it, and later
        // sorts find the reading settled.
        if (script_->sortChangesReading.exchange(false)) {
            clearSearch();
            change_ = core::ReadingChange {core::ReadingChange::Kind::QuotesAsText, 5};
        }
        core::SortResult result;
        // A failed sort leaves descending_ untouched, so this source does keep its order on
        // failure; whether the session may rely on that is what failedSortKeepsOrder tells it.
        result.ok = !script_->sortFails;
        // Its one column holds the row's number: descending is the file
        // reversed.
        if (result.ok)
            descending_ = !ascending;
        if (!result.ok) {
            result.failure = core::FailureKind::Io;
            result.error = "no space for the order";
        }
        return result;
    }
    core::RefetchResult refetch(const core::RefetchKey&) override { return {}; }
    // Taking the change also clears it, so one change is reported once.
    std::optional<core::ReadingChange> takeReadingChange() override { return std::exchange(change_, std::nullopt); }

    // A search that looks at 100 rows a step.
    bool canSearch() const override { return true; }
    core::SourceCapabilities capabilities() override
    {
        core::SourceCapabilities offered;
        // The pointers are to this source itself, so they are good only for as long as it lives.
        offered.positions = this;
        offered.search = this;
        offered.reading = this;
        offered.fileOrder = this;
        offered.profiling = this;
        return offered;
    }

    // A profile that counts the view's rows, 100 a step; a search, its
    // clear and a sort drop it, as the engines' do.
    core::Failure startProfile(int, core::TextOrder) override
    {
        ++script_->profiles;
        // A search has ended when it has looked at every row or was stopped. Until then matches_
        // still grows, and a profile of it would have no fixed total to run to; the refused
        // attempt is counted in profiles all the same.
        const bool searchEnded = filtered_ >= script_->rows || stopped_;
        if (matcher_ && !searchEnded)
            return {core::FailureKind::InvalidInput, "the search has not ended"};
        profiling_ = true;
        profiled_ = 0;
        return {};
    }
    core::Result<bool> advanceProfile(uint64_t) override
    {
        if (!profiling_)
            return core::Failure {core::FailureKind::InvalidInput, "no profile"};
        // At the limit a step gains nothing, so the short sleep keeps the worker from spinning
        // until the test raises it.
        if (profiled_ >= script_->profileLimit)
            QThread::msleep(1);
        // The smallest of the three wins. With 1234 rows and no limit the count goes 100, 200 and
        // so on to 1200, then 1234; with a limit of 300 it stays at 300 and the step keeps
        // returning false.
        profiled_ = std::min<int64_t>({profileTotal(), profiled_ + 100, script_->profileLimit});
        return profiled_ >= profileTotal();
    }
    core::ColumnProfile profile() const override
    {
        core::ColumnProfile counted;
        counted.rows = static_cast<uint64_t>(profiled_);
        // The count outlives the pass, but complete needs profiling_ too: after a stop or a clear
        // the same number no longer passes for a finished profile.
        counted.complete = profiling_ && profiled_ >= profileTotal();
        return counted;
    }
    core::ColumnProfile stopProfile() override
    {
        // The snapshot comes before the flag is cleared, as profile() would otherwise report even
        // a fully counted pass as incomplete.
        core::ColumnProfile counted = profile();
        profiling_ = false;
        return counted;
    }
    void clearProfile() override { profiling_ = false; }
    core::Failure restoreFileOrder() override
    {
        ++script_->restores;
        descending_ = false;
        // Going back to the file's order also drops the search, so the session has to start it
        // again if it is still in force.
        clearSearch();
        return {};
    }
    core::Failure startSearch(std::shared_ptr<const core::RowMatcher> matcher) override
    {
        // Setting the matcher turns the view from the rows to the matches, so a profile of the old
        // view ends here and the matches of an earlier search are emptied before the first step.
        profiling_ = false;
        matcher_ = std::move(matcher);
        matches_.clear();
        filtered_ = 0;
        stopped_ = false;
        return {};
    }
    core::SearchProgress advanceSearch(uint64_t) override
    {
        const int64_t rows = script_->rows;
        // Checked before any row is looked at, so the failure comes on the step after the limit
        // was reached. Matches found up to then have already been reported by that time.
        if (filtered_ >= script_->filterLimit && script_->filterFailsAtLimit) {
            // The engines go back to every row on a failure.
            clearSearch();
            core::SearchProgress failed;
            failed.failure = core::FailureKind::SourceChanged;
            failed.error = "the table changed";
            return failed;
        }
        if (filtered_ >= script_->filterLimit)
            QThread::msleep(1);
        // At most 100 rows a step and none past the limit. With a limit of 50 the first step ends
        // at 50 and later ones find nothing to do, so the search stays unfinished until the limit
        // is raised or it is stopped.
        const int64_t end = std::min<int64_t>({rows, filtered_ + 100, script_->filterLimit});
        for (; filtered_ < end; ++filtered_) {
            // filtered_ counts from zero while row numbers start at 1. The matcher gets the same
            // text that page() puts in the cell.
            if (matcher_->matchesRow({std::to_string(filtered_ + 1)}))
                matches_.push_back(filtered_ + 1);
        }
        core::SearchProgress progress;
        progress.matches = matches_.size();
        // A stopped search counts as complete, which lets its pages be shown and profiled though
        // not every row was looked at.
        progress.complete = filtered_ >= rows || stopped_;
        progress.stopped = stopped_;
        progress.scanned = double(filtered_) / double(rows);
        return progress;
    }
    // Pages of matches wait until the search has found them, as the
    // engines' do.
    core::IndexReadiness readiness(int64_t firstRow, int rowCount) const override
    {
        // A page that the matches found so far cannot fill is Pending while the search runs. Five
        // matches against a page of 100 have to wait; once the search has ended, a short or empty
        // page is Ready.
        const bool ended = filtered_ >= script_->rows || stopped_;
        if (matcher_ && !ended && int64_t(matches_.size()) < firstRow + rowCount)
            return core::IndexReadiness::Pending;
        return core::IndexReadiness::Ready;
    }
    core::SearchProgress stopSearch() override
    {
        // The flag is set first so that the progress returned is already complete. advanceSearch
        // takes no notice of its argument, so this still looks at up to 100 more rows unless the
        // limit holds it.
        stopped_ = true;
        return advanceSearch(0);
    }
    void clearSearch() override
    {
        profiling_ = false;
        // Dropping the matcher is enough to bring back every row: matches_ and filtered_ keep
        // their old values, but they are not used for paging without a matcher, and startSearch
        // resets them. descending_ stays, as a search does not change the order.
        matcher_.reset();
        stopped_ = false;
    }

private:
    core::PageResult page(int64_t offset, int pageRows)
    {
        // This wait does not look for a cancel, so a test that holds pages has to release them
        // before the read can return.
        while (script_->holdPages)
            QThread::msleep(1);
        auto data = std::make_shared<core::TableData>();
        data->columns = columns_;
        core::PageResult result;
        // Matches come in the order they were found, which is file order even when descending_ is
        // set. Each carries its file row number, since its place in the list does not tell it.
        if (matcher_) {
            for (int64_t i = offset; i < std::min<int64_t>(int64_t(matches_.size()), offset + pageRows); ++i) {
                data->rows.push_back({std::to_string(matches_[size_t(i)])});
                result.rowNumbers.push_back(matches_[size_t(i)]);
            }
        } else {
            for (int64_t i = offset; i < std::min<int64_t>(script_->rows, offset + pageRows); ++i) {
                // Descending is worked out, not stored: of 1234 rows, offset 0 gives 1234 and
                // offset 100 gives 1134. Numbers are attached only in that case, because in file
                // order a row's number follows from its offset.
                const int64_t n = descending_ ? script_->rows - i : i + 1;
                data->rows.push_back({std::to_string(n)});
                if (descending_)
                    result.rowNumbers.push_back(n);
            }
        }
        // Measured against the view being paged: at offset 1200 the 34 rows reach 1234, so nothing
        // more follows.
        result.hasMore = offset + int64_t(data->rows.size()) < (matcher_ ? int64_t(matches_.size()) : script_->rows.load());
        result.ok = true;
        result.token.rowOffset = offset;
        // An empty page still succeeds but its token is not valid, which marks it as no place to
        // page on from.
        result.token.valid = !data->rows.empty();
        result.data = std::move(data);
        return result;
    }

    std::shared_ptr<Script> script_;
    core::TextReadChoice text_;
    std::vector<core::ColumnMeta> columns_{{"n", core::ColumnType::Integer}};
    std::shared_ptr<const core::RowMatcher> matcher_;
    std::vector<int64_t> matches_;
    int64_t filtered_ = 0;
    bool stopped_ = false;
    bool descending_ = false;
    std::optional<core::ReadingChange> change_;
    bool profiling_ = false;
    int64_t profiled_ = 0;

    // While a search is in force the profile runs over its matches, otherwise over every row.
    int64_t profileTotal() const { return matcher_ ? int64_t(matches_.size()) : script_->rows.load(); }
};

std::shared_ptr<const core::FormatDescriptor> scriptedFormat(const std::shared_ptr<Script>& script)
{
    auto format = std::make_shared<core::FormatDescriptor>();
    format->displayName = "Scripted";
    format->mode = core::ReadMode::PagedFile;
    format->source = [script](const core::SourceRequest& request) {
        // Noted before the outcome is known, so an open that fails appears in opens() as well.
        script->noteOpen(request.text);
        core::OpenedSource opened;
        if (script->opensBeforeFailure.load() == 0) {
            opened.error = "the file went away";
            return opened;
        }
        // Counts down to 0, where the check above makes this and later opens fail. The -1 that
        // means no failure is left alone because only positive values are lowered.
        if (script->opensBeforeFailure.load() > 0)
            --script->opensBeforeFailure;
        opened.source = std::make_unique<ScriptedSource>(script, request.text);
        return opened;
    };
    // This and indexed are read once, when the format is made, so a test has to set them before it
    // opens the view. The other switches act at once.
    format->failedSortKeepsOrder = script->failedSortKeepsOrder;
    if (!script->indexed)
        format->counter = [script](std::shared_ptr<core::CancelToken>) -> std::unique_ptr<core::IRowCounter> {
            return std::make_unique<ScriptedCounter>(script);
        };
    return format;
}

class ViewSessionTest : public ::testing::Test {
protected:
    // Pages hold 100 rows, so the default 1234 rows make 13 pages, the last with 34. The ASSERT
    // leaves only this helper: a test that calls it goes on after a failure.
    void openView()
    {
        session.open(scriptedFormat(script), QStringLiteral("/any/file"), QString(), 100);
        ASSERT_TRUE(waitFor(State::Ready));
    }
    bool waitFor(State state)
    {
        // Waiting runs the event loop, which is how the workers' answers reach the session. It
        // returns at once if the state already holds, so a test that starts in Ready also needs a
        // sign that the new work is done, such as a signal count.
        return QTest::qWaitFor([&] { return session.state() == state; }, 10000);
    }
    // The first cell of the newest page shown.
    std::string firstCell() const
    {
        // Needs at least one page shown, and rows on it; a filter without matches shows a page
        // that has none.
        return shown.last().at(0).value<session::PageView>().data->rows.front().front();
    }

    // The profile on show, once it has ended.
    bool profileEnds()
    {
        using Phase = session::ProfileView::Phase;
        return QTest::qWaitFor(
            [&] {
                // No profile on show counts as not ended, so the wait goes on. Both a stopped and
                // a complete profile pass, and the test then checks which it was.
                const session::ProfileView* view = session.profileShown();
                return view && view->phase != Phase::Running && view->phase != Phase::WaitingForSearch;
            },
            10000);
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    ViewSession session;
    // Declared after the session, so it is connected from the start and is destroyed before the
    // object it listens to.
    QSignalSpy shown{&session, &ViewSession::pageShown};
};

TEST_F(ViewSessionTest, PagesMoveOnlyFromAQuietView)
{
    openView();
    EXPECT_EQ(session.pager().total, 1234);
    EXPECT_EQ(firstCell(), "1");
    EXPECT_TRUE(shown.last().at(0).value<session::PageView>().firstOfLoad);

    // The state changes within the call itself, so the second next() below already finds a move in
    // flight. Page 2 and not 3 shows that it was dropped rather than queued.
    session.next();
    EXPECT_EQ(session.state(), State::Paging);
    session.next(); // ignored: a move is in flight
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.pager().page, 2);
    EXPECT_EQ(firstCell(), "101");

    session.last();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.pager().page, 13);
    EXPECT_EQ(firstCell(), "1201");
    EXPECT_FALSE(session.pager().canNext());
}

TEST_F(ViewSessionTest, EachPageSaysWhichRequestItAnswers)
{
    using session::PageCause;
    auto lastCause = [&] { return shown.last().at(0).value<session::PageView>().cause; };
    openView();
    EXPECT_EQ(lastCause(), PageCause::Load);
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(lastCause(), PageCause::Move);
    session.sortBy(0);
    // One page is shown per request, so the count says which answer has come: load, move, sort,
    // search, clear. Ready alone could still be the state from before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 3 && session.state() == State::Ready; }, 10000));
    EXPECT_EQ(lastCause(), PageCause::Sort);
    session.search(core::MatchRules{"7"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 4 && session.state() == State::Ready; }, 10000));
    EXPECT_EQ(lastCause(), PageCause::Search);
    session.clearSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 5 && session.state() == State::Ready; }, 10000));
    EXPECT_EQ(lastCause(), PageCause::Move) << "the return to the page left";
}

TEST_F(ViewSessionTest, RowsGoneBeforeTheKnownEndLeaveThePageOnScreen)
{
    openView();
    QSignalSpy ended(&session, &ViewSession::endReached);
    // The session still believes in 1234 rows, so it asks for offset 100 and gets an empty page.
    // It reports the end in place of showing that page.
    script->rows = 100; // the file shrank underneath
    session.next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 10000));
    EXPECT_EQ(session.state(), State::Ready);
    EXPECT_EQ(session.pager().page, 1);
    EXPECT_FALSE(session.pager().hasMore);
    EXPECT_EQ(shown.count(), 1) << "no empty page replaces the one on screen";
}

TEST_F(ViewSessionTest, AFailedFirstPageFailsTheView)
{
    script->firstPageFails = true;
    // Connected before the open, so the failure cannot be missed.
    QSignalSpy failed(&session, &ViewSession::pageFailed);
    session.open(scriptedFormat(script), QStringLiteral("/any/file"), QString(), 100);
    ASSERT_TRUE(waitFor(State::Failed));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<core::FailureKind>(), core::FailureKind::Io);
    EXPECT_EQ(failed.at(0).at(1).toString(), "disk on fire");
    EXPECT_TRUE(failed.at(0).at(2).toBool());
    EXPECT_EQ(session.lastFailure(), core::FailureKind::Io);
    EXPECT_FALSE(session.isPaged());
}

TEST_F(ViewSessionTest, AFailedOpenClosesTheView)
{
    // Here no source exists at all, so the message comes through openFailed and not through
    // pageFailed.
    script->opensBeforeFailure = 0;
    QSignalSpy failed(&session, &ViewSession::openFailed);
    session.open(scriptedFormat(script), QStringLiteral("/any/file"), QString(), 100);
    ASSERT_TRUE(waitFor(State::Failed));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), "the file went away");
}

TEST_F(ViewSessionTest, AFailedSortRecoversTheConfirmedOrder)
{
    openView();
    QSignalSpy orders(&session, &ViewSession::sortOrderChanged);
    session.sortBy(0);
    EXPECT_EQ(session.state(), State::Sorting);
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.sortOrder(), (SortOrder{0, true}));

    // The second click asks for descending; that sort fails, and the source
    // is reopened and sorted ascending again.
    script->sortFails = true;
    QSignalSpy sortFailed(&session, &ViewSession::sortFailed);
    session.sortBy(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sortFailed.count() == 1; }, 10000));
    // Cleared once the failure has been reported, so that the sort that brings back the ascending
    // order can succeed.
    script->sortFails = false;
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.sortOrder(), (SortOrder{0, true}));
    EXPECT_EQ(script->sorts.load(), 3) << "sort, failed sort, recovery sort";
    EXPECT_EQ(orders.last().at(0).value<std::optional<SortOrder>>(), (SortOrder{0, true}));
}

TEST_F(ViewSessionTest, BusyAndSortingFollowTheState)
{
    QSignalSpy busy(&session, &ViewSession::busyChanged);
    QSignalSpy sorting(&session, &ViewSession::sortingChanged);
    // Reads the latest signal, not the state, because a button that follows the signals sees no
    // more than this.
    const auto lastBusy = [&] { return !busy.isEmpty() && busy.last().at(0).toBool(); };
    openView();
    EXPECT_FALSE(lastBusy());
    EXPECT_TRUE(sorting.isEmpty());

    session.next();
    EXPECT_TRUE(lastBusy());
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_FALSE(lastBusy());

    // A second click replaces the sort in flight and starts it over.
    script->holdPages = true;
    // Two clicks with no event in between: the first asks for ascending, and the second goes on
    // from that request though it was not confirmed, so the view ends up descending. Each one
    // signals sorting as true, and the single end makes the third signal.
    session.sortBy(0);
    session.sortBy(0);
    EXPECT_TRUE(lastBusy());
    ASSERT_EQ(sorting.count(), 2);
    EXPECT_TRUE(sorting.at(0).at(0).toBool());
    EXPECT_TRUE(sorting.at(1).at(0).toBool());
    script->holdPages = false;
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.sortOrder(), (SortOrder{0, false}));
    ASSERT_EQ(sorting.count(), 3);
    EXPECT_FALSE(sorting.last().at(0).toBool());
    EXPECT_FALSE(lastBusy());

    // Once the source is lost, paging stays off.
    script->sortFails = true;
    script->opensBeforeFailure = 0;
    // The source ignores the column and fails because of the flag; with opening also failing,
    // there is nothing to fall back on. Sorting ends, but busy stays on because the view cannot
    // move again.
    session.sortBy(1);
    ASSERT_TRUE(waitFor(State::Unusable));
    EXPECT_FALSE(sorting.last().at(0).toBool());
    EXPECT_TRUE(lastBusy());
}

TEST_F(ViewSessionTest, AFailedRecoveryLeavesTheViewUnusable)
{
    openView();
    script->sortFails = true;
    // Set after the first open, so it hits only the reopening that recovery needs.
    script->opensBeforeFailure = 0;
    QSignalSpy recoveryFailed(&session, &ViewSession::sortRecoveryFailed);
    session.sortBy(0);
    ASSERT_TRUE(waitFor(State::Unusable));
    ASSERT_EQ(recoveryFailed.count(), 1);
    EXPECT_EQ(recoveryFailed.at(0).at(0).toString(), "the file went away");
    EXPECT_FALSE(session.canSort());
    EXPECT_FALSE(session.sortOrder().has_value());
    session.next();
    EXPECT_EQ(session.state(), State::Unusable) << "no page moves until the view is opened again";
}

TEST_F(ViewSessionTest, ASourceThatKeepsItsOrderIsNotOpenedAgainAfterAFailedSort)
{
    // Has to come before openView(), which builds the format and copies the flag into it.
    script->failedSortKeepsOrder = true;
    openView();
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    script->sortFails = true;
    script->opensBeforeFailure = 0; // opening again would fail the view
    QSignalSpy failed(&session, &ViewSession::sortFailed);
    session.sortBy(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1 && session.state() == State::Ready; }, 10000));
    EXPECT_TRUE(session.canSort());
    EXPECT_FALSE(session.sortOrder().has_value());
    EXPECT_EQ(session.pager().page, 2) << "the page on screen stays";
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    // Page 3 in file order: the failed sort changed neither the place of the view nor the order of
    // the source.
    EXPECT_EQ(firstCell(), "201");
}

TEST_F(ViewSessionTest, ARecoveryThatOpensTheSourceAgainRunsTheFilterAgain)
{
    openView();
    session.search(core::MatchRules{"7"});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    }, 10000));
    const std::optional<int64_t> matches = session.pager().total;
    // Left on for the rest of the test: no order was confirmed before, so recovery has no sort to
    // repeat and opening the file is enough.
    script->sortFails = true;
    QSignalSpy failed(&session, &ViewSession::sortFailed);
    session.sortBy(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1 && session.state() == State::Ready; }, 10000));
    EXPECT_EQ(session.searching(), ViewSession::Background::Done);
    EXPECT_EQ(session.pager().total, matches);
    // The reopened source searches again: the next page holds matches.
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    const session::PageView page = shown.last().at(0).value<session::PageView>();
    ASSERT_FALSE(page.rowNumbers.empty());
    // The reopened source starts without a matcher. Had the session only kept its old total, this
    // page would hold the plain rows from 101 on, so the 7 in the number proves that the search
    // ran again.
    EXPECT_NE(std::to_string(page.rowNumbers.front()).find('7'), std::string::npos) << page.rowNumbers.front();
}

TEST_F(ViewSessionTest, ACancelledSortKeepsTheOrderInForce)
{
    openView();
    script->holdPages = true; // the sorted first page does not come back yet
    session.sortBy(0);
    // Waits until the source has sorted, so that what gets cancelled is the page read that
    // follows. The source is then already in the new order and the session has to recover, not
    // just drop the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->sorts.load() == 1; }, 10000));
    session.cancelSort();
    EXPECT_EQ(session.state(), State::Recovering);
    script->holdPages = false;
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_FALSE(session.sortOrder().has_value());
    EXPECT_EQ(shown.count(), 1) << "the sorted page of the cancelled sort is never shown";
}

TEST_F(ViewSessionTest, AThirdClickGoesBackToTheFilesOrderOnTheCurrentRow)
{
    openView();
    QSignalSpy orders(&session, &ViewSession::sortOrderChanged);
    const auto lastPage = [&] { return shown.last().at(0).value<session::PageView>(); };
    const auto click = [&](std::optional<int64_t> currentRow = std::nullopt) {
        // The count is taken before the click, so the wait cannot be satisfied by a page shown
        // earlier.
        const qsizetype before = shown.count();
        session.sortBy(0, currentRow);
        return QTest::qWaitFor([&] { return shown.count() > before && session.state() == State::Ready; }, 10000);
    };
    ASSERT_TRUE(click());
    EXPECT_EQ(session.sortOrder(), (SortOrder{0, true}));
    ASSERT_TRUE(click());
    EXPECT_EQ(session.sortOrder(), (SortOrder{0, false}));
    EXPECT_EQ(firstCell(), "1234");
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(lastPage().rowNumbers.front(), 1134);

    // The third click, with file row 1100 current (on page 2 of the
    // descending order): its page in the file's order, landed on it.
    ASSERT_TRUE(click(1100));
    EXPECT_FALSE(session.sortOrder().has_value());
    EXPECT_EQ(orders.last().at(0).value<std::optional<SortOrder>>(), std::nullopt);
    const session::PageView page = lastPage();
    EXPECT_EQ(page.cause, session::PageCause::Sort);
    // Row 1100 is the 100th row of page 11: (1100 - 1) / 100 is 10 full pages before it, so the
    // page starts at 1001. In the descending order it had stood at place 135, on page 2.
    EXPECT_EQ(page.firstRow, 1001);
    EXPECT_EQ(page.goToRow, 1100);
    EXPECT_EQ(page.rowNumbers.front(), 1001) << "the rows' own numbers";
    EXPECT_EQ(firstCell(), "1001");
    EXPECT_EQ(session.pager().page, 11);
    EXPECT_EQ(session.pager().total, 1234);
    EXPECT_EQ(script->restores.load(), 1);
    EXPECT_EQ(script->opens().size(), 1u) << "the source is not opened again";

    // The cycle starts over; a row past the end lands on the last page.
    ASSERT_TRUE(click());
    EXPECT_EQ(session.sortOrder(), (SortOrder{0, true}));
    ASSERT_TRUE(click());
    ASSERT_TRUE(click(1234));
    EXPECT_EQ(session.pager().page, 13);
    EXPECT_EQ(lastPage().goToRow, 1234);
}

TEST_F(ViewSessionTest, BackToTheFilesOrderRunsTheSearchInForceAgain)
{
    openView();
    // Two clicks leave the order descending, so the next click on the column is the one that goes
    // back to the file's order.
    for (int click = 0; click < 2; ++click) {
        session.sortBy(0);
        ASSERT_TRUE(waitFor(State::Ready));
    }
    session.search(core::MatchRules{"7"});
    const auto searched = [&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    };
    ASSERT_TRUE(QTest::qWaitFor(searched, 10000));
    const std::optional<int64_t> matches = session.pager().total;
    ASSERT_TRUE(matches && *matches > 0);

    const qsizetype before = shown.count();
    session.sortBy(0, 700);
    // Restoring the order clears the search at the source. The new page alone would not do: the
    // wait also needs the repeated search to have ended before the total can be compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() > before && searched(); }, 10000));
    EXPECT_FALSE(session.sortOrder().has_value());
    EXPECT_EQ(session.pager().total, matches);
    EXPECT_EQ(session.pager().page, 1) << "a row's place among the matches is unknown: the first page";
    const session::PageView page = shown.last().at(0).value<session::PageView>();
    EXPECT_EQ(page.cause, session::PageCause::Sort);
    EXPECT_FALSE(page.goToRow.has_value());
    ASSERT_FALSE(page.rowNumbers.empty());
    EXPECT_TRUE(std::is_sorted(page.rowNumbers.begin(), page.rowNumbers.end())) << "matches in file order";
    for (const int64_t number : page.rowNumbers)
        EXPECT_NE(std::to_string(number).find('7'), std::string::npos) << number;
    // Clearing it returns to every row, with the file's total.
    session.clearSearch();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.pager().total, 1234);
}

TEST_F(ViewSessionTest, AFilterShowsItsMatchesAndClearingItReturnsToThePageLeft)
{
    openView();
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    ASSERT_EQ(firstCell(), "101");

    // Rows whose number holds a 7: 7, 17, 27, ... 1227.
    session.search(core::MatchRules{"7"});
    EXPECT_EQ(session.state(), State::Searching);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    }, 10000));
    const session::PageView matches = shown.last().at(0).value<session::PageView>();
    ASSERT_GE(matches.rowNumbers.size(), 2u);
    EXPECT_EQ(matches.rowNumbers[0], 7);
    EXPECT_EQ(matches.rowNumbers[1], 17);
    EXPECT_EQ(session.pager().page, 1);
    ASSERT_TRUE(session.pager().total.has_value());
    EXPECT_EQ(*session.pager().total, int64_t(session.searchProgress().matches));
    // Of the numbers 1 to 1234, 312 hold a 7: 271 below 1000, 38 from 1000 to 1199, and 1207, 1217
    // and 1227. That gives the second page of matches used below.
    EXPECT_GT(*session.pager().total, 100);

    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.pager().page, 2);

    session.clearSearch();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.searching(), ViewSession::Background::None);
    // Page 2 here is the file's page 2, left before the search. That the matches were on their own
    // page 2 is a coincidence, which the total and the cell below tell apart.
    EXPECT_EQ(session.pager().page, 2);
    EXPECT_EQ(session.pager().total, 1234);
    EXPECT_EQ(firstCell(), "101") << "the page left before the filter is back";
}

TEST_F(ViewSessionTest, ANewFilterReplacesOneWhoseFirstPageIsNotShownYet)
{
    openView();
    // The first search finds five rows and then stalls: its page waits.
    script->filterLimit = 50;
    session.search(core::MatchRules{"7"});
    // Up to row 50 the matches are 7, 17, 27, 37 and 47. Five cannot fill a page of 100, so the
    // page is Pending and the state stays Searching.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.searchProgress().matches == 5; }, 10000));
    ASSERT_EQ(session.state(), State::Searching);

    // Conditions alone: the rows from 1200 on.
    script->filterLimit = std::numeric_limits<int64_t>::max();
    core::MatchRules from1200;
    from1200.kind = core::MatchRules::Kind::AllRows;
    core::MatchRules atLeast;
    atLeast.kind = core::MatchRules::Kind::Range;
    atLeast.column = 0;
    atLeast.range.from = 1200;
    // An infinite upper end leaves the range open. The lower end is included, so rows 1200 to 1234
    // make the 35 expected below.
    atLeast.range.to = std::numeric_limits<double>::infinity();
    from1200.conditions.push_back(atLeast);
    session.search(from1200);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    }, 10000));
    EXPECT_EQ(session.pager().total, 35);
    const session::PageView page = shown.last().at(0).value<session::PageView>();
    ASSERT_FALSE(page.rowNumbers.empty());
    EXPECT_EQ(page.rowNumbers.front(), 1200);
}

TEST_F(ViewSessionTest, RefusedRulesLeaveTheViewAsItWas)
{
    openView();
    QSignalSpy failed(&session, &ViewSession::searchFailed);
    session.search(core::MatchRules{"(", true});
    // The state may never leave Ready here, so the signal is what shows that the answer has come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
    EXPECT_EQ(failed.at(0).at(0).value<core::FailureKind>(), core::FailureKind::InvalidInput);
    EXPECT_FALSE(failed.at(0).at(1).toString().isEmpty());
    EXPECT_EQ(session.state(), State::Ready);
    EXPECT_EQ(session.searching(), ViewSession::Background::None);
    EXPECT_EQ(session.pager().total, 1234);
    EXPECT_EQ(shown.count(), 1);
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(firstCell(), "101");
}

TEST_F(ViewSessionTest, AStoppedFilterKeepsWhatItFoundAndANoMatchFilterShowsNoRows)
{
    openView();
    script->filterLimit = 600;
    session.search(core::MatchRules{"7"});
    // The source computes the same division, so this holds exactly when row 600 has been looked
    // at. The limit keeps it there, and the stop then adds no further rows to the number expected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.searchProgress().scanned >= 600.0 / 1234; }, 10000));
    session.stopSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    }, 10000));
    EXPECT_TRUE(session.searchProgress().stopped);
    // Every number up to 600 that holds a 7: 60 end in 7, 60 have 7 tens,
    // 6 do both.
    EXPECT_EQ(session.pager().total, 114);
    const session::PageView found = shown.last().at(0).value<session::PageView>();
    EXPECT_EQ(found.rowNumbers.front(), 7);

    script->filterLimit = std::numeric_limits<int64_t>::max();
    // No row number holds an x, so the search ends with nothing. A page is still shown, with no
    // rows, and it replaces the earlier matches on screen.
    session.search(core::MatchRules{"x"});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    }, 10000));
    EXPECT_EQ(session.pager().total, 0);
    EXPECT_TRUE(shown.last().at(0).value<session::PageView>().data->rows.empty());
}

TEST_F(ViewSessionTest, AFilterThatFailsAfterItsFirstPageReturnsToThePageLeft)
{
    openView();
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    QSignalSpy failed(&session, &ViewSession::searchFailed);
    // 600 rows give 114 matches, more than a page, so the first page can be shown before the limit
    // brings the failure.
    script->filterLimit = 600;
    script->filterFailsAtLimit = true;
    session.search(core::MatchRules{"7"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
    EXPECT_EQ(failed.at(0).at(0).value<core::FailureKind>(), core::FailureKind::SourceChanged);
    // Ready could also be the state while the matches are on show, so the first cell is checked
    // along with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == State::Ready && firstCell() == "101"; }, 10000))
        << "the page left before the filter is back, not the matches";
    EXPECT_EQ(session.searching(), ViewSession::Background::None);
    EXPECT_EQ(session.pager().total, 1234);
}

TEST_F(ViewSessionTest, AChangeOfReadingDuringASortRunsTheFilterAgainOnceItEnds)
{
    openView();
    session.search(core::MatchRules{"7"});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    }, 10000));
    const int64_t matches = *session.pager().total;
    QSignalSpy changed(&session, &ViewSession::readingChanged);
    script->sortChangesReading = true;
    session.sortBy(0);
    // The sort orders every row (the source dropped the search); then the
    // search runs again and its matches are what the view shows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return changed.count() == 1 && session.state() == State::Ready
            && session.searching() == ViewSession::Background::Done && session.pager().total == matches;
    }, 10000));
    for (const int64_t number : shown.last().at(0).value<session::PageView>().rowNumbers)
        EXPECT_NE(std::to_string(number).find('7'), std::string::npos) << number;
}

TEST_F(ViewSessionTest, GoToRowShowsThePageThatHoldsIt)
{
    openView();
    const auto goTo = [&](int64_t row) {
        session.goToRow(row);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(waitFor(State::Ready));
        return shown.last().at(0).value<session::PageView>();
    };
    session::PageView page = goTo(250);
    EXPECT_EQ(session.pager().page, 3);
    EXPECT_EQ(page.firstRow, 201);
    EXPECT_EQ(page.rowNumbers.front(), 201) << "the natural order numbers its rows";
    EXPECT_EQ(firstCell(), "201");
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(firstCell(), "301") << "a page reached by a jump pages on";
    // Rows outside the file are brought to its nearest end: 99999 lands on page 13 and -5 on page
    // 1.
    goTo(99999);
    EXPECT_EQ(session.pager().page, 13);
    EXPECT_EQ(firstCell(), "1201");
    goTo(-5);
    EXPECT_EQ(session.pager().page, 1);

    // Asked while a page move is in flight, the go-to replaces it.
    session.next();
    ASSERT_EQ(session.state(), State::Paging);
    page = goTo(450);
    // Row 450 is on the page that starts at 401. Were the move not replaced, its page 2 could be
    // the one left on screen.
    EXPECT_EQ(session.pager().page, 5);
    EXPECT_EQ(firstCell(), "401");
    EXPECT_EQ(page.goToRow, 450);

    // In a filtered view the rows are the matches: the 150th is on page 2.
    session.search(core::MatchRules{"7"});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return session.state() == State::Ready && session.searching() == ViewSession::Background::Done;
    }, 10000));
    page = goTo(150);
    EXPECT_EQ(session.pager().page, 2);
    // firstRow is a place among the matches, while rowNumbers holds rows of the file. The check
    // below compares such a number with its cell, which holds the same number.
    EXPECT_EQ(page.firstRow, 101);
    EXPECT_EQ(page.rowNumbers.front(), std::stoll(page.data->rows.front().front()));
}

TEST_F(ViewSessionTest, GoingPastTheEndBeforeTheCountShowsTheLastPageOnceCounted)
{
    // Without an index and with the count held, the view opens with no total, so the session
    // cannot yet tell that the row lies past the end.
    script->indexed = false;
    script->holdCount = true;
    openView();
    EXPECT_FALSE(session.pager().total.has_value());
    session.goToRow(999999);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.state() == State::Paging && shown.count() == 1; }, 1000));
    // The count now gives 1234, which settles the waiting request on the last page, from row 1201.
    // The 1 and 2 in the page counts show that no empty page came between.
    script->holdCount = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == State::Ready && shown.count() == 2; }, 10000));
    EXPECT_EQ(session.pager().page, 13);
    EXPECT_EQ(firstCell(), "1201");
}

TEST_F(ViewSessionTest, EveryOpenOfAViewReadsTheTextAsChosenAndReportsHow)
{
    // Differs from the default in the delimiter, so a reopening that forgot the choice would
    // report a comma and also fail the comparison of the readings.
    const core::TextReadChoice choice{';', core::TextEncoding::Windows1252, core::TextQuoting::None};
    session.open(scriptedFormat(script), QStringLiteral("/any/file"), QString(), 100, choice);
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(session.readingFacts(), (std::vector<core::SourceFact>{{"Delimiter", "Semicolon"}}));

    // The recovery of a failed sort opens the file again, read the same way.
    script->sortFails = true;
    QSignalSpy sortFailed(&session, &ViewSession::sortFailed);
    session.sortBy(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sortFailed.count() == 1; }, 10000));
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(script->opens(), (std::vector<core::TextReadChoice>{choice, choice}));
    EXPECT_EQ(session.readingFacts(), (std::vector<core::SourceFact>{{"Delimiter", "Semicolon"}}));

    // Another view reads as it is asked, and says nothing of the last one's
    // reading until its source is open.
    session.open(scriptedFormat(script), QStringLiteral("/other/file"), QString(), 100);
    // Checked before any event has run, so it is open() itself that has to drop the facts of the
    // view before.
    EXPECT_TRUE(session.readingFacts().empty());
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(script->opens().back(), core::TextReadChoice{});
    EXPECT_EQ(session.readingFacts(), (std::vector<core::SourceFact>{{"Delimiter", "Comma"}}));
}

TEST_F(ViewSessionTest, CloseDropsWhatIsInFlight)
{
    openView();
    script->holdPages = true;
    session.next();
    session.close();
    // The close takes effect within the call, while the page read is still held in the worker.
    EXPECT_EQ(session.state(), State::Idle);
    script->holdPages = false;
    // Gives the released read time to deliver its late page, so the unchanged count means that it
    // was dropped and not just slow.
    QTest::qWait(100);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(session.state(), State::Idle);
}


TEST_F(ViewSessionTest, AProfileFillsWhileThePagesMoveAndAStopKeepsWhatItCounted)
{
    using Phase = session::ProfileView::Phase;
    openView();
    QSignalSpy changed(&session, &ViewSession::profileChanged);
    script->profileLimit = 300;
    session.profileColumn(0);
    // At 300 of 1234 rows the pass stands still but is not over, which gives the test a fixed
    // point to page and stop at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.profileShown()->profile->rows == 300; }, 10000));
    EXPECT_EQ(session.profileShown()->phase, Phase::Running);
    EXPECT_FALSE(session.profileShown()->overView);
    // The table stays usable while the profile runs.
    session.next();
    ASSERT_TRUE(waitFor(State::Ready));
    EXPECT_EQ(firstCell(), "101");

    session.stopProfile();
    ASSERT_TRUE(profileEnds());
    EXPECT_EQ(session.profileShown()->phase, Phase::Stopped);
    EXPECT_EQ(session.profileShown()->profile->rows, 300u);
    EXPECT_FALSE(session.profileShown()->profile->complete);
    EXPECT_GE(changed.count(), 3) << "started, counted, stopped";

    // Asked again, it runs to its end; then it is kept: asked once more,
    // it shows at once without a pass.
    script->profileLimit = std::numeric_limits<int64_t>::max();
    session.profileColumn(0);
    ASSERT_TRUE(profileEnds());
    EXPECT_EQ(session.profileShown()->phase, Phase::Complete);
    EXPECT_EQ(session.profileShown()->profile->rows, 1234u);
    // Passes are counted at the source, so an equal number afterwards proves that the last request
    // was answered without it. The phase is also checked with no wait in between.
    const int passes = script->profiles;
    session.closeProfile();
    EXPECT_EQ(session.profileShown(), nullptr);
    session.profileColumn(0);
    EXPECT_EQ(session.profileShown()->phase, Phase::Complete);
    EXPECT_EQ(script->profiles.load(), passes);
}

TEST_F(ViewSessionTest, AProfileFollowsTheSearchAndASortDoesNotLoseIt)
{
    using Phase = session::ProfileView::Phase;
    openView();
    session.profileColumn(0);
    // This profile of the whole file has to finish first: it is the one that must come back when
    // the search is cleared.
    ASSERT_TRUE(profileEnds());

    // A search holds the profile until it has ended, then profiles its rows.
    script->filterLimit = 500;
    session.search(core::MatchRules{"7"});
    // With the search held at row 500 the source would refuse a profile, so the session has to
    // keep the request until the search has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.profileShown()->phase == Phase::WaitingForSearch; }, 10000));
    EXPECT_TRUE(session.profileShown()->overView);
    script->filterLimit = std::numeric_limits<int64_t>::max();
    ASSERT_TRUE(profileEnds());
    EXPECT_EQ(session.profileShown()->phase, Phase::Complete);
    EXPECT_TRUE(session.profileShown()->overView);
    // The profile covers the matches and not the file, so its rows equal the number of matches.
    EXPECT_EQ(session.profileShown()->profile->rows, session.searchProgress().matches);

    // Cleared, the file's profile kept before comes back.
    session.clearSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.profileShown()->overView; }, 10000));
    EXPECT_EQ(session.profileShown()->phase, Phase::Complete);
    EXPECT_EQ(session.profileShown()->profile->rows, 1234u);

    // A sort drops a running profile at the source; the worker starts it
    // again and it ends.
    ASSERT_TRUE(waitFor(State::Ready));
    session.profileColumn(0); // complete: shown as kept
    script->profileLimit = 200;
    session.setTextOrder(core::TextOrder::CodePoint); // kept profiles are stale
    // A new pass held at 200 shows that the kept profile was not used again, and makes sure that
    // one is running when the sort comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.profileShown()->profile->rows == 200; }, 10000));
    session.sortBy(0);
    ASSERT_TRUE(waitFor(State::Ready));
    script->profileLimit = std::numeric_limits<int64_t>::max();
    ASSERT_TRUE(profileEnds());
    EXPECT_EQ(session.profileShown()->phase, Phase::Complete);
    // The full total and not 1034 shows that the pass begun after the sort counted from the first
    // row again.
    EXPECT_EQ(session.profileShown()->profile->rows, 1234u);
}

} // namespace
