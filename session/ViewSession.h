// The state of what one viewer shows, apart from its widgets: the parse,
// source and count workers and their threads, the view and operation
// generations, the pager and the request in flight.
//
// A view is opened for a file (and table) of a format; the session opens
// the format's paged source on the source worker, asks for the first page,
// counts the rows when the format has a row counter, follows the background
// index when the source has one, and serves page moves, sorts and refetches.
// Every request belongs to the current view and operation; results of older
// ones are dropped. The viewer only forwards user actions here and shows
// what the signals report.
//
// The request in flight is one value (a Request, see Request.h); State is
// read from it. Every transition is made through enter() in
// ViewSessionState.cpp, which also reports what follows from it: the state,
// whether the view is busy and whether it sorts. The whole-file search is a
// Search of its own, the workers and generations a ViewWorkers.
#pragma once

#include "core/FormatDescriptor.h"
#include "core/PagerState.h"
#include "core/RowMatcher.h"
#include "core/TableRecords.h"
#include "export/ViewExport.h"
#include "session/ProfileView.h"
#include "session/Profiles.h"
#include "session/Request.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bso::session {

class Search;
class SortProgress;
class ViewWorkers;

// A page to put on screen.
struct PageView {
    std::shared_ptr<const core::TableData> data;
    std::vector<core::RefetchKey> keys;
    std::vector<std::vector<bool>> clamped;
    // The 1-based number of the page's first row in the view; 0 for a page
    // without rows.
    int64_t firstRow = 0;
    // The first page of the load: the viewer sets itself up for paging.
    bool firstOfLoad = false;
    // Each row's 1-based number in the file's natural order; empty when the
    // source does not know them.
    std::vector<int64_t> rowNumbers;
    // Milliseconds from the request to the answer.
    int64_t elapsedMs = 0;
    PageCause cause = PageCause::Move;
    // The page answers a go-to: the 1-based row of the view it asked for
    // (past the page's end on a go-to past the view's end).
    std::optional<int64_t> goToRow;
};

class ViewSession : public QObject {
    Q_OBJECT
public:
    enum class State {
        // Nothing open.
        Idle,
        // The source is opening.
        Opening,
        // The first page is on its way.
        FirstPage,
        // A page is on screen and nothing is in flight.
        Ready,
        // A page move is in flight.
        Paging,
        // A sort, then its first page, is in flight.
        Sorting,
        // A search runs and its first page of matches is not on screen yet.
        Searching,
        // After a cancelled or failed sort: the source reopens with the last
        // confirmed order.
        Recovering,
        // The open or the first page failed.
        Failed,
        // Sort recovery failed: nothing more until the view is opened again.
        Unusable,
    };
    Q_ENUM(State)

    // The progress of a total learned in the background (a row count or the
    // index of a text file).
    enum class Background { None, Running, Done, Failed };
    Q_ENUM(Background)

    explicit ViewSession(QObject* parent = nullptr);
    ~ViewSession() override;

    // Opens a paged view of `path` (and `table`, for formats of several
    // tables), read as `text` says when the format reads delimited text;
    // every reopen of the view (a sort recovery) reads it the same way.
    // Closes whatever was open.
    void open(std::shared_ptr<const core::FormatDescriptor> format, const QString& path, const QString& table,
              int pageRows, const core::TextReadChoice& text = {});
    // Reads `path` whole (or lists its tables) with `parser`, on a worker of
    // its own; answers with parsed(). Closes whatever was open.
    void parse(std::unique_ptr<core::ITableParser> parser, const QString& path, const QString& table);
    // Cancels everything in flight and lets the workers go; they end on
    // their own threads.
    void close();
    // Cancels everything, then waits for every worker thread to end.
    void shutdown();

