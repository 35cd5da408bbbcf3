/*
 * Profiles one column from a prepared SELECT in slices, so that a caller can show progress or stop
 * between them. While the pass is reading, advance steps the statement and addValue hands each
 * value to the profiler; later calls merge instead. The statement is released as soon as reading
 * ends, fails or is stopped, while the pass stays to give the profile.
 */
#include "parsers/sqlite/SqliteProfileRun.h"

#include "profile/ColumnProfiler.h"
#include "profile/ProfilePass.h"

#include <algorithm>
#include <string_view>

namespace bso::parsers {

namespace {

// What a value costs a slice besides its bytes.
constexpr uint64_t kRowBytes = 16;

} // namespace

SqliteProfileRun::SqliteProfileRun(Statement select, std::unique_ptr<profile::ColumnProfiler> profiler,
                                   bool numberColumn, std::optional<int64_t> rows)
    : select_(std::move(select))
    , pass_(std::make_unique<profile::ProfilePass>(std::move(profiler)))
    , numberColumn_(numberColumn)
    , rows_(rows)
{
}

SqliteProfileRun::~SqliteProfileRun() = default;

core::Failure SqliteProfileRun::addValue()
{
    sqlite3_stmt* stmt = select_.get();
    profile::ColumnProfiler& profiler = pass_->profiler();
    const int type = sqlite3_column_type(stmt, 0);
    if (type == SQLITE_NULL) {
        profiler.addNull();
        return {};
    }
    // Text first, then its length: the order SQLite documents for conversions.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(stmt, 0));
    // NULL cells have returned above, so a null pointer here means that the conversion failed.
    if (!text)
        return {core::FailureKind::Io, "Out of memory reading a value"};
    const std::string_view shown(text, bytes);
    // A text in a number column still goes in as text; only stored integers and reals count by
    // value.
    if (numberColumn_ && (type == SQLITE_INTEGER || type == SQLITE_FLOAT))
        return profiler.addNumber(sqlite3_column_double(stmt, 0), shown);
    profiler.appendText(shown);
    return profiler.endCell();
}

core::Result<bool> SqliteProfileRun::advance(uint64_t maxBytes, const std::function<core::Failure()>& readFailure)
{
    if (!pass_->reading())
        return pass_->merge(maxBytes);
    // The budget is checked before each row, so the last one may overshoot: with maxBytes 100 and
    // 40-byte values, each costs 56 and the slice ends after two, at 112.
    for (uint64_t read = 0; read < maxBytes;) {
        const int code = sqlite3_step(select_.get());
        if (code == SQLITE_DONE) {
            select_.reset();
            pass_->endReading();
            // Not finished yet: merging starts with the next call.
            return false;
        }
        if (core::Failure failed = code == SQLITE_ROW ? addValue() : readFailure(); failed.failed())
            return fail(std::move(failed));
        // The 16 bytes per row let a slice end even when all its values are NULL or empty.
        read += kRowBytes + static_cast<uint64_t>(sqlite3_column_bytes(select_.get(), 0));
        ++read_;
    }
    return false;
}

double SqliteProfileRun::readingDone() const
{
    // With 50 values read of 200 this is 0.25; it stays 0 without a usable row count and is capped
    // at 1 if more rows come than were counted.
    return rows_ && *rows_ > 0 ? std::min(1.0, double(read_) / double(*rows_)) : 0.0;
}

core::ColumnProfile SqliteProfileRun::profile() const
{
    return pass_->profile(readingDone());
}

core::Failure SqliteProfileRun::fail(core::Failure failure)
{
    select_.reset();
    return pass_->fail(std::move(failure));
}

core::ColumnProfile SqliteProfileRun::stop()
{
    select_.reset();
    return pass_->stop(readingDone());
}

} // namespace bso::parsers
