// The filter row's conditions: each field's text as typed, read against its
// column (core/FilterCondition.h) with the search bar's case rule and the
// view's text order, and the valid ones handed to the search, which holds
// them with the bar's text as one whole-file search. A refused condition
// is marked with its reason and changes nothing: the valid ones stay in
// force.
//
// Conditions belong to a view: another file or table forgets them; the
// same one opened again (read another way, or a table altered on disk)
// keeps them and reads them again against its columns, found by name, so
// that a condition whose column has gone is refused rather than moved to
// another. A change of the text order or of the case rule reads them
// again too.
//
// "Filter row" (View menu, Ctrl+Shift+F) shows the row and puts the focus
// in the current column's field, or hides it; the row shows by itself
// once a condition is set. Hiding it keeps the conditions in force.
#pragma once

#include "contract/ViewerAutomation.h"
#include "core/RowMatcher.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;
class QWidget;

namespace bso::session {
class ViewSession;
}

namespace bso::ui {
class ActionRegistry;
class FilterRow;
class SearchBar;
class TableRenderer;
} // namespace bso::ui

namespace bso::plugin {

class SearchController;

class FilterController : public QObject {
    Q_OBJECT
public:
    struct Parts {
        session::ViewSession* session = nullptr;
        ui::TableRenderer* renderer = nullptr;
        ui::SearchBar* searchBar = nullptr;
        SearchController* search = nullptr;
    };
    // The id of "Filter row", which the host may put in its View menu.
    static constexpr const char* kActionId = "Brisolo.filterRow";

    FilterController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions);

    ui::FilterRow* row() const { return row_; }
    // A view opens (or opens again): another file or table than the last
    // forgets the conditions.
    void openView(const QString& path, const QString& table);
    // The view's first page is on screen, its columns known: the
    // conditions are read against them.
    void noteColumns();
    // Types `text` into the field of `column` and presses Enter; an empty
    // text clears it. False when the view has no such column or no row.
    bool enter(int column, const QString& text);
    // The text order or the case rule changed.
    void readAgain();
    void setShown(bool shown);
    bool isShown() const;
    QList<vantor::FilterState> state() const;

private:
    struct Condition {
        // The model column, -1 once the view has no column of its name.
        int column = -1;
        QString name;
        QString text;
        bool valid = false;
        QString error;
        core::MatchRules rule;
    };

    bool offered() const;
    void toggle();
    // Reads every condition and hands the valid ones to the search.
    void apply();
    void read(Condition& condition) const;
    void onEscape(int column);
    Condition* conditionOf(int column);
    QStringList columnNames() const;

    Parts parts_;
    ui::FilterRow* row_ = nullptr;
    QPointer<QAction> action_;
    // Left to right by column; a condition without a column is last.
    std::vector<Condition> conditions_;
    QString path_;
    QString table_;
};

} // namespace bso::plugin
