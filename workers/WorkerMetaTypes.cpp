#include "workers/WorkerMetaTypes.h"

namespace bso::workers {

void registerWorkerMetatypes()
{
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<const core::PageResult>>("std::shared_ptr<const bso::core::PageResult>");
        qRegisterMetaType<std::shared_ptr<const core::SearchProgress>>(
            "std::shared_ptr<const bso::core::SearchProgress>");
        qRegisterMetaType<std::shared_ptr<const core::CellContent>>("std::shared_ptr<const bso::core::CellContent>");
        qRegisterMetaType<std::shared_ptr<const core::ColumnProfile>>(
            "std::shared_ptr<const bso::core::ColumnProfile>");
        qRegisterMetaType<core::FailureKind>("bso::core::FailureKind");
        qRegisterMetaType<std::vector<core::ColumnMeta>>("std::vector<bso::core::ColumnMeta>");
        qRegisterMetaType<std::vector<core::SourceFact>>("std::vector<bso::core::SourceFact>");
        qRegisterMetaType<core::PageToken>("bso::core::PageToken");
        qRegisterMetaType<core::ReadingChange>("bso::core::ReadingChange");
        qRegisterMetaType<std::vector<std::pair<int, core::RefetchKey>>>(
            "std::vector<std::pair<int, bso::core::RefetchKey>>");
        qRegisterMetaType<std::vector<std::pair<int, core::RefetchResult>>>(
            "std::vector<std::pair<int, bso::core::RefetchResult>>");
        qRegisterMetaType<SourceOpenDescriptor>("bso::workers::SourceOpenDescriptor");
        // The slots spell their generations "uint64_t" (and a sort column
        // "size_t"). Qt knows the underlying integer types but not these
        // names, and a queued invocation by name looks its argument types
        // up by name: without the aliases every such invocation is refused.
        qRegisterMetaType<uint64_t>("uint64_t");
        qRegisterMetaType<size_t>("size_t");
        return true;
    }();
    (void)registered;
}

} // namespace bso::workers
