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

CsvFileSource::CsvFileSource(char delimiter)
    : impl(std::make_unique<Impl>(lastError)), defaultDelimiter(delimiter)
{
    impl->formatDelimiter = delimiter;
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
    if (impl->filterScan) {
        const SearchProgress& progress = impl->filterScan->progress();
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
    impl->cancelCheck = std::move(check);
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
    if (impl->filterScan) {
        const SearchProgress& progress = impl->filterScan->progress();
        if (impl->filterOrdered)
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

bool CsvFileSource::Impl::readBytes(uint64_t offset, uint64_t length, std::string& out, std::string& error)
{
    if (!file.isOpen()) {
        error = "Source file is not open";
        return false;
    }
    if (length == 0) {
        out.clear();
        return true;
    }
    if (length >= kSingleReadLimit) {
        error = "Read request exceeds the Win32 read limit";
        return false;
    }
    if (offset > static_cast<uint64_t>(INT64_MAX) - length) {
        error = "Failed to seek source file";
        return false;
    }
    out.resize(static_cast<size_t>(length));
    size_t got = 0;
    int code = 0;
    if (!platform::readAt(file, offset, out.data(), out.size(), got, code) || got != out.size()) {
        // A short read means the file is shorter than when its records were
        // found: the caller's later change check names the reason.
        out.clear();
        error = "Failed to read requested bytes from source file";
        return false;
    }
    return true;
}

bool CsvFileSource::Impl::verifyUnchanged(std::string& error)
{
    if (fileChanged) {
        error = kChangedText;
        return false;
    }
    if (!file.isOpen()) {
        error = "Source file is not open";
        return false;
    }
    platform::FileStamp now;
    int code = 0;
    if (!platform::stampOf(file, now, code)) {
        error = "Failed to stat source file";
        return false;
    }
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
        error = kChangedText;
        return false;
    }
    return true;
}

void CsvFileSource::Impl::resetForOpen()
{
    clearFilter();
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

bool CsvFileSource::Impl::findSpans(uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans,
                                    std::string& error)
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
        if (!readBytes(offset, length, findBuffer, error))
            return false;
        if (!walker.feed(findBuffer, offset, offset + length >= fileSize(), cancelCheck)) {
            error = "Cancelled";
            return false;
        }
        offset += length;
        piece = std::min(piece * 2, CsvFileSource::kScanChunkBytes);
    }
    return true;
}

bool CsvFileSource::Impl::scanSpan(const CsvRecordSpan& span, CsvEncodedRecordScanner& spanScanner,
                                   const std::function<bool()>& stop, bool& stopped, std::string& error)
{
    stopped = false;
    uint64_t offset = span.start;
    for (;;) {
        const uint64_t length = std::min<uint64_t>(CsvFileSource::kScanChunkBytes, span.end - offset);
        if (!readBytes(offset, length, buffer, error))
            return false;
        const bool last = offset + length >= span.end;
        if (!spanScanner.feed(buffer, offset, last, stop)) {
            stopped = true;
            return false;
        }
        offset += length;
        if (last)
            return true;
    }
}

} // namespace bso::parsers
