// Owns the paged source of the current view and serves every request on it
// from its own thread: open, page reads, sort, full-text refetch for copying,
// and the background indexing of text files in slices.
//
// Requests arrive as queued slot invocations by name, results leave as queued
// signals. Two counters shared with the viewer (view and operation generation)
// decide whether a request has been superseded: they are tested before work,
// inside the source's cancel polling and before emitting. The worker's cancel
// token (core/CancelToken.h), handed to every source it opens, carries both to
// the source: armed before each request with that request's staleness, and
// triggered by the widget thread to stop an engine statement running now.
//
// Signal and slot parameter types are spelled out in full (namespaces
// included) because the viewer names them when it invokes slots by name.
#pragma once

#include "core/CancelToken.h"
#include "core/ITableSource.h"
#include "core/TableRecords.h"
#include "export/ViewExport.h"
#include "workers/SourceOpenDescriptor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bso::workers {

// A failed result that a newer request, an interrupt or a spurious abort
// stopped: the kinds of result the worker may run once more.
template <typename Result>
bool isCancelled(const Result& result)
{
    return !result.ok && result.failure == core::FailureKind::Cancelled;
}

class SourceWorker : public QObject {
    Q_OBJECT
public:
    // A page read that waits until the text file's index covers its rows.
    struct PendingPageRequest {
        uint64_t viewGen = 0;
        uint64_t opGen = 0;
        int64_t startRow = 0;
        int32_t pageSize = 0;
        // The read itself; it calls the worker's current source when run.
        std::function<core::PageResult()> query;

        PendingPageRequest() = default;
        PendingPageRequest(PendingPageRequest&&) = default;
        PendingPageRequest& operator=(PendingPageRequest&&) = default;
        PendingPageRequest(const PendingPageRequest&) = delete;
        PendingPageRequest& operator=(const PendingPageRequest&) = delete;
    };

    // Null counters are replaced by fresh ones holding 1. A given source's
    // cancel token is adopted; otherwise the worker makes its own, and hands
    // it to every source it opens.
    SourceWorker(std::shared_ptr<std::atomic<uint64_t>> viewGen, std::shared_ptr<std::atomic<uint64_t>> opGen,
                 std::unique_ptr<core::ITableSource> source, QObject* parent = nullptr);
    ~SourceWorker() override;

    std::shared_ptr<std::atomic<uint64_t>> viewGen() const { return viewGen_; }
    std::shared_ptr<std::atomic<uint64_t>> opGen() const { return opGen_; }
    std::shared_ptr<core::CancelToken> cancelToken() const { return cancel_; }
    // How far the running sort has got, in percent; -1 while unknown. Set
    // on this worker's thread, read from any.
    std::shared_ptr<std::atomic<int>> sortPercent() const { return sortPercent_; }

    // The one member called directly from the widget thread: it triggers the
    // token, which locks.
    void interrupt();

    // Observation points for instrumentation; set them before the worker's
    // thread starts. The progress hook runs in every poll of the cancel token
    // and cancels the running operation by throwing. The interrupt hook runs
    // at the start of a sort. The finish hook runs after every open, page
    // read, sort and refetch batch, before the staleness test of the signal.
    void setProgressHook(std::function<void()> hook);
    void setInterruptHook(std::function<void()> hook);
    void setFinishHook(std::function<void()> hook);

signals:
    // readingFacts: how the source reads its file (ITableSource::readingFacts).
    void openCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error,
                       const std::vector<bso::core::ColumnMeta>& columns, bool canSort,
                       const std::vector<bso::core::SourceFact>& readingFacts);
    void pageReady(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const bso::core::PageResult> result);
    void sortCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error, qlonglong total);
    void refetchRowsCompleted(uint64_t viewGen, uint64_t copyRequestId,
                              const std::vector<std::pair<int,bso::core::RefetchResult>>& results);
    void indexProgress(uint64_t viewGen, qlonglong totalRows, bool isComplete, const QString& error);
    // A whole-file search's progress: at most every 100 ms while it runs,
    // always when it completes or fails.
    void searchProgress(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const bso::core::SearchProgress> progress);
    // The source changed how it reads its file (at open, or while indexing
    // or sorting): pages read before are stale, and a search in force was
    // dropped (its steps stop here) and must be asked for again.
    void readingChanged(uint64_t viewGen, bso::core::ReadingChange change,
                        const std::vector<bso::core::SourceFact>& readingFacts);
    // The answer to readCell, under the caller's request number.
    void cellRead(uint64_t viewGen, uint64_t requestId, std::shared_ptr<const bso::core::CellContent> cell);
    // A column profile's progress under the caller's profile number: the
    // profile so far at most every 200 ms while it runs (the first at
    // once), and always when it is complete, stopped or failed (failure
    // says which; then the profile holds what was counted).
    // A save's progress under the caller's save number: the rows written
    // and the view's total (-1 while unknown) at most every 200 ms, and
    // always at its end: complete, or the failure that ended it (Cancelled
    // for a cancel or a change of the view).
    void saveProgress(uint64_t viewGen, uint64_t saveId, qlonglong rows, qlonglong total, bool complete,
                      bso::core::FailureKind failure, const QString& error);
    void profileProgress(uint64_t viewGen, uint64_t profileId, std::shared_ptr<const bso::core::ColumnProfile> profile,
                         bso::core::FailureKind failure, const QString& error);

