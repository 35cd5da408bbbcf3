// The generated database of the viewer benchmarks: one table "items" of
// `rows` rows (id, name, amount, qty, note; every tenth note NULL).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace viewerbench {

inline bool writeDatabase(const std::string& path, long rows)
{
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::string sql =
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
        "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, amount REAL, qty INTEGER, note TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(rows)
        + ") INSERT INTO items SELECT i, 'name ' || ((i * 7919) % 5000000), (i % 10000) / 7.0, i % 977,"
          " CASE WHEN i % 10 = 0 THEN NULL ELSE 'note for row ' || i END FROM n;"
          "COMMIT;";
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", error ? error : "sqlite error");
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

} // namespace viewerbench
