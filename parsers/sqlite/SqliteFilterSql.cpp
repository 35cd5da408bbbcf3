#include "parsers/sqlite/SqliteFilterSql.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace bso::parsers {

namespace {

using core::MatchRules;
using core::ValueRange;

// How far from a range's end, relative to it, a REAL's 15 shown digits may
// take its value; the nearest double to a long integer is far closer.
constexpr double kShownDigitsMargin = 1e-13;

constexpr std::string_view kParameterStart = ":bso_c";

// A text that starts with an ISO 8601 date, for GLOB.
constexpr const char* kDateShape = "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'";

// What a term costs a row, cheapest first: the terms run in this order.
enum class Cost { Native, MostlyNative, Called };

struct Term {
    std::string sql;
    Cost cost = Cost::Native;
    // A condition every accepted cell meets, put before the term in a WHERE
    // clause, where AND stops at the first that fails: one comparison for
    // most rows of a number range.
    std::string guard = {};
};

// Writes the terms of one condition.
class TermWriter {
public:
    TermWriter(size_t index, FilterColumn column, std::vector<FilterParameter>& parameters)
        : index_(index)
        , column_(std::move(column))
        , parameters_(parameters)
    {
    }

    // The cell as stored, without its column's affinity.
    std::string cell() const { return "+" + column_.stored; }
    // Whether the condition accepts the cell as shown (or as stored, where
    // no BLOB reaches the call).
    std::string call(bool stored = false) const
    {
        return std::string(kConditionFunctionName) + "(" + std::to_string(index_) + ", " +
               (stored ? column_.stored : column_.shown) + ")";
    }
    std::string real(const char* role, double value)
    {
        return add(role, FilterParameter::Type::Real, value, {});
    }
    std::string text(const char* role, const std::string& value)
    {
        return add(role, FilterParameter::Type::Text, 0, value);
    }
    std::string blob(const char* role, const std::string& value)
    {
        return add(role, FilterParameter::Type::Blob, 0, value);
    }

private:
    std::string add(const char* role, FilterParameter::Type type, double real, std::string bytes)
    {
        FilterParameter parameter;
        parameter.name = std::string(kParameterStart) + std::to_string(index_) + "_" + role;
        parameter.type = type;
        parameter.real = real;
        parameter.bytes = std::move(bytes);
        parameters_.push_back(std::move(parameter));
        return parameters_.back().name;
    }

    size_t index_;
    FilterColumn column_;
    std::vector<FilterParameter>& parameters_;
};

double below(double end) { return std::isfinite(end) ? end - std::abs(end) * kShownDigitsMargin : end; }
double above(double end) { return std::isfinite(end) ? end + std::abs(end) * kShownDigitsMargin : end; }

// Numbers by value. Every branch is sure of its answer but those that call
// the function: a number near an end, a text (which may read as a number).
// A number below the lower end is the common row and takes one comparison.
std::string numberRange(TermWriter& w, const ValueRange& range)
{
    const std::string c = w.cell();
    const std::string fn = w.call(true);
    const std::string lowFrom = w.real("lo0", below(range.from));
    const std::string highFrom = w.real("lo1", above(range.from));
    const std::string lowTo = w.real("hi0", below(range.to));
    const std::string highTo = w.real("hi1", above(range.to));
    return "CASE WHEN " + c + " < " + lowFrom + " THEN 0" +                                      //
           " WHEN " + c + " < " + lowTo + " THEN CASE WHEN " + c + " > " + highFrom + " THEN 1 ELSE " + fn + " END" +
           " WHEN " + c + " < '' THEN CASE WHEN " + c + " > " + highTo + " THEN 0 ELSE " + fn + " END" + //
           " WHEN " + c + " < X'' THEN " + fn + " ELSE 0 END";
}

// The display text's bytes (or its first bytes, as many as each end has)
// against the ends, as BLOBs: byte order, which is code point order.
std::string textEnds(TermWriter& w, const ValueRange& range, bool prefixes)
{
    const std::string bytes = "CAST(" + w.cell() + " AS BLOB)";
    const auto side = [&](const char* role, const std::string& end, const char* op) {
        const std::string name = w.blob(role, end);
        const std::string compared = prefixes ? "substr(" + bytes + ", 1, length(" + name + "))" : bytes;
        return compared + " " + op + " " + name;
    };
    std::string lower = range.fromOpen ? "" : side("lo", range.fromText, range.fromIncluded ? ">=" : ">");
    std::string upper = range.toOpen ? "" : side("hi", range.toText, range.toIncluded ? "<=" : "<");
    if (lower.empty() && upper.empty())
        return "1";
    if (lower.empty() || upper.empty())
        return lower + upper;
    return "CASE WHEN " + lower + " THEN " + upper + " ELSE 0 END";
}

// Only a TEXT can start with a date: a number never shows one, nor a BLOB's
// placeholder.
std::string dateRange(TermWriter& w, const ValueRange& range)
{
    const std::string c = w.cell();
    return "CASE WHEN " + c + " < '' THEN 0 WHEN " + c + " >= X'' THEN 0 WHEN " + c + " GLOB " + kDateShape +
           " THEN " + textEnds(w, range, true) + " ELSE 0 END";
}

// A number's text is its CAST; an empty cell lies in no range.
std::string codePointRange(TermWriter& w, const ValueRange& range)
{
    const std::string c = w.cell();
    return "CASE WHEN " + c + " IS NULL THEN 0 WHEN " + c + " >= X'' THEN " + w.call() + " WHEN " + c +
           " = '' COLLATE BINARY THEN 0 ELSE " + textEnds(w, range, false) + " END";
}

// What a number's text can hold (an INTEGER's digits and sign; a REAL's
// point, exponent and "Inf").
constexpr std::string_view kNumberTextCharacters = "0123456789+-.eEInf";

// Whether only a TEXT cell can show `text`: it holds a character no
// number's text does, and does not start as a BLOB's placeholder does.
bool onlyTextShows(const std::string& text)
{
    return !text.empty() && !text.starts_with('[')
        && text.find_first_not_of(kNumberTextCharacters) != std::string::npos;
}

// A number by its CAST. When only a text can match, the guard compares the
// text as it is, which costs a row what the plain comparison does; the CASE
// alone costs a scan a twentieth.
Term exactCell(TermWriter& w, const std::string& text)
{
    const std::string c = w.cell();
    const std::string value = w.text("eq", text);
    Term term {"CASE WHEN " + c + " IS NULL THEN 0 WHEN " + c + " < X'' THEN CAST(" + c + " AS TEXT) = " + value
                   + " COLLATE BINARY ELSE " + w.call() + " END",
               Cost::MostlyNative};
    if (onlyTextShows(text))
        term.guard = c + " = " + value + " COLLATE BINARY";
    return term;
}

bool finiteOrInfinite(double value) { return !std::isnan(value); }

// The term of one condition, without its negation.
Term accepting(TermWriter& w, const MatchRules& rules, bool utf16)
{
    const ValueRange& range = rules.range;
    switch (rules.kind) {
    case MatchRules::Kind::Empty:
        return {"(" + w.cell() + " IS NULL OR " + w.cell() + " = '' COLLATE BINARY)", Cost::Native};
    case MatchRules::Kind::Range:
        if (!range.byText && !range.decimalComma && finiteOrInfinite(range.from) && finiteOrInfinite(range.to)) {
            Term term{numberRange(w, range), Cost::Native};
            // Text and BLOBs lie above every number, and pass.
            if (std::isfinite(range.from))
                term.guard = w.cell() + " >= " + w.real("lo", below(range.from));
            return term;
        }
        if (range.byText && !utf16 && range.byDate)
            return {dateRange(w, range), Cost::MostlyNative};
        if (range.byText && !utf16 && range.textOrder == core::TextOrder::CodePoint)
            return {codePointRange(w, range), Cost::MostlyNative};
        break;
    case MatchRules::Kind::ExactCell:
        if (!utf16)
            return exactCell(w, rules.text);
        break;
    case MatchRules::Kind::Contains:
    case MatchRules::Kind::AllRows:
        break;
    }
    return {w.call(), Cost::Called};
}

} // namespace

