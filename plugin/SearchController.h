// Finding rows: the page filter as the user types, the whole-file search on
// Enter or "Whole file" (with its progress, stop and clear), the marks of
// matched text, and the "Go to" box of the page bar and Ctrl+G. The search
// runs in the view session (its "filter"); the go-to is reported for the
// viewer's navigation to make.
#pragma once

#include "contract/ViewerAutomation.h"
#include "core/Failure.h"
#include "core/RowMatcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace bso::session {
class ViewSession;
struct PageView;
} // namespace bso::session

namespace bso::ui {
class ActionRegistry;
class GoToPopup;
class PageBar;
class SearchBar;
class StatusBar;
class TableRenderer;
} // namespace bso::ui

namespace bso::plugin {

class SearchController : public QObject {
    Q_OBJECT
public:
    struct Parts {
        session::ViewSession* session = nullptr;
        ui::SearchBar* searchBar = nullptr;
        ui::StatusBar* statusBar = nullptr;
        ui::PageBar* pageBar = nullptr;
        ui::TableRenderer* renderer = nullptr;
    };

    // `viewer` holds the "Go to" box and Ctrl+G.
    SearchController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions);

    // Sets the search bar's toggles as the settings start them.
    void setRuleToggles(bool regex, bool matchCase);
    // Forgets the search and the column scope: a new file.
    void reset();
    // A page is on screen: the first of a search's matches is timed, and
    // the matches are marked while a search is in force.
    void notePageShown(const session::PageView& page);
    // Sets the toggles and the text, and asks for the search as Enter does
    // (in the scope setScope set).
    void searchFor(const QString& text, bool regex, bool matchCase);
    // Scopes the bar's text to one column (a model column), as the search
    // request of the automation asks.
    void setScope(int column);
    // The filter's conditions, each a rule of one column: they hold together
    // with the search bar's text as one whole-file search, which replaces
    // the one running. No conditions and an empty bar return to every row.
    void setConditions(std::vector<core::MatchRules> conditions);
    const std::vector<core::MatchRules>& conditions() const { return conditions_; }
    std::optional<vantor::SearchState> state() const;

signals:
    // A search failed other than by being cancelled.
    void failed(bso::core::FailureKind kind);
    // A whole-file search was asked for.
    void searchStarted();
    // The search asked for last has looked at everything or was stopped,
    // and its first page is on screen, `elapsedMs` after it was asked for.
    void searchEnded(qint64 elapsedMs);
    // The "Go to" box asked for a row of the view (1-based).
    void rowRequested(qint64 row);

private:
    void connectParts();
    // The search bar's rules as they stand, with the conditions; null, with
    // the reason, when they cannot be used.
    std::shared_ptr<const core::RowMatcher> rules(QString& error) const;
    // The bar's own rule: its text in its scope; every row when it is empty.
    core::MatchRules barRules() const;
    // The matcher of `rules`, with the natural order's comparer when they
    // need one; null, with the reason, when they cannot be used.
    static std::shared_ptr<const core::RowMatcher> matcherOf(const core::MatchRules& rules, QString& error);
    // Whether there is anything to search for: the bar's text or a condition.
    bool hasRules() const;
    // Says why the search bar's rules cannot be used (RE2's reason).
    void showRefused(const QString& error);
    void onTextChanged(const QString& text);
    void startSearch();
    void onEscape();
    void onSearchFailed(core::FailureKind kind, const QString& error);
    void showProgress();
    // The search asked for last ended and its first page is on screen.
    void noteEnd();
    void forgetSearch();
    void clearScope();
    void openGoTo(bool askForPage);

    QWidget* viewer_ = nullptr;
    Parts parts_;
    ui::GoToPopup* goTo_ = nullptr;
    // The column "Filter by Selection" scoped the filter to; -1: all.
    int scope_ = -1;
    // The conditions of the filter row, in force with the bar's text.
    std::vector<core::MatchRules> conditions_;
    // The search asked for last, while one is in force.
    QString text_;
    std::shared_ptr<const core::RowMatcher> matcher_;
    // From the newest search's request to its first page of matches on
    // screen, once it is there.
    std::optional<int64_t> firstPageMs_;
    // Runs from the newest search's request until it ends.
    QElapsedTimer clock_;
};

} // namespace bso::plugin
