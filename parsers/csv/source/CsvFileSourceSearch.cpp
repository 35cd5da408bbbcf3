/*
 * Runs a text search over a delimited file step by step, as a filter on its rows. startSearch sets
 * up a run and its view; each advanceSearch then reads more of the file in pieces. In every piece
 * the bytes of the matcher's literal are looked up first, and just the records that hold a place
 * of it are parsed and given to the matcher; without a literal each record is. Matches go to the
 * view in file order or, with a sort in force, become marks from which the ordered view is built
 * once the run is over.
 */
#include "parsers/csv/search/CsvSearchRun.h"

#include "parsers/csv/source/CsvFileSourceImpl.h"
#include "parsers/csv/text/CsvTextCut.h"

#include <algorithm>
#include <iterator>

namespace bso::parsers {

namespace {

// The literal to look for in the file's bytes: the matcher's own in UTF-8,
// and in Windows-1252 when it is ASCII (the same bytes there); none in
// UTF-16, whose records are all matched.
std::string byteLiteral(const CsvDialect& dialect, const core::RowMatcher& matcher)
{
    const std::string& literal = matcher.rawLiteral().bytes;
    switch (dialect.encoding) {
    case core::TextEncoding::Utf8:
        return literal;
    case core::TextEncoding::Windows1252:
        for (const char c : literal) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return {};
        }
        return literal;
    default:
        return {};
    }
}

} // namespace

std::unique_ptr<CsvSearchRun> CsvFileSource::newSearchRun(std::shared_ptr<const core::RowMatcher> matcher)
{
    return std::unique_ptr<CsvSearchRun>(new CsvSearchRun(*impl, std::move(matcher)));
}

// Picks, once for the whole run, how records are found: by the index when it is complete, else by
// counter_, else by the full scanner records_. An index completed later does not change the
// choice. literal_ is built from matcher_ because the parameter has been moved from by then, so
// matcher_ must be declared first.
CsvSearchRun::CsvSearchRun(CsvFileSource::Impl& source, std::shared_ptr<const core::RowMatcher> matcher)
    : source_(source)
    , matcher_(std::move(matcher))
    , literal_(byteLiteral(source.dialect, *matcher_), matcher_->rawLiteral().asciiFold)
{
    progress_.bytesTotal = source_.fileSize();
    // In a quoted cell the bytes can differ from the text, as two quotes stand for one, so
    // QuoteJoins adds places of its own to those of the plain literal.
    if (source_.dialect.quotes && !literal_.empty()) {
        detail::QuoteJoins joins(byteLiteral(source_.dialect, *matcher_), matcher_->rawLiteral().asciiFold);
        if (!joins.empty())
            joins_.emplace(std::move(joins));
    }
    // Without a literal every record is parsed anyway: the scanner is as good.
    indexed_ = source_.index.isComplete() && !literal_.empty();
    const char delimiter = source_.dialect.delimiter;
    if (!indexed_ && !literal_.empty() && delimiter != '\r' && delimiter != '\n')
        counter_ = std::make_unique<CsvRecordSkimmer>(CsvRecordSkimmer::Simd::Best, source_.dialect.quotes);
    CsvRecordScanner::Callbacks recordCallbacks;
    recordCallbacks.onRecord = [this](size_t record, size_t start, size_t end) {
        // Only a record that holds a place of the literal is kept to be
        // matched; the places it holds are used up. Record 0 is the header.
        const bool candidate = takePlacesOf(start, end);
        if (record > 0 && candidate)
            finished_.push_back({static_cast<int64_t>(record - 1), CsvRecordSpan{start, end}});
    };
    records_ = std::make_unique<CsvEncodedRecordScanner>(source_.dialect, std::move(recordCallbacks));
    CsvRecordScanner::Callbacks fieldCallbacks;
    fieldCallbacks.onField = [this](size_t column, std::string_view fragment, bool isFinal) {
        if (column >= source_.columns.size())
            return;
        detail::appendCapped(cellText_, fragment, CsvFileSource::kSearchCellBytes);
        if (isFinal) {
            cells_.push_back(std::move(cellText_));
            cellText_.clear();
        }
    };
    fields_ = std::make_unique<CsvEncodedRecordScanner>(source_.dialect, std::move(fieldCallbacks));
}

