/*
 * Two SQL functions that count their own calls in memory the registering caller owns, one of them
 * also keeping the rowid it was passed, so that the caller can set or read the count between
 * statements.
 */
#include "parsers/sqlite/SqliteRowNumberFunction.h"

#include <sqlite3.h>

namespace bso::parsers {

namespace {

void rowNumberFunction(sqlite3_context* context, int, sqlite3_value**)
{
    auto* counter = static_cast<int64_t*>(sqlite3_user_data(context));
    // Raised before it is returned, so a counter set to 0 numbers the first row 1.
    sqlite3_result_int64(context, ++*counter);
}

void scanPositionFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* position = static_cast<RowScanPosition*>(sqlite3_user_data(context));
    position->lastRowid = sqlite3_value_int64(argv[0]);
    sqlite3_result_int64(context, ++position->rows);
}

} // namespace

int registerRowNumberFunction(sqlite3* db, int64_t* counter)
{
    return sqlite3_create_function_v2(db, kRowNumberFunctionName, 0, SQLITE_UTF8, counter, rowNumberFunction,
                                      nullptr, nullptr, nullptr);
}

int registerScanPositionFunction(sqlite3* db, RowScanPosition* position)
{
    return sqlite3_create_function_v2(db, kScanPositionFunctionName, 1, SQLITE_UTF8, position, scanPositionFunction,
                                      nullptr, nullptr, nullptr);
}

} // namespace bso::parsers
