// Counts the rows of the current table on a thread of its own, with a row
// counter of the table's format, so that a slow count never delays page
// reads. The view generation is shared with the viewer; a count for an older
// view stops at the counter's next poll and reports nothing.
#pragma once

#include "core/FormatDescriptor.h"
#include "core/IRowCounter.h"
#include "core/CancelToken.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace bso::workers {

class CountWorker : public QObject {
    Q_OBJECT
public:
    // A null counter is replaced by a fresh one holding 1.
    explicit CountWorker(std::shared_ptr<std::atomic<uint64_t>> viewGen, QObject* parent = nullptr);
    ~CountWorker() override;

    std::shared_ptr<std::atomic<uint64_t>> viewGen() const { return viewGen_; }
    std::shared_ptr<core::CancelToken> cancelToken() const { return cancel_; }

    // Called directly from the widget thread: it triggers the token, which
    // locks.
    void interrupt();

    // The counters of one format; set it before the worker's thread starts.
    // Without it, each count uses the counter of the registry's format for
    // the path's extension.
    void setCounterFactory(core::RowCounterFactory factory);

    // Observation points for instrumentation; set them before the worker's
    // thread starts. The progress hook runs in every poll of the count and
    // cancels it by throwing; the interrupt hook runs when the count is
    // ready and before it runs; the finish hook runs after the count, before
    // the staleness test of the signal.
    void setProgressHook(std::function<void()> hook);
    void setInterruptHook(std::function<void()> hook);
    void setFinishHook(std::function<void()> hook);

signals:
    void countCompleted(uint64_t viewGen, bool ok, const QString& error, qlonglong total);

public slots:
    void count(uint64_t viewGen, const QString& path, const QString& tableName);
    void shutdown();

private:
    bool isViewStale(uint64_t viewGen) const;
    // Null when no counter exists for the path's format.
    core::IRowCounter* counterFor(const std::string& path);

    std::shared_ptr<std::atomic<uint64_t>> viewGen_;
    std::shared_ptr<core::CancelToken> cancel_;
    core::RowCounterFactory counterFactory_;
    std::unique_ptr<core::IRowCounter> counter_;
    std::function<void()> progressHook_;
    std::function<void()> interruptHook_;
    std::function<void()> finishHook_;
};

} // namespace bso::workers
