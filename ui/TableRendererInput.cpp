// What TableRenderer does with the user's input: a click on a column header
// (whole tables sort themselves; pages are sorted by the controller), Enter
// for a cell's detail, Page Up and Page Down past the page's edge, and the
// context menu.
#include "ui/TableRenderer.h"

#include "ui/TableFilterProxy.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

namespace bso::ui {

namespace {

// Keys that change no page and leave the view's own handling alone: none,
// or the keypad's.
bool isPlainKey(const QKeyEvent* event)
{
    // The modifiers are compared as a whole, so Ctrl or Shift held with the key, even on the
    // keypad, makes this false.
    const Qt::KeyboardModifiers mods = event->modifiers();
    return mods == Qt::NoModifier || mods == Qt::KeypadModifier;
}

} // namespace

void TableRenderer::onHeaderClicked(int column)
{
    if (pagedMode)
        return; // pages are sorted at the source by the controller

    // Clicks on one column go round three states: ascending, descending, unsorted. From an
    // unsorted table, three clicks on column 2 give ascending, descending and off, and a fourth
    // starts at ascending again because sortActive is false. A click on another column starts
    // there at ascending.
    if (column != sortColumn || !sortActive) {
        sortColumn = column;
        sortOrder = Qt::AscendingOrder;
        sortActive = true;
    } else if (sortOrder == Qt::DescendingOrder) {
        // Only the flag is cleared; sortColumn and sortOrder keep their old values and mean
        // nothing until it is set again.
        sortActive = false;
    } else {
        sortOrder = Qt::DescendingOrder;
    }

    QHeaderView* hh = view->horizontalHeader();
    hh->setSortIndicatorShown(sortActive);
    if (sortActive) {
        hh->setSortIndicator(sortColumn, sortOrder);
        proxy->sort(sortColumn, sortOrder);
    } else {
        // Column -1 asks a Qt sort proxy for the source model's own row order.
        proxy->sort(-1, Qt::AscendingOrder);
    }
}

bool TableRenderer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true consumes the key, so the view does not also act on it. Enter is tried in
        // both modes, the page keys only in paged mode.
        if (handleDetailKey(key) || (pagedMode && handlePageKey(key)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TableRenderer::handleDetailKey(QKeyEvent* event)
{
    if (!isPlainKey(event) || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter))
        return false;
    // The view's index belongs to the proxy, while the signal carries model coordinates.
    const QModelIndex current = proxy->mapToSource(view->currentIndex());
    if (!current.isValid())
        return false;
    emit cellDetailRequested(current.row(), current.column());
    return true;
}

bool TableRenderer::handlePageKey(QKeyEvent* event)
{
    if (!isPlainKey(event))
        return false;
    const QScrollBar* bar = view->verticalScrollBar();
    // A page that fits the view has an empty scroll range, so it is at top and bottom at once and
    // either key asks for a page. With a range of 0 to 40 and a value of 12 neither holds, and the
    // view scrolls as usual.
    const bool atTop = !bar || bar->value() <= bar->minimum();
    const bool atBottom = !bar || bar->value() >= bar->maximum();
    if (event->key() == Qt::Key_PageUp && atTop) {
        emit pageUpRequested();
        return true;
    }
    if (event->key() == Qt::Key_PageDown && atBottom) {
        emit pageDownRequested();
        return true;
    }
    return false;
}

void TableRenderer::showContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    const bool selection = hasSelection();
    const bool single = selection && view->selectionModel()->selectedIndexes().size() == 1;

    QAction* filter = menu.addAction(tr("Filter by Selection"), this, &TableRenderer::filterBySelection);
    // A clamped cell holds only shortened text, which would be the wrong text to filter by.
    filter->setEnabled(single && !isSelectedCellClamped());
    menu.addSeparator();
    if (copyAction) {
        copyAction->setEnabled(selection);
        menu.addAction(copyAction);
    } else {
        menu.addAction(tr("Copy"), this, &TableRenderer::copyToClipboard)->setEnabled(selection);
    }
    menu.addAction(tr("Copy with Headers"), this, &TableRenderer::copyWithHeaders)->setEnabled(selection);
    menu.addAction(tr("Copy as CSV"), this, &TableRenderer::copyAsCsv)->setEnabled(selection);
    menu.addAction(tr("Copy as Markdown"), this, &TableRenderer::copyAsMarkdown)->setEnabled(selection);
    menu.addSeparator();
    const QModelIndex current = proxy->mapToSource(view->currentIndex());
    QAction* detail = menu.addAction(tr("Show Cell"), this, [this, current] {
        if (current.isValid())
            emit cellDetailRequested(current.row(), current.column());
    });
    detail->setEnabled(single && current.isValid());
    menu.addAction(tr("Resize Columns to Fit"), this, &TableRenderer::resizeColumnsToFit);
    if (!cellActions.isEmpty())
        menu.addSeparator();
    // A QPointer turns null when its action is destroyed, so such entries are skipped.
    for (const QPointer<QAction>& action : std::as_const(cellActions)) {
        if (action)
            menu.addAction(action);
    }
    // The call blocks until the menu closes, which lets the menu live on the stack.
    menu.exec(view->viewport()->mapToGlobal(pos));
}

} // namespace bso::ui
