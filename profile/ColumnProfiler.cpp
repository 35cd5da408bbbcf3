// Taking the cells in. The hot path is endCell on a value already counted:
// one hash, one probe, and the count, number and date flag of its entry.
// Only a value new to the table pays for its number's parse, its date check
// and its place among the first and last texts.
#include "profile/ColumnProfiler.h"

#include "core/CellNumber.h"
#include "profile/IsoDate.h"
#include "profile/ProfilerState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace bso::profile {

namespace {

// The table's arena grows by a sixteenth of the budget, within these (the
// largest a few huge pages).
constexpr uint64_t kSmallestChunk = uint64_t(4) << 10;
constexpr uint64_t kLargestChunk = uint64_t(4) << 20;
constexpr uint64_t kChunksInBudget = 16;

bool countsLength(const ColumnProfiler::Options& options)
{
    return options.kind != core::ProfileKind::Number;
}

size_t chunkFor(const ColumnProfiler::Options& options)
{
    return static_cast<size_t>(std::clamp(options.budgetBytes / kChunksInBudget, kSmallestChunk, kLargestChunk));
}

} // namespace

ColumnProfiler::Impl::Impl(const Options& options, std::unique_ptr<platform::TextCollation> collation)
    : options(options), collation(std::move(collation)), cell(options.maxValueBytes, countsLength(options)),
      dates(kDateSampleCells, options.kind != core::ProfileKind::Number), textBounds(this->collation.get()),
      dateBounds(nullptr), table(chunkFor(options))
{
}

ColumnProfiler::ColumnProfiler(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ColumnProfiler::~ColumnProfiler() = default;

ColumnProfiler::Options ColumnProfiler::optionsFor(const core::ColumnMeta& column, core::TextOrder text)
{
    Options options;
    const bool number = column.type == core::ColumnType::Integer || column.type == core::ColumnType::Float;
    options.kind = number ? core::ProfileKind::Number : core::ProfileKind::Text;
    options.decimalComma = column.decimalComma;
    options.textOrder = text;
    return options;
}

core::Result<std::unique_ptr<ColumnProfiler>> ColumnProfiler::create(const Options& options)
{
    if (options.maxValueBytes < kMinValueBytes)
        return core::Failure{core::FailureKind::InvalidInput,
                             "A column profile keeps at least " + std::to_string(kMinValueBytes) + " bytes of a value"};
    std::unique_ptr<platform::TextCollation> collation;
    // Only text is ever put in the natural order.
    if (options.kind != core::ProfileKind::Number && options.textOrder == core::TextOrder::Natural) {
        auto opened = platform::TextCollation::open();
        if (!opened)
            return opened.failure();
        collation = std::move(opened.value());
    }
    return std::unique_ptr<ColumnProfiler>(new ColumnProfiler(std::make_unique<Impl>(options, std::move(collation))));
}

void ColumnProfiler::appendText(std::string_view piece)
{
    if (impl_->phase == Impl::Phase::Taking && !impl_->broken.failed())
        impl_->cell.append(piece);
}

core::Failure ColumnProfiler::endCell()
{
    Impl& state = *impl_;
    if (state.broken.failed()) {
        state.cell.reset();
        return state.broken;
    }
    if (state.phase != Impl::Phase::Taking)
        return {core::FailureKind::InvalidInput, "The column profile takes no more cells once it is being finished"};
    if (state.cell.empty()) {
        ++state.counts.rows;
        ++state.counts.empty;
        return {};
    }
    const std::string_view value = state.cell.finish();
    core::Failure failure = state.addValue(value, nullptr);
    state.cell.reset();
    return failure;
}

void ColumnProfiler::addNull()
{
    if (impl_->phase != Impl::Phase::Taking || impl_->broken.failed())
        return;
    ++impl_->counts.rows;
    ++impl_->counts.nulls;
}

core::Failure ColumnProfiler::addNumber(double value, std::string_view shownText)
{
    Impl& state = *impl_;
    if (state.broken.failed() || state.phase != Impl::Phase::Taking || !state.numeric() || shownText.empty()) {
        // A text column takes the number as the text it shows.
        appendText(shownText);
        return endCell();
    }
    state.cell.append(shownText);
    const std::string_view text = state.cell.finish();
    core::Failure failure = state.addValue(text, &value);
    state.cell.reset();
    return failure;
}

core::Failure ColumnProfiler::Impl::addValue(std::string_view value, const double* given)
{
    ++counts.rows;
    const uint64_t hash = hashValue(value);
    ValueTable::Entry* entry = table.find(value, hash);
    if (!entry) {
        core::Result<ValueTable::Entry*> inserted = insert(value, hash, given);
        if (!inserted)
            return inserted.failure();
        entry = inserted.value();
    }
    ++entry->count;
    // A long cell's length is its own; a short one's is its value's.
    if (countsLength(options))
        counts.addLength(cell.isLong() ? cell.length() : entry->length);
    if (numeric()) {
        if (std::isfinite(entry->number))
            moments.add(entry->number);
        else
            ++counts.notNumbers;
        return {};
    }
    dates.add((entry->flags & ValueTable::kDate) != 0);
    return {};
}

core::Result<ValueTable::Entry*> ColumnProfiler::Impl::insert(std::string_view value, uint64_t hash,
                                                               const double* given)
{
    const bool full = table.size() >= ValueTable::kMaxEntries ||
                      table.bytesAfterInsert(value.size()) > options.budgetBytes;
    if (full && table.size() > 0) {
        if (core::Failure failed = writeRun(); failed.failed())
            return failed;
    }
    ValueTable::Entry& entry = table.insert(value, hash);
    if (numeric()) {
        constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
        entry.number = given ? *given : (cell.isLong() ? kNoNumber : core::cellNumber(value, options.decimalComma));
        return &entry;
    }
    entry.number = std::numeric_limits<double>::quiet_NaN();
    entry.length = static_cast<uint32_t>(std::min<uint64_t>(cell.length(), UINT32_MAX));
    if (dates.possible() && !cell.isLong() && readIsoDate(value)) {
        entry.flags |= ValueTable::kDate;
        dateBounds.offer(value);
    }
    // A column whose sample was all dates shows no first and last text.
    if (!dates.settled())
        textBounds.offer(shownText(value, options.maxValueBytes));
    return &entry;
}

core::Failure ColumnProfiler::Impl::writeRun()
{
    if (!runs) {
        core::Result<std::unique_ptr<RunFile>> made = RunFile::create();
        if (!made)
            return breakWith(made.failure());
        runs = std::move(made.value());
    }
    if (core::Failure failed = runs->write(table, table.sortedOrder(numeric())); failed.failed())
        return breakWith(std::move(failed));
    table.clear();
    return {};
}

core::Failure ColumnProfiler::Impl::breakWith(core::Failure failure)
{
    broken = core::asFailure(std::move(failure));
    // The merge reads the runs and the table: it goes first.
    walk.reset();
    merge.reset();
    runs.reset();
    table.release();
    return broken;
}

} // namespace bso::profile
