// Registers the SQLite database format while the library loads: its tables
// are listed by the parser, paged by the table source and counted by the row
// counter. Built as an object library so the linker keeps it.
#include "core/ParserRegistry.h"
#include "parsers/sqlite/SqliteParser.h"
#include "parsers/sqlite/SqliteRowCounter.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <string_view>

namespace {

using namespace bso;

// Every database file starts with these 16 bytes, the terminating zero
// included.
constexpr std::string_view kDatabaseHeader {"SQLite format 3\0", 16};

core::OpenedSource openTable(const core::SourceRequest& request)
{
    auto source = std::make_unique<parsers::SqliteTableSource>(request.cancel);
    core::OpenedSource opened;
    if (!source->open(request.path, request.table))
        opened.error = source->error();
    opened.source = std::move(source);
    return opened;
}

core::FormatDescriptor sqliteFormat()
{
    core::FormatDescriptor format;
    format.displayName = "SQLite";
    format.libraryCredit = parsers::kSqliteLibraryCredit;
    format.extensions = {"sqlite", "sqlite3", "db", "db3", "sl3"};
    format.mode = core::ReadMode::DatabaseTables;
    format.layoutKey = "SQLite";
    format.parser = [] { return std::make_unique<parsers::SqliteParser>(); };
    format.source = openTable;
    format.counter = [](std::shared_ptr<core::CancelToken> token) {
        return std::make_unique<parsers::SqliteRowCounter>(std::move(token));
    };
    format.recognizes = [](std::string_view head, bool) {
        return head.substr(0, kDatabaseHeader.size()) == kDatabaseHeader ? core::ContentFit::Certain
                                                                         : core::ContentFit::None;
    };
    return format;
}

const core::FormatRegistration sqliteRegistration(sqliteFormat());

} // namespace
