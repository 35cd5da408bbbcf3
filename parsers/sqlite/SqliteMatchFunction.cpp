/*
 * Lets SQL ask a RowMatcher about cells, either with all its rules over several cells or with one
 * condition over one cell. Both functions reach the matcher through a MatcherSource kept as
 * SQLite's user data and asked again on each call, so the rules may change between calls. Both
 * turn a cell into its display text in cellMatches, and no exception leaves them for SQLite's C
 * code.
 */
#include "parsers/sqlite/SqliteMatchFunction.h"

#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteFilterSql.h"

#include <sqlite3.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace bso::parsers {

namespace {

using MatcherSource = std::function<const core::RowMatcher*()>;

bool cellMatches(const core::RowMatcher& matcher, sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return matcher.matchesCell(std::string_view());
    case SQLITE_BLOB:
        // Only the length counts, not the content: every 5-byte BLOB gives the same text with "5"
        // in it.
        return matcher.matchesCell(kBlobTextStart + std::to_string(sqlite3_value_bytes(value)) + kBlobTextEnd);
    default: {
        // Text first, then its length: the order SQLite documents for conversions.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int bytes = sqlite3_value_bytes(value);
        return matcher.matchesCell(text ? std::string_view(text, static_cast<size_t>(bytes)) : std::string_view());
    }
    }
}

void matchFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* source = static_cast<const MatcherSource*>(sqlite3_user_data(context));
    const core::RowMatcher* matcher = (*source)();
    if (!matcher) {
        sqlite3_result_int(context, 0);
        return;
    }
    try {
        for (int i = 0; i < argc; ++i) {
            // The first accepted cell decides and the rest are not converted; with no arguments
            // the answer is 0.
            if (cellMatches(*matcher, argv[i])) {
                sqlite3_result_int(context, 1);
                return;
            }
        }
        sqlite3_result_int(context, 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "match failed", -1);
    }
}

void conditionFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* source = static_cast<const MatcherSource*>(sqlite3_user_data(context));
    const core::RowMatcher* matcher = (*source)();
    const sqlite3_int64 index = sqlite3_value_int64(argv[0]);
    // The index is checked as signed first, since a negative one would become a huge unsigned
    // value.
    if (!matcher || index < 0 || static_cast<uint64_t>(index) >= matcher->conditions().size()) {
        sqlite3_result_error(context, "no such condition", -1);
        return;
    }
    const core::RowMatcher& condition = *matcher->conditions()[static_cast<size_t>(index)];
    try {
        // Comparing with negate takes the condition's own negation back out: if a negated
        // condition refuses a cell, false != true gives 1, the plain answer.
        sqlite3_result_int(context, cellMatches(condition, argv[1]) != condition.rules().negate ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "match failed", -1);
    }
}

// Runs when SQLite drops the function, at the latest as the connection closes.
void destroySource(void* source)
{
    delete static_cast<MatcherSource*>(source);
}

} // namespace

int registerMatchFunction(sqlite3* db, std::function<const core::RowMatcher*()> matcher)
{
    auto* source = new MatcherSource(std::move(matcher));
    // SQLite calls destroySource for the data even when registering fails.
    return sqlite3_create_function_v2(db, kMatchFunctionName, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, source,
                                      matchFunction, nullptr, nullptr, destroySource);
}

int registerConditionFunction(sqlite3* db, std::function<const core::RowMatcher*()> matcher)
{
    auto* source = new MatcherSource(std::move(matcher));
    return sqlite3_create_function_v2(db, kConditionFunctionName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, source,
                                      conditionFunction, nullptr, nullptr, destroySource);
}

} // namespace bso::parsers
