// The rows of a SqliteTableSource's view handed whole to a save's sink
// (core/RowStream.h): one statement over the view in its order, each step
// run from the key after the last row handed (the rowid in the natural
// order, the position in a search's or a sort's table) to about the bytes
// asked, then reset, so that no statement stays open between steps while
// pages and other statements use the connection, and a step an interrupt
// stopped is taken up after the last row it handed.
//
// Cells are read by their type straight from the statement: NULL is NULL,
// a BLOB its placeholder (the whole value is read to make it; a save reads
// every row anyway), a text whole whatever its length, and a number
// column's integers and reals give the number as well when the sink wants
// it (as a page's cache of numbers has it).
#pragma once

#include "core/Result.h"
#include "core/RowStream.h"
#include "core/TableRecords.h"
#include "parsers/sqlite/SqliteStatement.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bso::parsers {

class SqliteRowStream {
public:
    // `readFailure` says why a step failed (an interrupt, a change of the
    // file, the engine's words).
    SqliteRowStream(const std::vector<core::ColumnMeta>& columns, std::vector<int> wanted, core::IRowSink& sink,
                    std::function<core::Failure()> readFailure);

    // The statement is made for the view as it is at the first step (a
    // search's table is whole only once its scan has ended): it yields the
    // table's columns and then the key, which its first parameter is the
    // least of.
    bool hasSelect() const { return select_ != nullptr; }
    void setSelect(Statement select) { select_ = std::move(select); }
    // About `maxBytes` of rows handed; true once the last was.
    core::Result<bool> advance(uint64_t maxBytes);

private:
    core::Failure handRow();

    Statement select_;
    std::vector<int> wanted_;
    // Per wanted cell: its column is a number column and the sink wants the
    // number.
    std::vector<bool> numbered_;
    core::IRowSink& sink_;
    std::function<core::Failure()> readFailure_;
    int keyColumn_;
    // The least key of the rows still to hand (every key at first), and
    // whether the last row handed had the largest key there is.
    int64_t nextKey_;
    bool keysEnded_ = false;
    std::vector<core::StreamCell> cells_;
    std::vector<std::string> blobTexts_;
};

} // namespace bso::parsers
