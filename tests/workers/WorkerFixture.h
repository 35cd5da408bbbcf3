// Shared set-up of the worker tests: generation counters, hosted workers that
// are ended and counted after every test, slot invocation by name exactly as
// the viewer does it, and a wait that keeps the main event loop running.
#pragma once

#include "SignalMirrors.h"
#include "WorkerHost.h"

#include "workers/SourceOpenDescriptor.h"
#include "workers/WorkerMetaTypes.h"

#include <QMetaObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

// The worker tests' form of QTRY_VERIFY: runs the event loop until the
// condition holds and fails the test when it does not within the limit.
#define WAIT_UNTIL(condition)                                                                        \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 30000))                \
        << "timed out waiting for " #condition

namespace bso::workers::test {

using Counter = std::shared_ptr<std::atomic<uint64_t>>;

class WorkerFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto& host : hosts)
            host->requestShutdown();
        for (auto& host : hosts)
            EXPECT_TRUE(host->waitUntilGone());
        EXPECT_EQ(liveWorkerObjects(), 0);
    }

    WorkerHost& host(QObject* worker)
    {
        hosts.push_back(std::make_unique<WorkerHost>(worker));
        return *hosts.back();
    }

    Counter viewGen = std::make_shared<std::atomic<uint64_t>>(1);
    Counter opGen = std::make_shared<std::atomic<uint64_t>>(1);
    std::vector<std::unique_ptr<WorkerHost>> hosts;
};

// Queued invocations by slot name, with the argument type names the
// meta-objects declare.
inline void invokeOpenDescriptor(QObject* worker, uint64_t viewGen, uint64_t opGen, const SourceOpenDescriptor& desc)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, "openDescriptor", Qt::QueuedConnection, Q_ARG(uint64_t, viewGen),
                                          Q_ARG(uint64_t, opGen), Q_ARG(bso::workers::SourceOpenDescriptor, desc)));
}

inline void invokeOpen(QObject* worker, uint64_t viewGen, uint64_t opGen, const QString& path, const QString& table)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, "open", Qt::QueuedConnection, Q_ARG(uint64_t, viewGen),
                                          Q_ARG(uint64_t, opGen), Q_ARG(QString, path), Q_ARG(QString, table)));
}

inline void invokeFirst(QObject* worker, uint64_t viewGen, uint64_t opGen, int pageSize)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, "first", Qt::QueuedConnection, Q_ARG(uint64_t, viewGen),
                                          Q_ARG(uint64_t, opGen), Q_ARG(int, pageSize)));
}

inline void invokeStep(QObject* worker, const char* slot, uint64_t viewGen, uint64_t opGen,
                       const core::PageToken& token, int pageSize)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection, Q_ARG(uint64_t, viewGen),
                                          Q_ARG(uint64_t, opGen), Q_ARG(bso::core::PageToken, token),
                                          Q_ARG(int, pageSize)));
}

inline void invokeLast(QObject* worker, uint64_t viewGen, uint64_t opGen, int pageSize, qlonglong knownTotal)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, "last", Qt::QueuedConnection, Q_ARG(uint64_t, viewGen),
                                          Q_ARG(uint64_t, opGen), Q_ARG(int, pageSize),
                                          Q_ARG(qlonglong, knownTotal)));
}

inline void invokeRefetchRows(QObject* worker, uint64_t viewGen, uint64_t copyRequestId, const RowKeyList& keys)
{
    // Q_ARG cannot take a type with a comma in it; this is what it expands to.
    ASSERT_TRUE(QMetaObject::invokeMethod(
        worker, "refetchRows", Qt::QueuedConnection, Q_ARG(uint64_t, viewGen), Q_ARG(uint64_t, copyRequestId),
        QArgument<RowKeyList>("std::vector<std::pair<int,bso::core::RefetchKey>>", keys)));
}

inline void invokeCount(QObject* worker, uint64_t viewGen, const QString& path, const QString& table)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(worker, "count", Qt::QueuedConnection, Q_ARG(uint64_t, viewGen),
                                          Q_ARG(QString, path), Q_ARG(QString, table)));
}

// The viewer posts a sort as a function object that runs on the worker's thread.
inline void postSort(SourceWorker* worker, uint64_t viewGen, uint64_t opGen, size_t column, bool ascending)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(
        worker, [=] { worker->sort(viewGen, opGen, column, ascending, bso::core::TextOrder::Natural); },
        Qt::QueuedConnection));
}

// The registry's format for the path's extension reads the file.
inline SourceOpenDescriptor csvDescriptor(const QString& path)
{
    SourceOpenDescriptor desc;
    desc.path = path;
    return desc;
}

// Arguments of recorded signals.
inline std::shared_ptr<const core::PageResult> pageAt(const QSignalSpy& spy, qsizetype i)
{
    return spy.at(i).at(2).value<std::shared_ptr<const core::PageResult>>();
}

inline core::PageToken tokenAt(int64_t rowOffset)
{
    core::PageToken token;
    token.rowOffset = rowOffset;
    token.valid = true;
    return token;
}

} // namespace bso::workers::test
