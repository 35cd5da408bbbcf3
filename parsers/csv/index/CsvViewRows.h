// The data rows of a view of a delimited file, in view order, each with its
// number in the file and its byte span (so that pages of the view need no
// record index): the matches of a whole-file search, or every row in a sort
// order. Kept the way
// the record index is kept, in a private temporary file that no other process
// can open and that is gone with the list and its process, and read by
// position. Memory stays bounded whatever the number of rows: appends are
// written in blocks, reads go through one window.
#pragma once

#include "parsers/csv/index/CsvRecordIndex.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bso::parsers {

class CsvViewRows {
public:
    struct Entry {
        int64_t row = 0; // 0-based data row of the file
        CsvRecordSpan span;
    };
    static constexpr uint64_t kEntryBytes = 24;
    // Rows held in memory before they are written, and rows read per window.
    static constexpr size_t kBlockRows = 8192;

    CsvViewRows() = default;
    ~CsvViewRows();
    CsvViewRows(const CsvViewRows&) = delete;
    CsvViewRows& operator=(const CsvViewRows&) = delete;

    // Makes the list's file. False, with the reason in error(), when it
    // cannot be made; every later call then fails.
    bool init();
    bool append(const Entry& entry);
    // Rows appended so far, written or not.
    uint64_t size() const { return written_ + pending_.size(); }

    // The entries at positions [first, first + count), fewer at the end of
    // the list; empty on a read failure, with the reason in error().
    std::vector<Entry> entries(uint64_t first, size_t count);
    const std::string& error() const { return error_; }

private:
    bool writePending();
    bool fail(const std::string& text);

    platform::FileHandle file_;
    std::string directory_;
    uint64_t written_ = 0;
    std::vector<Entry> pending_;
    uint64_t windowStart_ = 0;
    std::vector<Entry> window_;
    bool failed_ = false;
    std::string error_;
};

} // namespace bso::parsers
