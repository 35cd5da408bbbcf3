// The copy pipeline of TableRenderer: selection to plain text (with or
// without a header line), CSV or Markdown, with shortened cells read again
// in full by the source worker first.
#include "ui/TableRenderer.h"

#include "ui/CopyBudget.h"
#include "ui/DisplayText.h"
#include "ui/TableFilterProxy.h"
#include "ui/TableModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <set>

namespace bso::ui {

namespace {

constexpr int kMarkdownRowCap = 1000;

QString escapeBars(const QString& text)
{
    QString out = text;
    out.replace(u'|', QLatin1String("\\|"));
    return out;
}

// RFC 4180: a field with a comma, a quote or a line break goes in quotes,
// its quotes doubled; any other field stays as it is.
QString csvField(const QString& text)
{
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!quoted)
        return text;
    QString out = text;
    out.replace(u'"', QLatin1String("\"\""));
    return u'"' + out + u'"';
}

// The full text read again for a shortened cell; null for a cell the page
// holds whole, or one whose text was not read.
template<typename Cell, typename Overrides>
const std::string* overrideOf(const Cell& cell, const Overrides& overrides)
{
    if (!cell.clamped)
        return nullptr;
    const auto row = overrides.find(cell.modelRow);
    if (row == overrides.end())
        return nullptr;
    const auto column = row->second.find(cell.modelColumn);
    return column == row->second.end() ? nullptr : &column->second;
}

// Model rows of clamped cells whose full text is not in the overrides.
template<typename Cells, typename Overrides>
int countUnresolvedRows(const Cells& cells, const Overrides& overrides)
{
    std::set<int> failed;
    for (const auto& cell : cells) {
        if (cell.clamped && !overrideOf(cell, overrides))
            failed.insert(cell.modelRow);
    }
    return static_cast<int>(failed.size());
}

// The rows and columns a selection spans, in view order, and a walk that
// finds the selected cell at each of their crossings. Cells come sorted by
// view row, then visual column; a crossing left out of a ragged selection
// has no cell.
template<typename Cell>
class SelectionGrid {
public:
    explicit SelectionGrid(const std::vector<Cell>& cells)
        : cells_(cells)
    {
        for (const Cell& cell : cells) {
            if (rows.empty() || rows.back() != cell.viewRow)
                rows.push_back(cell.viewRow);
            columns.push_back(cell.visualColumn);
        }
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    }

    // The header of a selected column, from its first selected cell.
    const QString& header(int column) const
    {
        return std::find_if(cells_.begin(), cells_.end(), [column](const Cell& c) {
                   return c.visualColumn == column;
               })->header;
    }

    // The cell at (row, column), or null. Asked in view order, crossing by
    // crossing, it walks the cells once.
    const Cell* at(int row, int column)
    {
        while (next_ < cells_.size()
               && (cells_[next_].viewRow < row
                   || (cells_[next_].viewRow == row && cells_[next_].visualColumn < column)))
            ++next_;
        if (next_ < cells_.size() && cells_[next_].viewRow == row && cells_[next_].visualColumn == column)
            return &cells_[next_];
        return nullptr;
    }

    std::vector<int> rows;
    std::vector<int> columns;

private:
    const std::vector<Cell>& cells_;
    size_t next_ = 0;
};

} // namespace

void TableRenderer::copyToClipboard()
{
    performCopy(CopyFormat::Plain);
}

void TableRenderer::copyWithHeaders()
{
    performCopy(CopyFormat::PlainWithHeaders);
}

void TableRenderer::copyAsCsv()
{
    performCopy(CopyFormat::Csv);
}

void TableRenderer::copyAsMarkdown()
{
    performCopy(CopyFormat::Markdown);
}

