/*
 * A timer polls the shared percentage and calls back only when it differs from the last one seen.
 */
#include "session/SortProgress.h"

#include <QTimer>

namespace bso::session {

SortProgress::SortProgress(QObject* owner, std::function<void(int)> report)
    : timer_(new QTimer(owner))
    , report_(std::move(report))
{
    timer_->setInterval(kIntervalMs);
    QObject::connect(timer_, &QTimer::timeout, owner, [this] { poll(); });
}

void SortProgress::start(std::shared_ptr<std::atomic<int>> percent)
{
    percent_ = std::move(percent);
    // Unknown also reads as -1, so nothing is reported until a first real percentage is there.
    shown_ = -1;
    timer_->start();
}

void SortProgress::stop() { timer_->stop(); }

void SortProgress::poll()
{
    const int percent = percent_ ? percent_->load() : -1;
    if (percent == shown_)
        return;
    shown_ = percent;
    report_(percent);
}

} // namespace bso::session
