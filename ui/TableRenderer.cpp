/*
 * Shows a table through a chain of model, filtering proxy and view, either whole (setData) or as
 * one page of a larger source (setPageData). The view speaks in proxy indexes, while the public
 * methods and signals that carry a row and column use model ones, so indexes are mapped at that
 * border. The keys and clamped flags of a page lie beside the model, indexed by model row, and
 * have to be replaced together with its data. Filter changes go to the proxy and come back as
 * filterCountChanged; highlighting goes to the delegate and hides no rows.
 */
#include "ui/TableRenderer.h"

#include "ui/FilterHeader.h"
#include "ui/SortArrowStyle.h"
#include "ui/TableCellDelegate.h"
#include "ui/TableFilterProxy.h"
#include "ui/TableModel.h"

#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace bso::ui {

namespace {

// Sizes at a scale of 1; setupView and updateTheme multiply them by the current scale.
constexpr int kColumnWidth = 120;
constexpr int kRowHeight = 22;
constexpr int kRowHeaderMargin = 16;

} // namespace

TableRenderer::TableRenderer(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new QTableView(this);
    layout->addWidget(view);
    // Focus given to the renderer goes to the table.
    setFocusProxy(view);

    tableModel = new TableModel(this);
    proxy = new TableFilterProxy(this);
    proxy->setSourceModel(tableModel);
    view->setModel(proxy);
    highlighter = new TableCellDelegate(this);
    view->setItemDelegate(highlighter);
    view->installEventFilter(this);

    // The order counts: the view gets its selection model from setModel, and setupView puts in
    // another horizontal header, so connecting any earlier would miss both objects.
    setupView();
    connectSignals();
}

TableRenderer::~TableRenderer() = default;

void TableRenderer::setupView()
{
    // The renderer sorts itself: whole tables in the proxy, pages at the source.
    view->setSortingEnabled(false);

    // Room for the filter row under the sections, when one is given.
    view->setHorizontalHeader(new FilterHeader(view));
    QHeaderView* hh = view->horizontalHeader();
    hh->setSectionsClickable(true);
    hh->setSortIndicatorShown(false);
    // An ascending column's arrow points up on every style.
    auto* arrows = new SortArrowStyle;
    // setStyle does not take ownership of the style; the parent makes it go with the header.
    arrows->setParent(hh);
    hh->setStyle(arrows);
    hh->setStretchLastSection(false);
    hh->setSectionsMovable(true);
    hh->setDefaultSectionSize(qRound(kColumnWidth * scale));
    // Sizing a column to its contents looks at no more than 100 rows, which keeps
    // resizeColumnsToFit quick on long tables.
    hh->setResizeContentsPrecision(100);

    QHeaderView* vh = view->verticalHeader();
    vh->setDefaultSectionSize(qRound(kRowHeight * scale));
    vh->setVisible(showRowIndex);
    vh->setSectionsClickable(false);

    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);
}

void TableRenderer::connectSignals()
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &TableRenderer::showContextMenu);
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TableRenderer::onHeaderClicked);

    // A whole table reports zero at the reset and then a growing count as batches with matching
    // rows arrive. The header width follows the insertions because the widest number grows with
    // the loaded rows.
    connect(proxy, &QAbstractItemModel::modelReset, this, [this] { emit filterCountChanged(proxy->filterMatchCount()); });
    connect(proxy, &QAbstractItemModel::rowsInserted, this, [this] {
        emit filterCountChanged(proxy->filterMatchCount());
        if (showRowIndex)
            updateVerticalHeaderWidth();
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { reportCurrentCell(current); });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Rows in the view are places in the filtered and sorted order. If a filter leaves model
        // rows 4 and 9, a double click on the second row has to report 9.
        const QModelIndex source = proxy->mapToSource(index);
        if (source.isValid())
            emit cellDetailRequested(source.row(), source.column());
    });
}

void TableRenderer::resetClientSort()
{
    sortActive = false;
    sortColumn = -1;
    sortOrder = Qt::AscendingOrder;
    view->horizontalHeader()->setSortIndicatorShown(false);
    // Column -1 puts the proxy back in the model's own row order.
    proxy->sort(-1, Qt::AscendingOrder);
}

