// CsvFileSource: opening (header, samples, column types) and the background
// indexing slices.
#include "parsers/csv/source/CsvFileSource.h"

#include "core/TypeInferrer.h"
#include "parsers/csv/text/CsvCellNumber.h"
#include "parsers/csv/text/CsvDialectDetection.h"
#include "parsers/csv/source/CsvFileSourceImpl.h"
#include "parsers/csv/text/CsvTextCut.h"

#include <algorithm>

namespace bso::parsers {

// Opens a delimited file far enough to show it, then indexes the rest one slice per call. Opening
// settles the dialect from the first chunk and feeds chunks to a scanner, whose callbacks gather
// the header, the sample cells and the record spans; the samples then give the column types. The
// same scanner, with lighter callbacks, carries on from scanOffset in advanceIndex until the end
// of the file completes the index. Both phases share the scanner, scanOffset, the index and
// indexStopped, and both start over from byte 0 when the quotes turn out to be text. A successful
// open has to come before advanceIndex.
CsvRecordScanner::Callbacks CsvFileSource::Impl::openCallbacks()
{
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [this](size_t column, std::string_view fragment, bool isFinal) {
        receiveOpenField(column, fragment, isFinal);
    };
    callbacks.onRecord = [this](size_t record, size_t start, size_t end) { receiveRecord(record, start, end); };
    return callbacks;
}

CsvRecordScanner::Callbacks CsvFileSource::Impl::indexingCallbacks()
{
    // Only record spans matter; without a field receiver the scanner skips
    // field boundaries.
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [this](size_t record, size_t start, size_t end) { receiveRecord(record, start, end); };
    return callbacks;
}

// Answers false without a scanner and when the scanner has no quote check to offer.
bool CsvFileSource::Impl::quoteSignMet() const
{
    const CsvQuoteCheck* check = scanner ? scanner->quoteCheck() : nullptr;
    return check && check->sign() != CsvQuoteCheck::Sign::None;
}

// The old scanner has to live until its sign line is read, so it is replaced last. The new one is
// made without startQuoteCheck, because the quoting now counts as settled.
core::Failure CsvFileSource::Impl::switchToLiteralQuotes(bool forHead)
{
    // The line of the sign is the data row of the new reading, where every
    // line is a record and the header is line 0.
    const uint64_t line = scanner->quoteCheck()->signLine();
    readingChange = core::ReadingChange {core::ReadingChange::Kind::QuotesAsText,
                                         static_cast<int64_t>(std::max<uint64_t>(line, 1))};
    dialect.quotes = false;
    dialect.quotingSettled = true;
    // A search's rows were found by the old reading.
    clearSearch();
    // If this fails, indexStopped keeps a later slice from scanning into an index that was not set
    // up.
    if (!index.init()) {
        indexStopped = true;
        return {core::FailureKind::Io, "Failed to initialize index: " + index.error()};
    }
    // Record boundaries differ under the new reading, so the offset, the total and half-gathered
    // fields of the old one must all go before the rescan.
    scanOffset = 0;
    headerFound = false;
    knownTotal.reset();
    fields.clear();
    fieldText.clear();
    clampedFields.assign(CsvRecordScanner::kMaxColumns, false);
    scanner = std::make_unique<CsvEncodedRecordScanner>(dialect, forHead ? openCallbacks() : indexingCallbacks());
    // The index was just started over and needs its metadata again. During the head scan the
    // columns are not known yet, and openAndScan sets it afterwards.
    if (!forHead)
        index.setMetadata(static_cast<unsigned int>(columns.size()), dialect.delimiter, dialect.bomBytes > 0);
    return {};
}

// Joins the fragments of one field in fieldText and moves it to fields on the final one;
// receiveRecord then takes the finished row. The column bound also keeps the index into
// clampedFields in range.
void CsvFileSource::Impl::receiveOpenField(size_t column, std::string_view fragment, bool isFinal)
{
    if (!collectSamples || column >= CsvRecordScanner::kMaxColumns)
        return;
    // Header names may be long; sampled cells only need enough text to type.
    const size_t limit = headerFound ? CsvFileSource::kSampleCellBytes : CsvFileSource::kHeaderNameBytes;
    // Once cut, later text must not join the kept part.
    if (!clampedFields[column] && !detail::appendCapped(fieldText, fragment, limit))
        clampedFields[column] = true;
    if (isFinal) {
        fields.push_back(std::move(fieldText));
        // A moved-from string has unspecified contents, so it is emptied before the next field
        // starts.
        fieldText.clear();
    }
}

// Record 0 is the header; later records go to the index as data spans, whether or not samples are
// being collected.
void CsvFileSource::Impl::receiveRecord(size_t record, size_t start, size_t end)
{
    if (record == 0) {
        index.setHeaderByteSpan(start, end);
        // After a restart during indexing no fields were gathered, so this loop adds nothing and
        // the columns from the open stay in use.
        for (size_t i = 0; i < fields.size(); ++i) {
            core::ColumnMeta column;
            detail::appendCapped(column.name, fields[i], CsvFileSource::kHeaderNameBytes);
            // The number counts from 0: an unnamed third column becomes "Col2".
            if (column.name.empty())
                column.name = "Col" + std::to_string(i);
            samples.columns.push_back(std::move(column));
        }
        longColumns.assign(samples.columns.size(), false);
        headerFound = true;
    } else {
        // The callback returns nothing, so a failed append is passed on through indexStopped,
        // which the callers look at after feed.
        if (!index.appendSpan(start, end)) {
            indexStopped = true;
            sourceError = "Failed to append index span: " + index.error();
            fields.clear();
            fieldText.clear();
            return;
        }
        if (collectSamples && samples.rows.size() < CsvFileSource::kSampleRows) {
            const size_t columnCount = samples.columns.size();
            // A short row is padded with empty cells: 2 fields under 5 columns become 5. A longer
            // row keeps its extra fields.
            if (fields.size() < columnCount)
                fields.resize(columnCount);
            for (size_t j = 0; j < std::min(fields.size(), columnCount); ++j) {
                // One cut cell marks the whole column as long, and openAndScan then types it as
                // String whatever the kept text looks like.
                if (fields[j].size() > CsvFileSource::kSampleCellBytes || clampedFields[j])
                    longColumns[j] = true;
            }
            samples.rows.push_back(std::move(fields));
        }
    }
    fields.clear();
    fieldText.clear();
    // The flags are set only while collecting, so indexing is spared this wide reset after each
    // record.
    if (collectSamples)
        clampedFields.assign(CsvRecordScanner::kMaxColumns, false);
}

// Empty and missing cells are passed over, and one cell that is no such number leaves the type
// alone. Samples "1,5", "" and "2,25" make the column Float; adding "n/a" keeps it text.
void CsvFileSource::Impl::markDecimalComma(size_t column)
{
    bool anyComma = false;
    for (const std::vector<std::string>& row : samples.rows) {
        if (column >= row.size() || row[column].empty())
            continue;
        bool hasComma = false;
        if (!detail::isDecimalCommaNumber(row[column], hasComma))
            return;
        anyComma = anyComma || hasComma;
    }
    if (!anyComma)
        return;
    samples.columns[column].type = core::ColumnType::Float;
    samples.columns[column].decimalComma = true;
}

// Whatever was open before is closed first, so a failed call does not leave the earlier file in
// place.
bool CsvFileSource::open(const std::string& path, char delimiter, const core::TextReadChoice& choice)
{
    Impl& d = *impl;
    d.close();
    lastError.clear();
    d.resetForOpen();
    d.path = path;
    d.formatDelimiter = delimiter != 0 ? delimiter : defaultDelimiter;
    d.choice = choice;
    const core::Failure failed = d.openAndScan();
    if (!failed.failed())
        return true;
    lastError = failed.text;
    // A failed open leaves nothing half-open: no slice may pick up a scan
    // that stopped midway, and no page is served from a partial header.
    d.close();
    d.scanner.reset();
    d.columns.clear();
    d.knownTotal.reset();
    return false;
}

core::Failure CsvFileSource::Impl::openAndScan()
{
    if (!index.init())
        return {core::FailureKind::Io, "Failed to initialize index: " + index.error()};
    // Paths are byte strings here; only an empty one or one with a NUL byte
    // cannot name a file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return {core::FailureKind::InvalidInput, "Invalid file path encoding"};
    int code = 0;
    file = platform::openForSharedRead(path, code);
    if (!file.isOpen())
        return {core::FailureKind::Io, "Failed to open file: " + std::to_string(code)};
    if (!platform::stampOf(file, openedStamp, code))
        openedStamp = platform::FileStamp();
    if (fileSize() == 0)
        return {core::FailureKind::InvalidInput, "Empty file"};
    // The first chunk of the scan settles the reading, and is scanned first.
    const uint64_t headLength = std::min(kScanChunkBytes, fileSize());
    if (core::Failure failed = readBytes(0, headLength, buffer); failed.failed())
        return failed;
    // The second argument tells whether the buffer holds the whole file: true for a file of 1000
    // bytes, false for one of 1 MB, where only the first 262144 bytes were read.
    dialect = settleDialect(buffer, headLength == fileSize(), choice, formatDelimiter);
    scanner = std::make_unique<CsvEncodedRecordScanner>(dialect, openCallbacks());
    if (!dialect.quotingSettled)
        scanner->startQuoteCheck();
    if (core::Failure failed = scanHead(); failed.failed())
        return failed;
    if (quoteSignMet()) {
        // The header and samples are read again the new way.
        if (core::Failure failed = switchToLiteralQuotes(true); failed.failed())
            return failed;
        if (core::Failure failed = scanHead(); failed.failed())
            return failed;
    }

    core::TypeInferrer::infer(samples);
    for (size_t i = 0; i < samples.columns.size(); ++i) {
        // A cut sample cannot prove a column numeric.
        if (longColumns[i])
            samples.columns[i].type = core::ColumnType::String;
        else if (dialect.delimiter != ',' && samples.columns[i].type == core::ColumnType::String)
            markDecimalComma(i);
    }
    columns = samples.columns;
    collectSamples = false;
    samples = core::TableData();
    fields.clear();
    fieldText.clear();
    index.setMetadata(static_cast<unsigned int>(columns.size()), dialect.delimiter, dialect.bomBytes > 0);

    // A file that the head scan read to its end needs no slices: its row count is known at once.
    if (scanOffset >= fileSize()) {
        if (!index.markComplete())
            return {core::FailureKind::Io, "Failed to finalize index: " + index.error()};
        knownTotal = static_cast<int64_t>(index.dataRecordCount());
        scanner.reset();
    } else {
        // The scanner is kept, not remade, since the head may have ended inside a record that the
        // next slice continues.
        scanner->setCallbacks(indexingCallbacks());
    }
    return {};
}

// Stops after the chunk that brings enough sample rows, at the end of the file, or once the scan
// window is used up, which is 8 chunks from the start of the file.
core::Failure CsvFileSource::Impl::scanHead()
{
    collectSamples = true;
    samples = core::TableData();
    while (scanOffset < fileSize()) {
        const uint64_t length = std::min(kScanChunkBytes, fileSize() - scanOffset);
        if (core::Failure failed = readBytes(scanOffset, length, buffer); failed.failed())
            return failed;
        const bool last = scanOffset + length >= fileSize();
        if (!scanner->feed(buffer, scanOffset, last, cancelCheck))
            return {core::FailureKind::Cancelled, "Initial scan cancelled or failed"};
        scanOffset += length;
        if (indexStopped)
            return {core::FailureKind::Io, sourceError}; // the append failure set the text
        // This success may come without a header; openAndScan checks for the sign before it uses
        // the samples.
        if (quoteSignMet())
            return {};
        if (!headerFound && scanOffset >= kScanWindowBytes)
            return {core::FailureKind::InvalidInput, "No complete header record found within the initial scan window"};
        if (headerFound && (samples.rows.size() >= kSampleRows || last || scanOffset >= kScanWindowBytes))
            break;
    }
    if (!headerFound || samples.columns.empty())
        return {core::FailureKind::InvalidInput, "No data found"};
    return {};
}

core::IndexProgress CsvFileSource::advanceIndex(size_t maxBytes, std::function<bool()> cancelCheck)
{
    Impl& d = *impl;
    core::IndexProgress progress;
    // Fills in what the exits share: an error without a kind becomes Io, and bytesScanned defaults
    // to the current offset.
    auto finish = [&]() -> core::IndexProgress& {
        if (!progress.error.empty() && progress.failure == core::FailureKind::None)
            progress.failure = core::FailureKind::Io;
        progress.recordsIndexed = d.index.dataRecordCount();
        if (progress.bytesScanned == 0)
            progress.bytesScanned = d.scanOffset;
        return progress;
    };
    if (d.fileChanged) {
        progress.failure = core::FailureKind::SourceChanged;
        progress.error = "Source file changed while it was being read";
        return finish();
    }
    if (d.index.hasFailed()) {
        progress.error = "Index failed: " + d.index.error();
        return finish();
    }
    // Has to come before the scanner check, because completing the index releases the scanner.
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
    if (const core::Failure changed = d.verifyUnchanged(); changed.failed()) {
        progress.failure = changed.kind;
        progress.error = changed.text;
        return finish();
    }

    // With 10000 bytes left, a maxBytes of 1000 is raised to 4096; with 3000 left the slice is
    // 3000.
    const uint64_t length = std::min<uint64_t>(std::max(maxBytes, kMinSliceBytes), d.fileSize() - d.scanOffset);
    if (const core::Failure failed = d.readBytes(d.scanOffset, length, d.buffer); failed.failed()) {
        d.indexStopped = true;
        progress.failure = failed.kind;
        progress.error = failed.text;
        return finish();
    }
    const bool last = d.scanOffset + length >= d.fileSize();
    if (!d.scanner->feed(d.buffer, d.scanOffset, last, cancelCheck)) {
        // The scanner stopped partway through a slice that scanOffset does not count, so feeding
        // it again would repeat bytes. Later calls therefore report an error.
        d.indexStopped = true;
        progress.failure = core::FailureKind::Cancelled;
        progress.error = "Indexing cancelled";
        return finish();
    }
    d.scanOffset += length;
    if (d.indexStopped) {
        progress.error = "Indexing failed: " + d.index.error();
        return finish();
    }
    // Checked before completion, so that the old reading is never marked complete. After a
    // successful restart the caller sees no error, complete still false and bytesScanned back at
    // 0.
    if (d.quoteSignMet()) {
        const core::Failure failed = d.switchToLiteralQuotes(false);
        progress.failure = failed.kind;
        progress.error = failed.text;
        return finish();
    }
    if (last) {
        if (!d.index.markComplete()) {
            progress.error = d.index.error().empty() ? "Failed to finalize index" : d.index.error();
            return finish();
        }
        d.knownTotal = static_cast<int64_t>(d.index.dataRecordCount());
        progress.complete = true;
        d.scanner.reset();
    }
    return finish();
}

} // namespace bso::parsers
