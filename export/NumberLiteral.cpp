/*
 * Produces number text that fits JSON's grammar, preferring the cell's own characters over the
 * parsed double. One cursor walks the text through the grammar's parts, and the same check is
 * applied to the cell's text and to the text generated from the value.
 */
#include "export/NumberLiteral.h"

#include <charconv>
#include <cmath>

namespace bso::exporting {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips digits from `at`; the count skipped.
size_t skipDigits(std::string_view text, size_t& at)
{
    const size_t start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - start;
}

} // namespace

bool isJsonNumber(std::string_view text)
{
    size_t at = 0;
    if (at < text.size() && text[at] == '-')
        ++at;
    // A leading zero stands alone: for "012" the cursor stops at 1, and the length test at the end
    // rejects the text.
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (skipDigits(text, at) == 0)
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (skipDigits(text, at) == 0)
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (skipDigits(text, at) == 0)
            return false;
    }
    // Anything left over, such as a trailing space or a second dot, makes the text no number.
    return at == text.size();
}

std::string numberLiteral(std::string_view text, double value)
{
    if (!std::isfinite(value))
        return {};
    if (isJsonNumber(text))
        return std::string(text);
    // The shortest form of a double takes at most 24 characters, so 32 are enough.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (written.ec != std::errc())
        return {};
    std::string literal(buffer, written.ptr);
    // to_chars writes "1e+20"; JSON takes it, and XLSX reads it as well.
    return isJsonNumber(literal) ? literal : std::string();
}

} // namespace bso::exporting
