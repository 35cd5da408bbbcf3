/*
 * Reads a viewer through its automation surface and turns the result into plain or JSON values.
 * The table, column, row and status readers ask the surface directly, while the others start from
 * state(). Nothing is cached: each call asks the viewer afresh, so two calls can see different
 * moments. Without a surface the readers fall back to empty or default values.
 */
#include "host/ViewerProbe.h"

#include "host/ProfileJson.h"

#include <QJsonObject>

namespace {

// Keeps a known 0 apart from an unknown value, which becomes null. The cast selects QJsonValue's
// qint64 constructor, because int64_t is a different type on some platforms.
QJsonValue optionalNumber(const std::optional<int64_t>& value)
{
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

QString phaseName(vantor::CellDetailState::Phase phase)
{
    // Without a default case a compiler can warn when a new phase has no name here. A value
    // outside the list gives a null string.
    switch (phase) {
    case vantor::CellDetailState::Phase::Reading:
        return QStringLiteral("reading");
    case vantor::CellDetailState::Phase::Shown:
        return QStringLiteral("shown");
    case vantor::CellDetailState::Phase::Failed:
        return QStringLiteral("failed");
    }
    return QString();
}

QString kindName(vantor::CellDetailState::Kind kind)
{
    switch (kind) {
    case vantor::CellDetailState::Kind::Text:
        return QStringLiteral("text");
    case vantor::CellDetailState::Kind::Null:
        return QStringLiteral("null");
    case vantor::CellDetailState::Kind::Blob:
        return QStringLiteral("blob");
    }
    return QString();
}

} // namespace

vantor::ViewerAutomation* ViewerProbe::automation() const
{
    // The QPointer turns null once the viewer is destroyed, and qobject_cast passes null through,
    // so one check covers a missing viewer and one without automation. The pointer handed out has
    // no such guard: fetch it again rather than keep it.
    auto* viewer = qobject_cast<vantor::AutomatableViewer*>(viewer_.data());
    return viewer ? &viewer->automation() : nullptr;
}

vantor::ViewerState ViewerProbe::state() const
{
    const vantor::ViewerAutomation* surface = automation();
    return surface ? surface->state() : vantor::ViewerState{};
}

QString ViewerProbe::statusText() const
{
    const vantor::ViewerAutomation* surface = automation();
    return surface ? surface->statusText() : QString();
}

QStringList ViewerProbe::tables() const
{
    const vantor::ViewerAutomation* surface = automation();
    return surface ? surface->tables() : QStringList();
}

QString ViewerProbe::currentTable() const
{
    const vantor::ViewerAutomation* surface = automation();
    return surface ? surface->currentTable() : QString();
}

QStringList ViewerProbe::columns() const
{
    const vantor::ViewerAutomation* surface = automation();
    return surface ? surface->columns() : QStringList();
}

QJsonArray ViewerProbe::rows() const
{
    QJsonArray out;
    const vantor::ViewerAutomation* surface = automation();
    if (!surface)
        return out;
    for (const QStringList& row : surface->rows())
        out.append(QJsonArray::fromStringList(row));
    return out;
}

QJsonArray ViewerProbe::rowNumbers() const
{
    QJsonArray out;
    const vantor::ViewerAutomation* surface = automation();
    if (!surface)
        return out;
    // The numbers go out as doubles, which are exact for whole numbers up to 2^53.
    for (const int64_t number : surface->rowNumbers())
        out.append(static_cast<double>(number));
    return out;
}

QJsonValue ViewerProbe::current() const
{
    const std::optional<vantor::CurrentCell> cell = state().current;
    if (!cell)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("row"), static_cast<double>(cell->row)},
                       {QStringLiteral("column"), cell->column}};
}

