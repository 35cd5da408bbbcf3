/*
 * Runs two kinds of search from one box: a filter of the page on screen, renewed as the text
 * changes, and a search of the whole file, started on request. The whole-file search joins the
 * box's rule with the filter row's conditions into one matcher, which goes to the session and
 * later highlights the pages. The session's signals drive the status line, and notePageShown must
 * be called for each page shown, because the time of a search is reported only when both its end
 * and its first page have come. The session decides whether a search is in force; the text,
 * matcher and clock kept here describe the one started last.
 */
#include "plugin/SearchController.h"

#include "platform/TextCollation.h"
#include "session/ViewSession.h"
#include "ui/ActionRegistry.h"
#include "ui/GoToPopup.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableModel.h"
#include "ui/TableRenderer.h"

#include <algorithm>
#include <limits>

namespace bso::plugin {

namespace {

using session::ViewSession;
using Background = ViewSession::Background;

} // namespace

SearchController::SearchController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions)
    : QObject(viewer)
    , viewer_(viewer)
    , parts_(parts)
    , goTo_(new ui::GoToPopup(viewer))
{
    goTo_->hide();
    connectParts();
    actions.registerAction(QStringLiteral("Brisolo.goToRow"), tr("Go to row\u2026"), QKeySequence(Qt::CTRL | Qt::Key_G),
                           [this] { openGoTo(false); }, false);
}

void SearchController::connectParts()
{
    ui::SearchBar* bar = parts_.searchBar;
    ui::TableRenderer* renderer = parts_.renderer;
    connect(bar, &ui::SearchBar::filterChanged, this, &SearchController::onTextChanged);
    connect(bar, &ui::SearchBar::ruleTogglesChanged, this,
            [this] { onTextChanged(parts_.searchBar->text()); });
    connect(bar, &ui::SearchBar::nextMatch, this, &SearchController::startSearch);
    connect(bar, &ui::SearchBar::wholeFileRequested, this, &SearchController::startSearch);
    connect(bar, &ui::SearchBar::escapePressed, this, &SearchController::onEscape);
    connect(bar, &ui::SearchBar::scopeCleared, this, [this] {
        clearScope();
        onTextChanged(parts_.searchBar->text());
    });
    // "Filter by Selection" on a whole table filters its rows by the text;
    // a paged view's filter row takes it (FilterController).
    connect(renderer, &ui::TableRenderer::requestSearch, bar, [this](const QString& text) {
        if (!parts_.session->isPaged())
            parts_.searchBar->setText(text);
    });
    connect(renderer, &ui::TableRenderer::requestScopedSearch, this, [this](const QString&, int column) {
        if (!parts_.session->isPaged())
            setScope(column);
    });
    connect(renderer, &ui::TableRenderer::filterCountChanged, this, [this](int matches) {
        parts_.statusBar->setFilterMatchCount(matches, !parts_.searchBar->text().isEmpty());
    });
    connect(parts_.statusBar, &ui::StatusBar::cancelSearchRequested, this, [this] { parts_.session->stopSearch(); });
    connect(parts_.session, &ViewSession::searchAdvanced, this, &SearchController::showProgress);
    connect(parts_.session, &ViewSession::searchFailed, this, &SearchController::onSearchFailed);
    connect(parts_.pageBar, &ui::PageBar::pageLabelClicked, this, [this] { openGoTo(true); });
    connect(goTo_, &ui::GoToPopup::rowRequested, this, &SearchController::rowRequested);
    connect(goTo_, &ui::GoToPopup::pageRequested, this, [this](qint64 page) {
        // Turns a page into its first row: with 100 rows a page, page 3 asks for row 201. The page
        // is capped first so that the product stays within 64 bits, and the lower bound of 1
        // guards the division.
        const int64_t rows = parts_.session->pager().pageRows;
        const int64_t lastPage = std::numeric_limits<int64_t>::max() / std::max<int64_t>(rows, 1);
        emit rowRequested((std::min<int64_t>(page, lastPage) - 1) * rows + 1);
    });
}