FilterSql filterSql(const core::RowMatcher& matcher, const std::function<FilterColumn(size_t)>& column,
                    const std::string& ownRule, bool utf16)
{
    FilterSql filter;
    std::vector<Term> terms;
    const auto& conditions = matcher.conditions();
    for (size_t i = 0; i < conditions.size(); ++i) {
        const MatchRules& rules = conditions[i]->rules();
        TermWriter writer(i, column(static_cast<size_t>(rules.column)), filter.parameters);
        Term term = accepting(writer, rules, utf16);
        if (rules.negate) {
            term.sql = "NOT (" + term.sql + ")";
            term.guard.clear();
        }
        terms.push_back(std::move(term));
    }
    std::stable_sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.cost < b.cost; });
    if (!ownRule.empty())
        terms.push_back({ownRule, Cost::Called});
    for (const Term& term : terms) {
        filter.where += filter.where.empty() ? "" : " AND ";
        filter.where += term.guard.empty() ? "(" + term.sql + ")" : term.guard + " AND (" + term.sql + ")";
    }
    if (terms.empty()) {
        filter.sql = "1";
        filter.where = "1";
        return filter;
    }
    if (terms.size() == 1) {
        filter.sql = terms.front().sql;
        return filter;
    }
    // Every term is 0 or 1, so NOT decides as the term does.
    filter.sql = "CASE";
    for (size_t i = 0; i + 1 < terms.size(); ++i)
        filter.sql += " WHEN NOT (" + terms[i].sql + ") THEN 0";
    filter.sql += " ELSE " + terms.back().sql + " END";
    return filter;
}

bool holdsFilterParameters(sqlite3_stmt* stmt)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        if (name && std::string_view(name).starts_with(kParameterStart))
            return true;
    }
    return false;
}

int bindFilter(sqlite3_stmt* stmt, const std::vector<FilterParameter>& parameters)
{
    for (const FilterParameter& parameter : parameters) {
        const int index = sqlite3_bind_parameter_index(stmt, parameter.name.c_str());
        if (index == 0)
            continue;
        const auto bytes = static_cast<sqlite3_uint64>(parameter.bytes.size());
        int rc = SQLITE_OK;
        switch (parameter.type) {
        case FilterParameter::Type::Real:
            rc = sqlite3_bind_double(stmt, index, parameter.real);
            break;
        case FilterParameter::Type::Text:
            rc = sqlite3_bind_text64(stmt, index, parameter.bytes.data(), bytes, SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case FilterParameter::Type::Blob:
            rc = sqlite3_bind_blob64(stmt, index, parameter.bytes.data(), bytes, SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace bso::parsers
