/*
 * Reads and drives a running viewer through the widgets and controllers it already has. The
 * readers, such as state(), rows() and statusText(), take what the session, table header and
 * labels hold at the moment of the call and turn it into vantor or Qt values. The commands check
 * that the view or widget they need is there, then hand the work to a controller, the renderer or
 * the header. For movePage, goToRow and search, true means that the request was handed on; how it
 * turned out is read back through state(). Access to the table goes through table(), which gives
 * null when there is no view with a model.
 */
#include "plugin/AutomationSurface.h"

#include "plugin/Brisolo.h"
#include "plugin/CellDetail.h"
#include "plugin/FilterController.h"
#include "plugin/PageNavigator.h"
#include "plugin/ProfileController.h"
#include "plugin/SaveController.h"
#include "plugin/SearchController.h"
#include "plugin/TableList.h"
#include "session/ViewSession.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTextDocumentFragment>

namespace bso::plugin {

namespace {

using session::ViewSession;
using vantor::BackgroundWork;
using vantor::ViewActivity;

// Maps the session's state one to one. The return after the switch answers for a value outside the
// named states; a state added to the session needs its own case here, or it would be reported as
// Idle.
ViewActivity activityOf(ViewSession::State state)
{
    using State = ViewSession::State;
    switch (state) {
    case State::Idle:
        return ViewActivity::Idle;
    case State::Opening:
        return ViewActivity::Opening;
    case State::FirstPage:
        return ViewActivity::FirstPage;
    case State::Ready:
        return ViewActivity::Ready;
    case State::Paging:
        return ViewActivity::Paging;
    case State::Sorting:
        return ViewActivity::Sorting;
    case State::Searching:
        return ViewActivity::Searching;
    case State::Recovering:
        return ViewActivity::Recovering;
    case State::Failed:
        return ViewActivity::Failed;
    case State::Unusable:
        return ViewActivity::Unusable;
    }
    return ViewActivity::Idle;
}

BackgroundWork workOf(ViewSession::Background work)
{
    switch (work) {
    case ViewSession::Background::None:
        return BackgroundWork::None;
    case ViewSession::Background::Running:
        return BackgroundWork::Running;
    case ViewSession::Background::Done:
        return BackgroundWork::Done;
    case ViewSession::Background::Failed:
        return BackgroundWork::Failed;
    }
    return BackgroundWork::None;
}

// Translates the kind of the last failure for state(). A kind without a case here would come out
// as None, so it would look as if nothing had failed even though the failure count had risen.
vantor::ViewFailure failureOf(core::FailureKind kind)
{
    switch (kind) {
    case core::FailureKind::None:
        return vantor::ViewFailure::None;
    case core::FailureKind::Cancelled:
        return vantor::ViewFailure::Cancelled;
    case core::FailureKind::OverBudget:
        return vantor::ViewFailure::OverBudget;
    case core::FailureKind::SourceChanged:
        return vantor::ViewFailure::SourceChanged;
    case core::FailureKind::Io:
        return vantor::ViewFailure::Io;
    case core::FailureKind::InvalidInput:
        return vantor::ViewFailure::InvalidInput;
    }
    return vantor::ViewFailure::None;
}

// Needed just to ask the bar whether a move is possible; the navigator takes the vantor value
// itself.
ui::PageBar::Move barMove(vantor::PageMove move)
{
    switch (move) {
    case vantor::PageMove::First:
        return ui::PageBar::Move::First;
    case vantor::PageMove::Previous:
        return ui::PageBar::Move::Previous;
    case vantor::PageMove::Next:
        return ui::PageBar::Move::Next;
    case vantor::PageMove::Last:
        return ui::PageBar::Move::Last;
    }
    return ui::PageBar::Move::First;
}

// A label's text as it reads on screen: a line with a link is rich text.
QString plainText(const QLabel& label)
{
    return label.textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label.text()).toPlainText()
                                              : label.text();
}

// The number a row header shows (0 where it shows none).
int64_t headerNumber(const QAbstractItemModel& model, int row)
{
    // Parsed as a double because a header number held as one may read "1e+06", which an integer
    // parse would turn into 0. Empty or non-numeric text gives 0.
    return static_cast<int64_t>(model.headerData(row, Qt::Vertical, Qt::DisplayRole).toString().toDouble());
}

} // namespace

