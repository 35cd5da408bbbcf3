// The saved column layouts of TableRenderer. A layout belongs to the columns
// it was made for: it is saved in a group of the state key named by a short
// hash of the header's column names, and restored only onto as many columns
// as it has. A layout saved by an earlier version under the state key itself,
// or under "TablePlugin/" and the state key, is read by the same rule and
// moved to the first columns it fits. Without a layout for its columns a
// table opens with its columns fitted to its first page (ColumnFit).
#include "ui/TableRenderer.h"

#include "ui/ColumnFit.h"
#include "ui/TableModel.h"

#include <QBitArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QSettings>
#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <optional>

namespace bso::ui {

namespace {

const char* const kHeaderStateKey = "HeaderState";
const char* const kLegacyGroupPrefix = "TablePlugin/";
// Hex digits of the column names' hash that name a layout's group.
constexpr int kColumnsHashDigits = 8;
// What QHeaderView::saveState writes first, before its fields.
constexpr int kHeaderStateMarker = 0xff;
constexpr int kHeaderStateVersion = 0;

// The number of sections of a saved header state; none when the bytes are
// no header state. The state holds, after its marker and version, the
// orientation, the sort indicator's order, section and visibility, the
// visual and logical indexes, the hidden sections and their sizes, the
// header's length and then the section count.
std::optional<int> savedSectionCount(const QByteArray& state)
{
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_5_0);
    int marker = 0, version = 0;
    in >> marker >> version;
    if (in.status() != QDataStream::Ok || marker != kHeaderStateMarker || version != kHeaderStateVersion)
        return std::nullopt;
    int orientation = 0, sortOrder = 0, sortSection = 0, length = 0, sections = 0;
    bool sortShown = false;
    QList<int> visualIndexes, logicalIndexes;
    QBitArray hidden;
    QHash<int, int> hiddenSizes;
    in >> orientation >> sortOrder >> sortSection >> sortShown >> visualIndexes >> logicalIndexes >> hidden
        >> hiddenSizes >> length >> sections;
    if (in.status() != QDataStream::Ok || sections < 0)
        return std::nullopt;
    return sections;
}

} // namespace

void TableRenderer::setStateKey(const QString& key) { stateKey = key; }

QString TableRenderer::columnsGroup() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int column = 0; column < tableModel->columnCount(); ++column) {
        const QByteArray name = tableModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toUtf8();
        // Each name after its length, so that no two lists of names run together.
        hash.addData(QByteArray::number(name.size()) + ':' + name);
    }
    return stateKey + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex().left(kColumnsHashDigits));
}

bool TableRenderer::stateFitsColumns(const QByteArray& state) const
{
    // A header restores a state of another count as it is, and shows the
    // sections the table does not have as empty columns.
    const std::optional<int> sections = savedSectionCount(state);
    return sections && *sections == tableModel->columnCount();
}

void TableRenderer::saveHeaderState(QSettings& settings) const
{
    if (stateKey.isEmpty() || tableModel->columnCount() == 0)
        return;
    settings.beginGroup(columnsGroup());
    settings.setValue(kHeaderStateKey, view->horizontalHeader()->saveState());
    settings.endGroup();
}

void TableRenderer::restoreHeaderState(QSettings& settings)
{
    headerRestored = false;
    if (!stateKey.isEmpty())
        restoreSavedLayout(settings);
    if (!headerRestored)
        fitColumns();
}

int TableRenderer::drawnCellWidth(const QModelIndex& cell) const
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    const int grid = view->showGrid() ? 1 : 0;
    return view->itemDelegateForIndex(cell)->sizeHint(option, cell).width() + grid;
}

void TableRenderer::fitColumns()
{
    const ColumnFit fit(view->fontMetrics(), view->viewport()->width(),
                        [this](const QModelIndex& cell) { return drawnCellWidth(cell); });
    QHeaderView* header = view->horizontalHeader();
    const std::vector<int> widths = fit.widths(*view->model(), *header);
    for (size_t column = 0; column < widths.size(); ++column)
        header->resizeSection(static_cast<int>(column), widths[column]);
}

void TableRenderer::restoreSavedLayout(QSettings& settings)
{
    const QString own = columnsGroup();
    if (restoreHeaderStateFrom(settings, own))
        return;
    // An earlier version's layout was one for every file of the format or
    // table: the first columns it fits take it over, and it goes, so that
    // it lands on no other file.
    for (const QString& group : {stateKey, QLatin1String(kLegacyGroupPrefix) + stateKey}) {
        if (!restoreHeaderStateFrom(settings, group))
            continue;
        settings.setValue(own + QLatin1Char('/') + QLatin1String(kHeaderStateKey),
                          settings.value(group + QLatin1Char('/') + QLatin1String(kHeaderStateKey)));
        settings.remove(group + QLatin1Char('/') + QLatin1String(kHeaderStateKey));
        return;
    }
}

bool TableRenderer::restoreHeaderStateFrom(QSettings& settings, const QString& group)
{
    settings.beginGroup(group);
    const QByteArray state = settings.value(kHeaderStateKey).toByteArray();
    settings.endGroup();
    if (state.isEmpty() || !stateFitsColumns(state))
        return false;
    headerRestored = view->horizontalHeader()->restoreState(state);
    return headerRestored;
}

} // namespace bso::ui
