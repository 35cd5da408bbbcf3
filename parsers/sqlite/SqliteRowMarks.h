// The matches of a search marked by their natural positions (1-based places
// in rowid order), one bit each: a search of a sorted table scans the table
// in rowid order, which is fast, marks what it finds, and builds its view
// afterwards by walking the ordering table in sort order and keeping the
// marked rows (the SQL function bso_marked(n): 1 when position n is marked).
// Joining the ordering table with the table row by row instead reads the
// table in random order, several times slower.
//
// One bit per row of the table up to the last position marked: 125 KB per
// million rows.
#pragma once

#include <cstdint>
#include <vector>

struct sqlite3;

namespace bso::parsers {

inline constexpr const char* kMarkedFunctionName = "bso_marked";

class SqliteRowMarks {
public:
    void clear();
    // Positions below 1 are ignored; marking a position twice counts once.
    void mark(int64_t position);
    bool marked(int64_t position) const;
    int64_t count() const { return count_; }

private:
    std::vector<uint64_t> bits_;
    int64_t count_ = 0;
};

// Registers bso_marked on the connection; `marks` must outlive it. Returns
// SQLite's result code.
int registerMarkedFunction(sqlite3* db, const SqliteRowMarks* marks);

} // namespace bso::parsers
