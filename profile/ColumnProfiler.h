// Makes a column's profile (core/ColumnProfile.h) from its cells, given one
// at a time in any order, exactly and in bounded memory whatever their
// number.
//
// The counts, lengths and the numbers' moments are kept as the cells come.
// The values themselves are counted in a hash table; when it outgrows the
// memory budget its entries are sorted and written to a run in a private
// temporary file, and finishing merges the runs, adding up the counts of
// equal values. The merged values come in the sort order (numbers by value),
// so that one walk over them gives the distinct count, the most common
// values, the quantiles and the histogram. A column of few values never
// leaves memory; a column of 13 million distinct ids writes each once.
//
// A cell longer than kMaxValueBytes is counted by its length in full, and
// taken as a value by its first kMaxValueBytes bytes and a 128-bit digest
// of all of it: two such cells are one value when both agree.
//
// Finishing is done in steps, so that the thread that runs it can serve
// other work in between; a profiler dropped at any time removes its files at
// once. One thread at a time uses a profiler.
#pragma once

#include "core/ColumnProfile.h"
#include "core/Result.h"
#include "core/TableRecords.h"
#include "core/TextOrder.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace bso::profile {

class ColumnProfiler {
public:
    // What the hash table and its text may hold before a run is written.
    static constexpr uint64_t kDefaultBudgetBytes = 64ull << 20;
    static constexpr size_t kMaxValueBytes = 1u << 20;
    // The first non-empty cells of a text column that decide whether it is
    // a column of dates.
    static constexpr size_t kDateSampleCells = 200;

    struct Options {
        // Number for a column typed as a number; Text otherwise (the
        // profiler makes it Date when its first cells are all dates).
        core::ProfileKind kind = core::ProfileKind::Text;
        // The column's numbers are written with a decimal comma ("1,5").
        bool decimalComma = false;
        core::TextOrder textOrder = core::TextOrder::Natural;
        uint64_t budgetBytes = kDefaultBudgetBytes;
        // The bytes of a cell kept as its value (above: a prefix and a
        // digest). Tests set a small one; at least kMinValueBytes.
        size_t maxValueBytes = kMaxValueBytes;
    };
    static constexpr size_t kMinValueBytes = 32;
    // The options for a source's column: a number when it is typed as one,
    // with its decimal comma; text in `text` order.
    static Options optionsFor(const core::ColumnMeta& column, core::TextOrder text);

    // Fails when the collation of the natural order cannot be opened. The
    // temporary file is made only when the first run is written.
    static core::Result<std::unique_ptr<ColumnProfiler>> create(const Options& options);
    ~ColumnProfiler();
    ColumnProfiler(const ColumnProfiler&) = delete;
    ColumnProfiler& operator=(const ColumnProfiler&) = delete;

    // One cell of text: its pieces in order, then endCell. An empty cell is
    // an endCell with no piece. endCell fails (Io) when a run cannot be
    // written; the profiler is then of no further use.
    void appendText(std::string_view piece);
    core::Failure endCell();
    // A NULL (a database's cell without a value).
    void addNull();
    // A cell that holds a number as such (a database's integer or real),
    // with the text a page shows for it.
    core::Failure addNumber(double value, std::string_view shownText);

    // What was counted so far, as a partial profile at `done` (0 to 1) of
    // the pass: counts, lengths, moments, and the values while they are all
    // in memory.
    core::ColumnProfile snapshot(double done) const;

    // After the last cell: one step of the merge, of at most `maxValues`
    // values. True once the profile is complete (result() holds it). No
    // cell may be given after the first step.
    core::Result<bool> finishStep(size_t maxValues);
    // The complete profile, once finishStep said so.
    const core::ColumnProfile& result() const;

private:
    struct Impl;
    explicit ColumnProfiler(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace bso::profile