    void first();
    void previous();
    void next();
    void last();
    // A header click: sorts by the column, ascending first, descending when
    // the column is already sorted ascending, and back to the file's own
    // order when it is sorted descending. Back in the file's order the view
    // shows the page of `currentFileRow` (the 1-based number in the file of
    // the row that was current) landed on, unless a search is in force:
    // then it runs again in the file's order from its first page.
    void sortBy(int column, std::optional<int64_t> currentFileRow = std::nullopt);
    void cancelSort();
    // How sorts order text from now on (natural at first). A view sorted
    // in the other order, or sorting in it, is sorted again in this one.
    void setTextOrder(core::TextOrder order);
    core::TextOrder textOrder() const { return textOrder_; }
    // A whole-file search: the view becomes the rows the rules accept, in
    // the current order. The first page of matches is shown as soon as it is
    // full or the search has ended; the search goes on in the background
    // while the user pages. A newer search replaces it; clearSearch returns
    // to every row at the page that was on screen before.
    void search(const core::MatchRules& rules);
    // Ends a running search where it is: the view becomes the rows found so
    // far. A source that searches in one step has found nothing before the
    // step ends: its search is cancelled and the view stays as it was.
    void stopSearch();
    void clearSearch();
    // Shows the page that holds data row `row` (1-based) of the view; a row
    // past the known end shows the last page.
    void goToRow(int64_t row);
    // Reads rows again in full for a copy; answers with refetched().
    void refetch(uint64_t copyRequestId, const std::vector<std::pair<int, core::RefetchKey>>& rowKeys);
    // Reads one cell whole for its detail; answers with cellRead() under the
    // same request number, also when it cannot be read.
    void readCell(uint64_t requestId, const core::RefetchKey& key, int column);
    // A profile of `column` over the view (the rows of the search in force,
    // once it has ended, else every row), made in the background while the
    // view stays usable and reported by profileChanged as it fills; a
    // complete one is kept while the view lives. A search that starts,
    // ends or is cleared makes the profile of the new view. stopProfile
    // ends it where it is (partial); closeProfile drops it.
    void profileColumn(int column);
    void stopProfile();
    void closeProfile();
    // Null while no profile is asked for.
    const ProfileView* profileShown() const;
    // Saves every row of the view (the search in force, the order in force)
    // to request.target in the background, the view's file held open so
    // that it is never the target; reported by saveProgressed while it runs
    // and saveEnded once. Refused, with the reason in `error`, while no view
    // is open, while a sort or a search runs, and while a save runs. A
    // sort, search or clear meanwhile ends it unsaved; cancelSave too.
    bool saveView(exporting::ExportRequest request, QString& error);
    void cancelSave();
    bool saving() const { return save_.running; }

