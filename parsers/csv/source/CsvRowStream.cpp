/*
 * Hands rows to a sink as raw lines where it can and as split cells where it must, keeping the
 * view's order. hand() groups neighbouring spans into runs that handRun() reads in one piece, and
 * scans a record longer than a run apart; handGathered() gets its records from a gather.
 * handRecord() then asks isPlain(): a plain record joins the slice or the copied lines, while
 * another first flushes those and is scanned into fields_ for handCells(). next_ moves on once a
 * row is taken, so hand() and handGathered() flush before they return, even after a failure.
 */
#include "parsers/csv/source/CsvRowStream.h"

#include "parsers/csv/text/CsvCellNumber.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bso::parsers {

namespace {

bool isNumberColumn(const core::ColumnMeta& column)
{
    return column.type == core::ColumnType::Integer || column.type == core::ColumnType::Float;
}

// Whether `columns` are all of the file's, in its order.
bool isEveryColumn(const std::vector<int>& columns, size_t count)
{
    // Order matters as well as number: for three columns {0, 1, 2} passes, while {0, 2, 1} and {0,
    // 1} do not, since a raw line could not give those.
    if (columns.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (columns[i] != static_cast<int>(i))
            return false;
    }
    return true;
}

// Whether `lineEnd` (one or two bytes) lies at `at` in `run`.
bool followsLineEnd(std::string_view run, size_t at, std::string_view lineEnd)
{
    // `at` must not lie past the run's end, or the unsigned subtraction wraps. A run that stops
    // inside the line end counts as not followed by it.
    if (run.size() - at < lineEnd.size())
        return false;
    return run[at] == lineEnd[0] && (lineEnd.size() == 1 || run[at + 1] == lineEnd[1]);
}

#if defined(__SSE2__)
// The sum of the sixteen bytes of `counts`.
size_t laneSum(__m128i counts)
{
    // The bytes are summed in two halves of eight, each at most 8 * 255 = 2040, so the upper sum
    // fits the 16 bits extracted for it.
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
}
#endif

} // namespace

core::Failure CsvRowStream::cancelled() { return {core::FailureKind::Cancelled, "Cancelled"}; }

CsvRowStream::CsvRowStream(const CsvSourceContext& context, std::vector<int> columns, core::IRowSink& sink)
    : context_(context)
    , columns_(std::move(columns))
    , sink_(sink)
    , numbered_(context.columns.size(), false)
    , fields_(context.columns.size())
    , cells_(columns_.size())
{
    const CsvDialect& dialect = context_.dialect;
    const core::PlainLines* plain = sink_.plainLines();
    if (plain && plain->delimiter == dialect.delimiter && dialect.encoding == core::TextEncoding::Utf8
        && isEveryColumn(columns_, context_.columns.size())) {
        // The sink's bytes, the line breaks, and the quote where it is one.
        std::string special;
        // Repeats are dropped so that they don't use up the four places: a sink whose special
        // bytes are a quote and LF, with quotes read, comes to three (quote, LF, CR).
        for (const char c : std::string(plain->specialBytes) + "\r\n" + (dialect.quotes ? "\"" : "")) {
            if (special.find(c) == std::string::npos)
                special += c;
        }
        // A sink with more than the check holds has every record scanned.
        if (special.size() <= specials_.size()) {
            plain_ = plain;
            specialCount_ = special.size();
            std::copy(special.begin(), special.end(), specials_.begin());
            // Unused places repeat a byte already looked for, so the vector check can compare all
            // four without a zero byte counting as special.
            std::fill(specials_.begin() + static_cast<std::ptrdiff_t>(specialCount_), specials_.end(), special[0]);
        }
    }
    if (sink_.wantsNumbers()) {
        for (size_t c = 0; c < context_.columns.size(); ++c)
            numbered_[c] = isNumberColumn(context_.columns[c]);
    }
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [this](size_t column, std::string_view fragment, bool) { receive(column, fragment); };
    scanner_ = std::make_unique<CsvEncodedRecordScanner>(dialect, std::move(callbacks));
    CsvRecordScanner::Callbacks records;
    // The finder has no field callback: it only notes where records start and end, and its spans
    // are in file offsets.
    records.onRecord = [this](size_t, size_t start, size_t end) { found_.push_back({start, end}); };
    finder_ = std::make_unique<CsvEncodedRecordScanner>(dialect, std::move(records));
}