public slots:
    void openDescriptor(uint64_t viewGen, uint64_t opGen, const bso::workers::SourceOpenDescriptor& desc);
    void open(uint64_t viewGen, uint64_t opGen, const QString& path, const QString& tableName);
    void first(uint64_t viewGen, uint64_t opGen, int pageSize);
    void next(uint64_t viewGen, uint64_t opGen, const bso::core::PageToken& token, int pageSize);
    void prev(uint64_t viewGen, uint64_t opGen, const bso::core::PageToken& token, int pageSize);
    void last(uint64_t viewGen, uint64_t opGen, int pageSize, qlonglong knownTotal);
    // Text is ordered as `text` says where the source can choose.
    void sort(uint64_t viewGen, uint64_t opGen, size_t column, bool ascending, bso::core::TextOrder text);
    void refetchRows(uint64_t viewGen, uint64_t copyRequestId,
                     const std::vector<std::pair<int,bso::core::RefetchKey>>& rowKeys);
    void shutdown();
    // One bounded step of indexing; re-posts itself to the back of the queue
    // until the index is complete, so other requests run in between.
    void indexSlice(uint64_t viewGen);

public:
    // The page that starts at 0-based position firstRow of the view; waits
    // for the index or the search like other page reads. Invoked as a
    // function object, as the requests below.
    void pageAt(uint64_t viewGen, uint64_t opGen, int64_t firstRow, int pageSize);

    // One cell whole, for its detail: a text within the copy budget, a BLOB
    // as its size and first kBlobPreviewBytes bytes. Answered even when it
    // cannot be served, so the caller does not wait.
    void readCell(uint64_t viewGen, uint64_t requestId, const core::RefetchKey& key, int column);

    // The table's rows as counted beside the pages (CountWorker): a source
    // that pages by position reads deep pages from the end with it.
    void takeCount(uint64_t viewGen, int64_t total);

    // The view back in the file's own order (IFileOrder); answered as a
    // sort is, with sortCompleted. A search in force is dropped with the
    // order, and its owner runs it again.
    void restoreFileOrder(uint64_t viewGen, uint64_t opGen);

    // Whole-file search by the rules, run in bounded steps like indexing; a
    // newer operation stops it. Invoked as function objects (the rules are no
    // Qt type). clearSearch returns the view to every row.
    // Page moves and sorts do not stop a search; a newer search, a clear and
    // a new view do. Progress carries the operation that started it.
    void search(uint64_t viewGen, uint64_t opGen, const core::MatchRules& rules);
    void searchSlice(uint64_t viewGen, uint64_t opGen, uint64_t searchGen);
    void clearSearch(uint64_t viewGen);
    // Ends the running search where it is; the view keeps what it found.
    // Reports the end as the search's progress, under its operation.
    void stopSearch(uint64_t viewGen, uint64_t searchOpGen);
    // Called from the widget thread before stopSearch is queued: a step of
    // the search running now ends early, and the stop follows.
    void requestSearchStop();

    // A column profile over the view (IColumnProfiling), run in bounded
    // steps like the search, under the caller's profile number; a newer
    // profile, a clear and a new view stop it. A sort, or a change of
    // reading, that drops it from the source starts it again. A stop ends
    // it where it is and reports what was counted.
    void profile(uint64_t viewGen, uint64_t profileId, int column, core::TextOrder text);
    void profileSlice(uint64_t viewGen, uint64_t profileId);
    // Saves the view to a file (exporting::ViewExport) in bounded steps like
    // the profile, under the caller's save number; page reads run in
    // between. A sort, a search, its clear, a return to the file's order and
    // a new view end it first (the view it was saving is gone), as do a
    // cancel and a newer save; the target is then left as it was.
    void saveView(uint64_t viewGen, uint64_t saveId, const exporting::ExportRequest& request);
    void saveSlice(uint64_t viewGen, uint64_t saveId);
    void cancelSave(uint64_t viewGen, uint64_t saveId);
    void stopProfile(uint64_t viewGen, uint64_t profileId);
    void clearProfile(uint64_t viewGen);

