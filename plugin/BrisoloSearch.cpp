// Finding rows: the page filter as the user types, the whole-file filter on
// Enter or "Whole file" (with its progress, stop and clear), the marks of
// matched text, and "Go to" a row or page of the view.
#include "plugin/Brisolo.h"

#include "ui/ActionRegistry.h"
#include "ui/GoToPopup.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableModel.h"
#include "ui/TableRenderer.h"

#include <QSettings>

#include <limits>

using bso::session::ViewSession;

namespace {

// The settings that set the search bar's toggles when the viewer starts.
const QString kRegexSetting = QStringLiteral("search_regex_b");
const QString kMatchCaseSetting = QStringLiteral("search_match_case_b");

} // namespace

// Call once, after the bars, the renderer, the session and the actions exist, because all of them
// are used here. Typing leads to the page filter, Enter and the whole-file button to the session's
// filter.
void Brisolo::connectSearch()
{
    goToPopup = new bso::ui::GoToPopup(this);
    goToPopup->hide();
    connect(searchBar, &bso::ui::SearchBar::filterChanged, this, &Brisolo::onFilterTextChanged);
    // A changed toggle sends the unchanged text through the same path as typing, so the page is
    // filtered again under the new rules.
    connect(searchBar, &bso::ui::SearchBar::ruleTogglesChanged, this,
            [this] { onFilterTextChanged(searchBar->text()); });
    connect(searchBar, &bso::ui::SearchBar::nextMatch, this, &Brisolo::startWholeFileSearch);
    connect(searchBar, &bso::ui::SearchBar::wholeFileRequested, this, &Brisolo::startWholeFileSearch);
    connect(searchBar, &bso::ui::SearchBar::escapePressed, this, &Brisolo::onSearchEscape);
    // A scope of -1 means all columns. It is set before the text is applied again, since
    // onFilterTextChanged reads it.
    connect(searchBar, &bso::ui::SearchBar::scopeCleared, this, [this] {
        searchScope = -1;
        searchBar->setScope(QString());
        onFilterTextChanged(searchBar->text());
    });
    connect(renderer, &bso::ui::TableRenderer::requestScopedFilter, this, [this](const QString&, int column) {
        searchScope = column;
        const QString name = renderer->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        searchBar->setScope(name);
    });
    connect(statusBar, &bso::ui::StatusBar::cancelSearchRequested, this, [this] { session->stopFilter(); });
    connect(session.get(), &ViewSession::filterAdvanced, this, [this] {
        showSearchState();
        emit viewStateChanged();
    });
    connect(session.get(), &ViewSession::filterFailed, this, &Brisolo::onFilterFailed);
    connect(pageBar, &bso::ui::PageBar::pageLabelClicked, this, [this] { openGoTo(true); });
    connect(goToPopup, &bso::ui::GoToPopup::rowRequested, this, [this](qint64 row) {
        // The current column is noted before the jump, because the jump may replace the page and
        // with it the current cell.
        goToColumn = renderer->currentModelColumn();
        session->goToRow(row);
    });
    connect(goToPopup, &bso::ui::GoToPopup::pageRequested, this, [this](qint64 page) {
        const int64_t rows = session->pager().pageRows;
        // Limits a typed page number so that the row computed below cannot overflow 64 bits. The
        // inner max keeps a page size of 0 from being a divisor.
        const int64_t lastPage = std::numeric_limits<int64_t>::max() / std::max<int64_t>(rows, 1);
        goToColumn = renderer->currentModelColumn();
        // Pages turn into the number of their first row: page 3 at 1000 rows a page is (3 - 1) *
        // 1000 + 1 = 2001.
        session->goToRow((std::min<int64_t>(page, lastPage) - 1) * rows + 1);
    });
    actions->registerAction(QStringLiteral("Brisolo.goToRow"), tr("Go to row\u2026"), QKeySequence(Qt::CTRL | Qt::Key_G),
                            [this] { openGoTo(false); }, false);
}