// Adds the places of one piece to places_, in ascending file order. Pieces must come one after
// another without gaps, since seam_ carries the end of the last one over.
void CsvSearchRun::findPlaces(uint64_t offset)
{
    if (literal_.empty())
        return;
    const size_t overlap = literal_.length() - 1;
    if (!seam_.empty()) {
        // Places that begin in the previous piece and end in this one.
        const uint64_t seamStart = offset - seam_.size();
        const size_t before = seam_.size();
        seam_.append(chunk_, 0, std::min(chunk_.size(), overlap));
        literal_.findAll(seam_.data(), seam_.size(), [&](size_t at) {
            // With the literal "total" and a piece at offset 1000, seam_ holds four bytes from
            // 996. If they end in "to" and the piece begins with "tal", the literal is found at 2:
            // 2 < 4 and 2 + 5 > 4, so place 998 is kept.
            if (at < before && at + literal_.length() > before)
                places_.push_back(seamStart + at);
        });
    }
    literalPlaces_.clear();
    literal_.findAll(chunk_.data(), chunk_.size(), [&](size_t at) { literalPlaces_.push_back(offset + at); });
    if (!joins_) {
        places_.insert(places_.end(), literalPlaces_.begin(), literalPlaces_.end());
    } else {
        joinPlaces_.clear();
        joins_->findAll(chunk_, [&](size_t at) { joinPlaces_.push_back(offset + at); });
        // Both lists ascend, and the merge keeps places_ ascending, as its users need. A place in
        // both lists stays twice: matchIndexedRecords passes over the second by its row, and
        // takePlacesOf uses up a record's places at once.
        std::merge(literalPlaces_.begin(), literalPlaces_.end(), joinPlaces_.begin(), joinPlaces_.end(),
                   std::back_inserter(places_));
    }
    // Keeps one byte less than the literal, the longest beginning that can be left at the end of a
    // piece. A literal of one byte leaves seam_ empty.
    seam_.assign(chunk_, chunk_.size() - std::min(chunk_.size(), overlap), std::string::npos);
}

// Returns false only for a failed read, with failure_ set; the matcher's answer is in matched. The
// record must end no later than the current piece. If it began in an earlier one, whose bytes
// chunk_ no longer holds, it is read from the file again.
bool CsvSearchRun::matchRecord(const CsvRecordSpan& span, uint64_t offset, bool& matched)
{
    cells_.clear();
    cellText_.clear();
    fields_->reset();
    if (span.start >= offset) {
        // The whole record is in this piece.
        fields_->feed(std::string_view(chunk_).substr(span.start - offset, span.end - span.start), span.start, true,
                      {});
    } else {
        if (const core::Failure failed = source_.scanSpan(span, *fields_, {}); failed.failed()) {
            failure_ = source_.whyReadFailed(failed);
            return false;
        }
    }
    matched = matcher_->matchesRow(cells_);
    return true;
}

core::Failure CsvSearchRun::advance(uint64_t maxBytes, const CsvSearchRun::MatchSink& onMatch)
{
    // A failure is final: later calls return it again without reading on.
    if (failure_.failed() || progress_.complete)
        return failure_;
    if (const core::Failure changed = source_.verifyUnchanged(); changed.failed())
        return failure_ = changed;

    // Read in pieces small enough to stay in the processor's cache between
    // the literal search and the record count.
    const uint64_t fileSize = source_.fileSize();
    // Each call aims at kMinPieceBytes or more, however small maxBytes is, but not past the end.
    // An empty file still gets one piece of length 0, which is the last one and sets complete.
    const uint64_t target = std::min(progress_.bytesScanned + std::max(maxBytes, kMinPieceBytes), fileSize);
    while (!progress_.complete && !failure_.failed()) {
        const uint64_t length = std::min(kReadBytes, target - progress_.bytesScanned);
        advancePiece(length, onMatch);
        if (progress_.bytesScanned >= target)
            break;
    }
    return failure_;
}

