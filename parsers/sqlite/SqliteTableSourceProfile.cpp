// SqliteTableSource: the column profile (IColumnProfiling), read by
// SqliteProfileRun on the source's own connection.
#include "parsers/sqlite/SqliteProfileRun.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"
#include "parsers/sqlite/SqlIdentifier.h"
#include "profile/ColumnProfiler.h"

namespace bso::parsers {

namespace {

core::Failure notRunning()
{
    return {core::FailureKind::InvalidInput, "No profile is running"};
}

} // namespace

// Picks the rows now in view, from the cheapest source that has them. No ORDER BY is given, so the
// profile must not depend on row order.
std::string SqliteTableSource::Impl::profileSelect(size_t column) const
{
    const std::string base = "main." + quoteIdentifier(tableName);
    const std::string cell = shownCell("m." + quoteIdentifier(columns[column].name));
    // Tested before the matcher, since a finished search on a table with rowid sets both. CROSS
    // JOIN makes SQLite walk the found rows first and look each up by rowid, so the filter is not
    // run again.
    if (!searchTable.empty())
        return "SELECT " + cell + " FROM temp." + quoteIdentifier(searchTable) + " s CROSS JOIN " + base + " m ON m." +
               rowidColumn + " = s.rid";
    // A search on a table without rowid stores no positions, so the filter runs again here.
    if (matcher)
        return "SELECT " + cell + " FROM " + base + " m WHERE " + matchWhere("m");
    return "SELECT " + cell + " FROM " + base + " m";
}

core::Failure SqliteTableSource::startProfile(int column, core::TextOrder text)
{
    Impl& s = *impl_;
    // Dropped before the checks: after a refused start, profile() returns an empty record, not the
    // old column's.
    s.profileRun.reset();
    if (!s.db)
        return {core::FailureKind::InvalidInput, "Source is not open"};
    if (column < 0 || static_cast<size_t>(column) >= s.columns.size())
        return {core::FailureKind::InvalidInput, "No such column"};
    // A filter still waiting for advanceSearch, or a running scan, means the set of matching rows
    // is not settled.
    if (startedSearch_ || s.scanRunning())
        return {core::FailureKind::InvalidInput, "The search has not ended"};
    const profile::ColumnProfiler::Options options =
        profile::ColumnProfiler::optionsFor(s.columns[static_cast<size_t>(column)], text);
    const bool number = options.kind == core::ProfileKind::Number;
    core::Result<std::unique_ptr<profile::ColumnProfiler>> made = profile::ColumnProfiler::create(options);
    if (!made)
        return made.failure();
    core::Result<Statement> select = s.prepare(s.profileSelect(static_cast<size_t>(column)));
    if (!select)
        return select.failure();
    // Made last, so a failed step above leaves no run behind.
    s.profileRun = std::make_unique<SqliteProfileRun>(std::move(select.value()), std::move(made.value()), number,
                                                      s.knownTotal);
    return {};
}

core::Result<bool> SqliteTableSource::advanceProfile(uint64_t maxBytes)
{
    Impl& s = *impl_;
    if (!s.profileRun)
        return notRunning();
    // The total may have become known since the start, so each step passes it on.
    if (s.knownTotal)
        s.profileRun->setRows(*s.knownTotal);
    core::Result<bool> advanced = s.profileRun->advance(maxBytes, [&s] { return s.readFailure(); });
    // Counts of a file that changed on the way are no one file's.
    if (advanced && advanced.value() && !s.watch.stillHolds())
        return s.profileRun->fail({core::FailureKind::SourceChanged, kDatabaseChangedText});
    return advanced;
}

core::ColumnProfile SqliteTableSource::profile() const
{
    return impl_->profileRun ? impl_->profileRun->profile() : core::ColumnProfile {};
}

// The run stays in place until clearProfile, a new start or a search change resets it.
core::ColumnProfile SqliteTableSource::stopProfile()
{
    return impl_->profileRun ? impl_->profileRun->stop() : core::ColumnProfile {};
}

void SqliteTableSource::clearProfile()
{
    impl_->profileRun.reset();
}

} // namespace bso::parsers
