// The cell detail: double click or Enter on a cell shows it in a pane beside
// the table. The page's text comes at once; a row the source can read again
// is asked for the cell whole (its full text, or a BLOB's size and first
// bytes), and the answer replaces it unless a newer cell was opened since.
#pragma once

#include "contract/ViewerAutomation.h"
#include "core/TableRecords.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

class QSplitter;
class QWidget;

namespace bso::session {
class ViewSession;
}

namespace bso::ui {
class CellDetailPane;
class TableRenderer;
} // namespace bso::ui

namespace bso::plugin {

class CellDetail : public QObject {
    Q_OBJECT
public:
    // Puts `renderer` and the pane side by side in a splitter of its own.
    CellDetail(QWidget* parent, ui::TableRenderer* renderer, session::ViewSession* session);

    // The table with the pane beside it: the page of the viewer's stack.
    QSplitter* area() const { return area_; }
    ui::CellDetailPane* pane() const { return pane_; }

    // Model coordinates.
    void open(int modelRow, int modelColumn);
    void close();
    // Null while the pane is closed.
    std::optional<vantor::CellDetailState> state() const;

private:
    void onCellRead(uint64_t requestId, const std::shared_ptr<const core::CellContent>& cell);
    void fitWidth();

    ui::TableRenderer* renderer_ = nullptr;
    session::ViewSession* session_ = nullptr;
    QSplitter* area_ = nullptr;
    ui::CellDetailPane* pane_ = nullptr;
    // The newest cell read; older answers are dropped.
    uint64_t request_ = 0;
    // What the pane shows; none while it is closed.
    std::optional<vantor::CellDetailState::Kind> kind_;
    uint64_t bytes_ = 0;
};

} // namespace bso::plugin
