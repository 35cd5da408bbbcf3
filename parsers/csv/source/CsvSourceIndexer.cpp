/*
 * Runs one record scanner over the file in two phases. Opening feeds it chunks whose fields go to
 * the head sample and whose record spans go to the index; later slices, or pieces a search has
 * read, go on with that scanner through an indexing scan that keeps only spans. scanOffset_ is the
 * frontier both phases share, so each piece must begin exactly there. The calls go startIndex,
 * openHead, then slices. A sign that the quotes are text restarts either phase at offset 0 with a
 * new scanner, while stopped_, once set, lasts until the next startIndex.
 */
#include "parsers/csv/source/CsvSourceIndexer.h"

#include "core/Result.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/source/CsvOpenedFile.h"
#include "parsers/csv/text/CsvDialectDetection.h"

#include <algorithm>

namespace bso::parsers {

// The span finder is given dialect_ by reference, so a later switch of quoting or a new open
// reaches it without a call.
CsvSourceIndexer::CsvSourceIndexer(CsvOpenedFile& file, const std::function<bool()>& cancelCheck)
    : file_(file), cancelCheck_(cancelCheck), spanFinder_(file, dialect_, cancelCheck)
{
    // The callback holds this, so the indexer must stay at its address; the deleted copy
    // operations see to that.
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
    // Empties the slot as it reads it, so each change is handed out once.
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
    // The indexing scan is built on *scanner_, so it goes before the scanner here and wherever
    // both are dropped.
    indexing_.reset();
    scanner_.reset();
    if (!index_.init())
        return {core::FailureKind::Io, "Failed to initialize index: " + index_.error()};
    return {};
}

void CsvSourceIndexer::abandon()
{
    // Without an indexing scan drivable() is false, and refusal() reports the source as not open
    // unless the index had already failed or completed.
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

// Closes a record whose fields have already reached head_. Record 0 is the header and gets its own
// slot in the index, so data records are counted without it. When the index refuses a span the row
// is dropped from the samples too, and stopped_ carries the failure to scanHead, which looks at it
// once the chunk has been fed.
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

// Only openHead starts a quote check, and only on its first scanner. The scanner made by a switch
// gets none, so an open file changes its reading at most once.
bool CsvSourceIndexer::quoteSignMet() const
{
    const CsvQuoteCheck* check = scanner_ ? scanner_->quoteCheck() : nullptr;
    return check && check->sign() != CsvQuoteCheck::Sign::None;
}

void CsvSourceIndexer::noteIndexMetadata()
{
    index_.setMetadata(static_cast<unsigned int>(columns_.size()), dialect_.delimiter, dialect_.bomBytes > 0);
}

// Must run while the old scanner still exists, as the line of the sign is read from it. The
// listener is called after dialect_ has changed but before the index is emptied.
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
    // Past the open columns_ is kept, so the emptied index gets its metadata again and a new
    // indexing scan starts from offset 0. For the head, openHead does both after it has scanned
    // again and typed the columns.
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
    // The flag tells detection whether the last line of the chunk is really the file's last or may
    // be cut off.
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

    // Typed only after a possible second scan, so that names and samples come from the final
    // reading, and before the metadata, which takes the column count.
    columns_ = head_.typedColumns(dialect_.delimiter);
    head_.finish();
    noteIndexMetadata();
    if (scanOffset_ < fileSize) {
        startIndexing();
        return {};
    }
    // The head scan reached the end of the file, as it does for any file that fits in one chunk,
    // so the index is finished here and no slice is needed.
    if (!index_.markComplete())
        return {core::FailureKind::Io, "Failed to finalize index: " + index_.error()};
    knownTotal_ = static_cast<int64_t>(index_.dataRecordCount());
    scanner_.reset();
    return {};
}

void CsvSourceIndexer::startIndexing()
{
    indexing_ = std::make_unique<CsvIndexingScan>(
        dialect_, *scanner_, index_, [this](size_t record, size_t start, size_t end) {
            receiveIndexedRecord(record, start, end);
        });
}

// Success has two meanings: the head is complete, or a quote sign cut the scan short and the head
// is to be read again. The caller must ask quoteSignMet() before it uses the head.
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
        // Tested between chunks, so records after the last sampled row are still indexed up to the
        // chunk's end, and the slices take over from there.
        if (head_.headerFound()
            && (head_.rowCount() >= CsvFileSource::kSampleRows || last
                || scanOffset_ >= CsvFileSource::kScanWindowBytes))
            break;
    }
    if (!head_.headerFound() || !head_.hasColumns())
        return {core::FailureKind::InvalidInput, "No data found"};
    return {};
}

