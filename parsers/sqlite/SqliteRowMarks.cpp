#include "parsers/sqlite/SqliteRowMarks.h"

#include <sqlite3.h>

#include <cstddef>

namespace bso::parsers {

namespace {

constexpr int64_t kBitsPerWord = 64;

void markedFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* marks = static_cast<const SqliteRowMarks*>(sqlite3_user_data(context));
    sqlite3_result_int(context, marks->marked(sqlite3_value_int64(argv[0])) ? 1 : 0);
}

} // namespace

void SqliteRowMarks::clear()
{
    bits_.clear();
    bits_.shrink_to_fit();
    count_ = 0;
}

void SqliteRowMarks::mark(int64_t position)
{
    if (position < 1)
        return;
    const auto word = static_cast<size_t>((position - 1) / kBitsPerWord);
    const uint64_t bit = uint64_t(1) << ((position - 1) % kBitsPerWord);
    if (word >= bits_.size())
        bits_.resize(word + 1, 0);
    if (bits_[word] & bit)
        return;
    bits_[word] |= bit;
    ++count_;
}

bool SqliteRowMarks::marked(int64_t position) const
{
    if (position < 1)
        return false;
    const auto word = static_cast<size_t>((position - 1) / kBitsPerWord);
    return word < bits_.size() && (bits_[word] >> ((position - 1) % kBitsPerWord) & 1) != 0;
}

int registerMarkedFunction(sqlite3* db, const SqliteRowMarks* marks)
{
    // Not deterministic: the marks change between statements, and a
    // statement prepared earlier must not reuse an answer.
    return sqlite3_create_function_v2(db, kMarkedFunctionName, 1, SQLITE_UTF8, const_cast<SqliteRowMarks*>(marks),
                                      markedFunction, nullptr, nullptr, nullptr);
}

} // namespace bso::parsers
