#include "parsers/csv/source/CsvOpenedFile.h"

#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"

#include <algorithm>
#include <cstdint>

namespace bso::parsers {

namespace {

constexpr const char* kChangedText = "Source file changed while it was being read";
constexpr const char* kNotOpenText = "Source file is not open";
constexpr uint64_t kSingleReadLimit = uint64_t(1) << 32;

} // namespace

core::Failure CsvOpenedFile::open(const std::string& path)
{
    close();
    path_ = path;
    // Paths are byte strings here; only an empty one or one with a NUL byte
    // cannot name a file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return {core::FailureKind::InvalidInput, "Invalid file path encoding"};
    int code = 0;
    file_ = platform::openForSharedRead(path, code);
    if (!file_.isOpen())
        return {core::FailureKind::Io, "Failed to open file: " + std::to_string(code)};
    if (!platform::stampOf(file_, stamp_, code))
        stamp_ = platform::FileStamp();
    return {};
}

void CsvOpenedFile::close()
{
    file_.close();
    stamp_ = platform::FileStamp();
    path_.clear();
    changed_ = false;
}

core::Failure CsvOpenedFile::readBytes(uint64_t offset, uint64_t length, std::string& out)
{
    if (!file_.isOpen())
        return {readFailure(), kNotOpenText};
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
    if (!platform::readAt(file_, offset, out.data(), out.size(), got, code) || got != out.size()) {
        // A short read means the file is shorter than when its records were
        // found: whyReadFailed names the reason.
        out.clear();
        return {readFailure(), "Failed to read requested bytes from source file"};
    }
    return {};
}

core::Failure CsvOpenedFile::whyReadFailed(core::Failure readFailed)
{
    core::Failure changed = verifyUnchanged();
    return changed.failed() ? changed : readFailed;
}

core::Failure CsvOpenedFile::verifyUnchanged()
{
    if (changed_)
        return {core::FailureKind::SourceChanged, kChangedText};
    if (!file_.isOpen())
        return {core::FailureKind::Io, kNotOpenText};
    platform::FileStamp now;
    int code = 0;
    if (!platform::stampOf(file_, now, code))
        return {core::FailureKind::Io, "Failed to stat source file"};
    bool changed = !(now == stamp_);
    if (!changed) {
        // Tools that save by writing a new file and renaming it over the old
        // one leave the open file untouched; only the path tells. A path that
        // names nothing (the file was deleted) leaves the open data intact.
        platform::FileStamp named;
        if (platform::stampOfPath(path_, named, code) && !named.sameFile(stamp_))
            changed = true;
    }
    if (changed) {
        changed_ = true;
        return {core::FailureKind::SourceChanged, kChangedText};
    }
    return {};
}

core::Failure CsvOpenedFile::scanSpan(const CsvRecordSpan& span, CsvEncodedRecordScanner& scanner,
                                      const std::function<bool()>& stop)
{
    uint64_t offset = span.start;
    for (;;) {
        const uint64_t length = std::min<uint64_t>(CsvFileSource::kScanChunkBytes, span.end - offset);
        if (core::Failure failed = readBytes(offset, length, spanBuffer_); failed.failed())
            return failed;
        const bool last = offset + length >= span.end;
        if (!scanner.feed(spanBuffer_, offset, last, stop))
            return {core::FailureKind::Cancelled, "Cancelled"};
        offset += length;
        if (last)
            return {};
    }
}

} // namespace bso::parsers