// The order of the tests matters. A changed file is refused even when its index is complete, and a
// complete index passes before indexing_ is tested, because completing drops the indexing scan and
// would otherwise look like a source that is not open.
core::Failure CsvSourceIndexer::refusal() const
{
    if (file_.hasChanged())
        return {core::FailureKind::SourceChanged, "Source file changed while it was being read"};
    if (index_.hasFailed())
        return {core::FailureKind::Io, "Index failed: " + index_.error()};
    if (index_.isComplete())
        return {};
    if (!indexing_)
        return {core::FailureKind::Io, "Source is not open"};
    if (stopped_)
        return {core::FailureKind::Io, "Indexing was cancelled or failed"};
    return file_.verifyUnchanged();
}

bool CsvSourceIndexer::drivable() const
{
    // A quote sign blocks further pieces because their spans would follow the reading that is
    // about to be replaced.
    return indexing_ && !stopped_ && !index_.hasFailed() && !index_.isComplete() && !quoteSignMet();
}

uint64_t CsvSourceIndexer::openRecordStart() const
{
    return indexing_ ? indexing_->openRecordStart(scanOffset_) : scanOffset_;
}

// Needs a live indexing_ and a piece that starts at scanOffset_; places and holding are either
// both given or both null.
core::Failure CsvSourceIndexer::indexPiece(std::string_view piece, const std::function<bool()>& cancelCheck,
                                           std::deque<uint64_t>* places, std::vector<CsvRecordSkimmer::Record>* holding)
{
    const bool last = scanOffset_ + piece.size() >= file_.size();
    const CsvIndexingScan::Fed fed = places ? indexing_->feed(piece, scanOffset_, last, cancelCheck, *places, *holding)
                                            : indexing_->feed(piece, scanOffset_, last, cancelCheck);
    if (fed == CsvIndexingScan::Fed::Cancelled) {
        // A cancelled feed may have appended part of the piece while scanOffset_ still stands at
        // its start, so the scan cannot be resumed and the stop is final.
        stopped_ = true;
        return {core::FailureKind::Cancelled, "Indexing cancelled"};
    }
    if (fed == CsvIndexingScan::Fed::IndexFailed)
        stopped_ = true;
    scanOffset_ += piece.size();
    if (stopped_)
        return {core::FailureKind::Io, "Indexing failed: " + index_.error()};
    // A sign met in the last piece leaves the index incomplete on purpose: the next step is to
    // start it over, not to finish it.
    if (!last || quoteSignMet())
        return {};
    if (!index_.markComplete())
        return {core::FailureKind::Io,
                index_.error().empty() ? std::string("Failed to finalize index") : index_.error()};
    knownTotal_ = static_cast<int64_t>(index_.dataRecordCount());
    indexing_.reset();
    scanner_.reset();
    return {};
}

core::Failure CsvSourceIndexer::indexSearchPiece(std::string_view piece, std::deque<uint64_t>& places,
                                                 std::vector<CsvRecordSkimmer::Record>& holding)
{
    if (core::Failure refused = refusal(); refused.failed())
        return refused;
    // refusal() lets through a complete index and an owed change of reading; neither can take a
    // piece, so both are turned away here.
    if (!drivable())
        return {core::FailureKind::Io, "The index cannot be read on"};
    return indexPiece(piece, cancelCheck_, &places, &holding);
}

core::IndexProgress CsvSourceIndexer::advance(size_t maxBytes, const std::function<bool()>& cancelCheck)
{
    core::IndexProgress progress;
    // The counts are filled in after a failure as well, so the owner still learns how far the
    // index got. After a switch of quoting bytesScanned falls back to 0.
    const auto finish = [&](core::Failure failed = {}) {
        if (failed.failed())
            progress = core::failedRecord<core::IndexProgress>(std::move(failed));
        progress.complete = index_.isComplete();
        progress.recordsIndexed = index_.dataRecordCount();
        progress.bytesScanned = progress.complete ? file_.size() : scanOffset_;
        return progress;
    };
    if (core::Failure refused = refusal(); refused.failed() || index_.isComplete())
        return finish(std::move(refused));
    // A sign met in a piece a search read is acted on here, not under it.
    if (quoteSignMet())
        return finish(switchToLiteralQuotes(false));
    // Comes after the sign test, so that a change of reading is made even while a search supplies
    // the pieces.
    if (drivenBySearch_)
        return finish();

    // A small or zero maxBytes is raised to kMinSliceBytes, then cut to what is left of the file.
    const uint64_t length =
        std::min<uint64_t>(std::max(maxBytes, CsvFileSource::kMinSliceBytes), file_.size() - scanOffset_);
    if (core::Failure failed = file_.readBytes(scanOffset_, length, buffer_); failed.failed()) {
        stopped_ = true;
        return finish(std::move(failed));
    }
    core::Failure failed = indexPiece(buffer_, cancelCheck, nullptr, nullptr);
    if (!failed.failed() && quoteSignMet())
        failed = switchToLiteralQuotes(false);
    return finish(std::move(failed));
}

} // namespace bso::parsers
