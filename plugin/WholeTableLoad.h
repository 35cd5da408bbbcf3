// The load of a file the view session does not page: it is parsed whole on
// the session's parse worker and shown at once. This is its state, each
// transition by name; the paged view's state is the session's.
#pragma once

#include "contract/ViewerAutomation.h"
#include "core/TableRecords.h"

#include <cstdint>
#include <optional>

namespace bso::plugin {

class WholeTableLoad {
public:
    void reset()
    {
        phase_ = Phase::None;
        total_.reset();
    }
    void start() { phase_ = Phase::Parsing; }
    void fail() { phase_ = Phase::Failed; }
    // The table is on screen: its rows, unless the parser cut it, then the
    // total it counted (unknown when it could not count the rest).
    void show(const core::TableData& table)
    {
        phase_ = Phase::Shown;
        if (!table.truncated)
            total_ = static_cast<int64_t>(table.rows.size());
        else if (table.totalRows != 0)
            total_ = static_cast<int64_t>(table.totalRows);
    }

    const std::optional<int64_t>& total() const { return total_; }

    // What the automation surface reports while no paged view is open.
    void describe(vantor::ViewerState& state) const
    {
        const bool shown = phase_ == Phase::Shown;
        state.view = shown ? vantor::ViewKind::Whole : vantor::ViewKind::None;
        state.activity = activityOf(phase_);
        if (shown) {
            state.page = 1;
            state.pages = 1;
        }
        state.total = total_;
    }

private:
    enum class Phase { None, Parsing, Shown, Failed };

    static vantor::ViewActivity activityOf(Phase phase)
    {
        switch (phase) {
        case Phase::None:
            return vantor::ViewActivity::Idle;
        case Phase::Parsing:
            return vantor::ViewActivity::Opening;
        case Phase::Shown:
            return vantor::ViewActivity::Ready;
        case Phase::Failed:
            return vantor::ViewActivity::Failed;
        }
        return vantor::ViewActivity::Idle;
    }

    Phase phase_ = Phase::None;
    std::optional<int64_t> total_;
};

} // namespace bso::plugin