void Brisolo::readSearchSettings()
{
    QSettings& s = ini();
    // Missing keys are written out as false, so that both settings can be found and edited in the
    // settings file.
    for (const QString& key : {kRegexSetting, kMatchCaseSetting}) {
        if (!s.contains(key))
            s.setValue(key, false);
    }
    searchBar->setRuleToggles(s.value(kRegexSetting, false).toBool(), s.value(kMatchCaseSetting, false).toBool());
}

// Builds the matcher from the bar's text, toggles and scope as they are now. A null return means
// the rules were refused and error holds the reason, so callers must test the result before they
// use it.
std::shared_ptr<const bso::core::RowMatcher> Brisolo::searchBarRules(QString& error) const
{
    bso::core::MatchRules rules;
    rules.text = searchBar->text().toStdString();
    rules.regex = searchBar->regex();
    rules.matchCase = searchBar->matchCase();
    rules.column = searchScope;
    std::string reason;
    std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(rules, reason);
    if (!matcher)
        error = QString::fromStdString(reason);
    return matcher;
}

void Brisolo::showRefusedRules(const QString& error)
{
    statusBar->setValueText(searchBar->regex() ? tr("Invalid pattern: %1").arg(error)
                                               : tr("Cannot search: %1").arg(error));
}

void Brisolo::onFilterTextChanged(const QString& text)
{
    if (text.isEmpty()) {
        // An empty box filters nothing: the page shows every row, and a
        // whole-file filter returns to the whole file.
        searchScope = -1;
        searchBar->setScope(QString());
        renderer->setFilterMatcher(nullptr);
        renderer->setFilter(text, -1);
        // Only a whole-file filter needs undoing in the session; the page filter lives in the
        // renderer and is already cleared above.
        if (session->filtering() != ViewSession::Background::None) {
            session->clearFilter();
            resetSearch();
        }
        return;
    }
    std::shared_ptr<const bso::core::RowMatcher> matcher;
    // Plain text that ignores case needs no matcher: the pointer stays null and the renderer gets
    // just the text and the column.
    if (searchBar->regex() || searchBar->matchCase()) {
        QString error;
        matcher = searchBarRules(error);
        if (!matcher) {
            // The page keeps the filter it has.
            showRefusedRules(error);
            return;
        }
    }
    // Set even when null, so that the matcher of an earlier pattern does not stay in force for
    // plain text.
    renderer->setFilterMatcher(matcher);
    renderer->setFilter(text, searchScope);
}

void Brisolo::startWholeFileSearch()
{
    if (!session->isPaged() || searchBar->text().isEmpty())
        return;
    QString error;
    std::shared_ptr<const bso::core::RowMatcher> matcher = searchBarRules(error);
    if (!matcher) {
        showRefusedRules(error);
        return;
    }
    // Bad rules are reported before this test, so the user hears about a wrong pattern even while
    // a page is still loading.
    if (session->state() != ViewSession::State::Ready) {
        statusBar->setValueText(tr("Search not started: wait until the page is shown"));
        return;
    }
    // Kept apart from the search bar because the user may go on typing: searchState reports the
    // text that was really searched for.
    searchText = searchBar->text();
    searchMatcher = std::move(matcher);
    searchFirstPageMs.reset();
    // The local matcher was moved from above and is empty now, so the rules are read from the
    // member.
    session->filter(searchMatcher->rules());
    showSearchState();
    emit viewStateChanged();
}

// Escape works in two steps: the first press stops a running search and leaves the text in place,
// the next one empties the box.
void Brisolo::onSearchEscape()
{
    if (session->filtering() == ViewSession::Background::Running) {
        session->stopFilter();
        return;
    }
    // Emptying the box returns to the whole file (onFilterTextChanged).
    searchBar->clear();
}

void Brisolo::onFilterFailed(bso::core::FailureKind kind, const QString& error)
{
    // A cancelled search is an outcome the user can ask for, so it is not counted as a failure.
    if (kind == bso::core::FailureKind::Cancelled) {
        statusBar->setValueText(tr("Search cancelled"));
    } else {
        statusBar->setValueText(tr("Search failed: %1").arg(error));
        noteFailure(kind);
    }
    // The stored search is dropped only when the session has no filter left; otherwise its text
    // and matcher still describe the view.
    if (session->filtering() == ViewSession::Background::None)
        resetSearch();
    showSearchState();
    emit viewStateChanged();
}

