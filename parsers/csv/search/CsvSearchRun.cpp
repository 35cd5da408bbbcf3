#include "parsers/csv/search/CsvSearchRun.h"

#include "parsers/csv/source/CsvOpenedFile.h"
#include "parsers/csv/source/CsvSourceIndexer.h"
#include "parsers/csv/text/CsvTextCut.h"

#include <algorithm>

namespace bso::parsers {

CsvSearchRun::CsvSearchRun(CsvOpenedFile& file, CsvRecordIndex& index, const CsvDialect& dialect,
                           size_t columnCount, std::shared_ptr<const core::RowMatcher> matcher,
                           CsvSourceIndexer* indexer)
    : file_(file)
    , index_(index)
    , matcher_(std::move(matcher))
    , places_(dialect, *matcher_)
    , columnsNeeded_(columnsNeeded(*matcher_, columnCount))
    , delimiter_(dialect.delimiter ? dialect.delimiter : ',')
    , quotes_(dialect.quotes)
    , plainSplit_(dialect.encoding == core::TextEncoding::Utf8)
{
    progress_.bytesTotal = file_.size();
    // Without a literal every record is parsed anyway: the scanner is as good.
    const bool literal = places_.hasLiteral();
    indexed_ = index_.isComplete() && literal;
    if (!indexed_ && literal && indexer && indexer->drivable())
        indexer_ = indexer;
    if (!indexed_ && !indexer_ && literal && dialect.delimiter != '\r' && dialect.delimiter != '\n')
        counter_ = std::make_unique<CsvEncodedRecordSkimmer>(dialect);
    CsvRecordScanner::Callbacks recordCallbacks;
    recordCallbacks.onRecord = [this](size_t record, size_t start, size_t end) {
        // Only a record that holds a place of the literal is kept to be
        // matched; the places it holds are used up. Record 0 is the header.
        const bool candidate = places_.takePlacesOf(start, end);
        if (record > 0 && candidate)
            finished_.push_back({static_cast<int64_t>(record - 1), CsvRecordSpan{start, end}});
    };
    records_ = std::make_unique<CsvEncodedRecordScanner>(dialect, std::move(recordCallbacks));
    CsvRecordScanner::Callbacks fieldCallbacks;
    fieldCallbacks.onField = [this, columnCount](size_t column, std::string_view fragment, bool isFinal) {
        if (column >= columnCount)
            return;
        detail::appendCapped(cellText_, fragment, CsvFileSource::kSearchCellBytes);
        if (isFinal) {
            cells_.push_back(std::move(cellText_));
            cellText_.clear();
        }
    };
    fields_ = std::make_unique<CsvEncodedRecordScanner>(dialect, std::move(fieldCallbacks));
}

CsvSearchRun::~CsvSearchRun()
{
    releaseIndexer();
}

void CsvSearchRun::releaseIndexer()
{
    if (indexer_)
        indexer_->setDrivenBySearch(false);
    indexer_ = nullptr;
}

size_t CsvSearchRun::columnsNeeded(const core::RowMatcher& matcher, size_t columnCount)
{
    // A rule of every column needs them all; rules of one column need the
    // cells up to the last such column.
    if (matcher.hasOwnRule() && matcher.rules().column < 0)
        return columnCount;
    size_t needed = matcher.hasOwnRule() ? static_cast<size_t>(matcher.rules().column) + 1 : 0;
    for (const std::unique_ptr<core::RowMatcher>& condition : matcher.conditions())
        needed = std::max(needed, static_cast<size_t>(condition->rules().column) + 1);
    return std::min(needed, columnCount);
}

bool CsvSearchRun::splitPlainRecord(std::string_view record)
{
    if (!plainSplit_ || (quotes_ && record.find('"') != std::string_view::npos))
        return false;
    views_.clear();
    size_t start = 0;
    while (views_.size() < columnsNeeded_) {
        const size_t end = record.find(delimiter_, start);
        if (end == std::string_view::npos) {
            views_.push_back(record.substr(start));
            break;
        }
        views_.push_back(record.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

core::Result<bool> CsvSearchRun::matchRecord(const CsvRecordSpan& span, uint64_t offset)
{
    // A record without quotes in UTF-8 is its cells between delimiters: no
    // scanner needed.
    if (span.start >= offset
        && splitPlainRecord(std::string_view(chunk_).substr(span.start - offset, span.end - span.start)))
        return matcher_->matchesRowViews(views_);
    cells_.clear();
    cellText_.clear();
    fields_->reset();
    if (span.start >= offset) {
        // The whole record is in this piece.
        fields_->feed(std::string_view(chunk_).substr(span.start - offset, span.end - span.start), span.start, true,
                      {});
    } else if (core::Failure failed = file_.scanSpan(span, *fields_, {}); failed.failed()) {
        return file_.whyReadFailed(std::move(failed));
    }
    return matcher_->matchesRow(cells_);
}

core::Failure CsvSearchRun::advance(uint64_t maxBytes, const CsvSearchRun::MatchSink& onMatch)
{
    if (failure_.failed() || progress_.complete)
        return failure_;
    if (core::Failure changed = file_.verifyUnchanged(); changed.failed())
        return failure_ = std::move(changed);

    // Read in pieces small enough to stay in the processor's cache between
    // the literal search and the record count.
    const uint64_t target = std::min(progress_.bytesScanned + std::max(maxBytes, kMinPieceBytes), file_.size());
    while (!progress_.complete && !failure_.failed()) {
        const uint64_t length = std::min(kReadBytes, target - progress_.bytesScanned);
        const uint64_t before = progress_.bytesScanned;
        advancePiece(length, onMatch);
        // A run waiting for the index's new reading gets no further.
        if (progress_.bytesScanned >= target || progress_.bytesScanned == before)
            break;
    }
    // A run that failed reads no more: slices take the index over.
    if (failure_.failed())
        releaseIndexer();
    return failure_;
}

void CsvSearchRun::advancePiece(uint64_t length, const CsvSearchRun::MatchSink& onMatch)
{
    const uint64_t offset = progress_.bytesScanned;
    // Below the index's frontier the index knows the records; a place in
    // the record open there waits for the pieces past it.
    const bool lookUp = indexed_ || (indexer_ && offset < indexer_->frontier());
    if (indexer_ && lookUp)
        length = std::min(length, indexer_->frontier() - offset);
    if (core::Failure failed = file_.readBytes(offset, length, chunk_); failed.failed()) {
        failure_ = file_.whyReadFailed(std::move(failed));
        return;
    }
    places_.find(chunk_, offset);
    const bool last = offset + length >= file_.size();
    if (lookUp) {
        const uint64_t keepFrom = indexer_ ? indexer_->openRecordStart() : CsvRecordSkimmer::kNone;
        if (!matchIndexedRecords(offset, onMatch, keepFrom))
            return;
    } else if (indexer_) {
        if (!indexPiece() || !matchScannedRecords(offset, onMatch))
            return;
    } else {
        if (counter_)
            countRecords(offset, last);
        else
            records_->feed(chunk_, offset, last, {});
        if (!matchScannedRecords(offset, onMatch))
            return;
    }
    progress_.bytesScanned = offset + length;
    progress_.complete = last;
    if (last)
        releaseIndexer();
}

bool CsvSearchRun::indexPiece()
{
    if (indexer_->readingChangeOwed()) {
        // A sign that the quotes are text: the next slice reads the file
        // anew and this search goes with the old reading. Until then it
        // waits where it is.
        indexer_->setDrivenBySearch(false);
        return false;
    }
    if (!indexer_->drivable()) {
        releaseIndexer();
        failure_ = {core::FailureKind::Io, "The index stopped under the search"};
        return false;
    }
    indexer_->setDrivenBySearch(true);
    holding_.clear();
    if (core::Failure failed = indexer_->indexSearchPiece(chunk_, places_.pending(), holding_); failed.failed()) {
        releaseIndexer();
        failure_ = std::move(failed);
        return false;
    }
    for (const CsvRecordSkimmer::Record& record : holding_) {
        // Record 0 is the header.
        if (record.index > 0)
            finished_.push_back({static_cast<int64_t>(record.index - 1), CsvRecordSpan{record.start, record.end}});
    }
    return true;
}

bool CsvSearchRun::matchAndReport(int64_t row, const CsvRecordSpan& span, uint64_t offset,
                                  const CsvSearchRun::MatchSink& onMatch)
{
    const core::Result<bool> matched = matchRecord(span, offset);
    if (!matched) {
        failure_ = matched.failure();
        return false;
    }
    if (!matched.value())
        return true;
    ++progress_.matches;
    if (onMatch(row, span))
        return true;
    failure_ = {core::FailureKind::Cancelled, "Cancelled"};
    return false;
}

void CsvSearchRun::countRecords(uint64_t offset, bool last)
{
    holding_.clear();
    counter_->feed(chunk_, offset, last, places_.pending(), holding_);
    for (const CsvRecordSkimmer::Record& record : holding_) {
        // Record 0 is the header.
        if (record.index > 0)
            finished_.push_back({static_cast<int64_t>(record.index - 1), CsvRecordSpan{record.start, record.end}});
    }
}

bool CsvSearchRun::matchScannedRecords(uint64_t offset, const CsvSearchRun::MatchSink& onMatch)
{
    for (const auto& [row, span] : finished_) {
        if (!matchAndReport(row, span, offset, onMatch))
            return false;
    }
    finished_.clear();
    return true;
}

bool CsvSearchRun::matchIndexedRecords(uint64_t offset, const CsvSearchRun::MatchSink& onMatch,
                                       uint64_t keepFrom)
{
    std::deque<uint64_t>& places = places_.pending();
    for (; !places.empty() && places.front() < keepFrom; places.pop_front()) {
        int64_t row = 0;
        CsvRecordSpan span;
        if (!locate(places.front(), row, span)) {
            if (failure_.failed())
                return false;
            continue;
        }
        if (row <= lastRowChecked_)
            continue;
        lastRowChecked_ = row;
        // A record that goes on past this piece is looked at with the next.
        if (span.end > offset + chunk_.size()) {
            lastRowChecked_ = row - 1;
            break;
        }
        if (!matchAndReport(row, span, offset, onMatch))
            return false;
    }
    return true;
}

void CsvSearchRun::stop()
{
    releaseIndexer();
    if (progress_.complete)
        return;
    progress_.complete = true;
    progress_.stopped = true;
}

bool CsvSearchRun::locate(uint64_t place, int64_t& row, CsvRecordSpan& span)
{
    switch (index_.findRecordAt(place, row, span)) {
    case CsvRecordIndex::Lookup::Found:
        return true;
    case CsvRecordIndex::Lookup::NoRecord:
        return false;
    case CsvRecordIndex::Lookup::Unreadable:
        break;
    }
    failure_ = file_.whyReadFailed({file_.readFailure(), "Failed to read index spans: " + index_.error()});
    return false;
}

} // namespace bso::parsers