    State state() const;
    // A view is open and has not failed.
    bool isPaged() const;
    bool canSort() const { return source_.canSort; }
    const core::PagerState& pager() const { return pager_; }
    const std::optional<SortOrder>& sortOrder() const { return sortOrder_; }
    Background counting() const { return counting_; }
    Background indexing() const { return indexing_; }
    Background searching() const;
    // The newest progress of the search in force.
    const core::SearchProgress& searchProgress() const;
    core::FailureKind lastFailure() const { return lastFailure_; }
    int columnCount() const { return source_.columnCount; }
    // The open source's columns, as it typed them.
    const std::vector<core::ColumnMeta>& columns() const { return source_.columns; }
    // Whether a page of this view has been on screen.
    bool hasShownPage() const { return hasShownPage_; }
    const std::shared_ptr<const core::FormatDescriptor>& format() const { return file_.format; }
    // How the open source reads its file (the "Delimiter", "Encoding" and
    // "Quoting" of delimited text); empty until it is open, and for sources
    // that say nothing of it.
    const std::vector<core::SourceFact>& readingFacts() const { return source_.readingFacts; }

signals:
    void stateChanged(bso::session::ViewSession::State state);
    // The open failed; the view is closed.
    void openFailed(const QString& error);
    void parsed(std::shared_ptr<const bso::core::TableParseResult> result, const QString& table);
    void pageShown(const bso::session::PageView& page);
    void pageFailed(bso::core::FailureKind kind, const QString& error, bool firstOfLoad);
    // A page move found no rows before the known end: the source changed.
    void endReached();
    void pagerChanged(const bso::core::PagerState& pager);
    // The total became known: from the index, a count or a sort.
    void totalKnown(int64_t total);
    // The file's or table's total became known while a search's view is on
    // screen (whose own total is the matches').
    void sourceTotalKnown(int64_t total);
    void indexProgress(int64_t records);
    void indexFailed(const QString& error);
    void countFailed(const QString& error);
    void busyChanged(bool busy);
    void sortingChanged(bool sorting);
    // How far the running sort has got, in percent; -1 while unknown.
    void sortProgress(int percent);
    void sortOrderChanged(const std::optional<bso::session::SortOrder>& order);
    void sortFailed(const QString& error);
    void sortRecoveryFailed(const QString& error);
    void refetched(uint64_t copyRequestId, const std::vector<std::pair<int, bso::core::RefetchResult>>& results);
    void cellRead(uint64_t requestId, std::shared_ptr<const bso::core::CellContent> cell);
    // The search found more rows or ended; searchFailed when it could not
    // run or stopped on an error.
    void searchAdvanced(const bso::core::SearchProgress& progress);
    // The source reads its file another way from now on (readingFacts()
    // says how); the page on screen, or the search in force, is read again.
    void readingChanged(const bso::core::ReadingChange& change);
    void searchFailed(bso::core::FailureKind kind, const QString& error);
    // The profile asked for started, advanced, ended, failed or waits.
    void profileChanged(const bso::session::ProfileView& view);
    // Rows of the view written so far, of `total` (-1 while unknown).
    void saveProgressed(qint64 rows, qint64 total);
    // The save ended: saved whole, or not at all (the target as it was).
    void saveEnded(bool saved, qint64 rows, const QString& target, bso::core::FailureKind failure,
                   const QString& error);

private:
    // The file of the view as it was opened; every reopen reads it the same
    // way.
    struct ViewFile {
        std::shared_ptr<const core::FormatDescriptor> format;
        QString path;
        QString table;
        int pageRows = core::kDefaultPageRows;
        core::TextReadChoice text;
    };
    // What the open source says of itself.
    struct SourceTraits {
        int32_t columnCount = 0;
        std::vector<core::ColumnMeta> columns;
        bool canSort = false;
        std::vector<core::SourceFact> readingFacts;
    };

    // Makes `next` the request in flight and reports what changes with it.
    void enter(Request next);
    bool isCurrent(uint64_t viewGen) const;
    bool isCurrent(uint64_t viewGen, uint64_t opGen) const;
    void resetView();

    // Makes the workers of a new view and queues the open.
    void startWorkers();
    void openSource(uint64_t opGen);
    void requestFirstPage(uint64_t opGen);
    void requestCount();
    // A total from the index or a count: the view's, or the file's kept for
    // the return when a search is in force (then false).
    bool takeTotal(int64_t total);

    // Starts a page move when nothing else is in flight.
    template <typename Invoke>
    void navigate(const request::PageMove& move, Invoke&& invoke);
    void moveToLast(std::optional<int64_t> goToRow);
    // Reads the page on screen again by its position (when nothing else is
    // in flight).
    void readPageAgain();
    // A page move found no rows: the go-to past the end goes to the last
    // page, or the source ran out of rows before the known end.
    void ranOut(request::PageMove move);
    // Shows the last page after a go-to past the end, now that the total is
    // known (or says why it cannot).
    void finishGoToPastEnd(bool counted, const QString& error);
    void showPage(const core::PageResult& result, PageCause cause);
    void failPage(const core::PageResult& result, bool firstOfLoad);
    // The rows of a page the source did not number: their places in the
    // view, which in the natural order are their places in the file.
    std::vector<int64_t> numbersOf(const core::PageResult& result, int64_t firstRow) const;

