/*
 * Settles from a file's first bytes how its text is to be read. The encoding comes first, because
 * UTF-16 must be reduced to a byte view before anything else can be judged; then the delimiter;
 * then the quoting, which needs the delimiter to know where fields begin and end. settleDialect
 * runs these steps for an open and lets explicit choices replace detection. delimiterShownBy uses
 * the same parts for a stricter question, whether the content shows a delimiter at all. Nothing is
 * kept between calls, and isWhole says whether the given bytes end the file or are only its
 * beginning.
 */
#include "parsers/csv/text/CsvDialectDetection.h"

#include "parsers/csv/text/CsvTextDecoding.h"

#include <algorithm>
#include <array>
#include <vector>

namespace bso::parsers {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char kQuote = '"';

// The delimiter is judged from this many bytes and lines, as it always was.
constexpr size_t kDelimiterWindowBytes = 4096;
constexpr int kDelimiterLines = 10;
// The zero bytes of UTF-16 are counted in this many bytes: a file of mostly
// ASCII text has one in every unit.
constexpr size_t kZeroPatternBytes = 4096;
// Both shares are of the two-byte units. A full sample of 4096 bytes has 2048 units, so one side
// needs at least 615 zeros while the other has at most 102.
constexpr double kZeroShare = 0.3;
constexpr double kStrayZeroShare = 0.05;
// UTF-8 and quoting are judged from the lines the first scan reads: the
// header and the sampled rows.
constexpr size_t kDetectLines = 201;

// Of the first lines, this share must split as the first one does for a
// file to read as delimited by its content.
constexpr double kShownDelimiterShare = 0.75;

// The order breaks ties in detectDelimiter, where the earlier candidate wins, and the count arrays
// are indexed by it.
constexpr std::array<char, 4> kCandidates = {',', '\t', ';', '|'};

// The complete lines of `text` (without line ends; a last line that may be
// cut off by the end of the window is left out unless `isWhole`).
std::vector<std::string_view> linesOf(std::string_view text, bool isWhole, size_t maxLines)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < maxLines) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // Text that ends in a line feed leaves the loop before this point, so it yields no
            // empty last line.
            if (isWhole)
                lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// How often each candidate stands outside quotes in one line; a quote
// opens or closes a quoted stretch wherever it stands.
std::array<uint32_t, kCandidates.size()> delimitersOutsideQuotes(std::string_view line)
{
    std::array<uint32_t, kCandidates.size()> counts {};
    // Starts afresh for each line: a quote left open hides the delimiters in the rest of its own
    // line only.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == kQuote) {
                // A doubled quote is text and does not close the stretch. In "a"";b";c the first
                // semicolon is still inside the quotes and only the second is counted.
                if (i + 1 < line.size() && line[i + 1] == kQuote)
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (c == kQuote) {
            quoted = true;
            continue;
        }
        for (size_t k = 0; k < kCandidates.size(); ++k)
            counts[k] += c == kCandidates[k];
    }
    return counts;
}

// A character outside kCandidates gives 4, one past the last index, so callers that index with the
// result must pass a candidate.
size_t candidateIndex(char delimiter)
{
    return static_cast<size_t>(std::find(kCandidates.begin(), kCandidates.end(), delimiter) - kCandidates.begin());
}

// Whether the lines read with the standard rule show quotes that are not
// quoting: a quote in the middle of an unquoted field, or text after the
// quote that closes a field.
bool hasStrayQuotes(std::string_view text, char delimiter)
{
    enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
    State state = State::FieldStart;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool lineEnd = c == '\n' || c == '\r';
        switch (state) {
        case State::FieldStart:
            if (c == kQuote)
                state = State::Quoted;
            else if (c != delimiter && !lineEnd)
                state = State::Unquoted;
            break;
        case State::Unquoted:
            // In 5" pipe the 5 has already made the field unquoted, so the quote after it is
            // stray.
            if (c == kQuote)
                return true;
            if (c == delimiter || lineEnd)
                state = State::FieldStart;
            break;
        case State::Quoted:
            if (c == kQuote)
                state = State::AfterQuote;
            break;
        case State::AfterQuote:
            if (c == kQuote)
                state = State::Quoted; // a doubled quote
            else if (c == delimiter || lineEnd)
                state = State::FieldStart;
            else
                return true;
            break;
        }
    }
    // A quoted field still open at the end proves nothing, as the text may be cut inside it.
    return false;
}

std::string_view withoutUtf8Bom(std::string_view text)
{
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        text.remove_prefix(kUtf8Bom.size());
    return text;
}

// The length of the first lines of `text` that detection looks at.
size_t detectionLength(std::string_view text)
{
    // With fewer than kDetectLines line feeds the whole text is used; otherwise the length ends
    // just past the last of them, so no line is cut.
    size_t end = 0;
    for (size_t line = 0; line < kDetectLines; ++line) {
        const size_t next = text.find('\n', end);
        if (next == std::string_view::npos)
            return text.size();
        end = next + 1;
    }
    return end;
}

} // namespace

