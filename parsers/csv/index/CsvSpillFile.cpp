/*
 * Keeps a growing stream of bytes in a temporary file, with the newest bytes still in memory.
 * append gathers them in buffer_ and writeBuffer moves them to offset written_, so the stream is
 * the file's first written_ bytes followed by buffer_. read empties the buffer first and can then
 * serve its range from the file alone. init must succeed before append.
 */
#include "parsers/csv/index/CsvSpillFile.h"

#include "parsers/csv/index/CsvIndexDirectory.h"
#include "platform/FileReplace.h"

namespace bso::parsers {

namespace {

core::Failure systemFailure(const char* what, int code)
{
    return {core::FailureKind::Io, std::string(what) + " a temporary file failed: " + platform::errorText(code)};
}

} // namespace

CsvSpillFile::~CsvSpillFile()
{
    file_.close(); // the file has no name: closing it frees it
    if (!directory_.empty())
        detail::releaseIndexDirectory(directory_);
}

core::Failure CsvSpillFile::init()
{
    if (file_.isOpen())
        return {};
    core::Result<std::string> directory = detail::acquireIndexDirectory();
    if (!directory)
        return directory.failure();
    directory_ = directory.value();
    int code = 0;
    std::string path;
    file_ = detail::createIndexFile(directory_, "bso_spill_", path, code);
    if (!file_.isOpen())
        return systemFailure("Making", code);
    return {};
}

core::Failure CsvSpillFile::append(std::string_view bytes)
{
    if (!file_.isOpen())
        return {core::FailureKind::Io, "The temporary file is not open"};
    buffer_ += bytes;
    return buffer_.size() < kBufferBytes ? core::Failure {} : writeBuffer();
}

core::Failure CsvSpillFile::writeBuffer()
{
    int code = 0;
    if (!buffer_.empty() && !platform::writeAt(file_, written_, buffer_.data(), buffer_.size(), code))
        return systemFailure("Writing", code);
    // Reached only after a good write: on a failure the bytes stay in buffer_, and the next
    // attempt writes them at the same offset.
    written_ += buffer_.size();
    buffer_.clear();
    return {};
}

core::Failure CsvSpillFile::read(uint64_t offset, uint64_t length, std::string& out)
{
    if (core::Failure written = writeBuffer(); written.failed())
        return written;
    // Subtracting avoids a wrap of offset + length: with 100 bytes written and offset 90, a length
    // of 11 is refused because 11 > 10.
    if (offset > written_ || length > written_ - offset)
        return {core::FailureKind::Io, "A read past the end of a temporary file"};
    out.resize(length);
    size_t got = 0;
    int code = 0;
    if (!platform::readAt(file_, offset, out.data(), out.size(), got, code))
        return systemFailure("Reading", code);
    if (got != length)
        return {core::FailureKind::Io, "A temporary file ended early"};
    return {};
}

} // namespace bso::parsers
