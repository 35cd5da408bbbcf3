// The state behind ColumnProfiler (profile/ColumnProfiler.h), shared by
// its two halves: taking cells in (ColumnProfiler.cpp) and making the
// profile (ColumnProfilerResult.cpp). Private to the profiler.
#pragma once

#include "core/ColumnProfile.h"
#include "platform/TextCollation.h"
#include "profile/CellInput.h"
#include "profile/ColumnMoments.h"
#include "profile/ColumnProfiler.h"
#include "profile/DateSample.h"
#include "profile/TopValues.h"
#include "profile/ValueBounds.h"
#include "profile/ValueMerge.h"
#include "profile/ValueRuns.h"
#include "profile/ValueTable.h"
#include "profile/ValueWalk.h"

#include <memory>
#include <optional>

namespace bso::profile {

// The counts of cells of every kind, and the values' lengths.
struct CellCounts {
    uint64_t rows = 0;
    uint64_t empty = 0;
    uint64_t nulls = 0;
    // Cells of a number column that hold no finite number.
    uint64_t notNumbers = 0;
    std::optional<uint64_t> minLength;
    std::optional<uint64_t> maxLength;

    void addLength(uint64_t length)
    {
        if (!minLength || length < *minLength)
            minLength = length;
        if (!maxLength || length > *maxLength)
            maxLength = length;
    }
};

struct ColumnProfiler::Impl {
    enum class Phase { Taking, Merging, Done };

    Impl(const Options& options, std::unique_ptr<platform::TextCollation> collation);

    bool numeric() const { return options.kind == core::ProfileKind::Number; }
    core::ProfileKind kind() const;
    // A cell's value, its number given (a database's number) or not.
    core::Failure addValue(std::string_view value, const double* given);
    // Adds a value not in the table, first writing a run when it would
    // cross the budget.
    core::Result<ValueTable::Entry*> insert(std::string_view value, uint64_t hash, const double* given);
    core::Failure writeRun();
    // A failure that ends the profiler's use; later calls answer it again.
    core::Failure breakWith(core::Failure failure);
    // The counts, moments, lengths and bounds into `profile`.
    void fillStreamed(core::ColumnProfile& profile) const;
    // The order of ties among the most common values.
    TopValues::TieOrder tieOrder(bool collate) const;
    core::Failure startMerge();

    Options options;
    std::unique_ptr<platform::TextCollation> collation;
    CellInput cell;
    CellCounts counts;
    DateSample dates;
    ColumnMoments moments;
    // Text: first and last value in the text order; dates by bytes.
    ValueBounds textBounds;
    ValueBounds dateBounds;
    ValueTable table;
    std::unique_ptr<RunFile> runs;
    std::unique_ptr<ValueMerge> merge;
    std::unique_ptr<ValueWalk> walk;
    Phase phase = Phase::Taking;
    core::Failure broken;
    core::ColumnProfile result;
};

} // namespace bso::profile