void CsvSearchRun::advancePiece(uint64_t length, const CsvSearchRun::MatchSink& onMatch)
{
    const uint64_t fileSize = source_.fileSize();
    const uint64_t offset = progress_.bytesScanned;
    if (const core::Failure failed = source_.readBytes(offset, length, chunk_); failed.failed()) {
        failure_ = source_.whyReadFailed(failed);
        return;
    }
    // Must come before the records are looked at, as they are chosen by these places.
    findPlaces(offset);
    const bool last = offset + length >= fileSize;
    if (indexed_) {
        if (!matchIndexedRecords(offset, onMatch))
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
}

// The match is counted before the sink sees it. A sink that returns false ends the run, which is
// recorded here as cancelled.
bool CsvSearchRun::reportMatch(int64_t row, const CsvRecordSpan& span, const CsvSearchRun::MatchSink& onMatch)
{
    ++progress_.matches;
    if (onMatch(row, span))
        return true;
    failure_ = {core::FailureKind::Cancelled, "Cancelled"};
    return false;
}

void CsvSearchRun::countRecords(uint64_t offset, bool last)
{
    holding_.clear();
    counter_->feed(chunk_, offset, last, places_, holding_);
    for (const CsvRecordSkimmer::Record& record : holding_) {
        // Record 0 is the header.
        if (record.index > 0)
            finished_.push_back({static_cast<int64_t>(record.index - 1), CsvRecordSpan{record.start, record.end}});
    }
}

// Tells whether a record holds a place, and uses up its places. Records must come in file order.
// With places 120, 150 and 400, record 100 to 200 answers true and leaves 400; record 200 to 300
// then answers false.
bool CsvSearchRun::takePlacesOf(uint64_t start, uint64_t end)
{
    if (literal_.empty())
        return true;
    while (!places_.empty() && places_.front() < start)
        places_.pop_front();
    const bool holds = !places_.empty() && places_.front() < end;
    while (!places_.empty() && places_.front() < end)
        places_.pop_front();
    return holds;
}

bool CsvSearchRun::matchScannedRecords(uint64_t offset, const CsvSearchRun::MatchSink& onMatch)
{
    for (const auto& [row, span] : finished_) {
        bool matched = false;
        if (!matchRecord(span, offset, matched))
            return false;
        if (matched && !reportMatch(row, span, onMatch))
            return false;
    }
    finished_.clear();
    return true;
}

bool CsvSearchRun::matchIndexedRecords(uint64_t offset, const CsvSearchRun::MatchSink& onMatch)
{
    for (; !places_.empty(); places_.pop_front()) {
        int64_t row = 0;
        CsvRecordSpan span;
        if (!locate(places_.front(), row, span)) {
            if (failure_.failed())
                return false;
            continue;
        }
        // One record can hold several places; it is matched at the first only, or it would be
        // reported more than once.
        if (row <= lastRowChecked_)
            continue;
        lastRowChecked_ = row;
        // A record that goes on past this piece is looked at with the next.
        if (span.end > offset + chunk_.size()) {
            // The place stays at the front of places_, since break skips pop_front, and the row
            // counts as unchecked again, so the next piece meets it anew. Row 7 ending past the
            // piece leaves lastRowChecked_ at 6.
            lastRowChecked_ = row - 1;
            break;
        }
        bool matched = false;
        if (!matchRecord(span, offset, matched))
            return false;
        if (matched && !reportMatch(row, span, onMatch))
            return false;
    }
    return true;
}

// complete is set although the rest of the file is unread, so that advance does nothing more;
// stopped tells this end from a real one.
void CsvSearchRun::stop()
{
    if (progress_.complete)
        return;
    progress_.complete = true;
    progress_.stopped = true;
}

bool CsvSearchRun::locate(uint64_t place, int64_t& row, CsvRecordSpan& span)
{
    switch (source_.index.findRecordAt(place, row, span)) {
    case CsvRecordIndex::Lookup::Found:
        return true;
    case CsvRecordIndex::Lookup::NoRecord:
        return false;
    case CsvRecordIndex::Lookup::Unreadable:
        break;
    }
    failure_ = source_.whyReadFailed({source_.readFailure(), "Failed to read index spans: " + source_.index.error()});
    return false;
}

} // namespace bso::parsers

