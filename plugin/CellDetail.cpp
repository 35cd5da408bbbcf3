#include "plugin/CellDetail.h"

#include "session/ViewSession.h"
#include "ui/CellDetailPane.h"
#include "ui/TableRenderer.h"

#include <QSplitter>
#include <QTableView>

#include <algorithm>

namespace bso::plugin {

namespace {

using core::CellValueKind;
using Kind = vantor::CellDetailState::Kind;

// The table's share of the width while the detail is open.
constexpr int kTableStretch = 3;
constexpr int kDetailStretch = 2;
// The most of the width the detail takes to show a hex dump's lines whole.
constexpr int kDetailMaxShare = 60;

Kind kindOf(CellValueKind kind)
{
    switch (kind) {
    case CellValueKind::Text:
        return Kind::Text;
    case CellValueKind::Null:
        return Kind::Null;
    case CellValueKind::Blob:
        return Kind::Blob;
    }
    return Kind::Text;
}

} // namespace

CellDetail::CellDetail(QWidget* parent, ui::TableRenderer* renderer, session::ViewSession* session)
    : QObject(parent)
    , renderer_(renderer)
    , session_(session)
    , area_(new QSplitter(Qt::Horizontal, parent))
{
    area_->setObjectName(QStringLiteral("tableArea"));
    area_->setChildrenCollapsible(false);
    pane_ = new ui::CellDetailPane(area_);
    pane_->hide();
    area_->addWidget(renderer_);
    area_->addWidget(pane_);
    area_->setStretchFactor(0, kTableStretch);
    area_->setStretchFactor(1, kDetailStretch);
    connect(renderer_, &ui::TableRenderer::cellDetailRequested, this, &CellDetail::open);
    connect(session_, &session::ViewSession::cellRead, this, &CellDetail::onCellRead);
    connect(pane_, &ui::CellDetailPane::closed, this, [this] {
        close();
        if (QTableView* view = renderer_->findChild<QTableView*>())
            view->setFocus(Qt::OtherFocusReason);
    });
}

void CellDetail::open(int modelRow, int modelColumn)
{
    const ui::TableRenderer::CellSnapshot cell = renderer_->cellSnapshot(modelRow, modelColumn);
    const QString title = cell.rowNumber.isEmpty()
        ? cell.header
        : tr("%1 \u00B7 row %2").arg(cell.header, cell.rowNumber);
    ++request_;
    bytes_ = 0;
    if (pane_->isHidden()) {
        pane_->show();
        const int width = area_->width();
        area_->setSizes({width * kTableStretch / (kTableStretch + kDetailStretch),
                         width * kDetailStretch / (kTableStretch + kDetailStretch)});
    }
    if (cell.isNull) {
        pane_->showNull(title);
        kind_ = Kind::Null;
        return;
    }
    pane_->showPageCell(title, cell.text, cell.shortened);
    kind_ = Kind::Text;
    // A row the source can read again tells what the cell holds: its whole
    // text, or a BLOB that the page only names.
    if (cell.key && session_->isPaged()) {
        pane_->showReading();
        session_->readCell(request_, *cell.key, modelColumn);
    }
}

void CellDetail::onCellRead(uint64_t requestId, const std::shared_ptr<const core::CellContent>& cell)
{
    // The request number moves on when the pane closes; the pane may be
    // open while the viewer itself is hidden.
    if (requestId != request_ || !kind_ || !cell)
        return;
    if (!cell->ok) {
        pane_->showFailure(QString::fromStdString(cell->error));
        return;
    }
    kind_ = kindOf(cell->kind);
    switch (cell->kind) {
    case CellValueKind::Null:
        pane_->showNull(QString());
        break;
    case CellValueKind::Blob:
        bytes_ = cell->blobBytes;
        pane_->showBlob(cell->blobBytes, QByteArray(cell->content.data(), static_cast<qsizetype>(cell->content.size())));
        fitWidth();
        break;
    case CellValueKind::Text:
        pane_->showText(QString::fromStdString(cell->content));
        break;
    }
}

void CellDetail::close()
{
    // An answer still on its way is for a cell no longer shown.
    ++request_;
    kind_.reset();
    bytes_ = 0;
    pane_->hide();
}

void CellDetail::fitWidth()
{
    // A hex dump reads whole lines: the pane widens for them, as far as the
    // table keeps a share of its own.
    const int wanted = pane_->preferredContentWidth();
    const int width = area_->width();
    const int widest = width * kDetailMaxShare / 100;
    const int pane = std::min(std::max(wanted, area_->sizes().value(1)), widest);
    area_->setSizes({width - pane, pane});
}

std::optional<vantor::CellDetailState> CellDetail::state() const
{
    if (!kind_)
        return std::nullopt;
    using Pane = ui::CellDetailPane::State;
    using Phase = vantor::CellDetailState::Phase;
    vantor::CellDetailState detail;
    const Pane shown = pane_->state();
    detail.phase = shown == Pane::Reading ? Phase::Reading : shown == Pane::Failed ? Phase::Failed : Phase::Shown;
    detail.kind = *kind_;
    detail.bytes = bytes_;
    detail.title = pane_->title();
    detail.note = pane_->kindText();
    detail.text = pane_->text();
    return detail;
}

} // namespace bso::plugin
