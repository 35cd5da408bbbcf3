// The whole-file search in force on a CsvFileSource: its run (CsvSearchRun)
// and its view, the rows it found so far in file order, paged by position.
// A page beyond the rows found waits until the search gets there or ends.
//
// A search of a sorted file keeps the sort order: it marks the rows it
// finds, one bit each, and its view is made from the sort order once it has
// ended (until then its pages wait). A file sorted while a search is in
// force turns the rows found so far into marks the same way.
#pragma once

#include "core/ITableSource.h"
#include "parsers/csv/index/CsvViewRows.h"
#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/source/CsvPageRows.h"
#include "parsers/csv/source/CsvSourceContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bso::parsers {

class CsvSortState;

class CsvSearchState {
public:
    CsvSearchState(const CsvSourceContext& context, CsvSortState& sorting) : context_(context), sorting_(sorting) {}

    bool inForce() const { return run_ != nullptr; }
    // Null when no search is in force.
    const CsvSearchRun::Progress* progress() const { return run_ ? &run_->progress() : nullptr; }

    // Puts `run` in force in place of any search before; Io when its view
    // cannot be made or read.
    core::Failure start(std::unique_ptr<CsvSearchRun> run);
    core::SearchProgress advance(uint64_t maxBytes);
    core::SearchProgress stop();
    void clear();
    // The file was sorted: the view follows the new order.
    core::Failure followSortOrder();

    // The row count once the search has ended.
    std::optional<int64_t> rowCount() const;
    core::IndexReadiness readiness(uint64_t firstRow, int rowCount) const;
    core::Result<CsvPageRows> pageRows(uint64_t first, int pageRows);

private:
    core::SearchProgress currentProgress(core::Failure failure) const;
    // The view as marks, once; then, when the run has ended, the view.
    core::Failure markFoundRows();
    // The view: the marked rows in the sort order.
    core::Failure buildOrderedView();
    void mark(int64_t row)
    {
        marks_[static_cast<size_t>(row) / 64] |= uint64_t(1) << (static_cast<size_t>(row) % 64);
    }
    bool isMarked(int64_t row) const
    {
        return (marks_[static_cast<size_t>(row) / 64] >> (static_cast<size_t>(row) % 64)) & 1u;
    }

    CsvSourceContext context_;
    CsvSortState& sorting_;
    std::unique_ptr<CsvSearchRun> run_;
    std::unique_ptr<CsvViewRows> view_;
    // Set while the search keeps the sort order.
    bool ordered_ = false;
    bool orderedViewReady_ = false;
    std::vector<uint64_t> marks_;
};

} // namespace bso::parsers
