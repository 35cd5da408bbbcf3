// A column's profile computed the plain way, to check the profiler against:
// every cell kept, values counted in a std::map, numbers sorted in a vector,
// quartiles by pandas' rule, the natural order through collation keys.
#pragma once

#include "core/ColumnProfile.h"
#include "core/TextOrder.h"
#include "platform/TextCollation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bso::core {
// How GoogleTest shows a value in a failure.
inline void PrintTo(const ProfileValue& value, std::ostream* out)
{
    *out << '"' << value.text << "\" x" << value.count;
}
} // namespace bso::core

namespace bsotest {

// A cell: text, or no value for a NULL.
using Cell = std::optional<std::string>;

struct ReferenceSetup {
    bso::core::ProfileKind kind = bso::core::ProfileKind::Text;
    bool decimalComma = false;
    bso::core::TextOrder textOrder = bso::core::TextOrder::Natural;
};

// The finite number a text reads as, by strtod (the cells of the tests hold
// no hexadecimal or blanks, where strtod differs).
inline std::optional<double> referenceNumber(std::string text, bool decimalComma)
{
    if (decimalComma)
        std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Characters of well-formed UTF-8: the bytes that start one.
inline uint64_t referenceLength(const std::string& text)
{
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

inline double pandasQuantile(const std::vector<double>& sorted, double q)
{
    const double place = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<size_t>(std::floor(place));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = place - std::floor(place);
    return fraction == 0 ? sorted[below] : sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

// The profile's fields the reference knows (not the histogram's edges, nor
// the kind: the case says which it is).
inline bso::core::ColumnProfile referenceProfile(const std::vector<Cell>& cells, const ReferenceSetup& setup,
                                                 bso::platform::TextCollation& collation)
{
    using bso::core::ProfileKind;
    bso::core::ColumnProfile p;
    p.kind = setup.kind;
    p.complete = true;
    p.done = 1;
    std::map<std::string, uint64_t> counts;
    std::vector<double> numbers;
    for (const Cell& cell : cells) {
        ++p.rows;
        if (!cell) {
            ++p.nulls;
            continue;
        }
        if (cell->empty()) {
            ++p.empty;
            continue;
        }
        ++counts[*cell];
        const uint64_t length = referenceLength(*cell);
        p.minLength = std::min(p.minLength.value_or(length), length);
        p.maxLength = std::max(p.maxLength.value_or(length), length);
        if (setup.kind == ProfileKind::Number) {
            if (auto number = referenceNumber(*cell, setup.decimalComma))
                numbers.push_back(*number);
            else
                ++p.notNumbers;
        }
    }
    // The sort order of values: numbers by value then bytes, text by its
    // key (or bytes) then bytes.
    struct Ranked {
        std::string text;
        uint64_t count;
        std::optional<double> number;
        std::string key;
    };
    std::vector<Ranked> ranked;
    for (const auto& [text, count] : counts) {
        Ranked r{text, count, std::nullopt, text};
        if (setup.kind == ProfileKind::Number)
            r.number = referenceNumber(text, setup.decimalComma);
        else if (setup.kind == ProfileKind::Text && setup.textOrder == bso::core::TextOrder::Natural)
            collation.sortKey(text, r.key);
        ranked.push_back(r);
    }
    const auto before = [](const Ranked& a, const Ranked& b) {
        if (a.number.has_value() != b.number.has_value())
            return a.number.has_value();
        if (a.number && *a.number != *b.number)
            return *a.number < *b.number;
        if (a.key != b.key)
            return a.key < b.key;
        return a.text < b.text;
    };
    std::sort(ranked.begin(), ranked.end(), before);
    if (setup.kind == ProfileKind::Text && !ranked.empty()) {
        p.first = ranked.front().text;
        p.last = ranked.back().text;
    } else {
        p.minLength.reset();
        p.maxLength.reset();
    }
    if (setup.kind == ProfileKind::Date && !ranked.empty()) {
        p.first = ranked.front().text;
        p.last = ranked.back().text;
        p.numbers = p.rows - p.empty - p.nulls;
    }
    p.distinct = ranked.size();
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.count > b.count; });
    uint64_t values = 0;
    for (const Ranked& r : ranked)
        values += r.count;
    for (size_t i = 0; i < ranked.size() && i < bso::core::ColumnProfile::kTopValues; ++i) {
        p.top.push_back({ranked[i].text, ranked[i].count});
        values -= ranked[i].count;
    }
    p.other = values;
    if (numbers.empty())
        return p;
    std::sort(numbers.begin(), numbers.end());
    p.numbers = numbers.size();
    p.min = numbers.front();
    p.max = numbers.back();
    long double sum = 0;
    for (double v : numbers)
        sum += v;
    p.sum = static_cast<double>(sum);
    p.mean = static_cast<double>(sum / numbers.size());
    if (numbers.size() > 1) {
        long double squares = 0;
        for (double v : numbers)
            squares += (v - *p.mean) * (v - *p.mean);
        p.stddev = static_cast<double>(std::sqrt(squares / (numbers.size() - 1)));
    }
    p.p25 = pandasQuantile(numbers, 0.25);
    p.p50 = pandasQuantile(numbers, 0.5);
    p.p75 = pandasQuantile(numbers, 0.75);
    return p;
}

} // namespace bsotest