// Goes from the surest sign to the weakest: a byte-order mark, then zero bytes gathered on one
// side of the units, then valid UTF-8. Whatever fits none of these is taken as Windows-1252, so
// there is a guess for any input.
EncodingGuess detectEncoding(std::string_view head, bool isWhole)
{
    if (head.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        return {core::TextEncoding::Utf8, kUtf8Bom.size()};
    if (head.substr(0, kUtf16LeBom.size()) == kUtf16LeBom)
        return {core::TextEncoding::Utf16Le, kUtf16LeBom.size()};
    if (head.substr(0, kUtf16BeBom.size()) == kUtf16BeBom)
        return {core::TextEncoding::Utf16Be, kUtf16BeBom.size()};

    const std::string_view sample = head.substr(0, kZeroPatternBytes);
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t i = 0; i + 1 < sample.size(); i += 2) {
        evenZeros += sample[i] == 0;
        oddZeros += sample[i + 1] == 0;
    }
    const double units = static_cast<double>(sample.size() / 2);
    // With fewer than two bytes every count and limit is 0 and the first test would hold, making
    // the text UTF-16.
    if (units > 0) {
        // ASCII text in little-endian order has its zero in the second byte of each unit, in
        // big-endian order in the first.
        if (oddZeros >= kZeroShare * units && evenZeros <= kStrayZeroShare * units)
            return {core::TextEncoding::Utf16Le, 0};
        if (evenZeros >= kZeroShare * units && oddZeros <= kStrayZeroShare * units)
            return {core::TextEncoding::Utf16Be, 0};
    }
    const size_t window = detectionLength(head);
    if (detail::isUtf8(head.substr(0, window), isWhole && window == head.size()))
        return {core::TextEncoding::Utf8, 0};
    return {core::TextEncoding::Windows1252, 0};
}

// Decides between comma and tab by their totals over the first non-empty lines. Only when a
// semicolon or bar also occurs outside quotes does it look for the candidate that splits every
// line alike.
char detectDelimiter(std::string_view text)
{
    const std::string_view window = withoutUtf8Bom(text).substr(0, kDelimiterWindowBytes);
    const bool isWhole = window.size() == withoutUtf8Bom(text).size();
    std::vector<std::array<uint32_t, kCandidates.size()>> perLine;
    std::array<uint32_t, kCandidates.size()> totals {};
    // Passing true keeps a last line cut by the window, so a first line longer than the window
    // still gives counts.
    for (const std::string_view line : linesOf(window, true, SIZE_MAX)) {
        if (line.empty())
            continue;
        if (perLine.size() >= static_cast<size_t>(kDelimiterLines))
            break;
        perLine.push_back(delimitersOutsideQuotes(line));
        for (size_t k = 0; k < kCandidates.size(); ++k)
            totals[k] += perLine.back()[k];
    }
    const uint32_t commas = totals[candidateIndex(',')];
    const uint32_t tabs = totals[candidateIndex('\t')];
    // Tabs must be more than twice the commas: against 3 commas, 7 tabs win and 6 do not.
    const char commaOrTab = (tabs > 0 && tabs > 2 * commas) ? '\t' : ',';
    if (totals[candidateIndex(';')] == 0 && totals[candidateIndex('|')] == 0)
        return commaOrTab;

    // The last line of a cut window may be cut itself.
    if (!isWhole && perLine.size() > 1 && window.back() != '\n')
        perLine.pop_back();
    char best = 0;
    uint32_t bestFields = 0;
    for (size_t k = 0; k < kCandidates.size(); ++k) {
        // front() exists here, because a semicolon or bar was counted in some line and the cut
        // line is removed only when another remains.
        const uint32_t count = perLine.front()[k];
        const bool constant
            = std::all_of(perLine.begin(), perLine.end(), [&](const auto& counts) { return counts[k] == count; });
        // For the lines a;b;c and 1,5;2;3 the commas vary, 0 and 1, while the semicolons are 2 in
        // both, so the semicolon is chosen. A count of 0 never wins.
        if (constant && count > bestFields) {
            best = kCandidates[k];
            bestFields = count;
        }
    }
    return best != 0 ? best : commaOrTab;
}

// Takes quotes as text only on two signs together: one stands where quoting does not allow it, and
// every non-empty line has as many delimiters as the first when quotes are ignored. The lines
// id,size and 1,5" pipe meet both, with one comma each.
bool detectLiteralQuotes(std::string_view text, bool isWhole, char delimiter)
{
    // Left in place, the mark would count as text before a quoted first field and make its opening
    // quote look stray.
    text = withoutUtf8Bom(text);
    text = text.substr(0, detectionLength(text));
    if (text.find(kQuote) == std::string_view::npos || !hasStrayQuotes(text, delimiter))
        return false;
    const std::vector<std::string_view> lines = linesOf(text, isWhole, kDetectLines);
    // A single line agrees with itself and so shows nothing.
    if (lines.size() < 2)
        return false;
    const auto fields = [delimiter](std::string_view line) { return std::count(line.begin(), line.end(), delimiter); };
    const auto headerFields = fields(lines.front());
    return std::all_of(lines.begin(), lines.end(),
                       [&](std::string_view line) { return line.empty() || fields(line) == headerFields; });
}

