/*
 * Keeps a list of typed conditions in step with the filter row's fields and the search. Text comes
 * from a field, from a cell's selection filter or straight through enter(), and each change ends
 * in apply(), which reads the whole list anew, marks the fields and hands over the rules that
 * could be read. When a view opens, openView() first lifts the rules in force, and noteColumns()
 * then finds the columns by name and applies the list, so the two have to run in that order. The
 * row's visibility plays no part in what is filtered.
 */
#include "plugin/FilterController.h"

#include "contract/HostProtocol.h"
#include "core/FilterCondition.h"
#include "plugin/SearchController.h"
#include "session/ViewSession.h"
#include "ui/ActionRegistry.h"
#include "ui/FilterRow.h"
#include "ui/SearchBar.h"
#include "ui/TableRenderer.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace bso::plugin {

namespace {

using session::ViewSession;

// The condition of a cell "Filter by Selection" was asked on.
QString conditionOfCell(const ui::TableRenderer::CellSnapshot& cell)
{
    // A null has no text to compare with, so it becomes the word `empty`; a cell showing 12
    // becomes "=12".
    return cell.isNull ? QStringLiteral("empty") : QStringLiteral("=") + cell.text;
}

} // namespace

FilterController::FilterController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions)
    : QObject(viewer)
    , parts_(parts)
    , row_(new ui::FilterRow(parts.renderer->horizontalHeader()))
{
    row_->hide();
    parts_.renderer->setHeaderStrip(row_);
    connect(row_, &ui::FilterRow::conditionEntered, this, [this](int column, const QString& text) {
        enter(column, text);
    });
    connect(row_, &ui::FilterRow::escapePressed, this, &FilterController::onEscape);
    connect(parts_.searchBar, &ui::SearchBar::ruleTogglesChanged, this, &FilterController::readAgain);
    // The snapshot is taken only on a paged view; enter() would refuse the condition on another
    // one anyway.
    connect(parts_.renderer, &ui::TableRenderer::selectionFilterRequested, this, [this](int row, int column) {
        if (offered())
            enter(column, conditionOfCell(parts_.renderer->cellSnapshot(row, column)));
    });
    action_ = actions.registerAction(QLatin1String(kActionId), tr("Filter row"),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [this] { toggle(); }, true);
    action_->setProperty(vantor::kMenuProperty, QLatin1String(vantor::kViewMenu));
}

bool FilterController::offered() const { return parts_.session->isPaged(); }

// isHidden() asks for the row's own state: a row set visible counts as shown even while the viewer
// around it is not on screen yet.
bool FilterController::isShown() const { return !row_->isHidden(); }

void FilterController::setShown(bool shown)
{
    row_->setVisible(shown);
    // The comparison keeps the action's check mark in step when the row is shown or hidden from
    // code, without setting a state it already has.
    if (action_ && action_->isChecked() != shown)
        action_->setChecked(shown);
}

