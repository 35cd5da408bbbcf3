// Builds a SQLite database from an SQL script: make_sample_db SCRIPT OUTPUT.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Runs the whole script as one transaction on a newly created database file; it returns 2 for
// wrong arguments, 1 for a failure and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRIPT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream script;
    script << in.rdbuf();
    std::remove(argv[2]); // a fresh database every time
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[2], db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite can hand back a handle even when the open fails, so it is closed here too;
        // closing null does nothing.
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    const std::string sql = "BEGIN;\n" + script.str() + "\nCOMMIT;";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error ? error : "error");
        sqlite3_free(error);
        sqlite3_close(db);
        // Removed only after the close, so a failed script leaves no half-made database.
        std::remove(argv[2]);
        return 1;
    }
    sqlite3_close(db);
    return 0;
}
