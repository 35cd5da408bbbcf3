// Cutting cell text to a byte limit without splitting a UTF-8 character.
#pragma once

#include <string>
#include <string_view>

namespace bso::parsers::detail {

inline bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Appends as much of `fragment` to `text` as keeps it within `limit` bytes.
// When the limit falls inside a multi-byte character the cut moves back to
// the character's start, which may also shorten `text` when the character
// began in an earlier fragment. Returns false when anything was left out.
// Bytes that cannot belong to a valid character (more than three
// continuation bytes in a row) are cut at the limit.
inline bool appendCapped(std::string& text, std::string_view fragment, size_t limit)
{
    if (text.size() + fragment.size() <= limit) {
        text.append(fragment);
        return true;
    }
    auto byteAt = [&](size_t i) { return i < text.size() ? text[i] : fragment[i - text.size()]; };
    size_t cut = limit;
    for (int back = 0; back < 3 && cut > 0 && isUtf8Continuation(byteAt(cut)); ++back)
        --cut;
    if (isUtf8Continuation(byteAt(cut)))
        cut = limit;
    if (cut <= text.size())
        text.resize(cut);
    else
        text.append(fragment.substr(0, cut - text.size()));
    return false;
}

} // namespace bso::parsers::detail
