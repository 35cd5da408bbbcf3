#include "core/RowMatcher.h"

#include <re2/re2.h>

namespace bso::core {

namespace {

// The largest compiled pattern RE2 may build; a longer text is refused with
// RE2's message instead of using unbounded memory.
constexpr int64_t kPatternMemoryBytes = 64ll * 1024 * 1024;

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// Whether a byte of the text may stand in the raw file as it is. A quote is
// doubled there, a space may be a line break that display text folds into a
// space. Under case folding, only ASCII letters with no non-ASCII case forms
// compare byte by byte: U+212A KELVIN SIGN folds to 'k', U+017F LONG S to 's'.
bool isRawSafe(unsigned char c, bool fold)
{
    if (c == '"' || c == ' ' || c == '\r' || c == '\n')
        return false;
    if (!fold)
        return true;
    if (c >= 0x80)
        return false;
    const char lower = static_cast<char>(c | 0x20);
    return lower != 'k' && lower != 's';
}

// The longest run of raw-safe bytes of the text.
std::string longestRawSafeRun(const std::string& text, bool fold)
{
    size_t bestStart = 0, bestLength = 0, start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isRawSafe(static_cast<unsigned char>(text[i]), fold))
            continue;
        if (i - start > bestLength) {
            bestStart = start;
            bestLength = i - start;
        }
        start = i + 1;
    }
    return text.substr(bestStart, bestLength);
}

} // namespace

std::string singleLineText(std::string_view cell)
{
    std::string out;
    out.reserve(cell.size());
    bool lastWasBreak = false;
    for (const char c : cell) {
        if (isLineBreak(c)) {
            if (!lastWasBreak)
                out.push_back(' ');
            lastWasBreak = true;
            continue;
        }
        out.push_back(c);
        lastWasBreak = false;
    }
    return out;
}

RowMatcher::RowMatcher(MatchRules rules)
    : rules_(std::move(rules))
{
}

RowMatcher::~RowMatcher() = default;

std::unique_ptr<RowMatcher> RowMatcher::create(const MatchRules& rules, std::string& error)
{
    if (rules.text.empty()) {
        error = "Nothing to search for";
        return nullptr;
    }
    if (rules.text.size() > kMaxTextBytes) {
        error = "The search text is longer than " + std::to_string(kMaxTextBytes) + " bytes";
        return nullptr;
    }
    std::unique_ptr<RowMatcher> matcher(new RowMatcher(rules));
    if (rules.regex || !rules.matchCase) {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingUTF8);
        options.set_case_sensitive(rules.matchCase);
        options.set_log_errors(false);
        options.set_max_mem(kPatternMemoryBytes);
        options.set_literal(!rules.regex);
        matcher->re_ = std::make_unique<RE2>(rules.text, options);
        if (!matcher->re_->ok()) {
            error = matcher->re_->error();
            return nullptr;
        }
        if (matcher->re_->ProgramSize() > kMaxProgramSize) {
            error = "The search pattern is too complex";
            return nullptr;
        }
    }
    if (!rules.regex) {
        matcher->literal_.asciiFold = !rules.matchCase;
        matcher->literal_.bytes = longestRawSafeRun(rules.text, matcher->literal_.asciiFold);
    }
    return matcher;
}

bool RowMatcher::matchesLine(std::string_view line) const
{
    if (!re_)
        return line.find(rules_.text) != std::string_view::npos;
    return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), *re_);
}

std::vector<RowMatcher::Found> RowMatcher::findInLine(std::string_view line, size_t limit) const
{
    std::vector<Found> found;
    size_t from = 0;
    while (found.size() < limit && from <= line.size()) {
        size_t offset = 0, length = 0;
        if (!re_) {
            offset = line.find(rules_.text, from);
            if (offset == std::string_view::npos)
                break;
            length = rules_.text.size();
        } else {
            re2::StringPiece match;
            const re2::StringPiece text(line.data(), line.size());
            if (!re_->Match(text, from, line.size(), RE2::UNANCHORED, &match, 1))
                break;
            offset = static_cast<size_t>(match.data() - line.data());
            length = match.size();
        }
        if (length == 0) {
            // Step over the whole UTF-8 character after an empty match.
            from = offset + 1;
            while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
                ++from;
            continue;
        }
        found.push_back({offset, length});
        from = offset + length;
    }
    return found;
}

bool RowMatcher::matchesCell(std::string_view cell) const
{
    for (const char c : cell) {
        if (isLineBreak(c))
            return matchesLine(singleLineText(cell));
    }
    return matchesLine(cell);
}

bool RowMatcher::matchesRow(const std::vector<std::string>& cells) const
{
    if (rules_.column >= 0)
        return static_cast<size_t>(rules_.column) < cells.size() && matchesCell(cells[static_cast<size_t>(rules_.column)]);
    for (const std::string& cell : cells) {
        if (matchesCell(cell))
            return true;
    }
    return false;
}

} // namespace bso::core
