#include "core/TypeInferrer.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace bso::core::TypeInferrer {

namespace {

constexpr size_t kSampleRows = 200;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `cell` is folded, so `word` must already be lower case.
bool equalsLower(std::string_view cell, std::string_view word)
{
    if (cell.size() != word.size())
        return false;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (lowerAscii(cell[i]) != word[i])
            return false;
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The host application may have switched the process locale; numbers in data
// files always use '.', so conversions go through a fixed C locale.
#ifdef _WIN32
_locale_t cLocale()
{
    static _locale_t locale = _create_locale(LC_ALL, "C");
    return locale;
}
#else
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
#endif

// A row with too few cells reads as empty here instead of out of range; the view points into `row`
// and lives no longer than it.
std::string_view cellAt(const std::vector<std::string>& row, size_t column)
{
    return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

ColumnType decideColumn(const TableData& table, size_t column)
{
    bool couldBeBoolean = true, couldBeInteger = true, couldBeNumber = true;
    bool hasValue = false, hasFraction = false;
    const size_t sample = std::min(table.rows.size(), kSampleRows);
    for (size_t r = 0; r < sample; ++r) {
        const std::string_view cell = cellAt(table.rows[r], column);
        if (cell.empty())
            continue;
        hasValue = true;
        if (couldBeBoolean && !isBooleanWord(cell))
            couldBeBoolean = false;
        if (couldBeInteger && !isInteger(cell))
            couldBeInteger = false;
        if (couldBeNumber) {
            bool fraction = false;
            if (!isNumber(cell, fraction))
                couldBeNumber = false;
            else if (fraction)
                hasFraction = true;
        }
    }
    // Empty cells cleared no flag, so without this test a column of blanks would come out as
    // Boolean.
    if (!hasValue)
        return ColumnType::String;
    // The order matters, as "1" and "0" pass all three tests: a column of only those is Boolean,
    // and a "2" among them makes it Integer.
    if (couldBeBoolean)
        return ColumnType::Boolean;
    if (couldBeInteger)
        return ColumnType::Integer;
    if (couldBeNumber && hasFraction)
        return ColumnType::Float;
    return ColumnType::String;
}

} // namespace

bool isBooleanWord(std::string_view cell)
{
    for (std::string_view word : {"true", "false", "1", "0", "yes", "no"}) {
        if (equalsLower(cell, word))
            return true;
    }
    return false;
}

// There is no limit on length: a value beyond 2^53 still counts, though the double later cached
// for it may be rounded.
bool isInteger(std::string_view cell)
{
    size_t i = 0;
    if (i < cell.size() && (cell[i] == '-' || cell[i] == '+'))
        ++i;
    if (i == cell.size())
        return false;
    for (; i < cell.size(); ++i) {
        if (!isDigit(cell[i]))
            return false;
    }
    return true;
}

bool isNumber(std::string_view cell, bool& hasFraction)
{
    hasFraction = false;
    if (cell.size() > 2) {
        for (std::string_view word : {"nan", "inf", "-inf", "+inf", "infinity", "-infinity"}) {
            if (equalsLower(cell, word)) {
                hasFraction = true;
                return true;
            }
        }
    }
    size_t i = 0;
    if (i < cell.size() && (cell[i] == '-' || cell[i] == '+'))
        ++i;
    // An exponent needs digits of its own: "1e" and "5e+" are no numbers.
    bool digit = false, dot = false, exponent = false, exponentDigit = false;
    for (; i < cell.size(); ++i) {
        const char c = cell[i];
        if (isDigit(c)) {
            digit = true;
            // Digits before the exponent store false and digits after it true, so "1e5" ends with
            // true and "5e+" with false.
            exponentDigit = exponent;
        } else if (c == '.') {
            if (dot || exponent)
                return false;
            dot = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent || !digit)
                return false;
            exponent = true;
            // The sign is stepped over here, so that one anywhere else, as in "1-2", reaches the
            // last branch and fails.
            if (i + 1 < cell.size() && (cell[i + 1] == '-' || cell[i + 1] == '+'))
                ++i;
        } else {
            return false;
        }
    }
    if (!digit || (exponent && !exponentDigit))
        return false;
    hasFraction = dot || exponent;
    return true;
}

double toDouble(std::string_view cell)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (cell.empty())
        return nan;
#ifdef _WIN32
    // Windows' _strtod_l reads neither "inf" nor "nan"; from_chars reads the
    // same in every locale, but takes no '+' (nor the blanks before a number
    // or the hexadecimal numbers strtod takes, which no numeric cell holds).
    // Only a number beyond a double's range, which it leaves unset, is left
    // to _strtod_l below.
    {
        const char* begin = cell.data() + (cell.front() == '+' ? 1 : 0);
        const char* stop = cell.data() + cell.size();
        // With the plus skipped, from_chars would read "+-5" as -5.
        if (begin != cell.data() && begin != stop && *begin == '-')
            return nan;
        // Starts as NaN because from_chars leaves it alone on failure: a lone "+" makes an empty
        // range, which passes the end test below and returns this NaN.
        double value = nan;
        const auto [end, code] = std::from_chars(begin, stop, value, std::chars_format::general);
        if (end != stop)
            return nan;
        if (code != std::errc::result_out_of_range)
            return value;
    }
#endif
    char small[64];
    std::string large;
    const char* text;
    // strtod needs a terminator, which a view may lack. Up to 63 bytes fit the stack buffer
    // together with it; longer cells go to a string.
    if (cell.size() < sizeof small) {
        std::memcpy(small, cell.data(), cell.size());
        small[cell.size()] = '\0';
        text = small;
    } else {
        large.assign(cell);
        text = large.c_str();
    }
    char* end = nullptr;
#ifdef _WIN32
    const double value = _strtod_l(text, &end, cLocale());
#else
    const double value = strtod_l(text, &end, cLocale());
#endif
    // The number must use up the whole cell: "1,5" stops at the comma and gives NaN.
    if (end != text + cell.size())
        return nan;
    return value;
}

void infer(TableData& table)
{
    for (size_t column = 0; column < table.columns.size(); ++column) {
        const ColumnType type = decideColumn(table, column);
        table.columns[column].type = type;
        if (type != ColumnType::Integer && type != ColumnType::Float)
            continue;
        std::vector<double> values;
        values.reserve(table.rows.size());
        // Short rows still push a NaN, which keeps entry r in step with row r.
        for (const auto& row : table.rows)
            values.push_back(toDouble(cellAt(row, column)));
        table.numeric.byColumn[static_cast<int32_t>(column)] = std::move(values);
    }
}

} // namespace bso::core::TypeInferrer
