// How far the running sort has got, as the view shows it. The source worker
// only writes a percentage to an atomic; a timer on the widget thread reads
// it every tick and reports it when it has changed, so that a fast sort
// costs no signal per step.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace bso::session {

class SortProgress {
public:
    // `report` gets each new percentage, or -1 while it is unknown; the
    // timer is a child of `owner`.
    SortProgress(QObject* owner, std::function<void(int)> report);

    // Follows a new sort's `percent` from unknown on.
    void start(std::shared_ptr<std::atomic<int>> percent);
    void stop();

private:
    static constexpr int kIntervalMs = 100;

    void poll();

    QTimer* timer_ = nullptr;
    std::function<void(int)> report_;
    std::shared_ptr<std::atomic<int>> percent_;
    int shown_ = -1;
};

} // namespace bso::session
