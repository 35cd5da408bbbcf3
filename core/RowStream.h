// The view's rows read straight through, whole and in the view's order, for
// a save of the view.
//
// Pages are made for the screen: each cuts its cells to a share of a text
// budget, copies every cell into a string of its own and works out numbers
// for the column types, and a cell cut short must be read again. Read that
// way, a view is saved at a small fraction of the speed of the file. A
// stream hands each row once, whole, to a sink that writes it, and a text
// file's records that the sink would write as they are (no byte in them
// the sink's format treats specially, as many fields as the view has
// columns) are handed in runs of lines, never split into cells at all.
//
// A stream runs in bounded steps, like a search or a profile, between which
// its owner serves pages; a step that a cancel stopped (the owner's token
// served a newer request) has handed the rows before the stop and no part
// of a row, and the next step goes on after them. A cell is handed whole
// whatever its size: the stream holds one row, so its memory is the
// longest row's.
#pragma once

#include "core/Failure.h"
#include "core/Result.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace bso::core {

struct StreamCell {
    // The cell as the view shows it, whole; empty for NULL. A BLOB is its
    // placeholder, as on a page.
    std::string_view text;
    bool null = false;
    // In a number column, when the sink asked for numbers: the number the
    // cell reads as, NaN when it reads as none.
    double number = std::numeric_limits<double>::quiet_NaN();
};

// Lines a sink writes as a stream may hand them: fields joined by
// `delimiter`, each line ended by `lineEnd`. A field that holds a line
// break or any of `specialBytes` is one the sink would write otherwise, so
// a record with one goes through row() instead.
struct PlainLines {
    char delimiter = ',';
    std::string_view specialBytes;
    std::string_view lineEnd;
};

// Where a stream hands the rows: the writer of a save.
class IRowSink {
public:
    virtual ~IRowSink() = default;
    // Whether cells of number columns come with their numbers.
    virtual bool wantsNumbers() const = 0;
    // The lines the sink takes as they are; null when it takes none.
    virtual const PlainLines* plainLines() const = 0;
    // One row: the cells of the columns asked for, in their order.
    virtual Failure row(const std::vector<StreamCell>& cells) = 0;
    // `count` whole rows as lines of the sink's plainLines().
    virtual Failure lines(std::string_view lines, uint64_t count) = 0;
};

class IRowStream {
public:
    virtual ~IRowStream() = default;
    // Starts handing the view in force (its order, its search) to `sink`,
    // the `columns` in that order (each a column of the source); a stream
    // before it ends. `sink` must outlive the stream.
    virtual Failure startStream(std::vector<int> columns, IRowSink& sink) = 0;
    // Hands about `maxBytes` more of the view, or indexes on where the
    // view's next rows lie past what the source has indexed; true once the
    // last row has been handed. Cancelled leaves the stream going; any
    // other failure (the sink's among them) ends it.
    virtual Result<bool> advanceStream(uint64_t maxBytes) = 0;
    virtual void stopStream() = 0;
};

} // namespace bso::core
