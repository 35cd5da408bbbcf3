// Text as the structured formats must hold it. JSON and XLSX (XML inside)
// cannot carry bytes that are not UTF-8, while a CSV file or a SQLite
// column can hold anything; such bytes are replaced, never dropped, so
// that the reader sees where they were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bso::exporting {

// `text` with each maximal ill-formed sequence (a stray byte, a truncated
// or overlong sequence, a surrogate, a code point past U+10FFFF) replaced
// by one U+FFFD, the practice Unicode recommends and most decoders follow.
std::string repairedUtf8(std::string_view text);

// The UTF-16 code units of well-formed UTF-8 `text`: the characters as
// Excel counts them (a character outside the BMP counts two).
size_t utf16Length(std::string_view text);

} // namespace bso::exporting