// Shows a whole table, loaded in batches. The state of the former page is dropped before the model
// changes, because setTableData emits signals that lead to filterCountChanged, and a receiver
// asking about cells then must not meet old flags.
void TableRenderer::setData(std::shared_ptr<const core::TableData> data)
{
    pagedMode = false;
    rowKeys.clear();
    clampedCells.clear();
    pendingCopy.reset();
    resetClientSort();

    tableModel->setTableData(std::move(data), false, 0);
    proxy->invalidate();
    if (showRowIndex)
        updateVerticalHeaderWidth();
}

// Entry i of keys and of clamped belongs to row i of data. rowOffset is the number of rows before
// the page: with 1000 the first row is labelled 1001. Keys and flags are in place before the model
// resets, for the same reason as in setData.
void TableRenderer::setPageData(std::shared_ptr<const core::TableData> data, std::vector<core::RefetchKey> keys,
                                std::vector<std::vector<bool>> clamped, long long rowOffset)
{
    // A pending copy stays: its cells and keys are self-contained.
    pagedMode = true;
    rowKeys = std::move(keys);
    clampedCells = std::move(clamped);

    tableModel->setTableData(std::move(data), true, rowOffset);
    proxy->invalidate();
    if (showRowIndex)
        updateVerticalHeaderWidth();
    if (tableModel->rowCount() > 0)
        view->scrollTo(proxy->index(0, 0), QAbstractItemView::PositionAtTop);
}

void TableRenderer::clear()
{
    pagedMode = false;
    rowKeys.clear();
    clampedCells.clear();
    pendingCopy.reset();
    resetClientSort();

    tableModel->setTableData(nullptr, false, 0);
    if (showRowIndex)
        updateVerticalHeaderWidth();
}

// Changes the flag alone; the rows, keys and flags stay. While it is off, isCellClamped answers
// false and cellSnapshot leaves the key unset.
void TableRenderer::setPagedMode(bool paged)
{
    pagedMode = paged;
}

bool TableRenderer::isPagedMode() const
{
    return pagedMode;
}

int TableRenderer::rowCount() const
{
    return tableModel ? tableModel->rowCount() : 0;
}

TableModel* TableRenderer::model() const
{
    return tableModel;
}

QHeaderView* TableRenderer::horizontalHeader() const
{
    return view ? view->horizontalHeader() : nullptr;
}