std::vector<TableRenderer::PendingCopyCell> TableRenderer::collectSelectedCells() const
{
    QModelIndexList selected = view->selectionModel()->selectedIndexes();
    const QHeaderView* hh = view->horizontalHeader();
    std::sort(selected.begin(), selected.end(), [hh](const QModelIndex& a, const QModelIndex& b) {
        if (a.row() != b.row())
            return a.row() < b.row();
        return hh->visualIndex(a.column()) < hh->visualIndex(b.column());
    });

    std::vector<PendingCopyCell> cells;
    cells.reserve(static_cast<size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        const QModelIndex source = proxy->mapToSource(index);
        PendingCopyCell cell;
        cell.viewRow = index.row();
        cell.visualColumn = hh->visualIndex(index.column());
        cell.modelRow = source.row();
        cell.modelColumn = source.column();
        cell.displayText = index.data(Qt::DisplayRole).toString();
        cell.fullText = index.data(Qt::ToolTipRole).toString();
        cell.header = proxy->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
        cell.clamped = isCellClamped(source.row(), source.column());
        cells.push_back(std::move(cell));
    }
    return cells;
}

void TableRenderer::writeClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void TableRenderer::performCopy(CopyFormat format)
{
    if (!view->selectionModel() || !view->selectionModel()->hasSelection())
        return;

    ++copyRequestCounter;
    PendingCopy copy;
    copy.requestId = copyRequestCounter;
    copy.format = format;
    copy.cells = collectSelectedCells();

    // Clamped columns per row that has a key to read the row again with.
    std::map<int, std::set<int>> clampedByRow;
    for (const PendingCopyCell& cell : copy.cells) {
        if (cell.clamped && cell.modelRow >= 0 && static_cast<size_t>(cell.modelRow) < rowKeys.size())
            clampedByRow[cell.modelRow].insert(cell.modelColumn);
    }
    std::vector<std::pair<int, core::RefetchKey>> request;
    for (const auto& [row, columns] : clampedByRow) {
        core::RefetchKey key = rowKeys[static_cast<size_t>(row)];
        key.columns.assign(columns.begin(), columns.end());
        request.emplace_back(row, std::move(key));
    }

    // Bound the work before anything is built or sent.
    int64_t estimate = 0;
    for (const PendingCopyCell& cell : copy.cells) {
        estimate += estimatedUtf8Length(cell.displayText) + 1;
        if (estimate > kCopyBudgetBytes) {
            pendingCopy.reset();
            emit copyRefetchIncomplete(-1);
            return;
        }
    }

    if (request.empty()) {
        pendingCopy.reset();
        const Overrides none;
        const QString text = buildText(format, copy.cells, none);
        if (estimatedUtf8Length(text) > kCopyBudgetBytes) {
            emit copyRefetchIncomplete(-1);
            return;
        }
        writeClipboard(text);
        // Shortened cells without a key cannot be read again: the clipboard
        // holds their shortened text, and the user is told so.
        const int unresolved = countUnresolvedRows(copy.cells, none);
        if (unresolved > 0)
            emit copyRefetchIncomplete(unresolved);
        return;
    }

    pendingCopy = std::move(copy);
    emit refetchRowsRequested(copyRequestCounter, format == CopyFormat::Markdown, request);
}

void TableRenderer::onRefetchRowsCompleted(uint64_t copyRequestId,
                                           const std::vector<std::pair<int, core::RefetchResult>>& results)
{
    // Only the answer to the newest copy counts; earlier ones are stale.
    if (copyRequestId != copyRequestCounter || !pendingCopy || pendingCopy->requestId != copyRequestId)
        return;

    for (const auto& [row, result] : results) {
        Q_UNUSED(row);
        if (!result.ok && result.failure == core::FailureKind::OverBudget) {
            pendingCopy.reset();
            emit copyRefetchIncomplete(-1);
            return;
        }
    }

    Overrides overrides;
    for (const auto& [row, result] : results) {
        if (!result.ok)
            continue;
        auto& columns = overrides[row];
        if (result.columns.empty()) {
            for (size_t j = 0; j < result.values.size(); ++j)
                columns[static_cast<int>(j)] = result.values[j];
        } else {
            const size_t n = std::min(result.columns.size(), result.values.size());
            for (size_t i = 0; i < n; ++i)
                columns[result.columns[i]] = result.values[i];
        }
    }

    const PendingCopy copy = std::move(*pendingCopy);
    pendingCopy.reset();
    const int failedRows = countUnresolvedRows(copy.cells, overrides);
    const QString text = buildText(copy.format, copy.cells, overrides);
    if (estimatedUtf8Length(text) > kCopyBudgetBytes) {
        emit copyRefetchIncomplete(-1);
        return;
    }
    writeClipboard(text);
    if (failedRows > 0)
        emit copyRefetchIncomplete(failedRows);
}

