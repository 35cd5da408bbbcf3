/*
 * Keeps a list of row numbers, in the order they were appended, in a temporary file with
 * fixed-size entries. init() opens the file, append() gathers rows into blocks and writes each
 * full one, and rows() returns any stretch of the list. Positions below written_ are read from the
 * file through one cached window, and later ones come straight from the pending block. The first
 * failure is kept, and all later calls to append() and rows() fail or return nothing.
 */
#include "parsers/csv/CsvViewRows.h"

#include "parsers/csv/CsvIndexDirectory.h"

#include <algorithm>
#include <cstring>

namespace bso::parsers {

namespace {

void putRow(char* out, int64_t row)
{
    // Shifting an unsigned value is well defined for negative rows too. The lowest byte goes
    // first: row 258 starts with the bytes 2 and 1.
    const auto value = static_cast<uint64_t>(row);
    for (uint64_t i = 0; i < CsvViewRows::kRowBytes; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

int64_t getRow(const char* in)
{
    uint64_t value = 0;
    for (uint64_t i = 0; i < CsvViewRows::kRowBytes; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return static_cast<int64_t>(value);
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
    // A second call on an open list changes nothing, and a failed list stays failed.
    if (failed_ || file_.isOpen())
        return !failed_;
    if (!detail::acquireIndexDirectory(directory_, error_)) {
        // Nothing was acquired, so the destructor must find no directory to release.
        directory_.clear();
        failed_ = true;
        return false;
    }
    int code = 0;
    std::string path;
    file_ = detail::createIndexFile(directory_, "bso_view_", path, code);
    if (!file_.isOpen())
        return fail("Failed to create temporary view file: " + std::to_string(code));
    pending_.reserve(kBlockRows);
    return true;
}

bool CsvViewRows::append(int64_t row)
{
    if (failed_ || !file_.isOpen())
        return fail(error_.empty() ? "View list is not initialized" : error_);
    pending_.push_back(row);
    // Until the block is full this is only a push; then the result is that of the write.
    return pending_.size() < kBlockRows || writePending();
}

bool CsvViewRows::writePending()
{
    if (pending_.empty())
        return true;
    std::string bytes(pending_.size() * kRowBytes, '\0');
    for (size_t i = 0; i < pending_.size(); ++i)
        putRow(&bytes[i * kRowBytes], pending_[i]);
    int code = 0;
    if (!platform::writeAt(file_, written_ * kRowBytes, bytes.data(), bytes.size(), code))
        return fail("Failed to write the view list: " + std::to_string(code));
    // Moves on only after a successful write, so written_ is both the number of rows on disk and
    // the position of pending_'s first row.
    written_ += pending_.size();
    pending_.clear();
    return true;
}

std::vector<int64_t> CsvViewRows::rows(uint64_t first, size_t count)
{
    std::vector<int64_t> out;
    if (failed_ || first >= size())
        return out;
    // Asking for 5 rows from position 8 of a list of 10 gives 2.
    count = static_cast<size_t>(std::min<uint64_t>(count, size() - first));
    out.reserve(count);
    for (uint64_t position = first; position < first + count; ++position) {
        // These rows are not on disk yet. Taking them from the buffer means that reading never
        // forces a short block out.
        if (position >= written_) {
            out.push_back(pending_[position - written_]);
            continue;
        }
        if (window_.empty() || position < windowStart_ || position >= windowStart_ + window_.size()) {
            // The window starts at the missed position and stops at the last written row. Written
            // rows are not changed later, so it stays valid while the list grows.
            const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockRows, written_ - position));
            std::string bytes(length * kRowBytes, '\0');
            size_t got = 0;
            int code = 0;
            if (!platform::readAt(file_, position * kRowBytes, bytes.data(), bytes.size(), got, code)
                || got != bytes.size()) {
                fail("Failed to read the view list: " + std::to_string(code));
                // Rows gathered before the failure are dropped too, so the caller gets no partial
                // answer.
                return {};
            }
            window_.resize(length);
            for (size_t i = 0; i < length; ++i)
                window_[i] = getRow(&bytes[i * kRowBytes]);
            windowStart_ = position;
        }
        out.push_back(window_[position - windowStart_]);
    }
    return out;
}

} // namespace bso::parsers
