// The cell detail: double click or Enter on a cell shows it beside the
// table. The page's text comes at once; a row the source can read again is
// asked for the cell whole (its full text, or a BLOB's size and first
// bytes), and the answer replaces it unless a newer cell was opened since.
#include "plugin/Brisolo.h"

#include "ui/CellDetailPane.h"
#include "ui/TableRenderer.h"

#include <QSplitter>
#include <QTableView>

#include <algorithm>

namespace {

using bso::core::CellValueKind;

// The table's share of the width while the detail is open.
constexpr int kTableStretch = 3;
constexpr int kDetailStretch = 2;
// The most of the width the detail takes to show a hex dump's lines whole.
constexpr int kDetailMaxShare = 60;

QString kindName(CellValueKind kind)
{
    switch (kind) {
    case CellValueKind::Text:
        return QStringLiteral("text");
    case CellValueKind::Null:
        return QStringLiteral("null");
    case CellValueKind::Blob:
        return QStringLiteral("blob");
    }
    return QString();
}

} // namespace

void Brisolo::setUpCellDetail()
{
    tableArea = new QSplitter(Qt::Horizontal, this);
    tableArea->setObjectName(QStringLiteral("tableArea"));
    tableArea->setChildrenCollapsible(false);
    detailPane = new bso::ui::CellDetailPane(tableArea);
    detailPane->hide();
    tableArea->addWidget(renderer);
    tableArea->addWidget(detailPane);
    tableArea->setStretchFactor(0, kTableStretch);
    tableArea->setStretchFactor(1, kDetailStretch);
    connect(renderer, &bso::ui::TableRenderer::cellDetailRequested, this, &Brisolo::openCellDetail);
    connect(session.get(), &bso::session::ViewSession::cellRead, this, &Brisolo::onCellRead);
    connect(detailPane, &bso::ui::CellDetailPane::closed, this, [this] {
        closeCellDetail();
        if (QTableView* view = renderer->findChild<QTableView*>())
            view->setFocus(Qt::OtherFocusReason);
    });
}

void Brisolo::openCellDetail(int modelRow, int modelColumn)
{
    const bso::ui::TableRenderer::CellSnapshot cell = renderer->cellSnapshot(modelRow, modelColumn);
    const QString title
        = cell.rowNumber.isEmpty() ? cell.header : tr("%1 \u00B7 row %2").arg(cell.header, cell.rowNumber);
    ++detailRequest;
    detailBytes = 0;
    if (detailPane->isHidden()) {
        detailPane->show();
        const int width = tableArea->width();
        tableArea->setSizes({width * kTableStretch / (kTableStretch + kDetailStretch),
                             width * kDetailStretch / (kTableStretch + kDetailStretch)});
    }
    if (cell.isNull) {
        detailPane->showNull(title);
        detailKind = kindName(CellValueKind::Null);
        emit viewStateChanged();
        return;
    }
    detailPane->showPageCell(title, cell.text, cell.shortened);
    detailKind = kindName(CellValueKind::Text);
    // A row the source can read again tells what the cell holds: its whole
    // text, or a BLOB that the page only names.
    if (cell.key && session->isPaged()) {
        detailPane->showReading();
        session->readCell(detailRequest, *cell.key, modelColumn);
    }
    emit viewStateChanged();
}

void Brisolo::onCellRead(uint64_t requestId, const std::shared_ptr<const bso::core::CellContent>& cell)
{
    // The request number moves on when the pane closes; the pane may be
    // open while the viewer itself is hidden.
    if (requestId != detailRequest || detailKind.isEmpty() || !cell)
        return;
    if (!cell->ok) {
        detailPane->showFailure(QString::fromStdString(cell->error));
        emit viewStateChanged();
        return;
    }
    detailKind = kindName(cell->kind);
    switch (cell->kind) {
    case CellValueKind::Null:
        detailPane->showNull(QString());
        break;
    case CellValueKind::Blob:
        detailBytes = cell->blobBytes;
        detailPane->showBlob(cell->blobBytes,
                             QByteArray(cell->content.data(), static_cast<qsizetype>(cell->content.size())));
        fitDetailWidth();
        break;
    case CellValueKind::Text:
        detailPane->showText(QString::fromStdString(cell->content));
        break;
    }
    emit viewStateChanged();
}

void Brisolo::closeCellDetail()
{
    // An answer still on its way is for a cell no longer shown.
    ++detailRequest;
    detailKind.clear();
    detailBytes = 0;
    if (detailPane)
        detailPane->hide();
}

void Brisolo::fitDetailWidth()
{
    // A hex dump reads whole lines: the pane widens for them, as far as the
    // table keeps a share of its own.
    const int wanted = detailPane->preferredContentWidth();
    const int width = tableArea->width();
    const int widest = width * kDetailMaxShare / 100;
    const int pane = std::min(std::max(wanted, tableArea->sizes().value(1)), widest);
    tableArea->setSizes({width - pane, pane});
}

QVariant Brisolo::detailState() const
{
    if (!detailPane || detailKind.isEmpty())
        return QVariant();
    using State = bso::ui::CellDetailPane::State;
    const State state = detailPane->state();
    QVariantMap detail;
    detail.insert(QStringLiteral("state"),
                  state == State::Reading      ? QStringLiteral("reading")
                      : state == State::Failed ? QStringLiteral("failed")
                                               : QStringLiteral("shown"));
    detail.insert(QStringLiteral("kind"), detailKind);
    detail.insert(QStringLiteral("bytes"), static_cast<qulonglong>(detailBytes));
    return detail;
}
