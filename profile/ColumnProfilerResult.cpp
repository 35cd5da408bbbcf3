// Making the profile: the partial one a snapshot shows while cells come,
// and the complete one the merge and its walk make in steps.
#include "profile/ColumnProfiler.h"

#include "profile/ProfilerState.h"
#include "profile/ValueOrder.h"

#include <algorithm>

namespace bso::profile {

namespace {

// A snapshot puts ties among the most common texts in the natural order
// only while the table is this small; beyond, by bytes (the complete
// profile always uses the natural order), as it is asked for several times
// a second.
constexpr size_t kSnapshotCollatedValues = 4096;
// What each run's reader takes from the file at a time: at most the large
// size, at least the small one, else the budget shared among the runs.
constexpr size_t kLargeMergeBuffer = size_t(1) << 20;
constexpr size_t kSmallMergeBuffer = size_t(4) << 10;

int byBytes(const TopCandidate& a, const TopCandidate& b)
{
    const int order = a.text.compare(b.text);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int byNumber(const TopCandidate& a, const TopCandidate& b)
{
    return compareValues(orderPrefix(true, a.number, a.text), a.text, orderPrefix(true, b.number, b.text), b.text);
}

} // namespace

core::ProfileKind ColumnProfiler::Impl::kind() const
{
    if (numeric())
        return core::ProfileKind::Number;
    return dates.isDates() ? core::ProfileKind::Date : core::ProfileKind::Text;
}

TopValues::TieOrder ColumnProfiler::Impl::tieOrder(bool collate) const
{
    if (numeric())
        return byNumber;
    platform::TextCollation* natural = collation.get();
    if (kind() != core::ProfileKind::Text || !natural || !collate)
        return byBytes;
    return [natural](const TopCandidate& a, const TopCandidate& b) {
        const int order = natural->compare(a.text, b.text);
        return order != 0 ? order : byBytes(a, b);
    };
}

void ColumnProfiler::Impl::fillStreamed(core::ColumnProfile& profile) const
{
    profile.kind = kind();
    profile.rows = counts.rows;
    profile.empty = counts.empty;
    profile.nulls = counts.nulls;
    switch (profile.kind) {
    case core::ProfileKind::Number:
        profile.numbers = moments.count();
        profile.notNumbers = counts.notNumbers;
        moments.fill(profile);
        break;
    case core::ProfileKind::Date:
        profile.numbers = dates.dates();
        profile.notNumbers = dates.notDates();
        profile.first = dateBounds.first();
        profile.last = dateBounds.last();
        break;
    case core::ProfileKind::Text:
        profile.minLength = counts.minLength;
        profile.maxLength = counts.maxLength;
        profile.first = textBounds.first();
        profile.last = textBounds.last();
        break;
    }
}

core::ColumnProfile ColumnProfiler::snapshot(double done) const
{
    const Impl& state = *impl_;
    if (state.phase == Impl::Phase::Done)
        return state.result;
    core::ColumnProfile profile;
    profile.done = std::clamp(done, 0.0, 1.0);
    state.fillStreamed(profile);
    // The values are known only while they all are in the table.
    if (state.runs || state.broken.failed())
        return profile;
    const ValueTable& table = state.table;
    TopValues top(core::ColumnProfile::kTopValues, state.tieOrder(table.size() <= kSnapshotCollatedValues));
    uint64_t values = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const ValueTable::Entry& entry = table.entry(i);
        values += entry.count;
        top.offer({shownText(entry.view(), state.options.maxValueBytes), entry.count, entry.number});
    }
    profile.distinct = table.size();
    profile.top = top.take();
    for (const core::ProfileValue& value : profile.top)
        values -= value.count;
    profile.other = values;
    return profile;
}

core::Failure ColumnProfiler::Impl::startMerge()
{
    phase = Phase::Merging;
    std::vector<std::unique_ptr<ValueCursor>> cursors;
    const size_t runCount = runs ? runs->runCount() : 0;
    const uint64_t share = options.budgetBytes / (runCount + 1);
    const size_t buffer = static_cast<size_t>(std::clamp<uint64_t>(share, kSmallMergeBuffer, kLargeMergeBuffer));
    for (size_t run = 0; run < runCount; ++run)
        cursors.push_back(runs->reader(run, buffer));
    if (table.size() > 0)
        cursors.push_back(tableCursor(table, table.sortedOrder(numeric())));
    merge = std::make_unique<ValueMerge>(std::move(cursors), numeric());
    ValueWalk::Setup setup;
    setup.kind = kind();
    setup.tieOrder = tieOrder(true);
    setup.numbers = moments.count();
    setup.min = moments.min();
    setup.max = moments.max();
    setup.maxValueBytes = options.maxValueBytes;
    walk = std::make_unique<ValueWalk>(std::move(setup));
    return {};
}

core::Result<bool> ColumnProfiler::finishStep(size_t maxValues)
{
    Impl& state = *impl_;
    if (state.broken.failed())
        return state.broken;
    if (state.phase == Impl::Phase::Done)
        return true;
    if (state.phase == Impl::Phase::Taking) {
        if (core::Failure failed = state.startMerge(); failed.failed())
            return state.breakWith(std::move(failed));
    }
    ValueRecord record;
    for (size_t step = 0; step < std::max<size_t>(maxValues, 1); ++step) {
        core::Result<bool> more = state.merge->next(record);
        if (!more)
            return state.breakWith(more.failure());
        if (!more.value()) {
            state.result = {};
            state.fillStreamed(state.result);
            state.walk->finish(state.result);
            state.result.complete = true;
            state.result.done = 1;
            state.phase = Impl::Phase::Done;
            state.walk.reset();
            state.merge.reset();
            state.runs.reset();
            state.table.release();
            return true;
        }
        state.walk->add(record);
    }
    return false;
}

const core::ColumnProfile& ColumnProfiler::result() const
{
    return impl_->result;
}

} // namespace bso::profile
