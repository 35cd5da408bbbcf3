// The value types that cross threads between the viewer and its workers, as
// Qt meta-types. Queued signals and queued slot invocations can only carry
// types registered here.
#pragma once

#include "core/ITableSource.h"
#include "core/TableRecords.h"
#include "workers/SourceOpenDescriptor.h"

#include <QMetaType>

#include <memory>
#include <utility>
#include <vector>

Q_DECLARE_METATYPE(std::shared_ptr<const bso::core::PageResult>)
Q_DECLARE_METATYPE(std::shared_ptr<const bso::core::SearchProgress>)
Q_DECLARE_METATYPE(std::shared_ptr<const bso::core::CellContent>)
Q_DECLARE_METATYPE(std::shared_ptr<const bso::core::ColumnProfile>)
Q_DECLARE_METATYPE(bso::core::FailureKind)
Q_DECLARE_METATYPE(std::shared_ptr<const bso::core::TableParseResult>)
Q_DECLARE_METATYPE(bso::core::PageToken)
Q_DECLARE_METATYPE(std::vector<bso::core::ColumnMeta>)
Q_DECLARE_METATYPE(std::vector<bso::core::SourceFact>)
Q_DECLARE_METATYPE(bso::core::ReadingChange)

namespace bso::workers {
// Row keys and refetch results by model row. Signals spell the full type out,
// so their meta-object names stay the standard ones.
using RowKeyList = std::vector<std::pair<int, core::RefetchKey>>;
using RowRefetchList = std::vector<std::pair<int, core::RefetchResult>>;
} // namespace bso::workers

Q_DECLARE_METATYPE(bso::workers::RowKeyList)
Q_DECLARE_METATYPE(bso::workers::RowRefetchList)

namespace bso::workers {

// Registers the worker types once per process; later calls return at once.
// The parse result pointer is registered by the viewer, not here.
void registerWorkerMetatypes();

} // namespace bso::workers
