// The text of the encodings a delimited file may have, turned into UTF-8,
// and the byte view of UTF-16 text that the record scanner reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bso::parsers::detail {

// Whether `bytes` is UTF-8. A sequence cut off by the end counts as valid
// unless `atEnd` says nothing follows.
bool isUtf8(std::string_view bytes, bool atEnd);

// Appends Windows-1252 text as UTF-8 (its five unassigned bytes as U+FFFD).
void appendWindows1252(std::string_view bytes, std::string& out);

// Appends UTF-16 code units (an even number of bytes) as UTF-8. A high
// surrogate at the end waits in `pendingHigh` for the next call; a lone
// surrogate becomes U+FFFD.
void appendUtf16(std::string_view bytes, bool bigEndian, std::string& out, uint16_t& pendingHigh);
// Ends a text: a high surrogate still waiting becomes U+FFFD.
void flushUtf16(std::string& out, uint16_t& pendingHigh);

// Whole UTF-16 code units out of pieces of a file that may cut one in two:
// the half waits for the next piece, and the byte-order mark is left out.
class Utf16Units {
public:
    // The whole units of `bytes`, the file's bytes from `fileOffset` on;
    // `fileOffset` becomes the first unit's. The view lasts until the next
    // call.
    std::string_view take(std::string_view bytes, uint64_t& fileOffset, bool isFinal, uint64_t bomBytes);
    void reset() { carry_.clear(); }

private:
    std::string carry_;
    std::string joined_;
};

// One byte per code unit of `bytes` (an even number): the unit itself when
// it is ASCII, otherwise a byte that is neither a line end, a quote nor a
// delimiter. Offsets in the view are half those of the text.
void utf16ScanView(std::string_view bytes, bool bigEndian, std::string& view);

} // namespace bso::parsers::detail
