/*
 * Turns search and filter rules into matchers and tests cells and rows with them.
 * RowMatcher::create checks the rules and has createRule build one matcher for the main rule and
 * one for each condition; each holds its own rule and, where the rule needs it, an RE2 program or
 * a text comparer. A cell goes to matchesCell, which applies negation to the verdict of
 * acceptsCell, which picks the comparison by kind. For regular expressions, requiredLiteralsOf
 * also derives the strings a scan can look for before it parses.
 */
#include "core/RowMatcher.h"

#include "core/CellNumber.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>

namespace bso::core {

namespace {

// The largest compiled pattern RE2 may build; a longer text is refused with
// RE2's message instead of using unbounded memory.
constexpr int64_t kPatternMemoryBytes = 64ll * 1024 * 1024;

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// The shortest string worth looking for.
constexpr int kMinLiteralBytes = 2;
// More strings than this cost a scan more than one shorter string they all
// hold: RE2 makes ten of `C16\d9`.
constexpr size_t kMaxLiterals = 3;

// Whether a raw file holds the string as a cell shows it, whatever the
// pattern's case rules: see RequiredLiterals. RE2 gives its strings in
// lower case, and lowers U+0130 to 'i' and U+212A to 'k'; case folding
// also takes U+017F for 's'.
bool standsRaw(const std::string& literal)
{
    for (const char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        // A space is refused because singleLineText shows line breaks as spaces: the raw bytes may
        // hold CR or LF there.
        if (u >= 0x80 || c == '"' || c == ' ' || isLineBreak(c))
            return false;
        // Setting bit 0x20 lowers an ASCII letter, so both cases of i, k and s are caught.
        const char lower = static_cast<char>(c | 0x20);
        if (lower == 'i' || lower == 'k' || lower == 's')
            return false;
    }
    return true;
}

// The longest string that every one of `strings` holds.
std::string longestCommonPart(const std::vector<std::string>& strings)
{
    // The list must not be empty. A common part cannot be longer than the shortest string, so only
    // that one's parts are tried, longest first and from the left. The ten strings from c1609 to
    // c1699 give "c16".
    const std::string& shortest = *std::min_element(
        strings.begin(), strings.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    for (size_t length = shortest.size(); length > 0; --length) {
        for (size_t start = 0; start + length <= shortest.size(); ++start) {
            const std::string_view part(shortest.data() + start, length);
            if (std::all_of(strings.begin(), strings.end(),
                            [&](const std::string& s) { return s.find(part) != std::string::npos; }))
                return std::string(part);
        }
    }
    return {};
}

// The strings of which RE2's prefilter says every match holds one, or the
// one string all of many hold; empty when the pattern has none or one of
// them cannot be looked for raw.
RowMatcher::RequiredLiterals requiredLiteralsOf(const std::string& pattern, const RE2::Options& options)
{
    re2::FilteredRE2 filter(kMinLiteralBytes);
    int id = 0;
    // An empty result only means that a scan cannot skip anything; it is not an error of the
    // pattern.
    if (filter.Add(pattern, options, &id) != RE2::NoError)
        return {};
    std::vector<std::string> atoms;
    // The atoms exist only after Compile, which in turn must come after Add and before
    // AllPotentials.
    filter.Compile(&atoms);
    // A pattern the prefilter cannot narrow passes with no atom found.
    std::vector<int> passing;
    filter.AllPotentials({}, &passing);
    if (atoms.empty() || !passing.empty())
        return {};
    // One unsuitable atom voids the whole set. A match may hold just that atom, so leaving it out
    // of the list would make a scan skip rows that match.
    if (!std::all_of(atoms.begin(), atoms.end(), standsRaw))
        return {};
    if (atoms.size() <= kMaxLiterals)
        return atoms;
    std::string common = longestCommonPart(atoms);
    // Too short a common part would turn up nearly everywhere and narrow nothing.
    if (common.size() < static_cast<size_t>(kMinLiteralBytes))
        return {};
    return {common};
}

} // namespace

std::string singleLineText(std::string_view cell)
{
    std::string out;
    out.reserve(cell.size());
    bool lastWasBreak = false;
    for (const char c : cell) {
        // Only the first break of a run writes a space, so "a", CR, LF, LF, "b" becomes "a b".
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

// Defined here because the header only declares re2::RE2, and destroying re_ needs the complete
// type.
RowMatcher::~RowMatcher() = default;

bool needsTextComparer(const MatchRules& rules)
{
    // Date ranges are left out: they compare bytes even when their text order is Natural.
    const bool own = rules.kind == MatchRules::Kind::Range && rules.range.byText && !rules.range.byDate
        && rules.range.textOrder == TextOrder::Natural;
    return own || std::any_of(rules.conditions.begin(), rules.conditions.end(), needsTextComparer);
}

std::string matchRulesKey(const MatchRules& r)
{
    // The length in front keeps texts apart: "ab" becomes "2:ab", so a colon or bracket inside a
    // text cannot pass for the end of a field.
    const auto text = [](const std::string& s) { return std::to_string(s.size()) + ":" + s; };
    const ValueRange& v = r.range;
    std::string key = std::to_string(static_cast<int>(r.kind)) + ":" + std::to_string(r.column) + ":"
        + (r.regex ? "r" : "-") + (r.matchCase ? "c" : "-") + (r.negate ? "n" : "-") + ":" + text(r.text);
    // The range counts only for this kind, so a leftover range in another rule does not change its
    // key.
    if (r.kind == MatchRules::Kind::Range) {
        key += ":" + std::to_string(v.byText) + std::to_string(v.byDate) + std::to_string(v.fromIncluded)
            + std::to_string(v.toIncluded) + std::to_string(v.fromOpen) + std::to_string(v.toOpen)
            + std::to_string(v.decimalComma) + std::to_string(static_cast<int>(v.textOrder)) + ":"
            + std::to_string(v.from) + ":" + std::to_string(v.to) + ":" + text(v.fromText) + text(v.toText);
    }
    key += ":" + std::to_string(r.conditions.size()) + "[";
    for (const MatchRules& condition : r.conditions)
        key += text(matchRulesKey(condition));
    return key + "]";
}

std::unique_ptr<RowMatcher> RowMatcher::create(const MatchRules& rules, std::string& error,
                                               std::shared_ptr<TextComparer> natural)
{
    // Checked before anything is built, as each condition may cost a compiled pattern.
    if (rules.conditions.size() > kMaxConditions) {
        error = "More than " + std::to_string(kMaxConditions) + " conditions";
        return nullptr;
    }
    if (rules.kind == MatchRules::Kind::AllRows && rules.conditions.empty()) {
        error = "Nothing to filter by";
        return nullptr;
    }
    std::unique_ptr<RowMatcher> matcher = createRule(rules, error, natural);
    if (!matcher)
        return nullptr;
    // createRule drops the conditions from its copy; they are put back so that rules() returns
    // what the caller gave.
    matcher->rules_.conditions = rules.conditions;
    for (const MatchRules& condition : rules.conditions) {
        // Nested conditions are refused because matchesRowOf asks each condition only for its own
        // rule and would pass over them.
        if (condition.column < 0 || condition.kind == MatchRules::Kind::AllRows || !condition.conditions.empty()) {
            error = "A condition is a rule of one column";
            return nullptr;
        }
        std::unique_ptr<RowMatcher> part = createRule(condition, error, natural);
        if (!part)
            return nullptr;
        matcher->conditions_.push_back(std::move(part));
    }
    return matcher;
}

std::unique_ptr<RowMatcher> RowMatcher::createRule(const MatchRules& given, std::string& error,
                                                   const std::shared_ptr<TextComparer>& natural)
{
    MatchRules rules = given;
    // Cleared so that needsTextComparer below judges this rule alone, and a condition's matcher
    // gets its own check.
    rules.conditions.clear();
    const bool valueRule = rules.kind != MatchRules::Kind::Contains && rules.kind != MatchRules::Kind::AllRows;
    if (valueRule && rules.column < 0) {
        error = "A value filter needs a column";
        return nullptr;
    }
    // Negation applies cell by cell. Without a column, a row would match as soon as one cell
    // lacked the text, which is not the same as no cell having it.
    if (rules.negate && rules.column < 0) {
        error = "A negated rule needs a column";
        return nullptr;
    }
    if (rules.kind == MatchRules::Kind::AllRows || rules.kind == MatchRules::Kind::Empty)
        return std::unique_ptr<RowMatcher>(new RowMatcher(rules));
    if (rules.kind == MatchRules::Kind::Range) {
        std::unique_ptr<RowMatcher> matcher(new RowMatcher(rules));
        if (needsTextComparer(rules)) {
            if (!natural) {
                error = "The natural text order is not available";
                return nullptr;
            }
            matcher->natural_ = natural;
        }
        return matcher;
    }
    if (rules.text.empty()) {
        error = "Nothing to search for";
        return nullptr;
    }
    if (rules.kind == MatchRules::Kind::ExactCell) {
        if (rules.text.size() > kMaxExactBytes) {
            error = "The value is longer than " + std::to_string(kMaxExactBytes) + " bytes";
            return nullptr;
        }
        return std::unique_ptr<RowMatcher>(new RowMatcher(rules));
    }
    if (rules.text.size() > kMaxTextBytes) {
        error = "The search text is longer than " + std::to_string(kMaxTextBytes) + " bytes";
        return nullptr;
    }
    std::unique_ptr<RowMatcher> matcher(new RowMatcher(rules));
    // Plain text without regard to case also goes through RE2, as a literal, so its special
    // characters mean themselves. Only case-sensitive plain text leaves re_ null.
    if (rules.regex || !rules.matchCase) {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingUTF8);
        options.set_case_sensitive(rules.matchCase);
        // The message goes back to the caller in error, so RE2 need not log it.
        options.set_log_errors(false);
        options.set_max_mem(kPatternMemoryBytes);
        options.set_literal(!rules.regex);
        matcher->re_ = std::make_unique<RE2>(rules.text, options);
        if (!matcher->re_->ok()) {
            error = matcher->re_->error();
            return nullptr;
        }
        // A short pattern can still compile to a large program, as counted repeats are written
        // out, so the text limit alone is not enough.
        if (matcher->re_->ProgramSize() > kMaxProgramSize) {
            error = "The search pattern is too complex";
            return nullptr;
        }
    }
    if (rules.regex)
        matcher->literals_ = requiredLiteralsOf(rules.text, matcher->re_->options());
    return matcher;
}

int RowMatcher::lastColumn() const
{
    // Unscoped rules have -1, so the maximum stays -1 unless some rule names a column.
    int last = rules_.column;
    for (const std::unique_ptr<RowMatcher>& condition : conditions_)
        last = std::max(last, condition->rules_.column);
    return last;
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
    // Nothing of a negated rule or of every row is found in a text.
    if (rules_.negate || rules_.kind == MatchRules::Kind::AllRows || rules_.kind == MatchRules::Kind::Empty)
        return found;
    // A value rule takes the cell whole.
    if (rules_.kind != MatchRules::Kind::Contains) {
        // The one place found is the whole line, and an empty line has nothing to show even where
        // the rule accepts it.
        if (limit > 0 && !line.empty() && matchesCell(line))
            found.push_back({0, line.size()});
        return found;
    }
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
            // The whole line is passed with a start offset, not a cut-off tail, so ^ and \b still
            // take account of the text before from.
            if (!re_->Match(text, from, line.size(), RE2::UNANCHORED, &match, 1))
                break;
            offset = static_cast<size_t>(match.data() - line.data());
            length = match.size();
        }
        // Moving on by at least one byte keeps the loop from finding the same empty match forever.
        // For x* in "éx", the empty match at 0 moves from to 1, then past the second byte of é to
        // 2, where "x" is found.
        if (length == 0) {
            // Step over the whole UTF-8 character after an empty match.
            from = offset + 1;
            while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
                ++from;
            continue;
        }
        found.push_back({offset, length});
        // Searching on from the end of the match prevents overlaps: "aa" in "aaa" is found once,
        // at 0.
        from = offset + length;
    }
    return found;
}

bool startsWithIsoDate(std::string_view text)
{
    constexpr std::string_view kShape = "0000-00-00";
    if (text.size() < kShape.size())
        return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A dash in the shape asks for a dash and a zero for any digit. Text after the tenth byte
        // is not looked at, so "2024-05-01T10:00" passes.
        if (kShape[i] == '-' ? text[i] != '-' : !digit)
            return false;
    }
    return true;
}