void SearchController::setRuleToggles(bool regex, bool matchCase) { parts_.searchBar->setRuleToggles(regex, matchCase); }

bool SearchController::hasRules() const { return !parts_.searchBar->text().isEmpty() || !conditions_.empty(); }

core::MatchRules SearchController::barRules() const
{
    core::MatchRules rules;
    // An empty box gives a rule that lets every row through, so that the conditions alone decide.
    // The toggles and the scope then play no part.
    if (parts_.searchBar->text().isEmpty()) {
        rules.kind = core::MatchRules::Kind::AllRows;
        return rules;
    }
    rules.text = parts_.searchBar->text().toStdString();
    rules.regex = parts_.searchBar->regex();
    rules.matchCase = parts_.searchBar->matchCase();
    rules.column = scope_;
    return rules;
}

// Returns null with the reason in error when the comparer cannot be opened or the rules are
// refused, for instance for a bad pattern. The comparer is opened only for rules that need one.
std::shared_ptr<const core::RowMatcher> SearchController::matcherOf(const core::MatchRules& rules, QString& error)
{
    std::shared_ptr<core::TextComparer> natural;
    if (core::needsTextComparer(rules)) {
        core::Result<std::shared_ptr<core::TextComparer>> opened = platform::openNaturalComparer();
        if (!opened) {
            error = QString::fromStdString(opened.failure().text);
            return nullptr;
        }
        natural = std::move(opened.value());
    }
    std::string reason;
    std::shared_ptr<const core::RowMatcher> matcher = core::RowMatcher::create(rules, reason, std::move(natural));
    if (!matcher)
        error = QString::fromStdString(reason);
    return matcher;
}

std::shared_ptr<const core::RowMatcher> SearchController::rules(QString& error) const
{
    core::MatchRules rules = barRules();
    rules.conditions = conditions_;
    return matcherOf(rules, error);
}

void SearchController::setConditions(std::vector<core::MatchRules> conditions)
{
    // The same conditions are skipped only while a search is in force or when there are none.
    // After reset the conditions are still kept but no search runs, so setting them again has to
    // start one.
    if (conditions == conditions_ && (conditions_.empty() || parts_.session->searching() != Background::None))
        return;
    conditions_ = std::move(conditions);
    if (hasRules()) {
        startSearch();
        return;
    }
    // Neither text nor conditions are left, so the view goes back to the whole file. The session
    // drops its search first, then the traces of it here.
    if (parts_.session->searching() != Background::None) {
        parts_.session->clearSearch();
        forgetSearch();
    }
}

void SearchController::showRefused(const QString& error)
{
    parts_.statusBar->setValueText(parts_.searchBar->regex() ? tr("Invalid pattern: %1").arg(error)
                                                             : tr("Cannot search: %1").arg(error));
}

void SearchController::onTextChanged(const QString& text)
{
    ui::TableRenderer* renderer = parts_.renderer;
    if (text.isEmpty()) {
        // An empty box filters nothing: the page shows every row, and a
        // whole-file search returns to the whole file.
        clearScope();
        renderer->setFilterMatcher(nullptr);
        renderer->setFilter(text, -1);
        if (parts_.session->searching() == Background::None)
            return;
        // The conditions stay in force without the text.
        if (!conditions_.empty()) {
            // text_ is the text the last search started with. If it is empty, the search in force
            // already runs on the conditions alone and need not be started again.
            if (!text_.isEmpty())
                startSearch();
            return;
        }
        parts_.session->clearSearch();
        forgetSearch();
        return;
    }
    std::shared_ptr<const core::RowMatcher> matcher;
    // A plain search that ignores case needs no matcher: the renderer gets null and filters by the
    // text and column given below. Otherwise the matcher is built first, so that a refused pattern
    // changes nothing on the page.
    if (parts_.searchBar->regex() || parts_.searchBar->matchCase()) {
        QString error;
        // The page filter is the bar's own rule, without the conditions.
        matcher = matcherOf(barRules(), error);
        if (!matcher) {
            // The page keeps the filter it has.
            showRefused(error);
            return;
        }
    }
    renderer->setFilterMatcher(matcher);
    renderer->setFilter(text, scope_);
}

