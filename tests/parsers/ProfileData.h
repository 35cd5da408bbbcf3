// A table of every kind of column for the profile tests of the sources, as
// cells and as a CSV file's text: ids, city names (some quoted with a
// comma, a quote or a line break), amounts with empty cells and a text
// among the numbers after the rows that type the column, and ISO dates.
// The reference profile of a column comes from tests/profile.
#pragma once

#include "../profile/ProfileReference.h"

#include "core/ITableSource.h"
#include "core/Result.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace bsotest {

struct ProfileTable {
    std::vector<std::string> names {"id", "city", "amount", "day"};
    // By column, then row; no value for a database's NULL.
    std::vector<std::vector<Cell>> columns;
};

inline ProfileTable makeProfileTable(size_t rows, unsigned seed)
{
    std::mt19937 engine(seed);
    const auto pick = [&engine](unsigned range) { return static_cast<unsigned>(engine() % range); };
    const char* cities[] = {"Lyon", "Zürich", "São Paulo", "Oslo, Norway", "the \"Hague\"", "New\nYork", "Kraków"};
    ProfileTable table;
    table.columns.resize(4);
    for (size_t row = 0; row < rows; ++row) {
        table.columns[0].push_back(std::to_string(row + 1));
        table.columns[1].push_back(std::string(cities[pick(7)]));
        // Two decimals, the last never 0: a database's real shows them so.
        unsigned cents = 11 + pick(89);
        cents += cents % 10 == 0 ? 1 : 0;
        std::string amount = std::to_string(pick(100000) / 100) + "." + std::to_string(cents);
        if (pick(40) == 0)
            amount.clear();
        else if (row > 400 && pick(300) == 0)
            amount = "n/a";
        table.columns[2].push_back(amount);
        char day[16];
        std::snprintf(day, sizeof day, "20%02u-%02u-%02u", 20 + pick(5), 1 + pick(12), 1 + pick(28));
        table.columns[3].push_back(std::string(day));
    }
    return table;
}

// RFC 4180 text of the table: a cell with a comma, quote or line break is
// quoted; a NULL is an empty cell.
inline std::string profileTableCsv(const ProfileTable& table)
{
    const auto quoted = [](const std::string& cell) {
        if (cell.find_first_of(",\"\r\n") == std::string::npos)
            return cell;
        std::string out = "\"";
        for (const char c : cell)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    std::string text;
    for (size_t c = 0; c < table.names.size(); ++c)
        text += (c ? "," : "") + table.names[c];
    text += "\n";
    for (size_t row = 0; row < table.columns[0].size(); ++row) {
        for (size_t c = 0; c < table.columns.size(); ++c)
            text += (c ? "," : "") + quoted(table.columns[c][row].value_or(""));
        text += "\n";
    }
    return text;
}

// The source's profile of `column`, stepped to its end in steps of
// `stepBytes`; a failure ends it.
inline bso::core::Result<bso::core::ColumnProfile> profileToEnd(bso::core::ITableSource& source, int column,
                                                                uint64_t stepBytes)
{
    bso::core::IColumnProfiling* profiling = source.capabilities().profiling;
    if (!profiling)
        return bso::core::Failure {bso::core::FailureKind::InvalidInput, "the source makes no profile"};
    if (bso::core::Failure started = profiling->startProfile(column, bso::core::TextOrder::Natural); started.failed())
        return started;
    for (;;) {
        bso::core::Result<bool> step = profiling->advanceProfile(stepBytes);
        if (!step)
            return step.failure();
        if (step.value())
            return profiling->profile();
    }
}

// The fields the reference knows, and of the histogram its total.
inline void expectSameProfile(const bso::core::ColumnProfile& actual, const bso::core::ColumnProfile& expected,
                              const std::string& what)
{
    EXPECT_TRUE(actual.complete) << what;
    EXPECT_EQ(actual.kind, expected.kind) << what;
    EXPECT_EQ(actual.rows, expected.rows) << what;
    EXPECT_EQ(actual.empty, expected.empty) << what;
    EXPECT_EQ(actual.nulls, expected.nulls) << what;
    EXPECT_EQ(actual.distinct, expected.distinct) << what;
    EXPECT_EQ(actual.top, expected.top) << what;
    EXPECT_EQ(actual.other, expected.other) << what;
    EXPECT_EQ(actual.notNumbers, expected.notNumbers) << what;
    EXPECT_EQ(actual.minLength, expected.minLength) << what;
    EXPECT_EQ(actual.maxLength, expected.maxLength) << what;
    EXPECT_EQ(actual.first, expected.first) << what;
    EXPECT_EQ(actual.last, expected.last) << what;
    EXPECT_EQ(actual.min, expected.min) << what;
    EXPECT_EQ(actual.max, expected.max) << what;
    EXPECT_EQ(actual.p25, expected.p25) << what;
    EXPECT_EQ(actual.p50, expected.p50) << what;
    EXPECT_EQ(actual.p75, expected.p75) << what;
    const auto near = [](std::optional<double> a, std::optional<double> b) {
        return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) <= 1e-9 * std::max(1.0, std::abs(*b)));
    };
    EXPECT_TRUE(near(actual.sum, expected.sum)) << what;
    EXPECT_TRUE(near(actual.mean, expected.mean)) << what;
    EXPECT_TRUE(near(actual.stddev, expected.stddev)) << what;
    uint64_t binned = 0;
    for (const bso::core::HistogramBin& bin : actual.histogram)
        binned += bin.count;
    const uint64_t spread = expected.kind == bso::core::ProfileKind::Number ? expected.numbers
                            : expected.kind == bso::core::ProfileKind::Date ? expected.numbers
                                                                             : 0;
    EXPECT_EQ(binned, spread) << what;
}

} // namespace bsotest