private:
    bool isStale(uint64_t viewGen, uint64_t opGen) const;
    bool isViewStale(uint64_t viewGen) const;
    // What makes a request of the view (and of the operation, when given)
    // stale, with the progress hook run first; it holds copies of all it
    // reads, as it runs inside the source while the widget thread moves the
    // counters.
    std::function<bool()> staleCheck(uint64_t viewGen, std::optional<uint64_t> opGen) const;
    // Arms the token for a request of the view (and operation).
    void arm(uint64_t viewGen, std::optional<uint64_t> opGen);

    // Runs the operation; a cancellation that no interrupt and no newer
    // request explains is run once more.
    template <typename Operation, typename Retryable, typename Stale>
    auto executeWithInterruptRetry(Operation&& operation, Retryable&& isRetryable, Stale&& isStale)
        -> decltype(operation());

    // Runs a read now, or parks it until the index covers startRow.
    void schedulePageQuery(uint64_t viewGen, uint64_t opGen, std::optional<int64_t> startRow, int pageSize,
                           std::function<core::PageResult()> query);
    void executePageQuery(uint64_t viewGen, uint64_t opGen, const std::function<core::PageResult()>& query);
    // Runs the waiting page read once its rows are ready; fails it with the
    // failure when they never will be.
    void servePendingRequest(const core::Failure& failure);
    // At most every kSearchProgressIntervalMs unless final or `always`.
    void emitSearchProgress(uint64_t viewGen, uint64_t opGen, const core::SearchProgress& progress,
                            bool always = false);
    // Emits readingChanged when the source made a change since last asked.
    void reportReadingChange(uint64_t viewGen);
    // How the source reads its file; none for a source that reads one way.
    std::vector<core::SourceFact> readingFacts() const;
    void postIndexSlice(uint64_t viewGen);
    void postProfileSlice(uint64_t viewGen, uint64_t profileId);
    // After a sort or a change of reading: the profile the source dropped
    // starts again.
    void resumeProfile(uint64_t viewGen);
    void emitProfile(uint64_t viewGen, const core::ColumnProfile& profile, const core::Failure& failure);
    void postSaveSlice(uint64_t viewGen, uint64_t saveId);
    void emitSave(uint64_t viewGen, const core::Failure& failure);
    // The view changes: a save running ends, its file dropped.
    void dropSave(uint64_t viewGen);

    std::shared_ptr<std::atomic<uint64_t>> viewGen_;
    std::shared_ptr<std::atomic<uint64_t>> opGen_;
    std::unique_ptr<core::ITableSource> source_;
    std::shared_ptr<core::CancelToken> cancel_;
    std::shared_ptr<std::atomic<int>> sortPercent_ = std::make_shared<std::atomic<int>>(-1);
    std::function<void()> progressHook_;
    std::function<void()> interruptHook_;
    std::function<void()> finishHook_;
    QElapsedTimer indexProgressTimer_;
    QElapsedTimer searchProgressTimer_;
    // Moves with every search and clear: older search steps stop.
    uint64_t searchGen_ = 0;
    // A search has steps to run; while a page waits for it, indexing yields.
    bool searchRunning_ = false;
    // Set by requestSearchStop, cleared by the stop itself.
    std::atomic<bool> searchStopRequested_{false};
    std::optional<PendingPageRequest> pendingPageRequest_;
    // The profile asked for: its number and column, and whether it has
    // steps to run.
    struct ProfileRequest {
        uint64_t id = 0;
        int column = -1;
        core::TextOrder text = core::TextOrder::Natural;
        bool running = false;
    };
    ProfileRequest profile_;
    QElapsedTimer profileProgressTimer_;
    // The save running, and its number; it reads source_, so it goes first.
    std::unique_ptr<exporting::ViewExport> save_;
    uint64_t saveId_ = 0;
    QElapsedTimer saveProgressTimer_;
};

} // namespace bso::workers

namespace bso::workers {

template <typename Operation, typename Retryable, typename Stale>
auto SourceWorker::executeWithInterruptRetry(Operation&& operation, Retryable&& isRetryable, Stale&& isStale)
    -> decltype(operation())
{
    const uint64_t before = cancel_->triggers();
    auto outcome = operation();
    // A genuine cancel (an interrupt during the run, or a superseded request)
    // is final; anything else that looks like one was spurious.
    if (!isRetryable(outcome) || isStale() || cancel_->triggers() != before)
        return outcome;
    return operation();
}

} // namespace bso::workers
