// The view's state, read from the request in flight, and the one place it
// changes. What the widgets show of it follows from the state: a view is
// busy while a request is in flight (and once its source is lost, so that
// paging stays off), and sorts while a sort is; enter() reports both when
// they change, so no transition has to remember to.
#include "session/SortProgress.h"
#include "session/ViewSession.h"
#include "session/ViewWorkers.h"

namespace bso::session {

namespace {

using State = ViewSession::State;

struct StateOf {
    State operator()(const request::Closed&) const { return State::Idle; }
    State operator()(const request::Open&) const { return State::Opening; }
    State operator()(const request::FirstPage&) const { return State::FirstPage; }
    State operator()(const request::Quiet&) const { return State::Ready; }
    State operator()(const request::PageMove&) const { return State::Paging; }
    State operator()(const request::LastPageWhenCounted&) const { return State::Paging; }
    State operator()(const request::Sort&) const { return State::Sorting; }
    State operator()(const request::SearchPage&) const { return State::Searching; }
    State operator()(const request::Recovery&) const { return State::Recovering; }
    State operator()(const request::Failed&) const { return State::Failed; }
    State operator()(const request::Unusable&) const { return State::Unusable; }
};

bool isBusy(State state)
{
    switch (state) {
    case State::Idle:
    case State::Ready:
    case State::Failed:
        return false;
    case State::Opening:
    case State::FirstPage:
    case State::Paging:
    case State::Sorting:
    case State::Searching:
    case State::Recovering:
    case State::Unusable:
        return true;
    }
    return false;
}

} // namespace

ViewSession::State ViewSession::state() const { return std::visit(StateOf{}, request_); }

bool ViewSession::isPaged() const
{
    const State now = state();
    return now != State::Idle && now != State::Failed;
}

void ViewSession::enter(Request next)
{
    const State before = state();
    // Every sort asked for starts its progress over, also one that replaces
    // the sort in flight.
    const bool newSort = std::holds_alternative<request::Sort>(next);
    request_ = std::move(next);
    const State after = state();
    const bool sorting = after == State::Sorting;
    if (newSort)
        sortProgress_->start(workers_->sortPercent());
    else if (!sorting)
        sortProgress_->stop();

    if (after != before)
        emit stateChanged(after);
    if (newSort || (before == State::Sorting) != sorting)
        emit sortingChanged(sorting);
    if (isBusy(before) != isBusy(after))
        emit busyChanged(isBusy(after));
    // A change of reading during a sort is acted on once the view settles.
    if (after == State::Ready && before != State::Ready && rereadPending_)
        QMetaObject::invokeMethod(this, [this] { rereadAfterReadingChange(); }, Qt::QueuedConnection);
}

bool ViewSession::isCurrent(uint64_t viewGen) const { return workers_->isCurrent(viewGen); }

bool ViewSession::isCurrent(uint64_t viewGen, uint64_t opGen) const { return workers_->isCurrent(viewGen, opGen); }

} // namespace bso::session
