// What reads text before the scanner does: encoding, delimiter and quoting
// detection, the decoders, and the search matcher. The detection's choice
// must be one it offers; the decoders must give valid UTF-8; a matcher made
// of the input's first line must never fail on the rest, and the places
// its needle is looked for at must include every cell it matches.
#include "FuzzInput.h"
#include "core/RowMatcher.h"
#include "parsers/csv/search/CsvLiteralPlaces.h"
#include "parsers/csv/text/CsvDialectDetection.h"
#include "parsers/csv/text/CsvTextDecoding.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bso::fuzz::FuzzInput input(data, size);
    const uint8_t choice = input.take();
    const std::string_view text = input.rest();

    const bso::parsers::CsvDialect dialect = bso::parsers::settleDialect(text, true, {}, 0);
    check(dialect.delimiter == ',' || dialect.delimiter == ';' || dialect.delimiter == '\t'
          || dialect.delimiter == '|');
    check(dialect.encoding != bso::core::TextEncoding::Automatic);

    std::string decoded;
    bso::parsers::detail::appendWindows1252(text, decoded);
    check(bso::parsers::detail::isUtf8(decoded, true));
    decoded.clear();
    uint16_t pending = 0;
    bso::parsers::detail::appendUtf16(text.substr(0, text.size() & ~size_t(1)), choice & 1, decoded, pending);
    bso::parsers::detail::flushUtf16(decoded, pending);
    check(bso::parsers::detail::isUtf8(decoded, true));
    std::string view;
    bso::parsers::detail::utf16ScanView(text.substr(0, text.size() & ~size_t(1)), choice & 1, view);
    check(view.size() == text.size() / 2);

    const size_t lineEnd = std::min(text.find('\n'), text.size());
    bso::core::MatchRules rules;
    rules.text = std::string(text.substr(0, std::min<size_t>(lineEnd, 64)));
    rules.regex = choice & 2;
    rules.matchCase = choice & 4;
    std::string error;
    const auto matcher = bso::core::RowMatcher::create(rules, error);
    if (!matcher)
        return 0;
    const std::string_view cell = lineEnd < text.size() ? text.substr(lineEnd + 1) : std::string_view();
    const bool matched = matcher->matchesCell(cell);
    if (matched) {
        // The cell's own bytes are one of the forms the file may hold it in.
        bso::parsers::CsvDialect utf8;
        bso::parsers::CsvLiteralPlaces places(utf8, *matcher);
        places.find(std::string(cell), 0);
        check(!places.hasLiteral() || !places.pending().empty());
    }
    return 0;
}
