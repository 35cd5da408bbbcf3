// One cell's text as it arrives in pieces, turned into the value the
// profiler counts. A cell of at most maxValueBytes bytes is its own value;
// a longer one keeps only its first maxValueBytes bytes, followed by the
// 16-byte digest of all of it, so that it is longer than any short value
// and equal only to a cell with the same start and digest. Its length in
// characters is counted over every piece, so nothing holds the whole cell.
#pragma once

#include "profile/CellText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bso::profile {

class CellInput {
public:
    // `countLength`: whether the cells' lengths in characters are wanted.
    CellInput(size_t maxValueBytes, bool countLength);

    void append(std::string_view piece);
    bool empty() const { return buffer_.empty(); }
    bool isLong() const { return long_; }
    // Ends the cell: its value, valid until reset().
    std::string_view finish();
    // The finished cell's length in characters (when counted). A short
    // cell is counted only when asked: the profiler asks once per value.
    uint64_t length();
    void reset();

private:
    void becomeLong();

    size_t maxValueBytes_;
    bool countLength_;
    bool long_ = false;
    std::string buffer_;
    Utf8Length counter_;
    CellDigest digest_;
    bool finished_ = false;
    uint64_t length_ = 0;
};

} // namespace bso::profile
