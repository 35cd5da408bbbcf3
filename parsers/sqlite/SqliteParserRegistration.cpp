// Registers the SQLite parser for the database file extensions while the
// library loads. Built as an object library so the linker keeps it.
#include "core/ParserRegistry.h"
#include "parsers/sqlite/SqliteParser.h"

namespace {

const bso::core::ParserRegistration sqliteRegistration({"sqlite", "sqlite3", "db", "db3", "sl3"},
                                                       [] { return std::make_unique<bso::parsers::SqliteParser>(); });

} // namespace
