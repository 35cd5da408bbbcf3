// The two tooltip texts of a listed table: a note from the comment in its
// CREATE statement, and a summary of its columns and indexes.
#pragma once

#include <string>
#include <vector>

namespace bso::parsers {

// The first comment of the CREATE text, trimmed; empty without one. Quoted
// strings and quoted identifiers are skipped, so "--" inside a literal or a
// table name is not a comment. A null text gives an empty note.
std::string tableNoteFromSql(const char* createSql);

// "Columns (n): " with the first six entries and a "... (+k)" tail, then a
// line "Indexes: " with every index name; empty when both lists are empty.
std::string tableSummary(const std::vector<std::string>& columnEntries, const std::vector<std::string>& indexNames);

} // namespace bso::parsers
