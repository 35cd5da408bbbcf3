// CsvFileSource: construction, file access and the small fixed answers.
// Opening and indexing live in CsvFileSourceOpen.cpp, pages and refetch in
// CsvFileSourcePages.cpp.
#include "parsers/csv/source/CsvFileSource.h"

#include "parsers/csv/source/CsvFileSourceImpl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace bso::parsers {

namespace {

constexpr const char* kChangedText = "Source file changed while it was being read";
constexpr uint64_t kSingleReadLimit = uint64_t(1) << 32;

} // namespace

std::vector<core::SourceFact> CsvFileSource::readingFacts() const
{
    const CsvDialect& dialect = impl->dialect;
    return {
        {"Delimiter", core::delimiterText(dialect.delimiter)},
        {"Encoding", core::encodingText(dialect.encoding)},
        {"Quoting", core::quotingText(dialect.quotes ? core::TextQuoting::Standard : core::TextQuoting::None)},
    };
}

std::optional<core::ReadingChange> CsvFileSource::takeReadingChange()
{
    return std::exchange(impl->readingChange, std::nullopt);
}

CsvFileSource::CsvFileSource(char delimiter, std::shared_ptr<core::CancelToken> cancel)
    : impl(std::make_unique<Impl>(lastError)), defaultDelimiter(delimiter)
{
    impl->formatDelimiter = delimiter;
    if (cancel)
        impl->cancel = std::move(cancel);
}

CsvFileSource::~CsvFileSource() = default;

std::string CsvFileSource::indexFilePath()
{
    return impl->index.filePath();
}

const std::vector<core::ColumnMeta>& CsvFileSource::columns() const
{
    return impl->columns;
}

std::optional<int64_t> CsvFileSource::rowCount() const
{
    if (impl->searchRun) {
        const RunProgress& progress = impl->searchRun->progress();
        return progress.complete ? std::optional<int64_t>(static_cast<int64_t>(progress.matches)) : std::nullopt;
    }
    return impl->knownTotal;
}

void CsvFileSource::setKnownTotal(int64_t total)
{
    if (total >= 0)
        impl->knownTotal = total;
}

void CsvFileSource::setCancelCheck(std::function<bool()> check)
{
    impl->cancel->arm(std::move(check));
}

core::SourceCapabilities CsvFileSource::capabilities()
{
    core::SourceCapabilities offered;
    offered.positions = this;
    offered.search = this;
    offered.sortProgress = this;
    offered.reading = this;
    return offered;
}

core::IndexReadiness CsvFileSource::readiness(int64_t firstRow, int rowCount) const
{
    using core::IndexReadiness;
    if (firstRow < 0 || rowCount <= 0)
        return IndexReadiness::Failed;
    // A source that is not open would otherwise answer Pending for ever.
    if (impl->fileChanged || impl->index.hasFailed() || impl->indexStopped || !impl->file.isOpen())
        return IndexReadiness::Failed;
    if (impl->searchRun) {
        const RunProgress& progress = impl->searchRun->progress();
        if (impl->searchOrdered)
            return impl->orderedViewReady ? IndexReadiness::Ready : IndexReadiness::Pending;
        if (progress.matches >= static_cast<uint64_t>(firstRow) + static_cast<uint64_t>(rowCount) || progress.complete)
            return IndexReadiness::Ready;
        return IndexReadiness::Pending;
    }
    const uint64_t indexed = impl->index.dataRecordCount();
    const uint64_t first = static_cast<uint64_t>(firstRow);
    if (indexed >= first + static_cast<uint64_t>(rowCount))
        return IndexReadiness::Ready;
    if (!impl->index.isComplete())
        return IndexReadiness::Pending;
    if (first >= indexed)
        return IndexReadiness::OutOfRange;
    return IndexReadiness::Ready; // a short last page
}

