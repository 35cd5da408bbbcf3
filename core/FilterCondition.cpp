/*
 * Reads a condition in two steps: parse splits the text into an operator and its operands without
 * knowing the column, then readCondition chooses the kind of rule, with rangeOf reading the ends
 * of a comparison by the column's type. Rules that need no text comparer, apart from the emptiness
 * tests, are tried on RowMatcher before they are returned, so a refusal surfaces here. Every
 * refusal is an InvalidInput failure, and nothing is kept between calls.
 */
#include "core/FilterCondition.h"

#include "core/CellNumber.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace bso::core {

namespace {

enum class Op { Contains, Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual, Between, Pattern, Empty, NotEmpty };

// The operators a field may start with, longest first so that `>=` is not
// read as `>`.
struct Prefix {
    std::string_view text;
    Op op;
};
constexpr Prefix kPrefixes[] = {
    {">=", Op::GreaterEqual}, {"<=", Op::LessEqual}, {"!=", Op::NotEqual}, {">", Op::Greater},
    {"<", Op::Less},          {"=", Op::Equal},      {"~", Op::Pattern},
};
constexpr std::string_view kEmptyWord = "empty";
constexpr std::string_view kNotEmptyWord = "!empty";
constexpr std::string_view kRangeMark = "..";

// `value` holds the single operand or the lower end of a range; `upper` is filled for Between
// alone.
struct Parsed {
    Op op = Op::Contains;
    std::string value;
    std::string upper;
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Setting bit 0x20 turns 'E' (0x45) into 'e' (0x65). This suits comparison with the fixed ASCII
// words used here, not text in general.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    }
    return true;
}

// The order of the tests decides the meaning: whole words first, then operators, then a range, and
// plain text when nothing else fits. So `empty` tests for emptiness while `=empty` looks for that
// very text.
Parsed parse(std::string_view text)
{
    const std::string_view word = trimmed(text);
    if (equalsIgnoringCase(word, kEmptyWord))
        return {Op::Empty, {}, {}};
    if (equalsIgnoringCase(word, kNotEmptyWord))
        return {Op::NotEmpty, {}, {}};
    // Only leading spaces go here, because trailing ones may belong to an exact value or a
    // pattern: `=a ` must keep its last space.
    std::string_view lead = text;
    while (!lead.empty() && isSpace(lead.front()))
        lead.remove_prefix(1);
    for (const Prefix& prefix : kPrefixes) {
        if (!lead.starts_with(prefix.text))
            continue;
        std::string_view value = lead.substr(prefix.text.size());
        // An exact value keeps its spaces but for those after the operator;
        // a pattern is taken as written.
        if (prefix.op == Op::Equal || prefix.op == Op::NotEqual) {
            while (!value.empty() && isSpace(value.front()))
                value.remove_prefix(1);
        } else if (prefix.op != Op::Pattern) {
            value = trimmed(value);
        }
        // `=` with nothing after it is an empty cell, `!=` a cell that is not.
        if (value.empty() && prefix.op == Op::Equal)
            return {Op::Empty, {}, {}};
        if (value.empty() && prefix.op == Op::NotEqual)
            return {Op::NotEmpty, {}, {}};
        // The value can still be empty after `>` or `~`; readCondition refuses those.
        return {prefix.op, std::string(value), {}};
    }
    // The first mark divides the text, so `1...5` runs from "1" to ".5". With one side blank, as
    // in `5..`, the text falls through to a contains search.
    const size_t mark = word.find(kRangeMark);
    if (mark != std::string_view::npos) {
        const std::string_view from = trimmed(word.substr(0, mark));
        const std::string_view to = trimmed(word.substr(mark + kRangeMark.size()));
        if (!from.empty() && !to.empty())
            return {Op::Between, std::string(from), std::string(to)};
    }
    // The untrimmed text is kept, so spaces around a plain word are part of what is searched for.
    return {Op::Contains, std::string(text), {}};
}

// An ISO 8601 date, alone or with a time after a 'T' or a space.
bool isIsoDate(std::string_view text)
{
    constexpr size_t kDateBytes = 10;
    if (!startsWithIsoDate(text))
        return false;
    // `2024-03-01 10:00` passes and `2024-03-01x` does not; what follows the 'T' or space is not
    // checked.
    return text.size() == kDateBytes || text[kDateBytes] == 'T' || text[kDateBytes] == ' ';
}

Failure refused(std::string text) { return {FailureKind::InvalidInput, std::move(text)}; }

// The range one end or two ends make on the column.
Result<ValueRange> rangeOf(const Parsed& parsed, const ConditionColumn& column)
{
    ValueRange range;
    const bool between = parsed.op == Op::Between;
    const bool lower = between || parsed.op == Op::Greater || parsed.op == Op::GreaterEqual;
    const bool upper = between || parsed.op == Op::Less || parsed.op == Op::LessEqual;
    const std::string& fromText = parsed.value;
    // A one-sided condition keeps its operand in `value` whichever end it sets, so `<5` takes its
    // upper end from there.
    const std::string& toText = between ? parsed.upper : parsed.value;
    range.fromIncluded = parsed.op != Op::Greater;
    range.toIncluded = parsed.op != Op::Less;
    if (comparesNumbers(column.meta)) {
        range.decimalComma = column.meta.decimalComma;
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        // An end that is not given stays infinite: `>100` runs from 100, excluded, to plus
        // infinity.
        range.from = -kInfinity;
        range.to = kInfinity;
        // The tuples hold pointers so that both ends share one body and the result lands in
        // `range` itself.
        for (const auto& [used, text, bound] :
             {std::tuple{lower, &fromText, &range.from}, std::tuple{upper, &toText, &range.to}}) {
            if (!used)
                continue;
            const double value = cellNumber(*text, column.meta.decimalComma);
            // cellNumber answers NaN both for unreadable text and for the word itself, so the text
            // decides which reason is given.
            if (std::isnan(value)) {
                const bool nanWord = !text->empty() && equalsIgnoringCase(*text, "nan");
                return refused(nanWord ? std::string("NaN is no value to compare with") : "Not a number: " + *text);
            }
            *bound = value;
        }
        // Equal ends are allowed: `5..5` takes exactly 5.
        if (between && range.from > range.to)
            return refused("The range ends before it starts");
        return range;
    }
    range.byText = true;
    range.fromOpen = !lower;
    range.toOpen = !upper;
    range.fromText = lower ? fromText : std::string();
    range.toText = upper ? toText : std::string();
    // A missing end counts as a date, so for `>2024-01-01` the given end alone decides.
    const bool fromDate = !lower || isIsoDate(fromText);
    const bool toDate = !upper || isIsoDate(toText);
    range.byDate = fromDate && toDate;
    // One date beside another text, as in `2024-01-01..abc`, is refused rather than compared as
    // text.
    if (!range.byDate && between && (isIsoDate(fromText) || isIsoDate(toText)))
        return refused("Both ends of a range of dates must be dates (YYYY-MM-DD)");
    // ISO dates have fixed-width fields, largest unit first, so code point order is also order in
    // time.
    range.textOrder = range.byDate ? TextOrder::CodePoint : column.textOrder;
    return range;
}

} // namespace