// Brings the status bar and the Escape handling in line with the session's filter. It keeps no
// state of its own, so it can be called after any change.
void Brisolo::showSearchState()
{
    const ViewSession::Background filtering = session->filtering();
    if (filtering == ViewSession::Background::None) {
        statusBar->setWholeFileSearch(std::nullopt);
        searchBar->setEscapeHandled(false);
        return;
    }
    const bso::core::FilterProgress& progress = session->filterProgress();
    bso::ui::StatusBar::WholeFileSearch shown;
    shown.matches = static_cast<long long>(progress.matches);
    shown.scanned = progress.scanned;
    shown.running = filtering == ViewSession::Background::Running;
    shown.stopped = progress.stopped;
    // The format is tested first because the session may have none.
    shown.inTable = session->format() && session->format()->mode == bso::core::ReadMode::DatabaseTables;
    statusBar->setWholeFileSearch(shown);
    // As long as a filter stands, finished or running, Escape has something to stop or clear.
    searchBar->setEscapeHandled(true);
}

// Forgets the search on the viewer's side and removes the marks in the cells. The session's filter
// and the text in the box are left alone, so callers deal with those themselves.
void Brisolo::resetSearch()
{
    searchText.clear();
    searchFirstPageMs.reset();
    searchMatcher.reset();
    statusBar->setWholeFileSearch(std::nullopt);
    searchBar->setEscapeHandled(false);
    renderer->setHighlight(nullptr);
}

void Brisolo::openGoTo(bool askForPage)
{
    if (!session->isPaged() || !session->hasShownPage())
        return;
    const bso::core::PagerState& pager = session->pager();
    // Stays empty while the total is unknown, so the popup gets no page limit.
    std::optional<int64_t> pages;
    if (pager.total)
        pages = pager.pages();
    // The popup is placed around the middle of the page bar: a bar 800 wide gives x = 300. With
    // the bar hidden it goes to the viewer's lower left corner.
    const QPoint anchor = pageBar->isVisible() ? pageBar->mapToGlobal(QPoint(pageBar->width() / 2 - 100, 0))
                                               : mapToGlobal(QPoint(0, height()));
    // In a filtered or sorted view a row is its place in the view.
    const bool ofView = session->filtering() != ViewSession::Background::None || session->sortOrder().has_value();
    goToPopup->ask(askForPage ? bso::ui::GoToPopup::Target::Page : bso::ui::GoToPopup::Target::Row, pager.total,
                   pages, anchor, ofView);
}

// Describes the current search for the host; without a filter the result is an invalid QVariant,
// not an empty map.
QVariant Brisolo::searchState() const
{
    const ViewSession::Background filtering = session ? session->filtering() : ViewSession::Background::None;
    if (filtering == ViewSession::Background::None)
        return QVariant();
    const bso::core::FilterProgress& progress = session->filterProgress();
    const bool ended = filtering != ViewSession::Background::Running;
    QVariantMap search;
    search.insert(QStringLiteral("text"), searchText);
    // A search that was stopped is never complete, even when the session calls the filter done.
    search.insert(QStringLiteral("complete"), filtering == ViewSession::Background::Done && !progress.stopped);
    search.insert(QStringLiteral("stopped"), progress.stopped);
    // The number of matches is given only once the filter is done; until then the entry is there
    // but holds no value, so a partial count is not taken for the final one.
    search.insert(QStringLiteral("matches"),
                  ended && filtering == ViewSession::Background::Done ? QVariant(qlonglong(progress.matches)) : QVariant());
    search.insert(QStringLiteral("scanned"), progress.scanned);
    // Has no value until the time to the first page of results has been measured.
    search.insert(QStringLiteral("firstPageMs"),
                  searchFirstPageMs ? QVariant(static_cast<qlonglong>(*searchFirstPageMs)) : QVariant());
    return search;
}