// Keeps a reference, not a copy, so the viewer must outlive this object.
AutomationSurface::AutomationSurface(Brisolo& viewer)
    : viewer_(viewer)
{
}

// Finds the view anew on each call, since nothing here is told when the renderer or its model
// changes. A view without a model counts as no table, which is why callers use model() without
// testing it.
QTableView* AutomationSurface::table() const
{
    ui::TableRenderer* renderer = viewer_.widgets.renderer;
    QTableView* view = renderer ? renderer->findChild<QTableView*>() : nullptr;
    return view && view->model() ? view : nullptr;
}

vantor::ViewerState AutomationSurface::state() const
{
    const ViewSession& session = *viewer_.session;
    vantor::ViewerState state;
    state.lastFailure = failureOf(viewer_.failures.last);
    state.failures = viewer_.failures.count;
    state.sorting = session.state() == ViewSession::State::Sorting;
    state.counting = workOf(session.counting());
    state.indexing = workOf(session.indexing());
    state.search = viewer_.search->state();
    state.filters = viewer_.filters->state();
    state.filterRowShown = viewer_.filters->isShown();
    state.save = viewer_.saving->state();
    state.detail = viewer_.detail->state();
    state.profile = viewer_.profile->state();
    state.current = currentCell();
    state.sort = sortState();
    state.views = viewer_.tableList->views();
    state.searchOffered = viewer_.widgets.searchBar && viewer_.widgets.searchBar->offersWholeFile();
    // An idle session means that no paged view is open, so the whole table describes itself. It
    // receives a state in which the fields common to both kinds of view are already filled; the
    // pager is not consulted.
    if (session.state() == ViewSession::State::Idle) {
        viewer_.wholeTable.describe(state);
        return state;
    }
    const core::PagerState& pager = session.pager();
    state.view = vantor::ViewKind::Paged;
    state.activity = activityOf(session.state());
    // The page number is given once a page is on show; before that, while opening for instance,
    // the field keeps its default.
    if (session.hasShownPage())
        state.page = pager.page;
    // The number of pages follows from the total, so it is asked for once the total is known.
    // Until then a reader sees the page without a page count.
    if (pager.total)
        state.pages = pager.pages();
    state.total = pager.total;
    return state;
}

std::optional<vantor::CurrentCell> AutomationSurface::currentCell() const
{
    QTableView* view = table();
    if (!view || !view->selectionModel())
        return std::nullopt;
    // The current index is separate from the selection: a cell can be current with nothing
    // selected, and the reverse.
    const QModelIndex index = view->selectionModel()->currentIndex();
    if (!index.isValid())
        return std::nullopt;
    const QAbstractItemModel& model = *view->model();
    // The row is given by the number in its header, not by its index in the model. On a paged view
    // the two can differ: index 0 may carry the header 1001.
    return vantor::CurrentCell{headerNumber(model, index.row()),
                               model.headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString()};
}

std::optional<vantor::SortState> AutomationSurface::sortState() const
{
    // The header shows the order in force, of a whole table and of a paged
    // view alike.
    QTableView* view = table();
    const QHeaderView* header = view ? view->horizontalHeader() : nullptr;
    // Qt uses a negative section for "no column sorted", so a shown indicator alone does not prove
    // that there is an order.
    if (!header || !header->isSortIndicatorShown() || header->sortIndicatorSection() < 0)
        return std::nullopt;
    return vantor::SortState{header->sortIndicatorSection(), header->sortIndicatorOrder() == Qt::AscendingOrder};
}

QString AutomationSurface::statusText() const
{
    // As the labels read, with the current cell beside the summary and the
    // link the note of how a file is read offers.
    ui::StatusBar* bar = viewer_.widgets.statusBar;
    // The labels are found by object name; renaming one where the bar creates it would silently
    // drop its part from this text.
    const QLabel* line = bar ? bar->findChild<QLabel*>(QStringLiteral("statusInfo")) : nullptr;
    if (!line)
        return QString();
    QString text = plainText(*line);
    // Then the current cell (whole, as its tooltip holds it) and the note,
    // in the order they stand.
    const QLabel* cell = bar->findChild<QLabel*>(QStringLiteral("statusCell"));
    // isHidden() looks at the label's own flag. isVisible() would also be false while a parent
    // window is not shown, and the text would then lose this part.
    if (cell && !cell->isHidden())
        text += QStringLiteral("  \u00b7  ") + cell->toolTip();
    const QLabel* notice = bar->findChild<QLabel*>(QStringLiteral("statusNotice"));
    if (notice && !notice->isHidden())
        text += QStringLiteral("  \u00b7  ") + plainText(*notice);
    return text;
}