std::optional<char> delimiterShownBy(std::string_view head, bool isWhole)
{
    const EncodingGuess guess = detectEncoding(head, isWhole);
    const bool utf16 = guess.encoding == core::TextEncoding::Utf16Le || guess.encoding == core::TextEncoding::Utf16Be;
    std::string view;
    std::string_view text = head;
    if (utf16) {
        const std::string_view units = head.substr(std::min<uint64_t>(guess.bomBytes, head.size()));
        // Drops an odd last byte, which is half a unit: 4097 bytes become 4096.
        detail::utf16ScanView(units.substr(0, units.size() & ~size_t(1)),
                              guess.encoding == core::TextEncoding::Utf16Be, view);
        text = view;
    } else if (head.find('\0') != std::string_view::npos) {
        // A zero byte in what is not UTF-16 means the content is not taken as delimited text.
        return std::nullopt;
    }
    text = withoutUtf8Bom(text);
    const char delimiter = detectDelimiter(text);
    const std::string_view window = text.substr(0, kDelimiterWindowBytes);
    std::vector<std::string_view> lines = linesOf(window, isWhole && window.size() == text.size(), kDelimiterLines);
    std::erase_if(lines, [](std::string_view line) { return line.empty(); });
    if (lines.empty())
        return std::nullopt;
    const auto count = [delimiter](std::string_view line) {
        return delimitersOutsideQuotes(line)[candidateIndex(delimiter)];
    };
    const uint32_t headerCount = count(lines.front());
    // detectDelimiter falls back to a comma or tab even when it finds none, so a first line
    // without the delimiter means that nothing was shown.
    if (headerCount == 0)
        return std::nullopt;
    const auto alike = std::count_if(lines.begin(), lines.end(),
                                     [&](std::string_view line) { return count(line) == headerCount; });
    if (double(alike) < kShownDelimiterShare * double(lines.size()))
        return std::nullopt;
    return delimiter;
}

CsvDialect settleDialect(std::string_view head, bool isWhole, const core::TextReadChoice& choice, char formatDelimiter)
{
    // A chosen encoding is not looked for; only its mark is.
    EncodingGuess guess;
    if (choice.encoding == core::TextEncoding::Automatic) {
        guess = detectEncoding(head, isWhole);
    } else {
        // Three bytes are enough for the longest mark. A guess these few bytes give without a mark
        // is discarded by the test on bomBytes.
        const EncodingGuess marked
            = detectEncoding(head.substr(0, std::min<size_t>(head.size(), kUtf8Bom.size())), false);
        guess = marked.bomBytes > 0 ? marked : EncodingGuess {choice.encoding, 0};
    }
    CsvDialect dialect;
    // With Utf16Le chosen, a file that starts with FF FE keeps its mark of 2 bytes; with
    // Windows1252 chosen the encodings differ, so bomBytes is 0 and those bytes are read as text.
    dialect.encoding = choice.encoding != core::TextEncoding::Automatic ? choice.encoding : guess.encoding;
    // A mark counts only for the encoding it marks.
    dialect.bomBytes = dialect.encoding == guess.encoding ? guess.bomBytes : 0;

    std::string view;
    std::string_view text = head;
    if (dialect.isUtf16()) {
        const std::string_view units = head.substr(std::min<uint64_t>(dialect.bomBytes, head.size()));
        detail::utf16ScanView(units.substr(0, units.size() & ~size_t(1)),
                              dialect.encoding == core::TextEncoding::Utf16Be, view);
        text = view;
    }
    // Must be settled before the switch below, since the automatic quoting test splits lines by
    // it.
    if (choice.delimiter != 0)
        dialect.delimiter = choice.delimiter;
    else if (formatDelimiter != 0)
        dialect.delimiter = formatDelimiter;
    else
        dialect.delimiter = detectDelimiter(text);

    switch (choice.quoting) {
    case core::TextQuoting::Standard:
        dialect.quotes = true;
        break;
    case core::TextQuoting::None:
        dialect.quotes = false;
        break;
    case core::TextQuoting::Automatic:
        dialect.quotes = !detectLiteralQuotes(text, isWhole, dialect.delimiter);
        // The other two choices leave the default of true. Only quoting that was detected and kept
        // is unsettled, and that is what makes openHead start the quote check.
        dialect.quotingSettled = !dialect.quotes;
        break;
    }
    return dialect;
}

} // namespace bso::parsers
