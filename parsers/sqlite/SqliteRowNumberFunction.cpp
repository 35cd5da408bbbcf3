#include "parsers/sqlite/SqliteRowNumberFunction.h"

#include <sqlite3.h>

namespace bso::parsers {

namespace {

void rowNumberFunction(sqlite3_context* context, int, sqlite3_value**)
{
    auto* counter = static_cast<int64_t*>(sqlite3_user_data(context));
    sqlite3_result_int64(context, ++*counter);
}

} // namespace

int registerRowNumberFunction(sqlite3* db, int64_t* counter)
{
    return sqlite3_create_function_v2(db, kRowNumberFunctionName, 0, SQLITE_UTF8, counter, rowNumberFunction,
                                      nullptr, nullptr, nullptr);
}

} // namespace bso::parsers
