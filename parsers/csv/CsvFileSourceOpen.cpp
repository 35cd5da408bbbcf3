// CsvFileSource: opening (header, samples, column types) and the background
// indexing slices.
#include "parsers/csv/CsvFileSource.h"

#include "core/TypeInferrer.h"
#include "parsers/csv/CsvFileSourceImpl.h"
#include "parsers/csv/CsvTextCut.h"

#include <algorithm>

namespace bso::parsers {

namespace {

// The most bytes read from the start of the file to detect the delimiter.
constexpr size_t kDetectBytes = 4096;

} // namespace

// The receivers of the opening scan: onField gathers the cells of a record in fields, and onRecord
// then uses them up. Both capture this, so the scanner must not outlive the Impl.
CsvRecordScanner::Callbacks CsvFileSource::Impl::openCallbacks()
{
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [this](size_t column, std::string_view fragment, bool isFinal) {
        receiveOpenField(column, fragment, isFinal);
    };
    callbacks.onRecord = [this](size_t record, size_t start, size_t end) { receiveRecord(record, start, end); };
    return callbacks;
}

// A cell may arrive in several fragments, which join in fieldText until the final one moves the
// cell to fields.
void CsvFileSource::Impl::receiveOpenField(size_t column, std::string_view fragment, bool isFinal)
{
    // The column bound also keeps the index into clampedFields valid, as that has kMaxColumns
    // entries.
    if (!collectSamples || column >= CsvRecordScanner::kMaxColumns)
        return;
    // Header names may be long; sampled cells only need enough text to type.
    const size_t limit = headerFound ? CsvFileSource::kSampleCellBytes : CsvFileSource::kHeaderNameBytes;
    // Once cut, later text must not join the kept part.
    if (!clampedFields[column] && !detail::appendCapped(fieldText, fragment, limit))
        clampedFields[column] = true;
    if (isFinal) {
        fields.push_back(std::move(fieldText));
        // A moved-from string has no specified content, so it is cleared before the next cell.
        fieldText.clear();
    }
}

// Record 0 becomes the header. Each later record becomes a span in the index and, while samples
// are collected and fewer than kSampleRows are held, a sample row as well.
void CsvFileSource::Impl::receiveRecord(size_t record, size_t start, size_t end)
{
    if (record == 0) {
        index.setHeaderByteSpan(start, end);
        for (size_t i = 0; i < fields.size(); ++i) {
            core::ColumnMeta column;
            detail::appendCapped(column.name, fields[i], CsvFileSource::kHeaderNameBytes);
            // The header "a,,c" names its second column "Col1", since positions count from 0.
            if (column.name.empty())
                column.name = "Col" + std::to_string(i);
            samples.columns.push_back(std::move(column));
        }
        longColumns.assign(samples.columns.size(), false);
        headerFound = true;
    } else {
        if (!index.appendSpan(start, end)) {
            // The callback cannot return a failure, so it leaves this flag, which openAndScan and
            // advanceIndex check after feed.
            indexStopped = true;
            sourceError = "Failed to append index span: " + index.error();
            fields.clear();
            fieldText.clear();
            return;
        }
        if (collectSamples && samples.rows.size() < CsvFileSource::kSampleRows) {
            const size_t columnCount = samples.columns.size();
            // A short record is padded with empty cells to the header's width. Cells beyond that
            // width stay in the row but are not checked for length.
            if (fields.size() < columnCount)
                fields.resize(columnCount);
            for (size_t j = 0; j < std::min(fields.size(), columnCount); ++j) {
                if (fields[j].size() > CsvFileSource::kSampleCellBytes || clampedFields[j])
                    longColumns[j] = true;
            }
            samples.rows.push_back(std::move(fields));
        }
    }
    // Cells left over here would shift the columns of the next record.
    fields.clear();
    fieldText.clear();
    if (collectSamples)
        clampedFields.assign(CsvRecordScanner::kMaxColumns, false);
}

bool CsvFileSource::open(const std::string& path, char delimiter)
{
    Impl& d = *impl;
    d.close();
    lastError.clear();
    d.resetForOpen();
    d.path = path;
    // If both the argument and the default are 0, openAndScan detects the delimiter.
    d.delimiter = delimiter != 0 ? delimiter : defaultDelimiter;
    if (d.openAndScan(lastError))
        return true;
    // A failed open leaves nothing half-open: no slice may pick up a scan
    // that stopped midway, and no page is served from a partial header.
    d.close();
    d.scanner.reset();
    d.columns.clear();
    d.knownTotal.reset();
    return false;
}

// Scans just enough of the file for the header and the samples, types the columns from them, and
// then either completes the index or leaves the scanner at scanOffset for advanceIndex to go on.
// On false, open() clears what was set up so far.
bool CsvFileSource::Impl::openAndScan(std::string& lastError)
{
    Impl& d = *this;

    if (!d.index.init()) {
        lastError = "Failed to initialize index: " + d.index.error();
        return false;
    }
    // Paths are byte strings here; only an empty one or one with a NUL byte
    // cannot name a file.
    if (d.path.empty() || d.path.find('\0') != std::string::npos) {
        lastError = "Invalid file path encoding";
        return false;
    }
    int code = 0;
    d.file = platform::openForSharedRead(d.path, code);
    if (!d.file.isOpen()) {
        lastError = "Failed to open file: " + std::to_string(code);
        return false;
    }
    // A file without a stamp still opens, with a default one in its place.
    if (!platform::stampOf(d.file, d.openedStamp, code))
        d.openedStamp = platform::FileStamp();
    if (d.fileSize() == 0) {
        lastError = "Empty file";
        return false;
    }
    if (d.delimiter == 0) {
        if (!d.readBytes(0, std::min<uint64_t>(kDetectBytes, d.fileSize()), d.buffer, lastError))
            return false;
        d.delimiter = CsvRecordScanner::detectDelimiter(d.buffer);
    }

    // Must be set before the first feed, as receiveOpenField drops every cell while it is false.
    d.collectSamples = true;
    d.samples = core::TableData();
    d.scanner = std::make_unique<CsvRecordScanner>(d.delimiter, d.openCallbacks());
    while (d.scanOffset < d.fileSize()) {
        const uint64_t length = std::min(kScanChunkBytes, d.fileSize() - d.scanOffset);
        if (!d.readBytes(d.scanOffset, length, d.buffer, lastError))
            return false;
        const bool last = d.scanOffset + length >= d.fileSize();
        if (!d.scanner->feed(d.buffer, d.scanOffset, last, d.cancelCheck)) {
            lastError = "Initial scan cancelled or failed";
            return false;
        }
        d.scanOffset += length;
        if (d.indexStopped)
            return false; // the append failure set the text
        // Without this limit, a file whose first record never ends would be read whole during the
        // open.
        if (!d.headerFound && d.scanOffset >= kScanWindowBytes) {
            lastError = "No complete header record found within the initial scan window";
            return false;
        }
        // With the header known, any one of these ends the scan: enough samples, the end of the
        // file, or a full window. A file of long records may thus be typed from fewer than
        // kSampleRows rows.
        if (d.headerFound && (d.samples.rows.size() >= kSampleRows || last || d.scanOffset >= kScanWindowBytes))
            break;
    }
    if (!d.headerFound || d.samples.columns.empty()) {
        lastError = "No data found";
        return false;
    }

    // Inference comes first, because the loop below overrides its result for columns with a cut
    // cell.
    core::TypeInferrer::infer(d.samples);
    for (size_t i = 0; i < d.samples.columns.size(); ++i) {
        // A cut sample cannot prove a column numeric.
        if (d.longColumns[i])
            d.samples.columns[i].type = core::ColumnType::String;
    }
    d.columns = d.samples.columns;
    d.collectSamples = false;
    d.samples = core::TableData();
    d.fields.clear();
    d.fieldText.clear();
    // The scanner still has to tell whether there was a BOM, so this precedes its reset below.
    d.index.setMetadata(static_cast<unsigned int>(d.columns.size()), d.delimiter, d.scanner->hasBom());

    // The opening scan already covered the whole file, so the total is known at once and no
    // background slice is needed.
    if (d.scanOffset >= d.fileSize()) {
        if (!d.index.markComplete()) {
            lastError = "Failed to finalize index: " + d.index.error();
            return false;
        }
        d.knownTotal = static_cast<int64_t>(d.index.dataRecordCount());
        d.scanner.reset();
    } else {
        // From here on only record spans matter; without a field receiver
        // the scanner skips field boundaries.
        CsvRecordScanner::Callbacks indexing;
        indexing.onRecord = [this](size_t record, size_t start, size_t end) { receiveRecord(record, start, end); };
        d.scanner->setCallbacks(std::move(indexing));
    }
    return true;
}

// Indexes one more slice of the file. The caller repeats it until progress reports complete or an
// error; recordsIndexed and bytesScanned are filled in on every return.
core::IndexProgress CsvFileSource::advanceIndex(size_t maxBytes, std::function<bool()> cancelCheck)
{
    Impl& d = *impl;
    core::IndexProgress progress;
    auto finish = [&]() -> core::IndexProgress& {
        progress.recordsIndexed = d.index.dataRecordCount();
        // Zero means that the branch taken set no position of its own.
        if (progress.bytesScanned == 0)
            progress.bytesScanned = d.scanOffset;
        return progress;
    };
    if (d.fileChanged) {
        progress.error = "Source file changed while it was being read";
        return finish();
    }
    if (d.index.hasFailed()) {
        progress.error = "Index failed: " + d.index.error();
        return finish();
    }
    // Comes before the scanner check: the scanner is gone once the index is complete, and a
    // finished source would otherwise report that it is not open.
    if (d.index.isComplete()) {
        progress.complete = true;
        progress.bytesScanned = d.fileSize();
        return finish();
    }
    if (!d.scanner) {
        progress.error = "Source is not open";
        return finish();
    }
    if (d.indexStopped) {
        progress.error = "Indexing was cancelled or failed";
        return finish();
    }
    if (!d.verifyUnchanged(progress.error))
        return finish();

    // A maxBytes below kMinSliceBytes is raised to it, and the slice then ends at the end of the
    // file at the latest.
    const uint64_t length = std::min<uint64_t>(std::max(maxBytes, kMinSliceBytes), d.fileSize() - d.scanOffset);
    if (!d.readBytes(d.scanOffset, length, d.buffer, progress.error)) {
        d.indexStopped = true;
        return finish();
    }
    const bool last = d.scanOffset + length >= d.fileSize();
    if (!d.scanner->feed(d.buffer, d.scanOffset, last, cancelCheck)) {
        // The scanner may have taken in part of the slice while scanOffset still marks its start.
        // A retry would feed those bytes twice, so the stop is final until the next open.
        d.indexStopped = true;
        progress.error = "Indexing cancelled";
        return finish();
    }
    d.scanOffset += length;
    // feed can succeed although receiveRecord failed to append a span, so the flag is checked
    // separately.
    if (d.indexStopped) {
        progress.error = "Indexing failed: " + d.index.error();
        return finish();
    }
    if (last) {
        if (!d.index.markComplete()) {
            progress.error = d.index.error().empty() ? "Failed to finalize index" : d.index.error();
            return finish();
        }
        // The total is published only now, when every record has been counted.
        d.knownTotal = static_cast<int64_t>(d.index.dataRecordCount());
        progress.complete = true;
        d.scanner.reset();
    }
    return finish();
}

} // namespace bso::parsers
