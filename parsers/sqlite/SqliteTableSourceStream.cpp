// The stream of a SqliteTableSource's view for a save (SqliteRowStream): a
// table with a rowid, in its natural order or through a search's or a
// sort's table. A table without rowid offers no stream and is saved page
// by page.
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

namespace bso::parsers {

bool SqliteTableSource::Impl::streams() const { return db && !rowidColumn.empty(); }

std::string SqliteTableSource::Impl::streamSelect() const
{
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string name = quoteIdentifier(columns[i].name);
        list += (i == 0 ? "m." : ", m.") + name + " AS " + name;
    }
    if (viewTable().empty())
        return "SELECT " + list + ", m." + rowidColumn + " FROM main." + quoteIdentifier(tableName) + " m WHERE m."
            + rowidColumn + " >= ?1 ORDER BY m." + rowidColumn;
    return "SELECT " + list + ", o.ord FROM temp." + quoteIdentifier(viewTable()) + " o CROSS JOIN main."
        + quoteIdentifier(tableName) + " m ON m." + rowidColumn + " = o.rid WHERE o.ord >= ?1 ORDER BY o.ord";
}

core::Failure SqliteTableSource::startStream(std::vector<int> columns, core::IRowSink& sink)
{
    Impl& s = *impl_;
    s.stream.reset();
    if (!s.streams())
        return {core::FailureKind::InvalidInput, "This table is not read as a stream"};
    for (const int column : columns) {
        if (column < 0 || static_cast<size_t>(column) >= s.columns.size())
            return {core::FailureKind::InvalidInput, "The table has no column " + std::to_string(column + 1)};
    }
    s.stream = std::make_unique<SqliteRowStream>(s.columns, std::move(columns), sink, [&s] { return s.readFailure(); });
    return {};
}

core::Failure SqliteTableSource::Impl::prepareStream()
{
    if (core::Failure changed = tableUnchanged(); changed.failed())
        return changed;
    core::Result<Statement> select = prepare(streamSelect());
    if (!select)
        return select.failure();
    if (!matchesColumns(select.value().get(), 1))
        return {core::FailureKind::SourceChanged, tableChangedText};
    stream->setSelect(std::move(select.value()));
    return {};
}

core::Result<bool> SqliteTableSource::advanceStream(uint64_t maxBytes)
{
    Impl& s = *impl_;
    if (!s.stream)
        return core::Failure {core::FailureKind::InvalidInput, "No rows are being streamed"};
    if (s.cancelled())
        return cancelledFailure();
    // A search's view is whole once its scan has ended.
    if (s.scanRunning())
        return false;
    if (!s.stream->hasSelect()) {
        if (core::Failure prepared = s.prepareStream(); prepared.failed())
            return prepared;
    } else if (core::Failure changed = s.tableUnchanged(); changed.failed()) {
        // SQLite prepares the statement again for a new schema, and would
        // go on with the new columns.
        return changed;
    }
    core::Result<bool> done = s.stream->advance(maxBytes);
    if (done && !s.watch.stillHolds())
        return core::Failure {core::FailureKind::SourceChanged, kDatabaseChangedText};
    return done;
}

void SqliteTableSource::stopStream() { impl_->stream.reset(); }

} // namespace bso::parsers