core::Failure CsvFileSource::Impl::readBytes(uint64_t offset, uint64_t length, std::string& out)
{
    if (!file.isOpen())
        return {readFailure(), "Source file is not open"};
    if (length == 0) {
        out.clear();
        return {};
    }
    if (length >= kSingleReadLimit)
        return {readFailure(), "Read request exceeds the Win32 read limit"};
    if (offset > static_cast<uint64_t>(INT64_MAX) - length)
        return {readFailure(), "Failed to seek source file"};
    out.resize(static_cast<size_t>(length));
    size_t got = 0;
    int code = 0;
    if (!platform::readAt(file, offset, out.data(), out.size(), got, code) || got != out.size()) {
        // A short read means the file is shorter than when its records were
        // found: whyReadFailed names the reason.
        out.clear();
        return {readFailure(), "Failed to read requested bytes from source file"};
    }
    return {};
}

core::Failure CsvFileSource::Impl::whyReadFailed(core::Failure readFailed)
{
    core::Failure changed = verifyUnchanged();
    return changed.failed() ? changed : readFailed;
}

core::Failure CsvFileSource::Impl::verifyUnchanged()
{
    if (fileChanged)
        return {core::FailureKind::SourceChanged, kChangedText};
    if (!file.isOpen())
        return {core::FailureKind::Io, "Source file is not open"};
    platform::FileStamp now;
    int code = 0;
    if (!platform::stampOf(file, now, code))
        return {core::FailureKind::Io, "Failed to stat source file"};
    bool changed = !(now == openedStamp);
    if (!changed) {
        // Tools that save by writing a new file and renaming it over the old
        // one leave the open file untouched; only the path tells. A path that
        // names nothing (the file was deleted) leaves the open data intact.
        platform::FileStamp named;
        if (platform::stampOfPath(path, named, code) && !named.sameFile(openedStamp))
            changed = true;
    }
    if (changed) {
        fileChanged = true;
        return {core::FailureKind::SourceChanged, kChangedText};
    }
    return {};
}

void CsvFileSource::Impl::resetForOpen()
{
    clearSearch();
    sortView.reset();
    path.clear();
    openedStamp = platform::FileStamp();
    fileChanged = false;
    readingChange.reset();
    scanOffset = 0;
    headerFound = false;
    indexStopped = false;
    collectSamples = false;
    fields.clear();
    fieldText.clear();
    samples = core::TableData();
    longColumns.clear();
    columns.clear();
    knownTotal.reset();
    clampedFields.assign(CsvRecordScanner::kMaxColumns, false);
    scanner.reset();
}

core::Failure CsvFileSource::Impl::findSpans(uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans)
{
    const size_t wanted = spans.size() + count;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [&spans, wanted](size_t, size_t recordStart, size_t recordEnd) {
        if (spans.size() < wanted)
            spans.push_back({recordStart, recordEnd});
    };
    CsvEncodedRecordScanner walker(dialect, std::move(callbacks));
    uint64_t offset = start;
    uint64_t piece = kFindPieceBytes;
    while (spans.size() < wanted && offset < fileSize()) {
        const uint64_t length = std::min(piece, fileSize() - offset);
        if (core::Failure failed = readBytes(offset, length, findBuffer); failed.failed())
            return failed;
        if (!walker.feed(findBuffer, offset, offset + length >= fileSize(), cancelCheck))
            return {core::FailureKind::Cancelled, "Cancelled"};
        offset += length;
        piece = std::min(piece * 2, CsvFileSource::kScanChunkBytes);
    }
    return {};
}

core::Failure CsvFileSource::Impl::scanSpan(const CsvRecordSpan& span, CsvEncodedRecordScanner& spanScanner,
                                            const std::function<bool()>& stop)
{
    uint64_t offset = span.start;
    for (;;) {
        const uint64_t length = std::min<uint64_t>(CsvFileSource::kScanChunkBytes, span.end - offset);
        if (core::Failure failed = readBytes(offset, length, buffer); failed.failed())
            return failed;
        const bool last = offset + length >= span.end;
        if (!spanScanner.feed(buffer, offset, last, stop))
            return {core::FailureKind::Cancelled, "Cancelled"};
        offset += length;
        if (last)
            return {};
    }
}

} // namespace bso::parsers
