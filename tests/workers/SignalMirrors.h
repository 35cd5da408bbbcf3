// Main-thread mirrors of the workers' signals. A QSignalSpy connects directly
// and would record on the worker's thread; the mirrors receive the signals
// the way the viewer does (automatic, hence queued, connections) and re-emit
// them on the main thread, where the spies watch them.
#pragma once

#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"
#include "workers/TableWorker.h"
#include "workers/WorkerMetaTypes.h"

#include <QObject>

namespace bso::workers::test {

// Relays worker signals to the thread a test runs on, with one relay class per worker type. Each
// constructor links worker signals straight to signals of the same name, so no slot and no stored
// state lies between them. A test builds the relay, attaches its spies to it and only then posts
// the work they watch, since a signal emitted earlier would be missed. Delivery needs the test's
// thread to process events, which is why tests wait for a count before they read a spy.
class SourceSignals : public QObject {
    Q_OBJECT
public:
    explicit SourceSignals(SourceWorker* worker)
    {
        // An automatic connection compares threads when the signal is emitted, not here, so
        // linking may come before the worker changes threads.
        connect(worker, &SourceWorker::openCompleted, this, &SourceSignals::openCompleted);
        connect(worker, &SourceWorker::pageReady, this, &SourceSignals::pageReady);
        connect(worker, &SourceWorker::sortCompleted, this, &SourceSignals::sortCompleted);
        connect(worker, &SourceWorker::refetchRowsCompleted, this, &SourceSignals::refetchRowsCompleted);
        connect(worker, &SourceWorker::indexProgress, this, &SourceSignals::indexProgress);
        connect(worker, &SourceWorker::searchProgress, this, &SourceSignals::searchProgress);
        connect(worker, &SourceWorker::cellRead, this, &SourceSignals::cellRead);
        connect(worker, &SourceWorker::saveProgress, this, &SourceSignals::saveProgress);
    }

signals:
    // Spies hand arguments out by position: ok is 2, error 3, columns 4 and canSort 5. The tests'
    // reads would still compile after a change of order.
    void openCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error,
                       const std::vector<bso::core::ColumnMeta>& columns, bool canSort,
                       const std::vector<bso::core::SourceFact>& readingFacts);
    void pageReady(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const bso::core::PageResult> result);
    void sortCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error, qlonglong total);
    // The int in each pair is the number the caller put beside its key, so keys sent under 10 and
    // 11 come back under 10 and 11.
    void refetchRowsCompleted(uint64_t viewGen, uint64_t copyRequestId,
                              const std::vector<std::pair<int,bso::core::RefetchResult>>& results);
    void indexProgress(uint64_t viewGen, qlonglong totalRows, bool isComplete, const QString& error);
    void searchProgress(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const bso::core::SearchProgress> progress);
    void cellRead(uint64_t viewGen, uint64_t requestId, std::shared_ptr<const bso::core::CellContent> cell);
    void saveProgress(uint64_t viewGen, uint64_t saveId, qlonglong rows, qlonglong total, bool complete,
                      bso::core::FailureKind failure, const QString& error);
};

class CountSignals : public QObject {
    Q_OBJECT
public:
    explicit CountSignals(CountWorker* worker)
    {
        connect(worker, &CountWorker::countCompleted, this, &CountSignals::countCompleted);
    }

signals:
    void countCompleted(uint64_t viewGen, bool ok, const QString& error, qlonglong total);
};

class ParseSignals : public QObject {
    Q_OBJECT
public:
    explicit ParseSignals(TableWorker* worker)
    {
        connect(worker, &TableWorker::parseCompleted, this, &ParseSignals::parseCompleted);
    }

signals:
    void parseCompleted(std::shared_ptr<const bso::core::TableParseResult> result, const QString& tableName,
                        int generation);
};

} // namespace bso::workers::test
