/*
 * Hands a view's rows to a sink in steps that can be resumed. Each step binds the least key still
 * wanted, steps the statement until about the byte budget is used, and resets it, so the key is
 * what carries the position from one step to the next. The statement must be set before the first
 * step. Texts are handed as views into SQLite's buffers, or into strings kept here for BLOBs, so
 * they hold only until the statement moves on.
 */
#include "parsers/sqlite/SqliteRowStream.h"

#include "parsers/sqlite/SqliteCells.h"

#include <limits>

namespace bso::parsers {

namespace {

// What a row costs beside its cells' bytes, for the step's measure.
constexpr uint64_t kRowBytes = 16;

} // namespace

SqliteRowStream::SqliteRowStream(const std::vector<core::ColumnMeta>& columns, std::vector<int> wanted,
                                 core::IRowSink& sink, std::function<core::Failure()> readFailure)
    : wanted_(std::move(wanted))
    , sink_(sink)
    , readFailure_(std::move(readFailure))
    , keyColumn_(static_cast<int>(columns.size()))
    , nextKey_(std::numeric_limits<int64_t>::min())
    , cells_(wanted_.size())
    , blobTexts_(wanted_.size())
{
    for (const int column : wanted_) {
        const core::ColumnType type = columns[static_cast<size_t>(column)].type;
        numbered_.push_back(sink_.wantsNumbers()
                            && (type == core::ColumnType::Integer || type == core::ColumnType::Float));
    }
}

core::Result<bool> SqliteRowStream::advance(uint64_t maxBytes)
{
    // No key follows the largest there is.
    if (keysEnded_)
        return true;
    sqlite3_stmt* stmt = select_.get();
    sqlite3_reset(stmt);
    if (sqlite3_bind_int64(stmt, 1, nextKey_) != SQLITE_OK)
        return readFailure_();
    // The budget is checked between rows, so a row larger than maxBytes is still handed whole and
    // the stream always moves on.
    for (uint64_t read = 0; read < maxBytes;) {
        const int code = sqlite3_step(stmt);
        if (code == SQLITE_DONE) {
            sqlite3_reset(stmt);
            return true;
        }
        if (code != SQLITE_ROW) {
            // Taken before the reset, which would answer the error again.
            core::Failure failed = readFailure_();
            sqlite3_reset(stmt);
            return failed;
        }
        // The key moves on only after the sink has taken the row; a row that failed is the first
        // one read by a later step.
        if (core::Failure handed = handRow(); handed.failed()) {
            sqlite3_reset(stmt);
            return handed;
        }
        const int64_t key = sqlite3_column_int64(stmt, keyColumn_);
        // Adding one to this key would overflow, so the end is kept as a flag instead.
        if (key == std::numeric_limits<int64_t>::max()) {
            sqlite3_reset(stmt);
            keysEnded_ = true;
            return true;
        }
        nextKey_ = key + 1;
        read += kRowBytes;
        for (const core::StreamCell& cell : cells_)
            read += cell.text.size();
    }
    sqlite3_reset(stmt);
    return false;
}

core::Failure SqliteRowStream::handRow()
{
    sqlite3_stmt* stmt = select_.get();
    for (size_t i = 0; i < wanted_.size(); ++i) {
        const int column = wanted_[i];
        core::StreamCell& cell = cells_[i];
        // The cells are reused from row to row, so the number of the row before has to be cleared.
        cell.number = core::StreamCell {}.number;
        // Asked before the text is read, since SQLite leaves the type undefined after a
        // conversion.
        const int type = sqlite3_column_type(stmt, column);
        cell.null = type == SQLITE_NULL;
        if (type == SQLITE_NULL) {
            cell.text = {};
            continue;
        }
        if (type == SQLITE_BLOB) {
            blobTexts_[i] = kBlobTextStart + std::to_string(sqlite3_column_bytes(stmt, column)) + kBlobTextEnd;
            cell.text = blobTexts_[i];
            continue;
        }
        if (numbered_[i])
            cell.number = cellNumber(stmt, column);
        // Text first, then its length: the order SQLite documents.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        if (!text)
            return readFailure_(); // out of memory while converting
        cell.text = std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    return sink_.row(cells_);
}

} // namespace bso::parsers
