#include "parsers/sqlite/SqliteTextOrder.h"

#include "platform/TextCollation.h"

#include <sqlite3.h>

#include <climits>

namespace bso::parsers {

namespace {

void textKeyFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        sqlite3_result_value(context, value);
        return;
    }
    auto* keys = static_cast<SqliteTextKeys*>(sqlite3_user_data(context));
    if (!keys->collation) {
        sqlite3_result_error(context, "the text collation is not open", -1);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    if (!text) { // the conversion to UTF-8 ran out of memory
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!keys->collation->sortKey(std::string_view(text, static_cast<size_t>(bytes)), keys->key)
        || keys->key.size() > INT_MAX) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_blob(context, keys->key.data(), static_cast<int>(keys->key.size()), SQLITE_TRANSIENT);
}

} // namespace

SqliteTextKeys::SqliteTextKeys() = default;
SqliteTextKeys::~SqliteTextKeys() = default;

int registerTextKeyFunction(sqlite3* db, SqliteTextKeys* keys)
{
    return sqlite3_create_function_v2(db, kTextKeyFunctionName, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, keys,
                                      textKeyFunction, nullptr, nullptr, nullptr);
}

std::string orderTerm(const std::string& value, bool ascending, core::TextOrder order)
{
    // The class of the value first: numbers, texts, BLOBs, and NULL or the
    // empty text at the end whichever the direction.
    const std::string direction = ascending ? " ASC" : " DESC";
    const std::string nothing = ascending ? "3" : "-1";
    const std::string rank = "CASE WHEN " + value + " IS NULL THEN " + nothing + " WHEN typeof(" + value +
                             ") IN ('integer','real') THEN 0 WHEN typeof(" + value + ") = 'text' THEN CASE WHEN " +
                             value + " = '' THEN " + nothing + " ELSE 1 END ELSE 2 END";
    const std::string key
        = order == core::TextOrder::Natural ? std::string(kTextKeyFunctionName) + "(" + value + ")" : value;
    return rank + direction + ", " + key + direction;
}

} // namespace bso::parsers