QString TableRenderer::buildText(CopyFormat format, const std::vector<PendingCopyCell>& cells,
                                 const Overrides& overrides) const
{
    switch (format) {
    case CopyFormat::Plain:
        return buildPlainText(cells, overrides);
    case CopyFormat::Markdown:
        return buildMarkdownText(cells, overrides);
    case CopyFormat::PlainWithHeaders:
    case CopyFormat::Csv:
        return buildGridText(format, cells, overrides);
    }
    return QString();
}

QString TableRenderer::rawCellText(const PendingCopyCell& cell, const Overrides& overrides) const
{
    const std::string* full = overrideOf(cell, overrides);
    return full ? singleLineDisplayText(*full) : cell.displayText;
}

QString TableRenderer::fullCellText(const PendingCopyCell& cell, const Overrides& overrides) const
{
    const std::string* full = overrideOf(cell, overrides);
    return full ? QString::fromStdString(*full) : cell.fullText;
}

QString TableRenderer::buildPlainText(const std::vector<PendingCopyCell>& cells, const Overrides& overrides) const
{
    QString out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out.append(cells[i].viewRow == cells[i - 1].viewRow ? u'\t' : u'\n');
        out.append(rawCellText(cells[i], overrides));
    }
    return out;
}

QString TableRenderer::buildGridText(CopyFormat format, const std::vector<PendingCopyCell>& cells,
                                     const Overrides& overrides) const
{
    // The selected rows by the selected columns; a cell left out of a
    // ragged selection is an empty field.
    SelectionGrid<PendingCopyCell> grid(cells);
    const bool csv = format == CopyFormat::Csv;
    const QChar separator = csv ? u',' : u'\t';
    const QString lineEnd = csv ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out;
    if (!csv) {
        for (size_t i = 0; i < grid.columns.size(); ++i)
            out += (i > 0 ? QString(separator) : QString()) + singleLineDisplayText(grid.header(grid.columns[i]));
    }
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        if (r > 0 || !csv)
            out += lineEnd;
        for (size_t i = 0; i < grid.columns.size(); ++i) {
            if (i > 0)
                out += separator;
            if (const PendingCopyCell* cell = grid.at(grid.rows[r], grid.columns[i]))
                out += csv ? csvField(fullCellText(*cell, overrides)) : rawCellText(*cell, overrides);
        }
    }
    return out;
}

QString TableRenderer::buildMarkdownText(const std::vector<PendingCopyCell>& cells, const Overrides& overrides) const
{
    SelectionGrid<PendingCopyCell> grid(cells);
    const bool truncated = grid.rows.size() > static_cast<size_t>(kMarkdownRowCap);
    if (truncated)
        grid.rows.resize(kMarkdownRowCap);

    QString out(QLatin1String("|"));
    for (int column : grid.columns)
        out += escapeBars(singleLineDisplayText(grid.header(column))) + u'|';
    out += u'\n';
    out += u'|';
    for (size_t i = 0; i < grid.columns.size(); ++i)
        out += QLatin1String("---|");
    out += u'\n';

    for (int row : grid.rows) {
        out += u'|';
        for (int column : grid.columns) {
            if (const PendingCopyCell* cell = grid.at(row, column))
                out += escapeBars(rawCellText(*cell, overrides)) + u'|';
            else
                out += QLatin1String(" |");
        }
        out += u'\n';
    }
    if (truncated)
        out += QStringLiteral("\n\n*(Truncated: Only first %1 selected rows were copied as Markdown)*").arg(kMarkdownRowCap);
    return out;
}

} // namespace bso::ui
