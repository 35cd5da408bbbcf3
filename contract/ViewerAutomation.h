// What a tool that drives a viewer as a user would may read and do: the
// preview's headless run and the end-to-end tests. They open tables, move
// pages, sort, filter, search, copy and open a cell's detail, then wait until
// the viewer's state says the action has been answered, without reading the
// texts on screen or knowing the viewer's widgets.
//
// The host reaches the surface through the viewer widget it holds:
// qobject_cast<AutomatableViewer*>(viewer)->automation(). Both sides compile
// against this header, so a renamed field or enumerator breaks the build of
// the host, not its run. The host and the plugin are built from the same
// sources; the records are passed by value between them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <cstdint>
#include <optional>

namespace vantor {

// What is on screen: nothing, a page of a paged view, or a whole table.
enum class ViewKind { None, Paged, Whole };

// What the view is doing. A whole table knows Idle, Opening, Ready and
// Failed only; a paged view goes through the others as its requests run.
enum class ViewActivity {
    Idle,
    Opening,
    FirstPage,
    Ready,
    Paging,
    Sorting,
    // A whole-file search runs and its first page of matches is not on
    // screen yet.
    Searching,
    // A cancelled or failed sort is undone: the source opens again.
    Recovering,
    Failed,
    // Undoing a sort failed: nothing more until the view is opened again.
    Unusable,
};

// A total learned in the background: a row count, or a text file's index.
enum class BackgroundWork { None, Running, Done, Failed };

// The kind of a failure the viewer reported.
enum class ViewFailure { None, Cancelled, OverBudget, SourceChanged, Io, InvalidInput };

enum class PageMove { First, Previous, Next, Last };

// Ctrl+C's tab-separated lines, and the context menu's other copies.
enum class CopyFormat { Tsv, WithHeaders, Csv, Markdown };

// The answer to copySelection: whether a copy was started, which then lands
// on the clipboard (shortened cells are read again in full first).
enum class CopyStart { NoTable, NothingSelected, Started };

// The whole-file search in force.
struct SearchState {
    QString text;
    // It looked at everything, or was stopped where it was.
    bool complete = false;
    bool stopped = false;
    // Known once the search has ended.
    std::optional<int64_t> matches;
    // How much of the file or table it has looked at, 0 to 1.
    double scanned = 0;
    // From the request to its first page of matches on screen.
    std::optional<int64_t> firstPageMs;

    bool ended() const { return complete || stopped || matches.has_value(); }
};

// One field of the filter row that holds a condition.
struct FilterState {
    // The column's name as the header shows it.
    QString column;
    // The condition as typed.
    QString condition;
    // False when the condition cannot be read; `error` says why, and the
    // view was not changed by it.
    bool valid = true;
    QString error;

    bool operator==(const FilterState&) const = default;
};

// "Save view as…": where the view goes and in what form.
struct SaveRequest {
    QString path;
    // "csv", "tsv", "jsonl", "md" or "xlsx"; empty: from the path's
    // extension.
    QString format;
    // A first line of column names (CSV, TSV, XLSX).
    bool header = true;
    // CSV lines end in CR LF.
    bool crlf = false;
};

// The save asked for last, as it stands.
struct SaveState {
    QString path;
    QString format;
    // Rows written so far; all of them once complete.
    int64_t rows = 0;
    // The view's rows, when known.
    std::optional<int64_t> total;
    bool running = false;
    // Saved whole. Otherwise, once it has ended, `error` says why and the
    // target is as it was.
    bool complete = false;
    QString error;

    bool ended() const { return !running; }
};

// The cell detail beside the table.
struct CellDetailState {
    enum class Phase { Reading, Shown, Failed };
    enum class Kind { Text, Null, Blob };

    Phase phase = Phase::Shown;
    Kind kind = Kind::Text;
    // A BLOB's size.
    uint64_t bytes = 0;
    QString title;
    // The line under the title.
    QString note;
    // What the text area holds (of a long text, its start).
    QString text;
};

// The column profile beside the table: what it is of, how far it has got,
// and what it found (core's ColumnProfile, in Qt's types). The fields that
// do not apply to the column's kind stay empty.
struct ProfileState {
    enum class Phase { WaitingForSearch, Running, Complete, Stopped, Failed };
    enum class Kind { Text, Number, Date };
    struct Value {
        QString text;
        uint64_t count = 0;
    };
    // Numbers for a number column; texts (first days) for a date column.
    struct Bin {
        double from = 0;
        double to = 0;
        QString fromText;
        QString toText;
        uint64_t count = 0;
    };

    Phase phase = Phase::Running;
    Kind kind = Kind::Text;
    QString column;
    // Over a search's rows, else over every row.
    bool overView = false;
    double done = 0;
    QString error;
    uint64_t rows = 0;
    uint64_t empty = 0;
    uint64_t nulls = 0;
    std::optional<uint64_t> distinct;
    QList<Value> top;
    uint64_t other = 0;
    uint64_t numbers = 0;
    uint64_t notNumbers = 0;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> mean;
    std::optional<double> sum;
    std::optional<double> stddev;
    std::optional<double> p25;
    std::optional<double> p50;
    std::optional<double> p75;
    QList<Bin> histogram;
    std::optional<uint64_t> minLength;
    std::optional<uint64_t> maxLength;
    std::optional<QString> first;
    std::optional<QString> last;

    bool ended() const { return phase == Phase::Complete || phase == Phase::Stopped || phase == Phase::Failed; }
};

// The current cell: its row's number in the file (the row header's) and its
// column's name.
struct CurrentCell {
    int64_t row = 0;
    QString column;
};

// The order the table is shown in, as its header's arrow says: a column
// (of the model, 0-based) and its direction.
struct SortState {
    int column = 0;
    bool ascending = true;

