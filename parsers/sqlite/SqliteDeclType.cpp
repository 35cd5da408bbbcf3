#include "parsers/sqlite/SqliteDeclType.h"

#include <cctype>

namespace bso::parsers {

std::string mapSqliteDeclType(const char* declType)
{
    if (!declType)
        return "string";
    std::string lower = declType;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // Substring tests in this order, close to SQLite's own affinity rules:
    // "int" wins over everything (BIGINT, POINT, INTERVAL all count).
    auto contains = [&lower](const char* word) { return lower.find(word) != std::string::npos; };
    if (contains("int"))
        return "integer";
    if (contains("float") || contains("double") || contains("real"))
        return "float";
    if (contains("bool"))
        return "boolean";
    return "string";
}

core::ColumnType declTypeToColumnType(const char* declType)
{
    const std::string mapped = mapSqliteDeclType(declType);
    if (mapped == "integer")
        return core::ColumnType::Integer;
    if (mapped == "float")
        return core::ColumnType::Float;
    if (mapped == "boolean")
        return core::ColumnType::Boolean;
    return core::ColumnType::String;
}

} // namespace bso::parsers
