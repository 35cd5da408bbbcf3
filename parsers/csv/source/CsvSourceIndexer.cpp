#include "parsers/csv/source/CsvSourceIndexer.h"

#include "core/Result.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/source/CsvOpenedFile.h"
#include "parsers/csv/text/CsvDialectDetection.h"

#include <algorithm>

namespace bso::parsers {

CsvSourceIndexer::CsvSourceIndexer(CsvOpenedFile& file, const std::function<bool()>& cancelCheck)
    : file_(file), cancelCheck_(cancelCheck), spanFinder_(file, dialect_, cancelCheck)
{
    index_.setSpanFinder([this](uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans) {
        return spanFinder_.find(start, count, spans);
    });
}

void CsvSourceIndexer::setNewReadingListener(std::function<void()> listener)
{
    newReadingListener_ = std::move(listener);
}

std::optional<core::ReadingChange> CsvSourceIndexer::takeReadingChange()
{
    return std::exchange(readingChange_, std::nullopt);
}

core::Failure CsvSourceIndexer::startIndex()
{
    readingChange_.reset();
    scanOffset_ = 0;
    stopped_ = false;
    head_.finish();
    head_.reset();
    columns_.clear();
    knownTotal_.reset();
    indexing_.reset();
    scanner_.reset();
    if (!index_.init())
        return {core::FailureKind::Io, "Failed to initialize index: " + index_.error()};
    return {};
}

void CsvSourceIndexer::abandon()
{
    indexing_.reset();
    scanner_.reset();
    columns_.clear();
    knownTotal_.reset();
}

CsvRecordScanner::Callbacks CsvSourceIndexer::openCallbacks()
{
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [this](size_t column, std::string_view fragment, bool isFinal) {
        head_.receiveField(column, fragment, isFinal);
    };
    callbacks.onRecord = [this](size_t record, size_t start, size_t end) { receiveOpenRecord(record, start, end); };
    return callbacks;
}

CsvRecordScanner::Callbacks CsvSourceIndexer::indexingCallbacks()
{
    // Only record spans matter; without a field receiver the scanner skips
    // field boundaries.
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [this](size_t record, size_t start, size_t end) {
        receiveIndexedRecord(record, start, end);
    };
    return callbacks;
}

void CsvSourceIndexer::receiveOpenRecord(size_t record, size_t start, size_t end)
{
    if (record == 0) {
        index_.setHeaderByteSpan(start, end);
        head_.takeHeader();
    } else {
        if (!index_.appendSpan(start, end)) {
            stopped_ = true;
            head_.dropRecord();
            return;
        }
        head_.takeRow();
    }
    head_.endRecord();
}

void CsvSourceIndexer::receiveIndexedRecord(size_t record, size_t start, size_t end)
{
    if (record == 0)
        index_.setHeaderByteSpan(start, end);
    else if (!index_.appendSpan(start, end))
        stopped_ = true;
}

bool CsvSourceIndexer::quoteSignMet() const
{
    const CsvQuoteCheck* check = scanner_ ? scanner_->quoteCheck() : nullptr;
    return check && check->sign() != CsvQuoteCheck::Sign::None;
}

void CsvSourceIndexer::noteIndexMetadata()
{
    index_.setMetadata(static_cast<unsigned int>(columns_.size()), dialect_.delimiter, dialect_.bomBytes > 0);
}

core::Failure CsvSourceIndexer::switchToLiteralQuotes(bool forHead)
{
    // The line of the sign is the data row of the new reading, where every
    // line is a record and the header is line 0.
    const uint64_t line = scanner_->quoteCheck()->signLine();
    readingChange_ = core::ReadingChange {core::ReadingChange::Kind::QuotesAsText,
                                          static_cast<int64_t>(std::max<uint64_t>(line, 1))};
    dialect_.quotes = false;
    dialect_.quotingSettled = true;
    if (newReadingListener_)
        newReadingListener_();
    if (!index_.init()) {
        stopped_ = true;
        return {core::FailureKind::Io, "Failed to initialize index: " + index_.error()};
    }
    scanOffset_ = 0;
    knownTotal_.reset();
    head_.reset();
    indexing_.reset();
    scanner_ = std::make_unique<CsvEncodedRecordScanner>(dialect_, openCallbacks());
    if (!forHead) {
        noteIndexMetadata();
        startIndexing();
    }
    return {};
}

core::Failure CsvSourceIndexer::openHead(const core::TextReadChoice& choice, char formatDelimiter)
{
    const uint64_t fileSize = file_.size();
    if (fileSize == 0)
        return {core::FailureKind::InvalidInput, "Empty file"};
    // The first chunk of the scan settles the reading, and is scanned first.
    const uint64_t headLength = std::min(CsvFileSource::kScanChunkBytes, fileSize);
    if (core::Failure failed = file_.readBytes(0, headLength, buffer_); failed.failed())
        return failed;
    dialect_ = settleDialect(buffer_, headLength == fileSize, choice, formatDelimiter);
    scanner_ = std::make_unique<CsvEncodedRecordScanner>(dialect_, openCallbacks());
    if (!dialect_.quotingSettled)
        scanner_->startQuoteCheck();
    if (core::Failure failed = scanHead(); failed.failed())
        return failed;
    if (quoteSignMet()) {
        // The header and samples are read again the new way.
        if (core::Failure failed = switchToLiteralQuotes(true); failed.failed())
            return failed;
        if (core::Failure failed = scanHead(); failed.failed())
            return failed;
    }

    columns_ = head_.typedColumns(dialect_.delimiter);
    head_.finish();
    noteIndexMetadata();
    if (scanOffset_ < fileSize) {
        startIndexing();
        return {};
    }
    if (!index_.markComplete())
        return {core::FailureKind::Io, "Failed to finalize index: " + index_.error()};
    knownTotal_ = static_cast<int64_t>(index_.dataRecordCount());
    scanner_.reset();
    return {};
}

void CsvSourceIndexer::startIndexing()
{
    scanner_->setCallbacks(indexingCallbacks());
    indexing_ = std::make_unique<CsvIndexingScan>(dialect_, *scanner_, index_);
}

core::Failure CsvSourceIndexer::scanHead()
{
    head_.startCollecting();
    const uint64_t fileSize = file_.size();
    while (scanOffset_ < fileSize) {
        const uint64_t length = std::min(CsvFileSource::kScanChunkBytes, fileSize - scanOffset_);
        if (core::Failure failed = file_.readBytes(scanOffset_, length, buffer_); failed.failed())
            return failed;
        const bool last = scanOffset_ + length >= fileSize;
        if (!scanner_->feed(buffer_, scanOffset_, last, cancelCheck_))
            return {core::FailureKind::Cancelled, "Initial scan cancelled or failed"};
        scanOffset_ += length;
        if (stopped_)
            return {core::FailureKind::Io, "Failed to append index span: " + index_.error()};
        if (quoteSignMet())
            return {};
        if (!head_.headerFound() && scanOffset_ >= CsvFileSource::kScanWindowBytes)
            return {core::FailureKind::InvalidInput, "No complete header record found within the initial scan window"};
        if (head_.headerFound()
            && (head_.rowCount() >= CsvFileSource::kSampleRows || last
                || scanOffset_ >= CsvFileSource::kScanWindowBytes))
            break;
    }
    if (!head_.headerFound() || !head_.hasColumns())
        return {core::FailureKind::InvalidInput, "No data found"};
    return {};
}

core::IndexProgress CsvSourceIndexer::advance(size_t maxBytes, const std::function<bool()>& cancelCheck)
{
    core::IndexProgress progress;
    const auto finish = [&](core::Failure failed = {}) {
        if (failed.failed())
            progress = core::failedRecord<core::IndexProgress>(std::move(failed));
        progress.recordsIndexed = index_.dataRecordCount();
        if (progress.bytesScanned == 0)
            progress.bytesScanned = scanOffset_;
        return progress;
    };
    if (file_.hasChanged())
        return finish({core::FailureKind::SourceChanged, "Source file changed while it was being read"});
    if (index_.hasFailed())
        return finish({core::FailureKind::Io, "Index failed: " + index_.error()});
    if (index_.isComplete()) {
        progress.complete = true;
        progress.bytesScanned = file_.size();
        return finish();
    }
    if (!indexing_)
        return finish({core::FailureKind::Io, "Source is not open"});
    if (stopped_)
        return finish({core::FailureKind::Io, "Indexing was cancelled or failed"});
    if (core::Failure changed = file_.verifyUnchanged(); changed.failed())
        return finish(std::move(changed));

    const uint64_t fileSize = file_.size();
    const uint64_t length =
        std::min<uint64_t>(std::max(maxBytes, CsvFileSource::kMinSliceBytes), fileSize - scanOffset_);
    if (core::Failure failed = file_.readBytes(scanOffset_, length, buffer_); failed.failed()) {
        stopped_ = true;
        return finish(std::move(failed));
    }
    const bool last = scanOffset_ + length >= fileSize;
    const CsvIndexingScan::Fed fed = indexing_->feed(buffer_, scanOffset_, last, cancelCheck);
    if (fed == CsvIndexingScan::Fed::Cancelled) {
        stopped_ = true;
        return finish({core::FailureKind::Cancelled, "Indexing cancelled"});
    }
    if (fed == CsvIndexingScan::Fed::IndexFailed)
        stopped_ = true;
    scanOffset_ += length;
    if (stopped_)
        return finish({core::FailureKind::Io, "Indexing failed: " + index_.error()});
    if (quoteSignMet())
        return finish(switchToLiteralQuotes(false));
    if (!last)
        return finish();
    if (!index_.markComplete())
        return finish({core::FailureKind::Io,
                       index_.error().empty() ? std::string("Failed to finalize index") : index_.error()});
    knownTotal_ = static_cast<int64_t>(index_.dataRecordCount());
    progress.complete = true;
    indexing_.reset();
    scanner_.reset();
    return finish();
}

} // namespace bso::parsers
