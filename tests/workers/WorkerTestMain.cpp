// GoogleTest entry point for the worker tests: they need a running Qt event
// loop on the main thread, which plays the widget thread's part.
#include "core/TableRecords.h"
#include "workers/WorkerMetaTypes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__) && defined(BSO_TSAN_SUPPRESSIONS)
// ThreadSanitizer asks for its default options before main runs; options
// given in TSAN_OPTIONS are applied on top of these.
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" BSO_TSAN_SUPPRESSIONS;
}
#endif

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