void FilterController::toggle()
{
    // The action is checked already when its shortcut lands here.
    if (!offered() || isShown()) {
        // Asked before the row hides, because hiding a widget that has the focus moves the focus
        // away. Only a user who was typing in the row is sent back to the table.
        const bool typing = row_->isAncestorOf(QApplication::focusWidget());
        setShown(false);
        if (typing)
            parts_.renderer->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    setShown(true);
    // Without a current cell the column is -1, and the first field takes the focus.
    row_->focusField(std::max(parts_.renderer->currentModelColumn(), 0));
}

void FilterController::openView(const QString& path, const QString& table)
{
    // Compared before the new names are stored; the same path and table leave the conditions for
    // noteColumns() to place again.
    if (path != path_ || table != table_) {
        conditions_.clear();
        row_->clear();
    }
    path_ = path;
    table_ = table;
    // Until the columns are known, nothing is in force.
    parts_.search->setConditions({});
}

QStringList FilterController::columnNames() const
{
    QStringList names;
    for (const core::ColumnMeta& column : parts_.session->columns())
        names << QString::fromStdString(column.name);
    return names;
}

void FilterController::noteColumns()
{
    const QStringList names = columnNames();
    row_->setColumns(names);
    // If columns a, b, c become a, c, a condition on c moves from 2 to 1, and one on b gets -1 but
    // keeps its name and text, so it can find its column again later. With duplicate names the
    // first one is taken.
    for (Condition& condition : conditions_)
        condition.column = static_cast<int>(names.indexOf(condition.name));
    apply();
}

FilterController::Condition* FilterController::conditionOf(int column)
{
    // The pointer holds only until the list is sorted, grown or erased from, so it must not be
    // kept across apply().
    const auto at = std::find_if(conditions_.begin(), conditions_.end(),
                                 [column](const Condition& c) { return c.column == column; });
    return at == conditions_.end() ? nullptr : &*at;
}

bool FilterController::enter(int column, const QString& text)
{
    if (!offered() || column < 0 || column >= parts_.session->columnCount())
        return false;
    // Blank text removes the condition instead of storing it, and counts as success even where the
    // column had none.
    if (text.trimmed().isEmpty()) {
        std::erase_if(conditions_, [column](const Condition& c) { return c.column == column; });
        row_->setCondition(column, QString());
        apply();
        return true;
    }
    setShown(true);
    // A column has one condition at most: a second entry replaces the text of the first.
    if (Condition* condition = conditionOf(column)) {
        condition->text = text;
    } else {
        Condition added;
        added.column = column;
        // The name is what noteColumns() finds the column by after the view is opened again.
        added.name = columnNames().value(column);
        added.text = text;
        conditions_.push_back(std::move(added));
    }
    row_->setCondition(column, text);
    apply();
    return true;
}

void FilterController::onEscape(int column)
{
    // As in the search bar: a running filter stops, else the field empties.
    if (parts_.session->searching() == ViewSession::Background::Running) {
        parts_.session->stopSearch();
        return;
    }
    enter(column, QString());
}

void FilterController::readAgain()
{
    if (!conditions_.empty())
        apply();
}

void FilterController::read(Condition& condition) const
{
    const std::vector<core::ColumnMeta>& columns = parts_.session->columns();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (condition.column < 0 || static_cast<size_t>(condition.column) >= columns.size()) {
        condition.valid = false;
        condition.error = tr("No column named %1").arg(condition.name);
        return;
    }
    const core::ConditionColumn column{condition.column, columns[static_cast<size_t>(condition.column)],
                                       parts_.searchBar->matchCase(), parts_.session->textOrder()};
    core::Result<core::MatchRules> read = core::readCondition(condition.text.toStdString(), column);
    // After a refusal `rule` still holds what was read before, so `valid` has to be checked before
    // the rule is used.
    condition.valid = static_cast<bool>(read);
    if (!read) {
        condition.error = QString::fromStdString(read.failure().text);
        return;
    }
    condition.error.clear();
    condition.rule = std::move(read.value());
}

void FilterController::apply()
{
    // Left to right, those without a column last.
    std::stable_sort(conditions_.begin(), conditions_.end(), [](const Condition& a, const Condition& b) {
        // As unsigned, -1 becomes the largest value and sorts behind every real column. The stable
        // sort keeps conditions without a column in their former order.
        return static_cast<unsigned>(a.column) < static_cast<unsigned>(b.column);
    });
    std::vector<core::MatchRules> rules;
    QStringList unplaced;
    for (Condition& condition : conditions_) {
        read(condition);
        // No field exists to carry this refusal, so it is collected with its name for the row to
        // show as a whole.
        if (condition.column < 0) {
            unplaced << tr("%1: %2").arg(condition.name, condition.error);
            continue;
        }
        row_->setCondition(condition.column, condition.text);
        if (condition.valid) {
            rules.push_back(condition.rule);
            row_->setAccepted(condition.column);
        } else {
            row_->setRefused(condition.column, condition.error);
        }
    }
    row_->setUnplacedRefusals(unplaced);
    // An empty list is handed over as well: that is how clearing the last condition lifts the
    // filter.
    parts_.search->setConditions(std::move(rules));
}

QList<vantor::FilterState> FilterController::state() const
{
    QList<vantor::FilterState> filters;
    for (const Condition& condition : conditions_)
        filters.append({condition.name, condition.text, condition.valid, condition.valid ? QString() : condition.error});
    return filters;
}

} // namespace bso::plugin
