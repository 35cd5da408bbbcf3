// A column's profile over a table of a SqliteTableSource: one statement
// that reads the column's values (the table's, or the search's matches'),
// stepped a slice at a time on the viewer's own connection, handing each
// value to a ColumnProfiler; then the profiler's merge in slices.
//
// The values are read as a page shows them (a BLOB as its placeholder,
// never loaded), but by their type: a NULL is a NULL, an integer or a real
// of a number column a number, anything else text. So a table and a CSV
// file of the same data give the same profile.
//
// The statement stays open between slices, so nothing that writes the
// connection's temporary tables may run while it does: the source drops
// the run before a sort or a search (SqliteTableSource.h).
#pragma once

#include "core/ColumnProfile.h"
#include "core/Result.h"
#include "parsers/sqlite/SqliteStatement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace bso::profile {
class ColumnProfiler;
class ProfilePass;
}

namespace bso::parsers {

class SqliteProfileRun {
public:
    // `select` yields the one column; `rows` is how many it will yield,
    // when known, for the progress.
    SqliteProfileRun(Statement select, std::unique_ptr<profile::ColumnProfiler> profiler, bool numberColumn,
                     std::optional<int64_t> rows);
    ~SqliteProfileRun();

    // One slice: about `maxBytes` of values read, or a slice of the merge.
    // True once complete. `readFailure` says why a step failed (an
    // interrupt, a change of the file, the engine's words).
    core::Result<bool> advance(uint64_t maxBytes, const std::function<core::Failure()>& readFailure);
    void setRows(int64_t rows) { rows_ = rows; }
    core::ColumnProfile profile() const;
    // What was counted, as partial; the run ends.
    core::ColumnProfile stop();
    // Ends the run with `failure`, which it answers from then on.
    core::Failure fail(core::Failure failure);

private:
    core::Failure addValue();
    double readingDone() const;

    Statement select_;
    std::unique_ptr<profile::ProfilePass> pass_;
    bool numberColumn_;
    std::optional<int64_t> rows_;
    int64_t read_ = 0;
};

} // namespace bso::parsers
