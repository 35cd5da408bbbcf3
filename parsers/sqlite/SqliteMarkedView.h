// An unsorted view of a search kept as marks of natural positions, and shown
// to SQL as a temporary virtual table with the columns of a search table
// (ord, rid, nat), so that the pages, the profile and a later sort read it
// as they read one.
//
// Why: over rowids without gaps a row's natural position is its rowid less
// a base, so the scan's plain SELECT of the matching rowids says all the
// view needs. Writing them into a temporary table instead costs a fifth
// again of the scan, most of it in the table's b-tree; a mark costs nothing
// next to the row read, and a bit per row of the table is 125 KB per
// million rows.
//
// The table is made by "CREATE VIRTUAL TABLE temp.<name> USING bso_view" for
// a view added here under the same name first; the module finds the view by
// the table's name, so a view cannot be reached from SQL that did not make
// it. A statement over the table sees the marks as they are when it starts
// and as they grow, in position order. Constraints on ord (=, <, <=, >, >=)
// start and end the walk at the n-th mark, so a page costs the rows it
// shows; everything else is left to SQLite.
#pragma once

#include "parsers/sqlite/SqliteRowMarks.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct sqlite3;

namespace bso::parsers {

inline constexpr const char* kMarkedViewModuleName = "bso_view";

struct MarkedView {
    SqliteRowMarks marks;
    // rid = nat + rowidBase.
    int64_t rowidBase = 0;
};

// The views of one connection by their tables' names.
class MarkedViews {
public:
    std::shared_ptr<MarkedView> add(const std::string& table, int64_t rowidBase);
    // None when no view has that name.
    std::shared_ptr<MarkedView> find(const std::string& table) const;
    void remove(const std::string& table);
    void clear() { views_.clear(); }

private:
    std::map<std::string, std::shared_ptr<MarkedView>> views_;
};

// Registers the module on the connection; `views` must outlive it. Returns
// SQLite's result code.
int registerMarkedViewModule(sqlite3* db, const MarkedViews* views);

} // namespace bso::parsers