core::Result<uint64_t> CsvRowStream::hand(const CsvPageRows& rows, uint64_t maxBytes)
{
    const std::vector<CsvRecordSpan>& spans = rows.spans;
    uint64_t handed = 0;
    core::Failure failed;
    // The budget is checked before each run, not inside it, so a step can pass maxBytes by up to a
    // run, or by one long record.
    for (size_t first = 0; first < spans.size() && handed < maxBytes && !failed.failed();) {
        if (context_.cancelled()) {
            failed = cancelled();
            break;
        }
        const CsvRecordSpan& span = spans[first];
        if (span.end - span.start > kRunBytes) {
            failed = handLongRecord(span);
            handed += span.end - span.start;
            ++first;
            continue;
        }
        size_t last = first;
        // The order test comes first because the gap is unsigned: a span that starts before the
        // previous end would wrap to a huge gap. With ends at 100 and the next start at 102 the
        // run goes on; a next start at 5000 is a gap of 4900, over 4096, and ends it.
        while (last + 1 < spans.size() && spans[last + 1].start >= spans[last].end
               && spans[last + 1].start - spans[last].end <= kRunGapBytes
               && spans[last + 1].end - span.start <= kRunBytes)
            ++last;
        failed = handRun(rows, first, last);
        handed += spans[last].end - span.start;
        first = last + 1;
    }
    // The lines gathered are rows handed, whatever stopped the step.
    core::Failure flushed = flushLines();
    // A real failure goes first, then a failed flush, and a cancel last: a cancelled step can be
    // taken up again, so it must not hide that the sink failed to take rows already counted in
    // next_.
    if (failed.failed() && failed.kind != core::FailureKind::Cancelled)
        return failed;
    if (flushed.failed())
        return flushed;
    if (failed.failed())
        return failed;
    return handed;
}

core::Result<bool> CsvRowStream::handGathered(const CsvSortedGather::RowsAt& rowsAt, uint64_t maxBytes)
{
    // The gather is kept across steps and numbers its rows from 0, so its starting position is
    // fixed here while next_ moves on. Started at row 1000, its row 5 is the view's row 1005.
    if (!gather_) {
        gather_ = std::make_unique<CsvSortedGather>(context_);
        gatherFrom_ = next_;
    }
    const uint64_t from = gatherFrom_;
    const CsvSortedGather::RowsAt after
        = [&rowsAt, from](uint64_t first, int count) { return rowsAt(from + first, count); };
    const CsvSortedGather::Hand hand = [this](std::string_view record, uint64_t offset) {
        // With lineEnds false a plain record is copied into lines_, so no slice is left pointing
        // at the gather's bytes.
        core::Failure handed = handRecord(record, offset, false);
        if (!handed.failed())
            ++next_;
        return handed;
    };
    core::Result<bool> done = gather_->advance(maxBytes, after, hand);
    // The lines gathered are rows handed, whatever stopped the step.
    core::Failure flushed = flushLines();
    if (!done && done.failure().kind != core::FailureKind::Cancelled)
        return done;
    if (flushed.failed())
        return flushed;
    return done;
}