QStringList AutomationSurface::tables() const { return viewer_.tableList->names(); }

QString AutomationSurface::currentTable() const { return viewer_.tableList->current(); }

// A name's position in the list is the column number that scopeSearch, selectCells and
// openCellDetail check against the same model. Without a table the list is empty.
QStringList AutomationSurface::columns() const
{
    QStringList names;
    QTableView* view = table();
    if (!view)
        return names;
    const QAbstractItemModel& model = *view->model();
    for (int c = 0; c < model.columnCount(); ++c)
        names << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return names;
}

QList<QStringList> AutomationSurface::rows() const
{
    QList<QStringList> rows;
    QTableView* view = table();
    if (!view)
        return rows;
    QAbstractItemModel& model = *view->model();
    // A model may hand out its rows in batches, and rowCount() counts those fetched so far.
    // Fetching until the model has no more makes the list complete, at the cost of holding all of
    // its rows in memory.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        // The tooltip role is read rather than the display role, as statusText() does for the
        // current cell, whose tooltip holds the whole value.
        for (int c = 0; c < model.columnCount(); ++c)
            row << model.data(model.index(r, c), Qt::ToolTipRole).toString();
        rows << row;
    }
    return rows;
}

QList<int64_t> AutomationSurface::rowNumbers() const
{
    QList<int64_t> numbers;
    QTableView* view = table();
    if (!view)
        return numbers;
    // Nothing is fetched here, so the list covers the rows the model has at this moment. After
    // rows() has run on the same model, the two lists match entry by entry.
    for (int r = 0; r < view->model()->rowCount(); ++r)
        numbers << headerNumber(*view->model(), r);
    return numbers;
}

bool AutomationSurface::openTable(const QString& name) { return viewer_.tableList->pick(name); }

bool AutomationSurface::showTableList() { return viewer_.tableList->open(); }

bool AutomationSurface::movePage(vantor::PageMove move)
{
    ui::PageBar* bar = viewer_.widgets.pageBar;
    // The bar decides whether the move is possible, so a caller gets the same refusal as a user
    // facing its buttons.
    if (!bar || !bar->canMove(barMove(move)))
        return false;
    viewer_.navigator->move(move);
    return true;
}

void AutomationSurface::sortByColumn(int column)
{
    // The header's click, which the table (a whole table sorts itself) and
    // the viewer (a paged view asks its source) both follow.
    if (QTableView* view = table())
        emit view->horizontalHeader()->sectionClicked(column);
}

void AutomationSurface::setSortByCodePoints(bool on)
{
    viewer_.applyTextOrder(on);
}

bool AutomationSurface::filterPage(const QString& text)
{
    if (!viewer_.widgets.searchBar)
        return false;
    viewer_.widgets.searchBar->setText(text);
    return true;
}

bool AutomationSurface::scopeSearch(int column, QString& error)
{
    // The bar's column scope; "Filter by Selection" on a paged view now
    // fills the filter row instead.
    QTableView* view = table();
    // Columns count from 0: with five columns, 0 to 4 pass and 5 is refused. The error text is
    // written on refusal and left untouched otherwise.
    if (!view || column < 0 || column >= view->model()->columnCount()) {
        error = QStringLiteral("no column %1 to scope the search by").arg(column);
        return false;
    }
    viewer_.search->setScope(column);
    return true;
}

bool AutomationSurface::search(const vantor::SearchRequest& request, QString& error)
{
    ui::SearchBar* bar = viewer_.widgets.searchBar;
    if (!bar || !bar->offersWholeFile()) {
        error = QStringLiteral("this view has no whole-file search");
        return false;
    }
    // A negative column skips the scoping and leaves the bar's scope as it was. Otherwise the
    // scope is set first, and a refused column returns before any search starts, with
    // scopeSearch's error passed on.
    if (request.column >= 0 && !scopeSearch(request.column, error))
        return false;
    viewer_.search->searchFor(request.text, request.regex, request.matchCase);
    return true;
}