bool comparesNumbers(const ColumnMeta& column)
{
    return column.type == ColumnType::Integer || column.type == ColumnType::Float;
}

namespace {

// The rule, or RowMatcher's reason for refusing it (a pattern RE2 refuses,
// an exact value too long).
Result<MatchRules> checked(MatchRules rules)
{
    if (needsTextComparer(rules))
        return rules; // nothing else of a range can be refused
    std::string error;
    // The matcher is made only to learn whether it can be; the rules are what is returned.
    if (!RowMatcher::create(rules, error))
        return refused(error);
    return rules;
}

} // namespace

Result<MatchRules> readCondition(std::string_view text, const ConditionColumn& column)
{
    // Checked before parsing, which copies the operands.
    if (text.size() > kMaxConditionBytes)
        return refused("The condition is longer than " + std::to_string(kMaxConditionBytes / 1024) + " KiB");
    if (trimmed(text).empty())
        return refused("No condition");
    const Parsed parsed = parse(text);
    MatchRules rules;
    rules.column = column.index;
    rules.matchCase = column.matchCase;
    switch (parsed.op) {
    case Op::Contains:
    case Op::Pattern:
        rules.kind = MatchRules::Kind::Contains;
        rules.regex = parsed.op == Op::Pattern;
        rules.text = parsed.value;
        // Only `~` can lead here, since blank text was refused above and plain text is kept whole.
        if (rules.text.empty())
            return refused("No pattern after ~");
        if (rules.text.size() > RowMatcher::kMaxTextBytes)
            return refused("The text is longer than " + std::to_string(RowMatcher::kMaxTextBytes) + " bytes");
        return checked(std::move(rules));
    case Op::Equal:
    case Op::NotEqual:
        rules.kind = MatchRules::Kind::ExactCell;
        rules.negate = parsed.op == Op::NotEqual;
        rules.text = parsed.value;
        // An exact value is compared with case whatever the column's setting, which was copied in
        // above.
        rules.matchCase = true;
        return checked(std::move(rules));
    case Op::Empty:
    case Op::NotEmpty:
        rules.kind = MatchRules::Kind::Empty;
        rules.negate = parsed.op == Op::NotEmpty;
        return rules;
    case Op::Greater:
    case Op::GreaterEqual:
    case Op::Less:
    case Op::LessEqual:
    case Op::Between:
        break;
    }
    // Only the one-sided operators can arrive without a value; parse makes a Between only when
    // both ends have text.
    if (parsed.value.empty())
        return refused("No value to compare with");
    Result<ValueRange> range = rangeOf(parsed, column);
    if (!range)
        return range.failure();
    rules.kind = MatchRules::Kind::Range;
    rules.range = std::move(range.value());
    return checked(std::move(rules));
}

} // namespace bso::core