core::Failure CsvRowStream::handRun(const CsvPageRows& rows, size_t first, size_t last)
{
    const uint64_t from = rows.spans[first].start;
    // The last record's line end too, where the sink's may follow it.
    const uint64_t lineEnd = plain_ ? plain_->lineEnd.size() : 0;
    // The extra bytes stop at the file's end, but the read is never cut short of the last span.
    // With a span ending at 100, a file of 101 bytes and a two-byte line end, `to` is 101, and
    // followsLineEnd() then says no.
    const uint64_t to = std::min(rows.spans[last].end + lineEnd, std::max(context_.file.size(), rows.spans[last].end));
    if (core::Failure read = context_.file.readBytes(from, to - from, runBuffer_); read.failed())
        return context_.file.whyReadFailed(std::move(read));
    const std::string_view run(runBuffer_);
    for (size_t k = first; k <= last; ++k) {
        const CsvRecordSpan& span = rows.spans[k];
        const std::string_view record = run.substr(span.start - from, span.end - span.start);
        const bool lineEnds = plain_ && followsLineEnd(run, span.end - from, plain_->lineEnd);
        if (core::Failure handed = handRecord(record, span.start, lineEnds); handed.failed())
            return handed;
        ++next_;
    }
    // The slice lies in the run's buffer, which the next run fills.
    return flushSlice();
}

bool CsvRowStream::isPlain(std::string_view record, uint64_t offset) const
{
    // The byte-order mark is the scanner's to skip.
    if (!plain_ || offset < context_.dialect.bomBytes)
        return false;
    // From here on the record must hold no special byte and the right count of delimiters; without
    // SSE2 the byte loop at the end does all the work.
    const char delimiter = plain_->delimiter;
    const char* p = record.data();
    const char* const end = p + record.size();
    size_t delimiters = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: any special byte (the list padded with its
    // first, as there are four at most), and the delimiters counted in a
    // byte per lane, summed before a lane can overflow.
    const __m128i delimiterBytes = _mm_set1_epi8(delimiter);
    const __m128i special0 = _mm_set1_epi8(specials_[0]);
    const __m128i special1 = _mm_set1_epi8(specials_[1]);
    const __m128i special2 = _mm_set1_epi8(specials_[2]);
    const __m128i special3 = _mm_set1_epi8(specials_[3]);
    __m128i counts = _mm_setzero_si128();
    int counted = 0;
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, special0), _mm_cmpeq_epi8(bytes, special1)),
                           _mm_or_si128(_mm_cmpeq_epi8(bytes, special2), _mm_cmpeq_epi8(bytes, special3)));
        if (_mm_movemask_epi8(hits) != 0)
            return false;
        // A match is 0xFF, which is -1 in a byte, so subtracting it adds one to that lane.
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, delimiterBytes));
        // A lane gains at most one per block, so 255 blocks (4080 bytes) is the most it can count
        // before it would wrap.
        if (++counted == 255) {
            delimiters += laneSum(counts);
            counts = _mm_setzero_si128();
            counted = 0;
        }
    }
    delimiters += laneSum(counts);
    // The last bytes: the record's last sixteen, the lanes already counted
    // masked off.
    if (p < end && record.size() >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        // Lane 15 is the record's last byte, so the new bytes are the top bits. For a record of 20
        // bytes, 4 remain after the first block: 0xFFFF shifted by 12 gives 0xF000, the last four
        // lanes.
        const auto fresh = static_cast<unsigned>(0xFFFF << (16 - (end - p))) & 0xFFFFu;
        const __m128i hits
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, special0), _mm_cmpeq_epi8(bytes, special1)),
                           _mm_or_si128(_mm_cmpeq_epi8(bytes, special2), _mm_cmpeq_epi8(bytes, special3)));
        if ((static_cast<unsigned>(_mm_movemask_epi8(hits)) & fresh) != 0)
            return false;
        unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delimiterBytes))) & fresh;
        // Each turn clears the lowest set bit, so the loop runs once per delimiter found.
        for (; found != 0; found &= found - 1)
            ++delimiters;
        p = end;
    }
#endif
    for (; p < end; ++p) {
        if (std::find(specials_.begin(), specials_.begin() + specialCount_, *p) != specials_.begin() + specialCount_)
            return false;
        delimiters += *p == delimiter;
    }
    // Three columns need exactly two delimiters. An empty record has none and so is plain only in
    // a one-column file.
    return delimiters + 1 == context_.columns.size();
}

