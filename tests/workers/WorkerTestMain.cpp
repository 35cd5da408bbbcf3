// GoogleTest entry point for the worker tests: they need a running Qt event
// loop on the main thread, which plays the widget thread's part.
#include "core/TableRecords.h"
#include "workers/WorkerMetaTypes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // What the viewer registers at start-up, before any worker exists.
    qRegisterMetaType<std::shared_ptr<const bso::core::TableParseResult>>(
        "std::shared_ptr<const bso::core::TableParseResult>");
    bso::workers::registerWorkerMetatypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
