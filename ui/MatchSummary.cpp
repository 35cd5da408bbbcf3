/*
 * Chooses one wording from the two states and puts it in brackets. matchSummary tries the search
 * first and hands it to searchText, which passes filter-only searches on to filteredText; without
 * a search the page filter is worded. The functions keep no state, so the result depends on the
 * arguments and the installed translation alone.
 */
#include "ui/MatchSummary.h"

#include "ui/TextFormat.h"

#include <QCoreApplication>

#include <algorithm>

namespace bso::ui {

namespace {

// The status bar's texts, translated in its context.
QString tr(const char* text, const char* disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate("bso::ui::StatusBar", text, disambiguation, n);
}

QString filteredText(const WholeFileSearchState& search)
{
    const long long n = search.matches;
    // Running is tested before stopped, so a search with both flags set reads as still going.
    if (search.running)
        return n == 1 ? tr("Filtered: 1 row so far") : fillFormat(tr("Filtered: %L1 rows so far"), {n});
    if (search.stopped) {
        // The fraction is cut, not rounded: 0.426 gives 42, and 0.999 gives 99 rather than
        // claiming the whole.
        const int percent = std::clamp(int(search.scanned * 100), 0, 100);
        // Both values are passed even to the one-row wording, which names only %2, so the
        // percentage stays second in either.
        return fillFormat(n == 1 ? tr("Filtered: 1 row, stopped at %2%") : tr("Filtered: %L1 rows, stopped at %2%"),
                          {n, percent});
    }
    if (n == 0)
        return tr("Filtered: no rows");
    return n == 1 ? tr("Filtered: 1 row") : fillFormat(tr("Filtered: %L1 rows"), {n});
}

QString searchText(const WholeFileSearchState& search)
{
    const long long n = search.matches;
    if (search.filtered)
        return filteredText(search);
    if (search.running)
        return n == 1 ? tr("1 match so far") : fillFormat(tr("%L1 matches so far"), {n});
    if (search.stopped) {
        const int percent = std::clamp(int(search.scanned * 100), 0, 100);
        return fillFormat(n == 1 ? tr("1 match, search stopped at %2%") : tr("%L1 matches, search stopped at %2%"),
                          {n, percent});
    }
    // Table or file matters only for a finished search; the running and stopped wordings serve
    // both.
    if (search.inTable) {
        if (n == 0)
            return tr("no match in table");
        return n == 1 ? tr("1 match in table") : fillFormat(tr("%L1 matches in table"), {n});
    }
    if (n == 0)
        return tr("no match in file");
    return n == 1 ? tr("1 match in file") : fillFormat(tr("%L1 matches in file"), {n});
}

QString pageFilterText(const PageFilterState& filter)
{
    if (filter.matches == 0)
        return tr("no match on this page");
    // Without a loaded translation %n has no plural forms and would give "1 matches", so one has
    // its own text.
    if (filter.matches == 1)
        return tr("1 match on this page");
    return tr("%n matches on this page", nullptr, filter.matches);
}

} // namespace

QString matchSummary(const std::optional<WholeFileSearchState>& search, const PageFilterState& filter)
{
    // A search hides the page filter's count even while that filter is active.
    if (search)
        return fillFormat(QStringLiteral("[%1]  "), {searchText(*search)});
    if (!filter.active)
        return QString();
    if (!filter.paged)
        return fillFormat(QStringLiteral("[Matches: %1]  "), {filter.matches});
    return fillFormat(QStringLiteral("[%1]  "), {pageFilterText(filter)});
}

} // namespace bso::ui
