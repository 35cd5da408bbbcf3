/*
 * Checks column profiles that a CSV source builds step by step against profiles worked out from
 * the same generated cells in memory. A table is written to a scratch file, opened as a source and
 * profiled in steps of a given number of bytes, over the whole file or over the rows a search has
 * found. The search has to be finished before its view is profiled. Further cases stop a profile
 * early, replace its view, change the file under it and feed it very long cells.
 */
#include "../../ProfileData.h"
#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"
#include "../search/CsvSearchSupport.h"

#include "platform/TextCollation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using bso::core::ColumnProfile;
using bso::core::FailureKind;
using bso::core::MatchRules;
using bso::core::ProfileKind;
using bso::core::TextOrder;
using bso::parsers::CsvFileSource;

namespace {

bso::core::Result<ColumnProfile> profileAll(CsvFileSource& source, int column, uint64_t stepBytes)
{
    return bsotest::profileToEnd(source, column, stepBytes);
}

// Follows the column order of the generated table: 0 and 2 are numbers, 3 is a date, and 1 falls
// through to text. A change to that order has to be made here too.
ProfileKind kindOf(size_t column)
{
    return column == 0 || column == 2 ? ProfileKind::Number : column == 3 ? ProfileKind::Date : ProfileKind::Text;
}

// Works from the cells in memory and not from the source, so a mistake in reading the file can't
// show up on both sides of the comparison.
bso::core::ColumnProfile reference(const std::vector<bsotest::Cell>& cells, size_t column)
{
    auto collation = bso::platform::TextCollation::open();
    EXPECT_TRUE(collation.ok());
    return bsotest::referenceProfile(cells, {kindOf(column)}, *collation.value());
}

// Every search's rows, run to its end.
void searchToEnd(CsvFileSource& source, const MatchRules& rules)
{
    // ASSERT macros return from the function they stand in, which is why this helper returns void.
    ASSERT_FALSE(source.startSearch(csvtest::matcherFor(rules)).failed());
    while (!source.advanceSearch(1 << 20).complete) {
    }
}

TEST(CsvFileSourceProfile, EveryColumnOfTheFileAsAnIndependentCountGivesIt)
{
    csvtest::ScratchDir dir;
    const bsotest::ProfileTable table = bsotest::makeProfileTable(3000, 5);
    auto source = csvtest::openSource(dir.write("table.csv", bsotest::profileTableCsv(table)));
    for (size_t column = 0; column < table.columns.size(); ++column) {
        // Made once per column, so both step sizes are held to the same result.
        const ColumnProfile expected = reference(table.columns[column], column);
        // Steps that end inside records, and one that reads all at once.
        for (const uint64_t step : {uint64_t(4099), uint64_t(64) << 20}) {
            bso::core::Result<ColumnProfile> made = profileAll(*source, static_cast<int>(column), step);
            ASSERT_TRUE(made.ok()) << made.failure().text;
            bsotest::expectSameProfile(made.value(), expected, table.names[column] + " in steps of " +
                                                                  std::to_string(step));
        }
    }
}

TEST(CsvFileSourceProfile, AViewIsProfiledOverTheSearchsRowsInAnyOrder)
{
    csvtest::ScratchDir dir;
    const bsotest::ProfileTable table = bsotest::makeProfileTable(3000, 9);
    auto source = csvtest::openSource(dir.write("table.csv", bsotest::profileTableCsv(table)));
    // The rows of one city, as a click on a common value filters them.
    MatchRules rules {"New\nYork", false, false, 1};
    rules.kind = MatchRules::Kind::ExactCell;
    std::vector<bsotest::Cell> amounts;
    for (size_t row = 0; row < table.columns[1].size(); ++row) {
        // The table is stored by column, so one row index links the city in column 1 to its amount
        // in column 2.
        if (table.columns[1][row] == "New\nYork")
            amounts.push_back(table.columns[2][row]);
    }
    // With no matching row, both profiles would be empty and agree without proving anything.
    ASSERT_FALSE(amounts.empty());
    const ColumnProfile expected = reference(amounts, 2);
    searchToEnd(*source, rules);
    for (const bool sorted : {false, true}) {
        if (sorted) {
            // Sorting by the date column reorders the view but keeps its rows, so the same
            // expected profile holds for both passes.
            ASSERT_TRUE(source->sort(3, false, {}).ok);
        }
        bso::core::Result<ColumnProfile> made = profileAll(*source, 2, 8192);
        ASSERT_TRUE(made.ok()) << made.failure().text;
        bsotest::expectSameProfile(made.value(), expected, sorted ? "sorted view" : "view");
    }
}

TEST(CsvFileSourceProfile, AProfileEndsCleanlyWhenStoppedDroppedOrTheFileChanges)
{
    csvtest::ScratchDir dir;
    const bsotest::ProfileTable table = bsotest::makeProfileTable(3000, 3);
    const std::string path = dir.write("table.csv", bsotest::profileTableCsv(table));
    auto source = csvtest::openSource(path);

    // Stopped: what was counted, as partial.
    ASSERT_FALSE(source->startProfile(0, TextOrder::Natural).failed());
    ASSERT_TRUE(source->advanceProfile(4096).ok());
    const ColumnProfile stopped = source->stopProfile();
    EXPECT_FALSE(stopped.complete);
    EXPECT_GT(stopped.rows, 0u);
    EXPECT_LT(stopped.rows, 3000u);
    // Advancing after a stop is no error, unlike after a search below, and it leaves the profile
    // partial.
    EXPECT_TRUE(source->advanceProfile(4096).ok());
    EXPECT_FALSE(source->profile().complete);

    // A search drops the profile: its view is another.
    ASSERT_FALSE(source->startProfile(0, TextOrder::Natural).failed());
    searchToEnd(*source, MatchRules {"Lyon"});
    const bso::core::Result<bool> dropped = source->advanceProfile(4096);
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.failure().kind, FailureKind::InvalidInput);
    // Without this, the next profile would cover the rows found for Lyon and not the whole file.
    source->clearSearch();

