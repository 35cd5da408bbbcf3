// Orders the data rows of a delimited file by one column's cells, for a
// sorted view: the rows (with their spans) come in with their whole cell
// text and leave, in order, into a CsvViewRows list. A column typed as a
// number sorts by the page's conversion, with empty and non-numeric cells
// after every number in both directions; any other column by the bytes it
// is given for each cell (its UTF-8 text for the code points' order, its
// collation sort key for the natural order), with empty ones after all
// others in both directions. Ties keep file order in the direction of the
// sort.
//
// Rows are kept in memory up to a budget; beyond it each full buffer is
// sorted and written to a private temporary file (a run), and finish merges
// the runs. So a file larger than memory sorts in bounded memory.
#pragma once

#include "parsers/csv/index/CsvRecordIndex.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvViewRows;

class CsvRowSorter {
public:
    // Memory the buffered rows may use before they are written to a run:
    // small enough that sorting one buffer (which no cancel interrupts)
    // takes well under a tenth of a second (about 300,000 rows).
    static constexpr uint64_t kDefaultBudgetBytes = 16ull * 1024 * 1024;
    // The most a budget may be: the arena's offsets are 32-bit.
    static constexpr uint64_t kMaxBudgetBytes = 1ull << 30;

    CsvRowSorter(bool numeric, bool ascending, uint64_t budgetBytes = kDefaultBudgetBytes);
    ~CsvRowSorter();
    CsvRowSorter(const CsvRowSorter&) = delete;
    CsvRowSorter& operator=(const CsvRowSorter&) = delete;

    // Takes one row with its cell's whole text, or for a text column the
    // bytes it is ordered by (empty only for an empty cell). False on a
    // failure to write a run, with the reason in error().
    bool add(int64_t row, const CsvRecordSpan& span, std::string_view cell);
    // Appends every row, in order, to `out`, telling `progress` (when set)
    // how far it has got. False when `cancelled` answers true (error() is
    // empty then) or on a failure (the reason in error()).
    bool finish(CsvViewRows& out, const std::function<bool()>& cancelled,
                const std::function<void(double)>& progress = {});
    const std::string& error() const { return error_; }
    // How many runs went to disk.
    size_t runCount() const { return runs_.size(); }

    // One row while it is sorted: its key, its row number and span. For a
    // number the key is a whole order in 64 bits (the direction and the
    // place of non-numbers included); for a text, key and key2 hold the
    // first 16 bytes of what it is ordered by, big-endian, with all of them
    // in the arena: most comparisons end there, without reading the arena.
    struct Item {
        uint64_t key = 0;
        uint64_t key2 = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
        int64_t row = 0;
        CsvRecordSpan span;
    };

private:
    struct Run;
    class RunReader;

    bool less(const Item& a, std::string_view aText, const Item& b, std::string_view bText) const;
    void sortBuffer();
    bool spill();
    bool fail(const std::string& text);

    bool numeric_;
    bool ascending_;
    uint64_t budget_;
    uint64_t added_ = 0;
    std::vector<Item> items_;
    std::string arena_;
    std::vector<std::unique_ptr<Run>> runs_;
    std::string directory_;
    std::string error_;
};

} // namespace bso::parsers
