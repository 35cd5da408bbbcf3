// The rules by which a row matches a search: the text found in a cell's
// one-line display text (runs of CR and LF read as one space), in any column
// or in one, without regard to case unless asked, or an RE2 regular
// expression instead of plain text. RE2 runs in time linear in the text, so
// no pattern can make a search hang.
//
// Three rules take one column's cells as values rather than text to look in:
// an exact cell (the cell's whole text is the text, byte for byte, line
// breaks included), a range (the cell's number, its ISO 8601 date or its
// text lies in it) and an empty cell. They are what a click on a profile's
// common value or histogram bar filters by, and what a filter's conditions
// are made of (core/FilterCondition.h); any rule may be negated.
//
// A row matches the rules when it matches the rule itself and every one of
// its conditions: the search's text and the filter's conditions hold
// together. Conditions are value rules or scoped text rules of their own,
// one column each; they have no conditions of their own.
//
// A range of texts in the natural order compares them with a TextComparer
// the matcher is given (the collation lives above this library). Such a
// matcher is used by one thread at a time, as the comparer is.
#pragma once

#include "core/TextOrder.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
} // namespace re2

namespace bso::core {

// A range of a column's values: numbers as the column writes them (with a
// decimal comma when it does; an open end is an infinity), or texts, in
// `textOrder` (byte by byte for CodePoint, which orders ISO 8601 dates in
// time). `from` is in it unless !fromIncluded; `to` only when toIncluded.
// A text end that is open bounds nothing. An empty cell, or one that is not
// a number in a range of numbers, lies in no range.
//
// A range of dates (byText and byDate) takes only cells that start with an
// ISO 8601 date, and compares of each cell as many bytes as the end it is
// compared with has: so a time of day on the last day of a range is in it.
struct ValueRange {
    bool byText = false;
    double from = 0;
    double to = 0;
    std::string fromText = {};
    std::string toText = {};
    bool toIncluded = false;
    bool decimalComma = false;
    bool fromIncluded = true;
    bool fromOpen = false;
    bool toOpen = false;
    bool byDate = false;
    TextOrder textOrder = TextOrder::CodePoint;

    bool operator==(const ValueRange&) const = default;
};

// Compares two texts in an order of its own: below zero when `a` comes
// first. Used by one thread at a time.
class TextComparer {
public:
    virtual ~TextComparer() = default;
    virtual int compare(std::string_view a, std::string_view b) = 0;
};

struct MatchRules {
    enum class Kind : int32_t {
        // The text (or pattern) found in a cell.
        Contains = 0,
        // The scoped cell is exactly the text.
        ExactCell = 1,
        // The scoped cell's value lies in `range`; the text is unused.
        Range = 2,
        // The scoped cell is empty (a NULL is too); the text is unused.
        Empty = 3,
        // Every row: only the conditions decide.
        AllRows = 4,
    };
    std::string text; // UTF-8
    bool regex = false;
    bool matchCase = false;
    // The only column searched; -1 searches them all. ExactCell, Range and
    // Empty need one.
    int column = -1;
    Kind kind = Kind::Contains;
    ValueRange range = {};
    // The cells the rule does not accept are the ones that match.
    bool negate = false;
    // Further rules every matching row meets too, each on one column.
    std::vector<MatchRules> conditions = {};

    bool operator==(const MatchRules&) const = default;
};

// Whether any of the rules compares texts in the natural order.
bool needsTextComparer(const MatchRules& rules);
// Every field that changes which rows match, in a form in which no field
// runs into the next: equal keys, equal rules.
std::string matchRulesKey(const MatchRules& rules);

class RowMatcher {
public:
    // For a regular expression: strings one of which every matching cell
    // holds, compared without regard to ASCII case, so that a scan can look
    // for them before it parses anything. Only strings a file's raw bytes
    // hold as they are shown are kept: ASCII without quotes, spaces, line
    // ends or the letters i, k and s (which have non-ASCII case forms). Empty
    // when no such strings are known; plain text is a needle of its own.
    using RequiredLiterals = std::vector<std::string>;