    bool operator==(const SortState&) const = default;
};

struct ViewerState {
    ViewKind view = ViewKind::None;
    ViewActivity activity = ViewActivity::Idle;
    // Unknown while no page is on screen, or while the total is unknown.
    std::optional<int64_t> page;
    std::optional<int64_t> pages;
    std::optional<int64_t> total;
    BackgroundWork counting = BackgroundWork::None;
    BackgroundWork indexing = BackgroundWork::None;
    bool sorting = false;
    // The newest failure, and how many this viewer has reported.
    ViewFailure lastFailure = ViewFailure::None;
    int failures = 0;
    std::optional<SearchState> search;
    // The filter row's conditions, left to right; the search holds the
    // valid ones together with the search bar's text.
    QList<FilterState> filters;
    bool filterRowShown = false;
    std::optional<SaveState> save;
    std::optional<CellDetailState> detail;
    std::optional<ProfileState> profile;
    std::optional<CurrentCell> current;
    // None in the file's own order.
    std::optional<SortState> sort;
    // The names in the table list that are views.
    QStringList views;
    // The search bar offers the whole-file search (a paged view).
    bool searchOffered = false;

    // A load, page move, sort, search or sort recovery is in flight.
    bool busy() const
    {
        switch (activity) {
        case ViewActivity::Opening:
        case ViewActivity::FirstPage:
        case ViewActivity::Paging:
        case ViewActivity::Sorting:
        case ViewActivity::Searching:
        case ViewActivity::Recovering:
            return true;
        case ViewActivity::Idle:
        case ViewActivity::Ready:
        case ViewActivity::Failed:
        case ViewActivity::Unusable:
            return false;
        }
        return false;
    }
    // A failed count or index never delivers a total.
    bool totalLost() const { return counting == BackgroundWork::Failed || indexing == BackgroundWork::Failed; }
};

// A whole-file search as the search bar asks for it.
struct SearchRequest {
    QString text;
    // A model column the search bar's text is scoped to; -1: every column.
    int column = -1;
    bool regex = false;
    bool matchCase = false;
};

// Every action does what the user's gesture does and returns at once; the
// answer shows in state() later. Rows and columns are those on screen,
// 0-based, rows in view order (after the page filter).
class ViewerAutomation {
public:
    virtual ~ViewerAutomation() = default;

    virtual ViewerState state() const = 0;
    // The status line as shown, with the note of how a file is read.
    virtual QString statusText() const = 0;
    virtual QStringList tables() const = 0;
    // Empty without a table list.
    virtual QString currentTable() const = 0;
    virtual QStringList columns() const = 0;
    // Each row's cells in full.
    virtual QList<QStringList> rows() const = 0;
    // Each row's number in the file, as its row header shows it.
    virtual QList<int64_t> rowNumbers() const = 0;

    // Picks a table in the list; false when there is no such table.
    virtual bool openTable(const QString& name) = 0;
    // Opens the list of tables; false when the file has none.
    virtual bool showTableList() = 0;
    // A page button; false when it is disabled (there is no such page, or a
    // request is in flight).
    virtual bool movePage(PageMove move) = 0;
    // A click on a column's header: ascending, then descending, then the
    // file's own order again.
    virtual void sortByColumn(int column) = 0;
    // The header menu's "Sort by code points" (off: text in the natural
    // order) for this viewer only, not kept in its settings; a sorted view
    // is sorted again.
    virtual void setSortByCodePoints(bool on) = 0;
    // Types into the search bar: the page on screen is filtered after the
    // bar's pause. False when there is no search bar.
    virtual bool filterPage(const QString& text) = 0;
    // Enter in the search bar: scopes, sets the toggles and the text, and
    // asks for the search. False, with the reason, when it is refused.
    virtual bool search(const SearchRequest& request, QString& error) = 0;
    // The "Go to" box asked for a row of the view (1-based); false when the
    // view has no pages to go to.
    virtual bool goToRow(int64_t row) = 0;
    // False when the block lies outside the table on screen.
    virtual bool selectCells(int firstRow, int firstColumn, int lastRow, int lastColumn) = 0;
    virtual CopyStart copySelection(CopyFormat format) = 0;
    // Enter on a cell; false when it lies outside the table on screen.
    virtual bool openCellDetail(int row, int column) = 0;
    // "Profile column" on a column of the table on screen; false when it
    // has no such column or no paged view.
    virtual bool profileColumn(int column) = 0;
    // The profile's Cancel link.
    virtual void stopProfile() = 0;
    // A click on the profile's common value, or histogram bar, `index`
    // (0-based): the view filters to its rows. False when there is none.
    virtual bool filterByProfileValue(int index) = 0;
    virtual bool filterByProfileBin(int index) = 0;
    // Types `condition` into the filter field of `column` and presses
    // Enter; an empty condition clears the field. False when the view has
    // no such column or no filter row; a condition that cannot be read is
    // still typed, and shows in state().filters as refused.
    virtual bool setFilter(int column, const QString& condition) = 0;
    // "Save view as…" with the dialog answered: saves the view in the
    // background. False, with the reason, when it cannot start (no view, a
    // search or sort running, an unknown format); its end shows in
    // state().save.
    virtual bool saveView(const SaveRequest& request, QString& error) = 0;
    // The status line's Cancel link of a save running.
    virtual void cancelSave() = 0;
};

// A viewer widget that hands out its automation surface.
class AutomatableViewer {
public:
    virtual ~AutomatableViewer() = default;
    virtual ViewerAutomation& automation() = 0;
};

} // namespace vantor

#define AutomatableViewer_iid "vantor.viewer.automation/1"
Q_DECLARE_INTERFACE(vantor::AutomatableViewer, AutomatableViewer_iid)