    // Asks the source for the sort's order (or the file's own).
    void postSort(uint64_t opGen, const request::Sort& sort);
    // The page a finished sort shows: the first, the page of the row it
    // lands on, or the first of the search run again.
    void requestSortedPage(uint64_t opGen, const request::Sort& sort);
    void recoverSort();
    void finishSortRecovery();
    void failSortRecovery(const QString& error);

    // Asks for the search `rules` and its first page, superseding whatever
    // is in flight.
    void startSearch(const core::MatchRules& rules);
    // The search is gone from the source: back to every row, at the page
    // left before the first search when one of its pages is on screen.
    void leaveSearch();
    // Reads again the page left: the page after the one before it.
    void returnTo(const core::PageToken& token, int64_t page);
    // After a change of reading: runs the search in force again, or reads
    // the page on screen again, as soon as the view allows.
    void rereadAfterReadingChange();

    void onOpenCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error,
                         const std::vector<core::ColumnMeta>& columns, bool sourceCanSort,
                         const std::vector<core::SourceFact>& readingFacts);
    void onPageReady(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const core::PageResult> result);
    void onSortCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error, qlonglong total);
    void onIndexProgress(uint64_t viewGen, qlonglong totalRows, bool isComplete, const QString& error);
    void onCountCompleted(uint64_t viewGen, bool ok, const QString& error, qlonglong total);
    void onSearchProgress(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const core::SearchProgress> progress);
    void onReadingChanged(uint64_t viewGen, const core::ReadingChange& change,
                          const std::vector<core::SourceFact>& readingFacts);
    void onRefetchCompleted(uint64_t viewGen, uint64_t copyRequestId,
                            const std::vector<std::pair<int, core::RefetchResult>>& results);
    void onCellRead(uint64_t viewGen, uint64_t requestId, std::shared_ptr<const core::CellContent> cell);
    void onSaveProgress(uint64_t viewGen, uint64_t saveId, qlonglong rows, qlonglong total, bool complete,
                        core::FailureKind failure, const QString& error);
    // The view goes: a save running ends unsaved.
    void endSave(const QString& why);
    void onProfileProgress(uint64_t viewGen, uint64_t profileId, std::shared_ptr<const core::ColumnProfile> profile,
                           core::FailureKind failure, const QString& error);

    // The profile's scope as the view is now (ViewSessionProfile.cpp).
    Profiles::Scope profileScope() const;
    // The view may have changed: the profile asked for follows it, and
    // starts again when `again` says the source lost it.
    void refreshProfile(bool again = false);
    // The kept profiles are stale: the file is read, or text ordered,
    // another way.
    void forgetProfiles();
    // Runs `change` on the profiles and reports what it changed.
    template <typename Change>
    void changeProfile(Change&& change);

    Request request_;
    ViewFile file_;
    SourceTraits source_;
    std::unique_ptr<ViewWorkers> workers_;
    std::unique_ptr<Search> search_;
    std::unique_ptr<SortProgress> sortProgress_;
    std::unique_ptr<Profiles> profiles_;
    // The save asked for: its number, target and whether it runs.
    struct SaveRequest {
        uint64_t id = 0;
        QString target;
        bool running = false;
    };
    SaveRequest save_;
    core::PagerState pager_;
    core::PageToken token_;
    std::optional<SortOrder> sortOrder_;
    // The text order the next sort asks for; it outlives the views (the
    // 17th field, kept here as the order in force is).
    core::TextOrder textOrder_ = core::TextOrder::Natural;
    // A total set by a sort outranks a count that finishes later.
    bool totalFromSort_ = false;
    Background counting_ = Background::None;
    Background indexing_ = Background::None;
    core::FailureKind lastFailure_ = core::FailureKind::None;
    bool hasShownPage_ = false;
    // A change of reading waits to be acted on (see rereadAfterReadingChange).
    bool rereadPending_ = false;
    QElapsedTimer requestClock_;
};

} // namespace bso::session

Q_DECLARE_METATYPE(bso::session::PageView)
Q_DECLARE_METATYPE(bso::session::SortOrder)
