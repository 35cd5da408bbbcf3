// Counts the rows of the current SQLite table on a thread and a read-only
// connection of its own, so that a slow count never delays page reads. The
// view generation is shared with the viewer; a count for an older view stops
// within 1000 SQLite instructions and reports nothing.
#pragma once

#include "parsers/sqlite/InterruptHandle.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct sqlite3;

namespace bso::workers {

class CountWorker : public QObject {
    Q_OBJECT
public:
    // A null counter is replaced by a fresh one holding 1.
    explicit CountWorker(std::shared_ptr<std::atomic<uint64_t>> viewGen, QObject* parent = nullptr);
    ~CountWorker() override;

    std::shared_ptr<std::atomic<uint64_t>> viewGen() const { return viewGen_; }
    std::shared_ptr<parsers::InterruptHandle> interruptHandle() const { return interruptHandle_; }

    // Called directly from the widget thread: the handle locks.
    void interrupt();

    // Observation points for instrumentation; set them before the worker's
    // thread starts. The progress hook runs in every progress callback and
    // cancels the count by throwing; the interrupt hook runs after the count
    // statement is prepared and before it is stepped; the finish hook runs
    // after the count, before the staleness test of the signal.
    void setProgressHook(std::function<void()> hook);
    void setInterruptHook(std::function<void()> hook);
    void setFinishHook(std::function<void()> hook);

signals:
    void countCompleted(uint64_t viewGen, bool ok, const QString& error, qlonglong total);

public slots:
    void count(uint64_t viewGen, const QString& path, const QString& tableName);
    void shutdown();

private:
    struct CountOutcome;

    bool isViewStale(uint64_t viewGen) const;
    CountOutcome runCount(const std::string& sql);
    void closeDb();

    std::shared_ptr<std::atomic<uint64_t>> viewGen_;
    std::shared_ptr<parsers::InterruptHandle> interruptHandle_;
    sqlite3* db = nullptr;
    std::function<void()> progressHook_;
    std::function<void()> interruptHook_;
    std::function<void()> finishHook_;
};

} // namespace bso::workers
