// What the parts of a CsvFileSource share: the opened file, the record
// index, the reading settled for the file (its dialect and columns) and the
// cancel check. Each is owned by the source or one of its parts and only
// referred to here; a part keeps the context for its own life, which is the
// source's. The cancel check is the source's one function, polled by every
// part through this reference, so that how cancellation reaches the source
// is decided in one place.
#pragma once

#include "core/TableRecords.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/source/CsvOpenedFile.h"
#include "parsers/csv/text/CsvDialect.h"

#include <functional>
#include <vector>

namespace bso::parsers {

struct CsvSourceContext {
    CsvOpenedFile& file;
    CsvRecordIndex& index;
    const CsvDialect& dialect;
    const std::vector<core::ColumnMeta>& columns;
    const std::function<bool()>& cancelCheck;

    bool cancelled() const { return cancelCheck && cancelCheck(); }
};

} // namespace bso::parsers
