/*
 * Doubles embedded quotes, then wraps the name in quotes: a"b becomes "a""b".
 */
#include "parsers/sqlite/SqlIdentifier.h"

namespace bso::parsers {

std::string escapeSqlIdentifier(const std::string& name)
{
    std::string escaped = name;
    size_t pos = escaped.find('"');
    while (pos != std::string::npos) {
        escaped.replace(pos, 1, "\"\"");
        // Steps past both quotes; resuming at the second would double it forever.
        pos = escaped.find('"', pos + 2);
    }
    return escaped;
}

std::string quoteIdentifier(const std::string& name)
{
    return "\"" + escapeSqlIdentifier(name) + "\"";
}

} // namespace bso::parsers
