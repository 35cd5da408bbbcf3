/*
 * Walks the file again from a known record start with a fresh scanner that reports only records,
 * appending spans until enough are found or the file ends. The start must be a record boundary,
 * since the scanner knows nothing of what came before.
 */
#include "parsers/csv/source/CsvSpanFinder.h"

#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/source/CsvOpenedFile.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"

#include <algorithm>

namespace bso::parsers {

core::Failure CsvSpanFinder::find(uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans)
{
    // Spans already in the vector are kept: 3 present and a count of 5 make 8.
    const size_t wanted = spans.size() + count;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [&spans, wanted](size_t, size_t recordStart, size_t recordEnd) {
        // The last piece can hold more records than asked for; the extra ones are ignored.
        if (spans.size() < wanted)
            spans.push_back({recordStart, recordEnd});
    };
    CsvEncodedRecordScanner walker(dialect_, std::move(callbacks));
    const uint64_t fileSize = file_.size();
    uint64_t offset = start;
    uint64_t piece = kFirstPieceBytes;
    while (spans.size() < wanted && offset < fileSize) {
        const uint64_t length = std::min(piece, fileSize - offset);
        if (core::Failure failed = file_.readBytes(offset, length, buffer_); failed.failed())
            return failed;
        if (!walker.feed(buffer_, offset, offset + length >= fileSize, cancelCheck_))
            return {core::FailureKind::Cancelled, "Cancelled"};
        offset += length;
        piece = std::min(piece * 2, CsvFileSource::kScanChunkBytes);
    }
    // Reaching the end of the file early is success with fewer spans than count.
    return {};
}

} // namespace bso::parsers
