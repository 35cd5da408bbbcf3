// CsvRowStream in the file's own order: records found by their line
// breaks, and where a line is not one plain record, by the scanner.
#include "parsers/csv/source/CsvRowStream.h"

#include <algorithm>

namespace bso::parsers {

core::Failure CsvRowStream::indexReadFailure()
{
    // The index's reads stop for a cancel as for a failure: a cancel is
    // taken up again, a failure ends the save.
    if (context_.cancelled())
        return cancelled();
    return context_.file.whyReadFailed(
        {context_.file.readFailure(), "Failed to read index spans: " + context_.index.error()});
}

core::Result<bool> CsvRowStream::handFileOrder(uint64_t maxBytes)
{
    CsvRecordIndex& index = context_.index;
    const uint64_t total = index.dataRecordCount();
    uint64_t handed = 0;
    core::Failure failed;
    while (handed < maxBytes && next_ < total && !failed.failed()) {
        if (context_.cancelled()) {
            failed = cancelled();
            break;
        }
        if (!lineStart_) {
            const std::optional<CsvRecordSpan> span = index.readSpan(static_cast<int64_t>(next_));
            if (!span) {
                failed = indexReadFailure();
                break;
            }
            lineStart_ = span->start;
        }
        const core::Result<uint64_t> lines = handLines(total - next_, maxBytes - handed);
        if (!lines) {
            failed = lines.failure();
            break;
        }
        handed += lines.value();
        if (lines.value() > 0 || next_ == total)
            continue;
        // A record that is not a plain line: the index's spans, for a batch.
        CsvPageRows rows;
        rows.spans = index.readSpans(static_cast<int64_t>(next_), kIndexBatchRows);
        if (rows.spans.empty()) {
            failed = indexReadFailure();
            break;
        }
        lineStart_.reset();
        const core::Result<uint64_t> spans = hand(rows, maxBytes - handed);
        if (!spans)
            return spans.failure();
        handed += spans.value();
    }
    if (core::Failure flushed = flushLines(); flushed.failed() && !failed.failed())
        failed = flushed;
    if (failed.failed())
        return failed;
    return next_ == total;
}

core::Result<uint64_t> CsvRowStream::handLines(uint64_t rows, uint64_t maxBytes)
{
    uint64_t handed = 0;
    while (handed < maxBytes && rows > 0 && *lineStart_ < context_.file.size()) {
        const uint64_t start = *lineStart_;
        const uint64_t length = std::min(kRunBytes, context_.file.size() - start);
        if (core::Failure read = context_.file.readBytes(start, length, runBuffer_); read.failed())
            return context_.file.whyReadFailed(std::move(read));
        const std::string_view run(runBuffer_);
        size_t at = 0;
        const bool fileEnds = start + length >= context_.file.size();
        while (rows > 0) {
            const size_t end = run.find('\n', at);
            std::string_view line = run.substr(at, end == std::string_view::npos ? run.size() - at : end - at);
            // A CR LF line end is the record's terminator too.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (end != std::string_view::npos && isPlain(line, start + at)) {
                const std::string_view ending = run.substr(at + line.size(), end + 1 - at - line.size());
                if (core::Failure taken = handPlain(line, ending == plain_->lineEnd); taken.failed())
                    return taken;
                ++next_;
                --rows;
                at = end + 1;
                continue;
            }
            // Not a plain line: the scanner finds where the record ends.
            const std::optional<std::pair<size_t, size_t>> record = recordAt(run, at, start, fileEnds);
            if (!record)
                break;
            if (core::Failure handed = handRecord(run.substr(at, record->first - at), start + at, false);
                handed.failed())
                return handed;
            ++next_;
            --rows;
            at = record->second;
        }
        // The slice lies in the run's buffer, which the next run fills.
        if (core::Failure flushed = flushSlice(); flushed.failed())
            return flushed;
        handed += at;
        lineStart_ = start + at;
        // A record longer than a run.
        if (at == 0)
            break;
    }
    return handed;
}

std::optional<std::pair<size_t, size_t>> CsvRowStream::recordAt(std::string_view run, size_t at, uint64_t start,
                                                                bool fileEnds)
{
    found_.clear();
    finder_->reset();
    // In pieces, so that a short record costs a short scan.
    for (size_t from = at; from < run.size() && found_.size() < 2;) {
        const size_t piece = std::min(kFindPieceBytes, run.size() - from);
        const bool last = fileEnds && from + piece == run.size();
        finder_->feed(run.substr(from, piece), start + from, last, {});
        from += piece;
    }
    if (found_.empty() || found_.front().start != start + at)
        return std::nullopt;
    if (found_.size() >= 2)
        return std::make_pair(static_cast<size_t>(found_[0].end - start), static_cast<size_t>(found_[1].start - start));
    // The file's last record, when the run reaches the end of the file.
    if (!fileEnds)
        return std::nullopt;
    return std::make_pair(static_cast<size_t>(found_[0].end - start), run.size());
}

} // namespace bso::parsers