    // A file that changes on the way fails the profile; nothing partial
    // stands as complete.
    ASSERT_FALSE(source->startProfile(1, TextOrder::Natural).failed());
    ASSERT_TRUE(source->advanceProfile(4096).ok());
    {
        // The inner scope closes the stream, so the added row is in the file before the next step
        // reads.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "9999,Lyon,1.00,2024-01-01\n";
    }
    // Starts as false, meaning not finished, so the loop takes at least one step; it ends on a
    // failure or on true.
    bso::core::Result<bool> step = false;
    while (step.ok() && !step.value())
        step = source->advanceProfile(1 << 20);
    ASSERT_FALSE(step.ok());
    EXPECT_EQ(step.failure().kind, FailureKind::SourceChanged);
    EXPECT_FALSE(source->profile().complete);
}

TEST(CsvFileSourceProfile, CellsOfTensOfMegabytesAreCountedWholeInBoundedMemory)
{
    csvtest::ScratchDir dir;
    // Two cells of 24 MiB alike but for their last byte, and one like the
    // first: two values, their lengths counted to the end.
    const std::string big(24u << 20, 'x');
    // The cells differ at byte 25,165,825, so a count that compared only their beginnings would
    // merge them.
    const std::string text = "n,text\n1," + big + "a\n2," + big + "b\n3," + big + "a\n4,short\n";
    auto source = csvtest::openSource(dir.write("big.csv", text));
    // A long cell is bigger than six of these 4 MiB steps together.
    bso::core::Result<ColumnProfile> made = profileAll(*source, 1, 4u << 20);
    ASSERT_TRUE(made.ok()) << made.failure().text;
    EXPECT_EQ(made.value().rows, 4u);
    // The values are the long cell ending in a, found twice, the one ending in b, and "short",
    // whose 5 bytes are the minimum length.
    EXPECT_EQ(made.value().distinct, 3u);
    ASSERT_FALSE(made.value().top.empty());
    EXPECT_EQ(made.value().top.front().count, 2u);
    EXPECT_EQ(made.value().maxLength, big.size() + 1);
    EXPECT_EQ(made.value().minLength, 5u);
}

} // namespace
