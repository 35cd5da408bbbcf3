// Quoting of table and column names for SQL text. Every name that enters a
// statement goes through quoteIdentifier, so a name holding quotes, spaces,
// comment markers or keywords cannot change the statement.
#pragma once

#include <string>

namespace bso::parsers {

// The name with every double quote doubled; no surrounding quotes.
std::string escapeSqlIdentifier(const std::string& name);
// The name as a double-quoted SQL identifier.
std::string quoteIdentifier(const std::string& name);

} // namespace bso::parsers
