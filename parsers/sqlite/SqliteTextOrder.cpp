/*
 * Builds the ORDER BY term of a sort and supplies the SQL function that its natural order calls.
 * For each value textKeyFunction returns a marked BLOB, NULL or the value itself, and SQLite's own
 * comparison of these results gives the order. The buffers in SqliteTextKeys are shared by all
 * calls on the connection, so each result is copied out before the next call overwrites them.
 */
#include "parsers/sqlite/SqliteTextOrder.h"

#include "platform/TextCollation.h"

#include <sqlite3.h>

#include <climits>

namespace bso::parsers {

namespace {

// What goes before a text's key and a BLOB's bytes: every text before
// every BLOB.
constexpr char kTextMark = 1;
constexpr char kBlobMark = 2;

void blobKey(sqlite3_context* context, sqlite3_value* value, std::string& key)
{
    // SQLite gives a null pointer for a zero-length BLOB; its key is then the mark alone, ahead of
    // longer BLOB keys.
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
    const int length = sqlite3_value_bytes(value);
    key.assign(1, kBlobMark);
    if (bytes)
        key.append(bytes, static_cast<size_t>(length));
    sqlite3_result_blob(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void textKeyFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    auto* keys = static_cast<SqliteTextKeys*>(sqlite3_user_data(context));
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_BLOB) {
        blobKey(context, value, keys->key);
        return;
    }
    // Numbers keep their storage class, which SQLite sorts before any BLOB key; NULL is left to
    // NULLS LAST.
    if (type != SQLITE_TEXT) {
        sqlite3_result_value(context, value);
        return;
    }
    if (!keys->collation) {
        sqlite3_result_error(context, "the text collation is not open", -1);
        return;
    }
    // Read before the length, which must count the converted UTF-8 bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    if (!text) { // the conversion to UTF-8 ran out of memory
        sqlite3_result_error_nomem(context);
        return;
    }
    if (bytes == 0) {
        sqlite3_result_null(context);
        return;
    }
    std::string& key = keys->key;
    // The strict bound leaves room for the mark: INT_MAX - 1 key bytes plus one still fit the int
    // length.
    if (!keys->collation->sortKey(std::string_view(text, static_cast<size_t>(bytes)), keys->text)
        || keys->text.size() >= INT_MAX) {
        sqlite3_result_error_nomem(context);
        return;
    }
    key.assign(1, kTextMark);
    key.append(keys->text);
    sqlite3_result_blob(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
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
    // For "s.v" descending, the natural order gives "bso_textkey(s.v) DESC NULLS LAST".
    const std::string ordered = order == core::TextOrder::Natural
        ? std::string(kTextKeyFunctionName) + "(" + value + ")"
        : "NULLIF(" + value + ", '')";
    return ordered + (ascending ? " ASC" : " DESC") + " NULLS LAST";
}

} // namespace bso::parsers