void SearchController::startSearch()
{
    ViewSession* session = parts_.session;
    if (!session->isPaged() || !hasRules())
        return;
    QString error;
    // The matcher is built before anything is touched, so a refused pattern leaves the search in
    // force as it is.
    std::shared_ptr<const core::RowMatcher> matcher = rules(error);
    if (!matcher) {
        showRefused(error);
        return;
    }
    const ViewSession::State now = session->state();
    // Searching is accepted as well as Ready, so a new search can replace one that still runs.
    if (now != ViewSession::State::Ready && now != ViewSession::State::Searching) {
        parts_.statusBar->setValueText(tr("Search not started: wait until the page is shown"));
        return;
    }
    // Keeps the text as it was at the start, since the user may go on typing while state still has
    // to name the text searched for.
    text_ = parts_.searchBar->text();
    matcher_ = std::move(matcher);
    // The old first page time and clock are replaced before the session starts, so that whatever
    // it reports next is measured against this search.
    firstPageMs_.reset();
    clock_.start();
    emit searchStarted();
    session->search(matcher_->rules());
    showProgress();
}

void SearchController::searchFor(const QString& text, bool regex, bool matchCase)
{
    ui::SearchBar* bar = parts_.searchBar;
    // The toggles go in before the text, so that the new text is filtered under them. The page
    // filter is renewed at once, which also covers a text equal to the one already in the box.
    if (bar->regex() != regex || bar->matchCase() != matchCase) {
        bar->setRuleToggles(regex, matchCase);
        onTextChanged(bar->text());
    }
    bar->setText(text);
    startSearch();
}

void SearchController::onEscape()
{
    // While a search runs, Escape only stops it and the text stays; otherwise it empties the box.
    if (parts_.session->searching() == Background::Running) {
        parts_.session->stopSearch();
        return;
    }
    // Emptying the box returns to the whole file (onTextChanged).
    parts_.searchBar->clear();
}

// A cancelled search gets a message but no failed signal. The clock is stopped in both cases, so
// no searchEnded follows, and the traces are dropped only if the session has no search left.
void SearchController::onSearchFailed(core::FailureKind kind, const QString& error)
{
    if (kind == core::FailureKind::Cancelled) {
        parts_.statusBar->setValueText(tr("Search cancelled"));
    } else {
        parts_.statusBar->setValueText(tr("Search failed: %1").arg(error));
        emit failed(kind);
    }
    clock_.invalidate();
    if (parts_.session->searching() == Background::None)
        forgetSearch();
    showProgress();
}

void SearchController::showProgress()
{
    const Background searching = parts_.session->searching();
    if (searching == Background::None) {
        parts_.statusBar->setWholeFileSearch(std::nullopt);
        parts_.searchBar->setEscapeHandled(false);
        return;
    }
    const core::SearchProgress& progress = parts_.session->searchProgress();
    // The end is noted here only when the first page is already on screen; otherwise notePageShown
    // does it when that page arrives.
    if (searching == Background::Done && firstPageMs_)
        noteEnd();
    ui::StatusBar::WholeFileSearch shown;
    shown.matches = static_cast<long long>(progress.matches);
    shown.scanned = progress.scanned;
    shown.running = searching == Background::Running;
    shown.stopped = progress.stopped;
    // Only the filter row's conditions: rows, not matches of a text.
    shown.filtered = matcher_ && !matcher_->hasOwnRule();
    const auto& format = parts_.session->format();
    shown.inTable = format && format->mode == core::ReadMode::DatabaseTables;
    parts_.statusBar->setWholeFileSearch(shown);
    parts_.searchBar->setEscapeHandled(true);
}