bool AutomationSurface::goToRow(int64_t row)
{
    const ViewSession& session = *viewer_.session;
    ui::PageBar* bar = viewer_.widgets.pageBar;
    // The row number itself is not checked here but goes to the navigator as given; the test is
    // whether a paged view has a page on show and its bar is visible.
    if (!bar || !bar->isVisible() || !session.isPaged() || !session.hasShownPage())
        return false;
    viewer_.navigator->goToRow(row);
    return true;
}

bool AutomationSurface::selectCells(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    QTableView* view = table();
    // Both corners are inclusive: with ten rows, a lastRow of 9 passes and 10 fails. Rows the
    // model has yet to fetch are not counted, so they cannot be selected.
    if (!view || firstRow < 0 || firstColumn < 0 || lastRow >= view->model()->rowCount()
        || lastColumn >= view->model()->columnCount())
        return false;
    const QAbstractItemModel& model = *view->model();
    const QItemSelection selection(model.index(firstRow, firstColumn), model.index(lastRow, lastColumn));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell without touching the selection just made; ClearAndSelect
    // here would shrink it to this one cell.
    view->selectionModel()->setCurrentIndex(model.index(firstRow, firstColumn), QItemSelectionModel::NoUpdate);
    return true;
}

vantor::CopyStart AutomationSurface::copySelection(vantor::CopyFormat format)
{
    QTableView* view = table();
    if (!view)
        return vantor::CopyStart::NoTable;
    if (!view->selectionModel() || !view->selectionModel()->hasSelection())
        return vantor::CopyStart::NothingSelected;
    view->setFocus();
    // Not null here: table() found the view inside this renderer.
    ui::TableRenderer* renderer = viewer_.widgets.renderer;
    switch (format) {
    case vantor::CopyFormat::Tsv:
        // Ctrl+C: the viewer's copy, which a text field with the focus
        // would take for itself.
        viewer_.onCopyTriggered();
        break;
    case vantor::CopyFormat::WithHeaders:
        renderer->copyWithHeaders();
        break;
    case vantor::CopyFormat::Csv:
        renderer->copyAsCsv();
        break;
    case vantor::CopyFormat::Markdown:
        renderer->copyAsMarkdown();
        break;
    }
    return vantor::CopyStart::Started;
}

bool AutomationSurface::openCellDetail(int row, int column)
{
    QTableView* view = table();
    if (!view || row < 0 || column < 0 || row >= view->model()->rowCount() || column >= view->model()->columnCount())
        return false;
    view->setFocus();
    // The cell has to become current first, because the detail is opened for the cell the renderer
    // then reports, not for the arguments directly.
    view->selectionModel()->setCurrentIndex(view->model()->index(row, column), QItemSelectionModel::ClearAndSelect);
    // Enter on the current cell.
    const QModelIndex cell = viewer_.widgets.renderer->currentModelIndex();
    if (cell.isValid())
        viewer_.detail->open(cell.row(), cell.column());
    return true;
}

bool AutomationSurface::profileColumn(int column)
{
    // The range is checked against the session's columns rather than the table's model, and a view
    // that is not paged is refused whatever the column.
    if (!viewer_.session->isPaged() || column < 0 || column >= viewer_.session->columnCount())
        return false;
    viewer_.profile->open(column);
    return true;
}

void AutomationSurface::stopProfile()
{
    viewer_.profile->stop();
}

bool AutomationSurface::filterByProfileValue(int index)
{
    // The index goes through unchecked, and the profile controller's answer is returned as it is;
    // the same holds for filterByProfileBin.
    return viewer_.profile->activateValue(index);
}

bool AutomationSurface::filterByProfileBin(int index)
{
    return viewer_.profile->activateBin(index);
}

bool AutomationSurface::setFilter(int column, const QString& condition)
{
    // The condition is passed on as text, so reading it and judging the column are left to the
    // filter controller, whose verdict is returned.
    return viewer_.filters->enter(column, condition);
}

bool AutomationSurface::saveView(const vantor::SaveRequest& request, QString& error)
{
    return viewer_.saving->start(request, error);
}

void AutomationSurface::cancelSave() { viewer_.saving->cancel(); }

} // namespace bso::plugin