QJsonValue ViewerProbe::sortJson() const
{
    const std::optional<vantor::SortState> sort = state().sort;
    if (!sort)
        return QJsonValue(QJsonValue::Null);
    // The state holds the column's index while the output carries its name. The state and the
    // columns are two separate reads, and value() gives an empty string if the index no longer
    // fits the header.
    return QJsonObject{{QStringLiteral("column"), columns().value(sort->column)},
                       {QStringLiteral("descending"), !sort->ascending}};
}

std::optional<vantor::SearchState> ViewerProbe::search() const { return state().search; }

QJsonValue ViewerProbe::searchJson() const
{
    // The local variable is already in scope in its own initializer and hides the method, hence
    // this->.
    const std::optional<vantor::SearchState> search = this->search();
    if (!search)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("text"), search->text},
                       {QStringLiteral("complete"), search->complete},
                       {QStringLiteral("stopped"), search->stopped},
                       {QStringLiteral("matches"), optionalNumber(search->matches)},
                       {QStringLiteral("scanned"), search->scanned},
                       {QStringLiteral("firstPageMs"), optionalNumber(search->firstPageMs)}};
}

QJsonArray ViewerProbe::filtersJson() const
{
    QJsonArray filters;
    for (const vantor::FilterState& filter : state().filters) {
        filters.append(QJsonObject{{QStringLiteral("column"), filter.column},
                                   {QStringLiteral("condition"), filter.condition},
                                   {QStringLiteral("valid"), filter.valid},
                                   {QStringLiteral("error"), filter.valid ? QJsonValue(QJsonValue::Null)
                                                                          : QJsonValue(filter.error)}});
    }
    return filters;
}

QJsonValue ViewerProbe::profileJson() const
{
    const std::optional<vantor::ProfileState> profile = state().profile;
    // The leading :: selects the free function of ProfileJson.h. Without it the lookup would stop
    // at this method, which takes no argument.
    return profile ? ::profileJson(*profile) : QJsonValue(QJsonValue::Null);
}

QJsonValue ViewerProbe::saveJson() const
{
    const std::optional<vantor::SaveState> save = state().save;
    if (!save)
        return QJsonValue(QJsonValue::Null);
    // An empty error text becomes null, so a reader of the output can tell failure without
    // comparing strings.
    return QJsonObject {
        {QStringLiteral("path"), save->path},
        {QStringLiteral("format"), save->format},
        {QStringLiteral("rows"), static_cast<double>(save->rows)},
        {QStringLiteral("complete"), save->complete},
        {QStringLiteral("error"), save->error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(save->error)}};
}

QJsonValue ViewerProbe::detailJson() const
{
    const std::optional<vantor::CellDetailState> detail = state().detail;
    if (!detail)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("state"), phaseName(detail->phase)},
                       {QStringLiteral("kind"), kindName(detail->kind)},
                       {QStringLiteral("bytes"), static_cast<qint64>(detail->bytes)},
                       {QStringLiteral("title"), detail->title},
                       {QStringLiteral("note"), detail->note},
                       {QStringLiteral("text"), detail->text}};
}

std::optional<qint64> ViewerProbe::page() const { return state().page; }

std::optional<qint64> ViewerProbe::pages() const { return state().pages; }

std::optional<qint64> ViewerProbe::total() const { return state().total; }

bool ViewerProbe::busy() const { return state().busy(); }

bool ViewerProbe::sorting() const { return state().sorting; }

// Tries the header names first, then a position counted from 0. With the headers "id", "2",
// "name", the text "2" gives 1, the column of that name, while "0" gives 0 and "3" gives -1. Names
// must match in case, and of equal names the first wins.
int ViewerProbe::columnIndex(const QString& nameOrIndex) const
{
    const QStringList names = columns();
    const int byName = static_cast<int>(names.indexOf(nameOrIndex));
    if (byName >= 0)
        return byName;
    bool ok = false;
    const int index = nameOrIndex.toInt(&ok);
    // toInt returns 0 for text that is not a number, so without the check of ok an unknown name
    // would select the first column.
    return ok && index >= 0 && index < names.size() ? index : -1;
}