void SearchController::noteEnd()
{
    // A search of a small file can end before its first page is on screen:
    // it is over for the user when both are.
    if (!clock_.isValid())
        return;
    // Stopping the clock after the signal makes it go out once a search, although showProgress may
    // pass here again after the end.
    emit searchEnded(clock_.elapsed());
    clock_.invalidate();
}

// Drops only what is kept here and shown; the session's own search is not touched, so callers that
// end a search clear it there first.
void SearchController::forgetSearch()
{
    text_.clear();
    firstPageMs_.reset();
    clock_.invalidate();
    matcher_.reset();
    parts_.statusBar->setWholeFileSearch(std::nullopt);
    parts_.searchBar->setEscapeHandled(false);
    parts_.renderer->setHighlight(nullptr);
}

// Sets the column for the next filter or search without renewing the page filter, so the caller
// has to bring in the text.
void SearchController::setScope(int column)
{
    scope_ = column;
    parts_.searchBar->setScope(
        parts_.renderer->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
}

void SearchController::clearScope()
{
    scope_ = -1;
    parts_.searchBar->setScope(QString());
}

// The conditions and the text in the box outlive this call; only the search's traces and the scope
// go.
void SearchController::reset()
{
    forgetSearch();
    clearScope();
}

void SearchController::notePageShown(const session::PageView& page)
{
    // Only a page brought by the search counts as its first result. If the search had already
    // ended, this page completes it and the time is reported.
    if (page.cause == session::PageCause::Search) {
        firstPageMs_ = page.elapsedMs;
        if (parts_.session->searching() == Background::Done)
            noteEnd();
    }
    // Renewed for each page shown, so a page of the whole file loses the highlight of an earlier
    // search.
    const bool searching = parts_.session->searching() != Background::None;
    parts_.renderer->setHighlight(searching ? matcher_ : nullptr);
}

void SearchController::openGoTo(bool askForPage)
{
    ViewSession* session = parts_.session;
    if (!session->isPaged() || !session->hasShownPage())
        return;
    const core::PagerState& pager = session->pager();
    std::optional<int64_t> pages;
    // Without a known total the number of pages stays unset, and the popup is asked without an
    // upper limit.
    if (pager.total)
        pages = pager.pages();
    ui::PageBar* bar = parts_.pageBar;
    // The popup is anchored 100 pixels left of the bar's middle, so at x = 200 in a bar 600 wide.
    // With the bar hidden it goes to the viewer's lower left corner.
    const QPoint anchor = bar->isVisible() ? bar->mapToGlobal(QPoint(bar->width() / 2 - 100, 0))
                                           : viewer_->mapToGlobal(QPoint(0, viewer_->height()));
    // In a filtered or sorted view a row is its place in the view.
    const bool ofView = session->searching() != Background::None || session->sortOrder().has_value();
    goTo_->ask(askForPage ? ui::GoToPopup::Target::Page : ui::GoToPopup::Target::Row, pager.total, pages, anchor,
               ofView);
}

std::optional<vantor::SearchState> SearchController::state() const
{
    const Background searching = parts_.session->searching();
    if (searching == Background::None)
        return std::nullopt;
    const core::SearchProgress& progress = parts_.session->searchProgress();
    vantor::SearchState search;
    search.text = text_;
    // A stopped search can be done without being complete, as it has not seen every row.
    search.complete = searching == Background::Done && !progress.stopped;
    search.stopped = progress.stopped;
    // The count is given only once the search is over, since it still grows while rows are
    // scanned; scanned tells how far it has come.
    if (searching == Background::Done)
        search.matches = static_cast<int64_t>(progress.matches);
    search.scanned = progress.scanned;
    search.firstPageMs = firstPageMs_;
    return search;
}

} // namespace bso::plugin