bool RowMatcher::inTextRange(std::string_view cell) const
{
    const ValueRange& range = rules_.range;
    if (cell.empty() || (range.byDate && !startsWithIsoDate(cell)))
        return false;
    // The order of the cell against one end: of a date, as many bytes as
    // the end has.
    const auto order = [&](const std::string& end) {
        std::string_view compared = cell;
        // With the end "2024-01-31", the cell "2024-01-31 18:00" is cut to ten bytes and compares
        // equal, so toIncluded decides.
        if (range.byDate)
            compared = compared.substr(0, end.size());
        // Set by createRule only for a range in the natural order; other ranges compare bytes.
        if (natural_)
            return natural_->compare(compared, end);
        const int c = compared.compare(end);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    if (!range.fromOpen) {
        const int c = order(range.fromText);
        if (c < 0 || (c == 0 && !range.fromIncluded))
            return false;
    }
    if (!range.toOpen) {
        const int c = order(range.toText);
        if (c > 0 || (c == 0 && !range.toIncluded))
            return false;
    }
    return true;
}

bool RowMatcher::inRange(std::string_view cell) const
{
    const ValueRange& range = rules_.range;
    if (range.byText)
        return inTextRange(cell);
    // The lower test is written as a negated comparison because comparisons with NaN are false,
    // which makes it return here. With from 10, to 20 and the default flags, 10 is in and 20 is
    // out.
    const double value = cellNumber(cell, range.decimalComma);
    // NaN is in no range.
    if (range.fromIncluded ? !(value >= range.from) : !(value > range.from))
        return false;
    return range.toIncluded ? value <= range.to : value < range.to;
}

bool RowMatcher::matchesCell(std::string_view cell) const
{
    // Flips the verdict when negate is set. A negated range therefore accepts what lies in no
    // range, such as an empty cell under a range of texts.
    return acceptsCell(cell) != rules_.negate;
}

bool RowMatcher::acceptsCell(std::string_view cell) const
{
    switch (rules_.kind) {
    case MatchRules::Kind::ExactCell:
        return cell == rules_.text;
    case MatchRules::Kind::Range:
        return inRange(cell);
    case MatchRules::Kind::Empty:
        return cell.empty();
    case MatchRules::Kind::AllRows:
        return true;
    case MatchRules::Kind::Contains:
        break;
    }
    for (const char c : cell) {
        // The one-line copy is made only for a cell with a line break; others are searched in
        // place. This lets "a b" match a cell with "a" and "b" on separate lines.
        if (isLineBreak(c))
            return matchesLine(singleLineText(cell));
    }
    return matchesLine(cell);
}

} // namespace bso::core
