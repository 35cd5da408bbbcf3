// How the record index finds the spans of a block's records again: the
// records-only scanner run from the block's start over the opened file, in
// pieces that grow from kFirstPieceBytes to a scan chunk, so that a page of
// short records reads little and a block of long ones few times. The
// source's cancel check stops it.
#pragma once

#include "core/Failure.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/text/CsvDialect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bso::parsers {

class CsvOpenedFile;

class CsvSpanFinder {
public:
    static constexpr uint64_t kFirstPieceBytes = 32 * 1024;

    CsvSpanFinder(CsvOpenedFile& file, const CsvDialect& dialect, const std::function<bool()>& cancelCheck)
        : file_(file), dialect_(dialect), cancelCheck_(cancelCheck)
    {
    }

    // See CsvRecordIndex::SpanFinder.
    core::Failure find(uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans);

private:
    CsvOpenedFile& file_;
    const CsvDialect& dialect_;
    const std::function<bool()>& cancelCheck_;
    std::string buffer_;
};

} // namespace bso::parsers
