// Maps a column's declared SQL type to the viewer's column type.
#pragma once

#include "core/TableRecords.h"

#include <string>

namespace bso::parsers {

// "integer", "float", "boolean" or "string"; a null declared type is "string".
std::string mapSqliteDeclType(const char* declType);
// The same decision as a column type.
core::ColumnType declTypeToColumnType(const char* declType);

} // namespace bso::parsers
