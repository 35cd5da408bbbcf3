// Settles how a delimited file is read from the start of it: its encoding
// (byte-order marks, the zero bytes of UTF-16 without one, valid UTF-8,
// otherwise Windows-1252), its delimiter (comma, semicolon, tab or pipe: the
// one that splits the first lines into a constant number of fields) and its
// quoting (standard, unless quotes stand in the middle of fields and the
// lines read with literal quotes all have the header's number of fields).
// What the user chose is taken as it is.
#pragma once

#include "core/TextReading.h"
#include "parsers/csv/text/CsvDialect.h"

#include <optional>
#include <string>
#include <string_view>

namespace bso::parsers {

struct EncodingGuess {
    core::TextEncoding encoding = core::TextEncoding::Utf8;
    uint64_t bomBytes = 0;
};

// `head` is the start of the file; `isWhole` says it is all of it.
EncodingGuess detectEncoding(std::string_view head, bool isWhole);

// From the first lines of text the record scanner reads (for UTF-16 its
// one-byte view). With no semicolon or pipe outside quotes the choice is
// between comma and tab: tab when tabs outnumber commas more than twice.
char detectDelimiter(std::string_view text);

// Whether the text reads better with quotes taken literally (see above).
// `isWhole` says the text is the whole file, so its last line is complete.
bool detectLiteralQuotes(std::string_view text, bool isWhole, char delimiter);

// For a file whose name does not say it is delimited text: the delimiter
// the start of it shows, when it reads as delimited at all. The first line
// must hold it and three in four of the first lines as often as the first
// (prose has commas, but not the same number on every line); a zero byte
// outside UTF-16 means the file is not text.
std::optional<char> delimiterShownBy(std::string_view head, bool isWhole);

// `formatDelimiter` is the format's own (tab for ".tsv"), 0 to detect.
CsvDialect settleDialect(std::string_view head, bool isWhole, const core::TextReadChoice& choice, char formatDelimiter);

} // namespace bso::parsers
