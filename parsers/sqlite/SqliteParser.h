// Lists the user tables of a SQLite database with a note and a summary per
// table. It never reads table rows: tables are paged by SqliteTableSource.
#pragma once

#include "core/ITableParser.h"

namespace bso::parsers {

// The "Library" fact of every SQLite file.
inline constexpr const char* kSqliteLibraryCredit = "SQLite 3";

class SqliteParser final : public core::ITableParser {
public:
    core::TableParseResult parse(const core::ParseInput& input) override;
    core::ParseInputKind input_kind() const override { return core::ParseInputKind::Path; }
    std::string format_name() const override { return "SQLite"; }
    std::string library_credit() const override { return kSqliteLibraryCredit; }
};

} // namespace bso::parsers