    // The longest text the rules take, and the largest program RE2 may make
    // of it. RE2's time is linear in the text it searches times a factor
    // that grows with the program: past these bounds a needle of repeated
    // letters makes RE2 leave its fast automaton for one that takes minutes
    // over a large cell. No needle a user types comes near them.
    static constexpr size_t kMaxTextBytes = 1024;
    static constexpr int kMaxProgramSize = 2048;
    // The longest value an exact cell takes: compared as bytes, it has no
    // program to bound, only the needle a raw scan looks for.
    static constexpr size_t kMaxExactBytes = 1u << 20;

    // The most conditions the rules take.
    static constexpr size_t kMaxConditions = 4096;

    // Null when the rules cannot be used, with the reason in `error`: an
    // empty or too long text, RE2's own message for a pattern it refuses, a
    // value rule without a column, a condition with conditions, or a range
    // in the natural order without `natural` to compare with.
    static std::unique_ptr<RowMatcher> create(const MatchRules& rules, std::string& error,
                                              std::shared_ptr<TextComparer> natural = nullptr);
    ~RowMatcher();
    RowMatcher(const RowMatcher&) = delete;
    RowMatcher& operator=(const RowMatcher&) = delete;

    const MatchRules& rules() const { return rules_; }
    const RequiredLiterals& requiredLiterals() const { return literals_; }
    // The conditions' matchers, in the rules' order.
    const std::vector<std::unique_ptr<RowMatcher>>& conditions() const { return conditions_; }
    // False for AllRows: the row itself is not looked at, only the
    // conditions.
    bool hasOwnRule() const { return rules_.kind != MatchRules::Kind::AllRows; }
    // The last column a rule or a condition is scoped to; -1 when none is.
    int lastColumn() const;

    // A place the rules match in a text: byte offset and length.
    struct Found {
        size_t offset = 0;
        size_t length = 0;

        bool operator==(const Found&) const = default;
    };

    // The rule itself, on one cell (conditions are rules of rows).
    bool matchesCell(std::string_view cell) const;
    // Where the rules match in a one-line text, left to right without
    // overlaps, at most `limit` places; a pattern's empty matches are left
    // out (there is nothing to show of them).
    std::vector<Found> findInLine(std::string_view line, size_t limit) const;
    // The scoped cell, or any cell, matches, and so does every condition;
    // a row without the scoped column does not.
    bool matchesRow(const std::vector<std::string>& cells) const { return matchesRowOf(cells); }
    // The same of cells that are views into a record.
    bool matchesRowViews(const std::vector<std::string_view>& cells) const { return matchesRowOf(cells); }

private:
    explicit RowMatcher(MatchRules rules);
    static std::unique_ptr<RowMatcher> createRule(const MatchRules& rules, std::string& error,
                                                  const std::shared_ptr<TextComparer>& natural);
    bool matchesLine(std::string_view line) const;
    bool acceptsCell(std::string_view cell) const;
    bool inRange(std::string_view cell) const;
    bool inTextRange(std::string_view cell) const;
    template <typename Cells>
    bool matchesOwnRule(const Cells& cells) const
    {
        if (rules_.column >= 0) {
            const auto column = static_cast<size_t>(rules_.column);
            return column < cells.size() && matchesCell(cells[column]);
        }
        for (const auto& cell : cells) {
            if (matchesCell(cell))
                return true;
        }
        return false;
    }
    template <typename Cells>
    bool matchesRowOf(const Cells& cells) const
    {
        if (hasOwnRule() && !matchesOwnRule(cells))
            return false;
        for (const auto& condition : conditions_) {
            if (!condition->matchesOwnRule(cells))
                return false;
        }
        return true;
    }

    MatchRules rules_;
    std::vector<std::unique_ptr<RowMatcher>> conditions_;
    std::shared_ptr<TextComparer> natural_;
    // Null for a plain text matched with its case: that is a byte search.
    std::unique_ptr<re2::RE2> re_;
    RequiredLiterals literals_;
};

// Whether the text starts with an ISO 8601 date: YYYY-MM-DD.
bool startsWithIsoDate(std::string_view text);

// The one-line form of a cell: every run of CR and LF becomes one space.
std::string singleLineText(std::string_view cell);

} // namespace bso::core
