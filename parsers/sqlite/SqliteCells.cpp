/*
 * Turns the cells of a stepped statement into display text, cache numbers or typed key values, and
 * binds such key values to a later statement. The readers ask for the storage class before
 * fetching a value, because SQLite leaves it undefined after a conversion. cellValue and bindValue
 * mirror each other: what one reads, the other binds with the same storage class, so a key
 * survives the round trip.
 */
#include "parsers/sqlite/SqliteCells.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace bso::parsers {

namespace {

// The longest prefix of at most `cap` bytes that does not split a UTF-8
// character: back off while the byte at the cut is a continuation byte.
size_t characterBoundary(const unsigned char* text, size_t cap)
{
    // Reads the byte at `cap` itself, so the text must be longer than that. With cap 4 and "abc€",
    // the byte at 4 continues the € and the cut moves back to 3.
    size_t cut = cap;
    while (cut > 0 && (text[cut] & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

size_t pageCellCap(int pageRows, int columnCount)
{
    if (pageRows <= 0 || columnCount <= 0)
        return cellTextCap;
    const size_t cells = static_cast<size_t>(pageRows) * static_cast<size_t>(columnCount);
    if (cells * cellTextCap <= pageTextBudget)
        return cellTextCap;
    // 500 rows of 200 columns are 100,000 cells, so each gets 268,435,456 / 100,000 = 2,684 bytes.
    // The floor of 16 takes over above 16,777,216 cells.
    return std::max<size_t>(16, pageTextBudget / cells);
}

std::string cellText(sqlite3_stmt* stmt, int column, bool clamp, bool* clamped, size_t cap)
{
    if (clamped)
        *clamped = false;
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL)
        return {};
    if (type == SQLITE_BLOB)
        return kBlobTextStart + std::to_string(sqlite3_column_bytes(stmt, column)) + kBlobTextEnd;

    // Text first, then its length: the order SQLite documents for conversions.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(stmt, column));
    if (!text)
        return {}; // out of memory while converting; show nothing rather than fail the page
    // Numbers are never cut. The ellipsis comes on top of `cap`, so the result can be three bytes
    // longer.
    if (clamp && type == SQLITE_TEXT && bytes > cap) {
        std::string cut(reinterpret_cast<const char*>(text), characterBoundary(text, cap));
        cut += "\xE2\x80\xA6"; // U+2026 HORIZONTAL ELLIPSIS
        if (clamped)
            *clamped = true;
        return cut;
    }
    return std::string(reinterpret_cast<const char*>(text), bytes);
}

double cellNumber(sqlite3_stmt* stmt, int column)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return sqlite3_column_double(stmt, column);
    if (type != SQLITE_TEXT)
        return nan;

    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text)
        return nan;
    const char* begin = text;
    const char* end = text + sqlite3_column_bytes(stmt, column);
    if (begin != end && *begin == '+') // from_chars takes a '-' but no '+'
        ++begin;
    double value = 0;
    const auto parsed = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole text has to be consumed: "12abc", "7 " and an empty text give NaN, as does
    // "1e999", which is out of range.
    if (parsed.ec != std::errc() || parsed.ptr != end)
        return nan;
    return value;
}

core::KeyValue cellValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return static_cast<int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_BLOB: {
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
        const int bytes = sqlite3_column_bytes(stmt, column);
        // SQLite returns a null pointer for a zero-length BLOB; the empty vector keeps it apart
        // from the monostate of a NULL.
        if (!data || bytes <= 0)
            return std::vector<unsigned char>{};
        return std::vector<unsigned char>(data, data + bytes);
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        if (!text)
            return std::string();
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    }
}

int bindValue(sqlite3_stmt* stmt, int index, const core::KeyValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return sqlite3_bind_null(stmt, index);
    if (const auto* integer = std::get_if<int64_t>(&value))
        return sqlite3_bind_int64(stmt, index, *integer);
    if (const auto* real = std::get_if<double>(&value))
        return sqlite3_bind_double(stmt, index, *real);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may be gone before the statement is
    // stepped.
    if (const auto* text = std::get_if<std::string>(&value))
        return sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    const auto& blob = std::get<std::vector<unsigned char>>(value);
    // An empty vector's data() may be null, and binding a null pointer would give NULL instead of
    // an empty BLOB.
    if (blob.empty())
        return sqlite3_bind_zeroblob(stmt, index, 0);
    return sqlite3_bind_blob64(stmt, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
}

} // namespace bso::parsers
