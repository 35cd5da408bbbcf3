/*
 * Keeps a list of fixed-size row entries, the older ones in a temporary file and the newest in
 * pending_. append fills pending_ and writePending moves a full block to the file's end, so
 * positions below written_ are on disk and the rest in memory. entries joins both parts, reading
 * the file through window_. init must succeed before append, and the first failure sets failed_,
 * after which append and entries give nothing more.
 */
#include "parsers/csv/index/CsvViewRows.h"

#include "parsers/csv/index/CsvIndexDirectory.h"
#include "parsers/csv/index/CsvLittleEndian.h"

#include <algorithm>
#include <cstring>

namespace bso::parsers {

namespace {

// An entry on disk: row, span start, span end; little-endian.
void putEntry(char* out, const CsvViewRows::Entry& entry)
{
    detail::putLE(out, static_cast<uint64_t>(entry.row), 8);
    detail::putLE(out + 8, entry.span.start, 8);
    detail::putLE(out + 16, entry.span.end, 8);
}

CsvViewRows::Entry getEntry(const char* in)
{
    return {static_cast<int64_t>(detail::getLE(in, 8)), CsvRecordSpan{detail::getLE(in + 8, 8), detail::getLE(in + 16, 8)}};
}

} // namespace

CsvViewRows::~CsvViewRows()
{
    file_.close(); // the file has no name: closing it frees it
    if (!directory_.empty())
        detail::releaseIndexDirectory(directory_);
}

bool CsvViewRows::fail(const std::string& text)
{
    failed_ = true;
    error_ = text;
    return false;
}

bool CsvViewRows::init()
{
    if (failed_ || file_.isOpen())
        return !failed_;
    core::Result<std::string> directory = detail::acquireIndexDirectory();
    if (!directory) {
        error_ = directory.failure().text;
        failed_ = true;
        return false;
    }
    // Kept before the file is made, so the destructor releases the directory even if that step
    // fails.
    directory_ = directory.value();
    int code = 0;
    std::string path;
    file_ = detail::createIndexFile(directory_, "bso_view_", path, code);
    if (!file_.isOpen())
        return fail("Failed to create temporary view file: " + std::to_string(code));
    pending_.reserve(kBlockRows);
    return true;
}

bool CsvViewRows::append(const Entry& entry)
{
    if (failed_ || !file_.isOpen())
        return fail(error_.empty() ? "View list is not initialized" : error_);
    pending_.push_back(entry);
    return pending_.size() < kBlockRows || writePending();
}

bool CsvViewRows::writePending()
{
    if (pending_.empty())
        return true;
    std::string bytes(pending_.size() * kEntryBytes, '\0');
    for (size_t i = 0; i < pending_.size(); ++i)
        putEntry(&bytes[i * kEntryBytes], pending_[i]);
    int code = 0;
    // written_ counts entries, not bytes: after one block of 8192 the next starts at byte 8192 *
    // 24 = 196608.
    if (!platform::writeAt(file_, written_ * kEntryBytes, bytes.data(), bytes.size(), code))
        return fail("Failed to write the view list: " + std::to_string(code));
    written_ += pending_.size();
    pending_.clear();
    return true;
}

std::vector<CsvViewRows::Entry> CsvViewRows::entries(uint64_t first, size_t count)
{
    std::vector<Entry> out;
    if (failed_ || first >= size())
        return out;
    // first < size() holds here, so the subtraction cannot wrap: of 10000 rows, 50 asked from 9990
    // become 10.
    count = static_cast<size_t>(std::min<uint64_t>(count, size() - first));
    out.reserve(count);
    for (uint64_t position = first; position < first + count; ++position) {
        if (position >= written_) {
            out.push_back(pending_[position - written_]);
            continue;
        }
        // Written entries never change, so the window stays valid while the list grows.
        if (window_.empty() || position < windowStart_ || position >= windowStart_ + window_.size()) {
            // The window starts at the missed position, not on a block boundary, and ends at
            // written_: with 8192 written, a miss at 8000 loads 192 entries.
            const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockRows, written_ - position));
            std::string bytes(length * kEntryBytes, '\0');
            size_t got = 0;
            int code = 0;
            if (!platform::readAt(file_, position * kEntryBytes, bytes.data(), bytes.size(), got, code)
                || got != bytes.size()) {
                // Entries already gathered are dropped too, so a caller never gets a partial page.
                fail("Failed to read the view list: " + std::to_string(code));
                return {};
            }
            window_.resize(length);
            for (size_t i = 0; i < length; ++i)
                window_[i] = getEntry(&bytes[i * kEntryBytes]);
            windowStart_ = position;
        }
        out.push_back(window_[position - windowStart_]);
    }
    return out;
}

} // namespace bso::parsers
