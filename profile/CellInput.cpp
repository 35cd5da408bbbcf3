/*
 * Collects one cell's bytes and switches to digesting when they pass maxValueBytes_. The order is
 * append() for each piece, finish() once, length() if wanted, then reset() before the next cell. A
 * short cell's length is counted from the buffer on request, a long one's as its pieces come.
 */
#include "profile/CellInput.h"

#include <algorithm>

namespace bso::profile {

CellInput::CellInput(size_t maxValueBytes, bool countLength)
    : maxValueBytes_(maxValueBytes), countLength_(countLength)
{
}

void CellInput::append(std::string_view piece)
{
    if (!long_ && buffer_.size() + piece.size() <= maxValueBytes_) {
        buffer_.append(piece);
        return;
    }
    if (!long_)
        becomeLong();
    digest_.add(piece);
    if (countLength_)
        counter_.add(piece);
    // buffer_ holds at most maxValueBytes_ bytes until finish(), so this cannot wrap. With a limit
    // of 8, abcde then fghij keeps abcdefgh and digests all ten bytes.
    const size_t room = maxValueBytes_ - buffer_.size();
    buffer_.append(piece.substr(0, std::min(room, piece.size())));
}

void CellInput::becomeLong()
{
    // What was held so far is counted and digested now; the pieces after
    // it as they come.
    long_ = true;
    digest_.add(buffer_);
    if (countLength_)
        counter_.add(buffer_);
}

std::string_view CellInput::finish()
{
    if (long_) {
        digest_.finish(buffer_);
        if (countLength_)
            length_ = counter_.finish();
    }
    finished_ = true;
    return buffer_;
}

uint64_t CellInput::length()
{
    if (!long_ && finished_ && countLength_) {
        counter_.add(buffer_);
        length_ = counter_.finish();
        // Cleared so that a second call returns length_ instead of counting the buffer twice.
        finished_ = false;
    }
    return length_;
}

void CellInput::reset()
{
    buffer_.clear();
    long_ = false;
    counter_ = Utf8Length();
    digest_ = CellDigest();
    finished_ = false;
    length_ = 0;
}

} // namespace bso::profile
