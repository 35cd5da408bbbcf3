// The matches of a search marked by their natural positions (1-based places
// in rowid order), one bit each: a search of a sorted table scans the table
// in rowid order, which is fast, marks what it finds, and builds its view
// afterwards by walking the ordering table in sort order and keeping the
// marked rows (the SQL function bso_marked(n): 1 when position n is marked).
// Joining the ordering table with the table row by row instead reads the
// table in random order, several times slower.
//
// One bit per row of the table up to the last position marked: 125 KB per
// million rows. The marks can also be walked in order, from the n-th one
// (an unsorted view kept as marks, SqliteMarkedView.h): a count of the marks
// before every block of kBlockWords words, brought up to date from the
// first block marked since, finds it by a binary search and a walk of one
// block.
#pragma once

#include <cstddef>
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
    // The position of the n-th mark (1-based) in position order; 0 when
    // there are fewer marks.
    int64_t nthMarked(int64_t n) const;
    // The first marked position at or after `position`; 0 when none is.
    int64_t nextMarked(int64_t position) const;

private:
    static constexpr size_t kBlockWords = 8;
    void countBlocks() const;

    std::vector<uint64_t> bits_;
    int64_t count_ = 0;
    // The marks before each block, valid for the blocks before
    // countedBlocks_.
    mutable std::vector<int64_t> before_;
    mutable size_t countedBlocks_ = 0;
};

// Registers bso_marked on the connection; `marks` must outlive it. Returns
// SQLite's result code.
int registerMarkedFunction(sqlite3* db, const SqliteRowMarks* marks);

} // namespace bso::parsers
