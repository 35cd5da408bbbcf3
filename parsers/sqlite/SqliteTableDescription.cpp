/*
 * Builds the two descriptive texts of a table by string work alone, with no SQL parser and no
 * database access. The note comes from one left-to-right pass over the CREATE text that jumps over
 * quoted runs, so a comment opener counts only outside them, and ends at the first comment found.
 * The summary is joined from lists the caller supplies, in their order.
 */
#include "parsers/sqlite/SqliteTableDescription.h"

#include <string_view>

namespace bso::parsers {

namespace {

std::string trimmed(std::string_view text)
{
    const char* blanks = " \t\r\n";
    const size_t begin = text.find_first_not_of(blanks);
    // Text of blanks alone must leave here: substr throws when its start is npos.
    if (begin == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(blanks);
    return std::string(text.substr(begin, end - begin + 1));
}

// Position just past a quoted run that opens at `open` and closes with
// `close`; a doubled closing character inside stays part of the run (except
// for brackets, which have no escape). An unterminated run ends the text.
size_t skipQuoted(std::string_view text, size_t open, char close)
{
    size_t i = open + 1;
    while (i < text.size()) {
        if (text[i] == close) {
            // In 'it''s' the pair after "it" is stepped over whole, so the run ends at the last
            // quote.
            if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

} // namespace

std::string tableNoteFromSql(const char* createSql)
{
    if (!createSql)
        return {};
    const std::string_view text(createSql);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = skipQuoted(text, i, c);
        } else if (c == '[') {
            i = skipQuoted(text, i, ']');
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t start = i + 2;
            const size_t end = text.find_first_of("\r\n", start);
            // The first comment decides even when blank: "--" followed by a line break gives an
            // empty note, whatever comments come later.
            return trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t start = i + 2;
            const size_t end = text.find("*/", start);
            return trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        } else {
            ++i;
        }
    }
    return {};
}

std::string tableSummary(const std::vector<std::string>& columnEntries, const std::vector<std::string>& indexNames)
{
    constexpr size_t shownColumns = 6;
    std::string summary;
    if (!columnEntries.empty()) {
        summary = "Columns (" + std::to_string(columnEntries.size()) + "): ";
        for (size_t i = 0; i < columnEntries.size() && i < shownColumns; ++i) {
            if (i > 0)
                summary += ", ";
            summary += columnEntries[i];
        }
        // Eight entries show six, then " ... (+2)".
        if (columnEntries.size() > shownColumns)
            summary += " ... (+" + std::to_string(columnEntries.size() - shownColumns) + ")";
    }
    if (!indexNames.empty()) {
        if (!summary.empty())
            summary += '\n';
        summary += "Indexes: ";
        for (size_t i = 0; i < indexNames.size(); ++i) {
            if (i > 0)
                summary += ", ";
            summary += indexNames[i];
        }
    }
    return summary;
}

} // namespace bso::parsers