namespace bso::parsers {

core::Failure CsvFileSource::startSearch(std::shared_ptr<const core::RowMatcher> matcher)
{
    Impl& d = *impl;
    if (!d.file.isOpen() || !matcher)
        return {core::FailureKind::InvalidInput, "Source file is not open"};
    auto view = std::make_unique<CsvViewRows>();
    // The new view is prepared before clearSearch, so a failure here leaves the filter in force as
    // it was.
    if (!view->init())
        return {core::FailureKind::Io, view->error()};
    d.clearSearch();
    d.searchRun = newSearchRun(std::move(matcher));
    d.view = std::move(view);
    if (d.sortView) {
        if (core::Failure failed = d.orderSearchBySort(); failed.failed()) {
            d.clearSearch();
            return failed;
        }
    }
    return {};
}

core::SearchProgress CsvFileSource::advanceSearch(uint64_t maxBytes)
{
    Impl& d = *impl;
    core::SearchProgress result;
    if (!d.searchRun) {
        result.failure = core::FailureKind::InvalidInput;
        result.error = "No filter is in force";
        return result;
    }
    CsvViewRows& view = *d.view;
    core::Failure failure = d.searchRun->advance(maxBytes, [&d, &view](int64_t row, const CsvRecordSpan& span) {
        if (!d.searchOrdered)
            return view.append({row, span});
        d.markMatch(row);
        return true;
    });
    // The sink's false arrives as Cancelled; an error text in the view shows that appending failed
    // instead.
    if (failure.kind == core::FailureKind::Cancelled && !view.error().empty())
        failure = {core::FailureKind::Io, view.error()};
    // If building fails, orderedViewReady stays false, and the next call tries again without
    // scanning the file.
    if (!failure.failed() && d.searchOrdered && d.searchRun->progress().complete && !d.orderedViewReady)
        failure = d.buildOrderedView();
    result = currentSearchProgress();
    result.failure = failure.kind;
    result.error = failure.text;
    return result;
}

core::SearchProgress CsvFileSource::currentSearchProgress() const
{
    core::SearchProgress result;
    const RunProgress& progress = impl->searchRun->progress();
    result.matches = progress.matches;
    result.scanned = progress.bytesTotal == 0 ? 1.0 : double(progress.bytesScanned) / double(progress.bytesTotal);
    result.complete = progress.complete;
    result.stopped = progress.stopped;
    return result;
}

core::SearchProgress CsvFileSource::stopSearch()
{
    if (!impl->searchRun) {
        core::SearchProgress result;
        result.failure = core::FailureKind::InvalidInput;
        result.error = "No filter is in force";
        return result;
    }
    impl->searchRun->stop();
    core::SearchProgress result = currentSearchProgress();
    // The marks set before the stop are all the matches there will be, so they are put in order
    // now; until then readPage refuses pages.
    if (impl->searchOrdered && !impl->orderedViewReady) {
        const core::Failure failed = impl->buildOrderedView();
        result.failure = failed.kind;
        result.error = failed.text;
    }
    return result;
}

// Null when no filter is in force. The pointer leads into the run, so it must not be kept past the
// next startSearch or clearSearch.
const CsvFileSource::RunProgress* CsvFileSource::runProgress() const
{
    return impl->searchRun ? &impl->searchRun->progress() : nullptr;
}

void CsvFileSource::clearSearch()
{
    impl->clearSearch();
}

} // namespace bso::parsers