// Takes model indexes. Missing rows or short rows of flags count as not clamped, so the flags need
// not cover the whole page.
bool TableRenderer::isCellClamped(int row, int column) const
{
    if (!pagedMode || row < 0 || column < 0 || static_cast<size_t>(row) >= clampedCells.size())
        return false;
    const auto& flags = clampedCells[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < flags.size() && flags[static_cast<size_t>(column)];
}

bool TableRenderer::isSelectedCellClamped() const
{
    if (!view->selectionModel())
        return false;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    // Only a selection of exactly one cell can count as clamped; with two or more the answer is
    // false.
    if (selected.size() != 1)
        return false;
    const QModelIndex source = proxy->mapToSource(selected.first());
    return isCellClamped(source.row(), source.column());
}

bool TableRenderer::hasSelection() const
{
    return view->selectionModel() && view->selectionModel()->hasSelection();
}

void TableRenderer::selectCell(int row, int column)
{
    const QModelIndex index = proxy->mapFromSource(tableModel->index(row, column));
    // A cell whose row is filtered out has no proxy index, and the selection then stays as it was.
    if (!index.isValid() || !view->selectionModel())
        return;
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

int TableRenderer::currentModelColumn() const
{
    const QModelIndex current = currentModelIndex();
    return current.isValid() ? current.column() : -1;
}

QModelIndex TableRenderer::currentModelIndex() const
{
    return proxy->mapToSource(view->currentIndex());
}

// Moves to the first or last row that the proxy shows, so with 80 rows left by the filter, Bottom
// lands on row 79. A column outside the model, such as the -1 of currentModelColumn when there is
// no current cell, becomes column 0.
void TableRenderer::landOnPage(PageEdge edge, int modelColumn)
{
    const int rows = proxy->rowCount();
    if (rows == 0 || !view->selectionModel())
        return;
    const int row = edge == PageEdge::Bottom ? rows - 1 : 0;
    const int column = modelColumn >= 0 && modelColumn < tableModel->columnCount() ? modelColumn : 0;
    // The proxy filters and sorts rows; its columns are the model's.
    const QModelIndex index = proxy->index(row, column);
    // The new page's rows are laid out first, so the scroll bar knows its range.
    view->doItemsLayout();
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (edge == PageEdge::Bottom)
        view->scrollToBottom();
    else
        view->scrollToTop();
    // The scroll to the edge moves only vertically; this one brings the column into view as well.
    view->scrollTo(index);
}

void TableRenderer::landOnRow(int modelRow, int modelColumn)
{
    const int rows = tableModel->rowCount();
    if (rows == 0 || !view->selectionModel())
        return;
    // With 100 rows a request for row 250 lands on row 99. The return above for zero rows keeps
    // the upper bound from falling below the lower one.
    const int row = std::clamp(modelRow, 0, rows - 1);
    const int column = modelColumn >= 0 && modelColumn < tableModel->columnCount() ? modelColumn : 0;
    const QModelIndex index = proxy->mapFromSource(tableModel->index(row, column));
    if (!index.isValid())
        return;
    // The layout has to be up to date before the row can be centred, as the scroll range depends
    // on it.
    view->doItemsLayout();
    // The view selects single cells, so the whole row has to be asked for here.
    view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Gathers by value what is known of a model cell, so the result remains usable after the page is
// replaced. An index outside the loaded rows gives a default snapshot.
TableRenderer::CellSnapshot TableRenderer::cellSnapshot(int row, int column) const
{
    CellSnapshot cell;
    const QModelIndex index = tableModel->index(row, column);
    if (!index.isValid())
        return cell;
    cell.header = tableModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    cell.rowNumber = tableModel->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    // The tooltip role carries the full text, where the display role has it reduced to one line.
    // It is empty for a NULL too, which is why isNull is kept beside it.
    cell.text = index.data(Qt::ToolTipRole).toString();
    cell.isNull = index.data(NullCellRole).toBool();
    cell.shortened = isCellClamped(row, column);
    if (pagedMode && static_cast<size_t>(row) < rowKeys.size())
        cell.key = rowKeys[static_cast<size_t>(row)];
    return cell;
}

// Keeps the action enabled just while something is selected. The action is the context of both
// connections, so they end when it is destroyed. A null action is stored and nothing is connected.
void TableRenderer::setCopyAction(QAction* action)
{
    copyAction = action;
    if (!action || !view->selectionModel())
        return;
    action->setEnabled(hasSelection());
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, action,
            [this, action] { action->setEnabled(hasSelection()); });
    // A model reset clears the selection without a selectionChanged signal, so the action has to
    // be disabled separately.
    connect(proxy, &QAbstractItemModel::modelReset, action, [action] { action->setEnabled(false); });
}

void TableRenderer::setShowRowIndex(bool show)
{
    showRowIndex = show;
    view->verticalHeader()->setVisible(show);
    if (show)
        updateVerticalHeaderWidth();
}

void TableRenderer::setTextOrder(core::TextOrder order)
{
    proxy->setTextOrder(order);
}

void TableRenderer::addCellAction(QAction* action) { cellActions.append(action); }

void TableRenderer::addHeaderAction(QAction* action)
{
    QHeaderView* header = view->horizontalHeader();
    // The header builds its menu from its own list of actions; the cells' menu goes through
    // showContextMenu instead.
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    header->addAction(action);
}

void TableRenderer::updateTheme(bool dark, double dpr)
{
    // The view takes its colours from the host's palette; the marks of
    // matches are the renderer's own.
    highlighter->setDark(dark);
    // Stored before the sizes below are set, since updateVerticalHeaderWidth reads it.
    scale = dpr;
    view->verticalHeader()->setDefaultSectionSize(qRound(kRowHeight * scale));
    if (showRowIndex)
        updateVerticalHeaderWidth();
    view->horizontalHeader()->setDefaultSectionSize(qRound(kColumnWidth * scale));
}

void TableRenderer::updateVerticalHeaderWidth()
{
    if (!showRowIndex || !view || !tableModel)
        return;
    QHeaderView* vh = view->verticalHeader();
    if (!vh)
        return;
    // Sized for the widest number of the page, so it does not jump while
    // scrolling and grows only as far as the rows shown need.
    const long long widest = std::max<long long>(1, tableModel->widestRowNumber());
    const int text = vh->fontMetrics().horizontalAdvance(QString::number(widest));
    // Only the margin is scaled, as the text is already measured in the header's font: at a scale
    // of 1.5 the margin of 16 becomes 24.
    vh->setFixedWidth(qRound(kRowHeaderMargin * scale) + text);
}

// A column of -1 searches all columns. Each setter filters again, so the count is emitted once
// both are in place. It has to be emitted here because rows that a narrower filter removes cause
// neither a reset nor an insertion.
void TableRenderer::setFilter(const QString& text, int column)
{
    proxy->setColumnScope(column);
    proxy->setFilterText(text);
    emit filterCountChanged(proxy->filterMatchCount());
}

// The matcher replaces only the way cells are compared. While the filter text is empty the proxy
// accepts each row without asking it, so setFilter has to supply a text for the rules to work.
void TableRenderer::setFilterMatcher(std::shared_ptr<const core::RowMatcher> matcher)
{
    proxy->setMatcher(std::move(matcher));
    emit filterCountChanged(proxy->filterMatchCount());
}

void TableRenderer::setHighlight(std::shared_ptr<const core::RowMatcher> matcher)
{
    highlighter->setMatcher(std::move(matcher));
    // The delegate's matcher is no part of the model, so no data change tells the view to repaint.
    view->viewport()->update();
}

// Call it after setPageData, which clears the numbers along with the old rows. The header is then
// sized again, as a filtered page may hold far larger numbers than its offset suggests.
void TableRenderer::setRowNumbers(std::vector<int64_t> numbers)
{
    tableModel->setRowNumbers(std::move(numbers));
    if (showRowIndex)
        updateVerticalHeaderWidth();
}

int TableRenderer::filterMatchCount() const
{
    return proxy->filterMatchCount();
}

void TableRenderer::resizeColumnsToFit()
{
    view->resizeColumnsToContents();
}

void TableRenderer::filterBySelection()
{
    // A single clamped cell is refused, because its text is shortened and would search for
    // something other than the full value. With several cells selected, the first one in the
    // selection's list is used.
    if (!hasSelection() || isSelectedCellClamped())
        return;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QModelIndex cell = proxy->mapToSource(selected.first());
    emit selectionFilterRequested(cell.row(), cell.column());
    const QString text = selected.first().data(Qt::DisplayRole).toString();
    emit requestScopedSearch(text, proxy->mapToSource(selected.first()).column());
    emit requestSearch(text);
}

void TableRenderer::reportCurrentCell(const QModelIndex& current)
{
    if (!current.isValid()) {
        emit currentItemChanged(QString(), QString(), -1, -1);
        return;
    }
    const QModelIndex source = proxy->mapToSource(current);
    const QString header = proxy->headerData(current.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    // The mark is put in here because the display text of a NULL is empty. Receivers get it as
    // plain text, the same as from a cell that holds those four letters.
    const QString value = current.data(NullCellRole).toBool() ? QString::fromLatin1(kNullMark)
                                                              : current.data(Qt::DisplayRole).toString();
    emit currentItemChanged(header, value, source.row(), source.column());
}

void TableRenderer::setHeaderStrip(QWidget* strip)
{
    // Does nothing if the view's header is of another class.
    if (auto* header = qobject_cast<FilterHeader*>(view->horizontalHeader()))
        header->setStrip(strip);
}

} // namespace bso::ui