core::Failure CsvRowStream::handPlain(std::string_view record, bool lineEnds)
{
    // Followed by the sink's own line end, the record and its line end go
    // as they lie in the run, with the plain records before them.
    if (lineEnds && lines_.empty()) {
        const size_t length = record.size() + plain_->lineEnd.size();
        // The slice grows only if this record starts right where it ends. With CR LF, a record at
        // 0 to 10 makes a slice of 12 bytes, and one at 12 to 20 extends it to 22; a skipped line
        // between them starts a new slice.
        if (!slice_.empty() && slice_.data() + slice_.size() == record.data()) {
            slice_ = std::string_view(slice_.data(), slice_.size() + length);
        } else {
            if (core::Failure flushed = flushSlice(); flushed.failed())
                return flushed;
            slice_ = std::string_view(record.data(), length);
        }
        ++sliceRows_;
        return {};
    }
    // The slice holds older rows, so it goes out before this one is gathered.
    if (core::Failure flushed = flushSlice(); flushed.failed())
        return flushed;
    lines_ += record;
    lines_ += plain_->lineEnd;
    ++lineCount_;
    return lines_.size() >= kLinesBytes ? flushLines() : core::Failure {};
}

core::Failure CsvRowStream::handRecord(std::string_view record, uint64_t offset, bool lineEnds)
{
    if (isPlain(record, offset))
        return handPlain(record, lineEnds);
    // Rows gathered before this one must reach the sink first, as the cells go to it directly.
    if (core::Failure flushed = flushLines(); flushed.failed())
        return flushed;
    for (std::string& field : fields_)
        field.clear();
    // The record is fed as the last input, so it ends without its line break. The scanner is reset
    // even after a cancel, and the caller leaves next_ alone, so the row can be scanned again from
    // its start.
    const bool scanned = scanner_->feed(record, offset, true, context_.cancelCheck);
    scanner_->reset();
    if (!scanned)
        return cancelled();
    return handCells();
}

core::Failure CsvRowStream::handLongRecord(const CsvRecordSpan& span)
{
    if (core::Failure flushed = flushLines(); flushed.failed())
        return flushed;
    for (std::string& field : fields_)
        field.clear();
    core::Failure scanned = context_.file.scanSpan(span, *scanner_, context_.cancelCheck);
    scanner_->reset();
    if (scanned.failed())
        return scanned.kind == core::FailureKind::Cancelled ? scanned : context_.file.whyReadFailed(std::move(scanned));
    if (core::Failure handed = handCells(); handed.failed())
        return handed;
    // Counted here, whereas handRecord() leaves the count to its callers.
    ++next_;
    return {};
}

void CsvRowStream::receive(size_t column, std::string_view fragment)
{
    // A field's fragments are joined; fields past the known columns are dropped, and missing ones
    // stay empty from the clearing before the scan.
    if (column < fields_.size())
        fields_[column] += fragment;
}

core::Failure CsvRowStream::handCells()
{
    // cells_ follows the order of the columns asked for, while fields_ and numbered_ go by file
    // column, so each lookup goes through columns_.
    for (size_t i = 0; i < columns_.size(); ++i) {
        const auto column = static_cast<size_t>(columns_[i]);
        core::StreamCell& cell = cells_[i];
        cell.text = fields_[column];
        cell.number = numbered_[column] ? detail::cellNumber(fields_[column], context_.columns[column].decimalComma)
                                        : core::StreamCell {}.number;
    }
    return sink_.row(cells_);
}

core::Failure CsvRowStream::flushSlice()
{
    if (sliceRows_ == 0)
        return {};
    core::Failure written = sink_.lines(slice_, sliceRows_);
    // Emptied even when the sink failed, so the same rows are not sent twice by a later flush.
    slice_ = {};
    sliceRows_ = 0;
    return written;
}

core::Failure CsvRowStream::flushLines()
{
    if (core::Failure flushed = flushSlice(); flushed.failed())
        return flushed;
    if (lineCount_ == 0)
        return {};
    core::Failure written = sink_.lines(lines_, lineCount_);
    lines_.clear();
    lineCount_ = 0;
    return written;
}

} // namespace bso::parsers
