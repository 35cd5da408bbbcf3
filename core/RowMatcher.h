// The rules by which a row matches a search: the text found in a cell's
// one-line display text (runs of CR and LF read as one space), in any column
// or in one, without regard to case unless asked, or an RE2 regular
// expression instead of plain text. RE2 runs in time linear in the text, so
// no pattern can make a search hang.
//
// Two rules take one column's cells as values rather than text to look in:
// an exact cell (the cell's whole text is the text, byte for byte, line
// breaks included) and a range (the cell's number, or for dates its ISO
// 8601 text, lies in it). They are what a click on a profile's common value
// or histogram bar filters by.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
} // namespace re2

namespace bso::core {

// A range of a column's values: numbers as the column writes them (with a
// decimal comma when it does), or texts compared byte by byte, which orders
// ISO 8601 dates in time. `from` is in it; `to` only when toIncluded.
struct ValueRange {
    bool byText = false;
    double from = 0;
    double to = 0;
    std::string fromText = {};
    std::string toText = {};
    bool toIncluded = false;
    bool decimalComma = false;

    bool operator==(const ValueRange&) const = default;
};

struct MatchRules {
    enum class Kind : int32_t {
        // The text (or pattern) found in a cell.
        Contains = 0,
        // The scoped cell is exactly the text.
        ExactCell = 1,
        // The scoped cell's value lies in `range`; the text is unused.
        Range = 2,
    };
    std::string text; // UTF-8
    bool regex = false;
    bool matchCase = false;
    // The only column searched; -1 searches them all. ExactCell and Range
    // need one.
    int column = -1;
    Kind kind = Kind::Contains;
    ValueRange range = {};
};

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

    // Null when the rules cannot be used, with the reason in `error`: an
    // empty or too long text, RE2's own message for a pattern it refuses, or
    // a value rule without a column.
    static std::unique_ptr<RowMatcher> create(const MatchRules& rules, std::string& error);
    ~RowMatcher();
    RowMatcher(const RowMatcher&) = delete;
    RowMatcher& operator=(const RowMatcher&) = delete;

    const MatchRules& rules() const { return rules_; }
    const RequiredLiterals& requiredLiterals() const { return literals_; }

    // A place the rules match in a text: byte offset and length.
    struct Found {
        size_t offset = 0;
        size_t length = 0;

        bool operator==(const Found&) const = default;
    };

    bool matchesCell(std::string_view cell) const;
    // Where the rules match in a one-line text, left to right without
    // overlaps, at most `limit` places; a pattern's empty matches are left
    // out (there is nothing to show of them).
    std::vector<Found> findInLine(std::string_view line, size_t limit) const;
    // The scoped cell, or any cell, matches; a row without the scoped
    // column does not.
    bool matchesRow(const std::vector<std::string>& cells) const;

private:
    explicit RowMatcher(MatchRules rules);
    bool matchesLine(std::string_view line) const;
    bool inRange(std::string_view cell) const;

    MatchRules rules_;
    // Null for a plain text matched with its case: that is a byte search.
    std::unique_ptr<re2::RE2> re_;
    RequiredLiterals literals_;
};

// The one-line form of a cell: every run of CR and LF becomes one space.
std::string singleLineText(std::string_view cell);

} // namespace bso::core
