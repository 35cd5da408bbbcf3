// The profiler at its edges: cells longer than the value it keeps, the
// decision between dates and text, its temporary file, and a run that cannot
// be written.
#include "profile/ColumnProfiler.h"
#include "profile/ProfilePass.h"

#include "tests/parsers/TestSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

using bso::core::ColumnProfile;
using bso::core::FailureKind;
using bso::core::ProfileKind;
using bso::profile::ColumnProfiler;

namespace {

// Sixteen characters of two bytes fill this exactly, so a kept start of such text never ends
// inside a character. It is also the smallest limit the profiler accepts: the long-cell test sees
// one byte less refused.
constexpr size_t kSmallValue = 32;
// 16384 bytes, well under what 5000 different values "value 0" to "value 4999" need: their text
// alone comes to 48890 bytes, so the profiler must write to its temporary file on the way.
constexpr uint64_t kTinyBudget = 16 << 10;

// A refused creation is recorded as a test failure and comes back as null, so the caller has to
// assert the pointer before using it.
std::unique_ptr<ColumnProfiler> makeProfiler(ColumnProfiler::Options options)
{
    auto made = ColumnProfiler::create(options);
    EXPECT_TRUE(made) << made.failure().text;
    return made ? std::move(made.value()) : nullptr;
}

// The cell given in pieces of `piece` bytes (0: whole).
void addCell(ColumnProfiler& profiler, const std::string& cell, size_t piece = 0)
{
    // A step of 0 would never advance the loop. One more than the size takes a whole cell in one
    // pass; an empty cell makes no pass at all and is recorded by endCell alone.
    if (piece == 0)
        piece = cell.size() + 1;
    // substr shortens the last piece: 80 bytes in pieces of 3 give 26 full pieces and one of 2,
    // and the odd size splits two-byte characters.
    for (size_t at = 0; at < cell.size(); at += piece)
        profiler.appendText(std::string_view(cell).substr(at, piece));
    ASSERT_FALSE(profiler.endCell().failed());
}

// Merges in steps of 1000 until finishStep answers true. A failure also ends the loop, because the
// result is tested before its value is read; it is then reported here.
ColumnProfile finish(ColumnProfiler& profiler)
{
    auto done = profiler.finishStep(1000);
    while (done && !done.value())
        done = profiler.finishStep(1000);
    EXPECT_TRUE(done) << done.failure().text;
    return profiler.result();
}

// Counts direct entries only; the iterator leaves out "." and "..", so an empty folder gives 0.
size_t entriesIn(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(ColumnProfilerEdgeTest, APassThatFailsAfterItsEndKeepsNoCompleteProfile)
{
    auto made = ColumnProfiler::create(ColumnProfiler::optionsFor({"n", bso::core::ColumnType::Integer}, {}));
    ASSERT_TRUE(made.ok());
    bso::profile::ProfilePass pass(std::move(made.value()));
    pass.profiler().appendText("7");
    ASSERT_FALSE(pass.profiler().endCell().failed());
    pass.endReading();
    // The reading has to be ended before the merge. One cell fits easily in this step, so a single
    // call must report the merge as done.
    bso::core::Result<bool> merged = pass.merge(1 << 20);
    ASSERT_TRUE(merged.ok() && merged.value());
    EXPECT_TRUE(pass.profile(1).complete);
    EXPECT_EQ(pass.profile(1).kind, ProfileKind::Number);
    // The file is found changed once the profile is made: it stands no more.
    pass.fail({FailureKind::SourceChanged, "changed"});
    EXPECT_FALSE(pass.profile(1).complete);
    EXPECT_EQ(pass.profile(1).rows, 0u);
    // The failure is kept: a later merge hands it back instead of reporting success again.
    EXPECT_EQ(pass.merge(1 << 20).failure().kind, FailureKind::SourceChanged);
}

} // namespace

TEST(ColumnProfilerEdgeTest, LongCellsAreTheirStartAndDigestWithTheirFullLength)
{
    // 40 characters of two bytes each: longer than the value kept.
    std::string longCell;
    for (int i = 0; i < 40; ++i)
        longCell += "é";
    // Its last character broken into two stray lead bytes and an "x".
    std::string otherEnd = longCell;
    // The last "é" is the bytes C3 A9. Overwriting A9 with "x" and inserting another C3 before it
    // leaves C3 C3 x, so the cell has 81 bytes and shares far more than its first 32 with
    // longCell.
    otherEnd.back() = 'x';
    otherEnd.insert(otherEnd.size() - 1, "\xC3");
    ColumnProfiler::Options options;
    options.maxValueBytes = kSmallValue;
    // With no budget at all the values cannot stay in memory, and the profile must still be the
    // same as with the default one.
    for (const uint64_t budget : {ColumnProfiler::kDefaultBudgetBytes, uint64_t(0)}) {
        SCOPED_TRACE(budget);
        options.budgetBytes = budget;
        auto profiler = makeProfiler(options);
        ASSERT_TRUE(profiler);
        // The same cell whole and in pieces that split its characters is
        // one value; a cell that differs past the kept start is another.
        addCell(*profiler, longCell);
        addCell(*profiler, longCell, 3);
        addCell(*profiler, longCell, 1);
        addCell(*profiler, otherEnd, 5);
        // This cell equals the kept start of the two others. It must still count as a value of its
        // own, which makes three distinct values in five cells.
        addCell(*profiler, longCell.substr(0, kSmallValue));
        const ColumnProfile profile = finish(*profiler);
        EXPECT_EQ(profile.distinct, 3u);
        ASSERT_EQ(profile.top.size(), 3u);
        EXPECT_EQ(profile.top[0], (bso::core::ProfileValue{longCell.substr(0, kSmallValue), 3}));
        EXPECT_EQ(profile.top[1].count, 1u);
        // Lengths count characters, not bytes: the shortest cell has 32 bytes but 16 characters.
        EXPECT_EQ(profile.minLength, kSmallValue / 2);
        // 39 "é", two lead bytes cut short (one character each) and "x".
        EXPECT_EQ(profile.maxLength, 42u);
    }
    options.maxValueBytes = kSmallValue - 1;
    EXPECT_EQ(ColumnProfiler::create(options).failure().kind, FailureKind::InvalidInput);
}

TEST(ColumnProfilerEdgeTest, AColumnIsOneOfDatesWhenItsSampleIsAllDates)
{
    struct DateCase {
        const char* what;
        std::vector<std::string> start; // before the sample's remaining dates
        size_t datesAfter;
        std::vector<std::string> end;
        ProfileKind kind;
        // Expected in the profile's numbers and notNumbers, which count dates and other texts for
        // a date column; both stay 0 when the column is text.
        uint64_t dates;
        uint64_t notDates;
    };
    const size_t sample = ColumnProfiler::kDateSampleCells;
    // Empty cells count neither way: the first case has two dates around one, hence sample + 2.
    // Once the sample is filled with dates the kind is settled, so "unknown" and month 13 are
    // merely counted as not dates. Inside the sample a single bad cell, such as 29 February of a
    // common year, makes the column text.
    const DateCase cases[] = {
        {"all dates", {"2024-02-29", "", "2024-03-01 10:30"}, sample, {}, ProfileKind::Date, sample + 2, 0},
        {"text after the sample", {}, sample, {"unknown", "2024-13-01"}, ProfileKind::Date, sample, 2},
        {"text inside the sample", {"2024-01-01", "soon"}, sample, {}, ProfileKind::Text, 0, 0},
        {"an impossible day", {"2023-02-29"}, 3, {}, ProfileKind::Text, 0, 0},
        {"fewer cells than the sample", {"1999-12-31T23:59:59.5+01:00"}, 3, {}, ProfileKind::Date, 4, 0},
        {"no cell at all", {""}, 0, {}, ProfileKind::Text, 0, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto profiler = makeProfiler({});
        ASSERT_TRUE(profiler);
        for (const std::string& cell : c.start)
            addCell(*profiler, cell);
        for (size_t i = 0; i < c.datesAfter; ++i)
            addCell(*profiler, i % 2 ? "2024-05-17" : "2020-01-09T08:00");
        for (const std::string& cell : c.end)
            addCell(*profiler, cell);
        const ColumnProfile profile = finish(*profiler);
        EXPECT_EQ(profile.kind, c.kind);
        EXPECT_EQ(profile.numbers, c.dates);
        EXPECT_EQ(profile.notNumbers, c.notDates);
        if (c.kind == ProfileKind::Date) {
            EXPECT_FALSE(profile.histogram.empty());
            EXPECT_FALSE(profile.minLength) << "lengths are for text";
        }
    }
}

TEST(ColumnProfilerEdgeTest, ItsFileGoesWithItWhenDroppedMidway)
{
    const std::filesystem::path folder = bsotest::makeUniqueFolder("bso_profile_");
    ASSERT_FALSE(folder.empty());
    {
        // Sends temporary files to the test's own folder for this block, so that what is left
        // there can be counted.
        bsotest::TemporaryFolderSwitch to(folder.string());
        ColumnProfiler::Options options;
        options.budgetBytes = kTinyBudget;
        auto profiler = makeProfiler(options);
        ASSERT_TRUE(profiler);
        for (int i = 0; i < 5000; ++i)
            addCell(*profiler, "value " + std::to_string(i));
        EXPECT_FALSE(profiler->snapshot(0.5).distinct) << "the values were written to runs";
        ASSERT_TRUE(profiler->finishStep(10));
        // Dropped after a small merge step, with its result never taken; the file must be gone at
        // once, while the folder is still the temporary one.
        profiler.reset();
        EXPECT_EQ(entriesIn(folder), 0u);
    }
    std::filesystem::remove_all(folder);
}

TEST(ColumnProfilerEdgeTest, ARunThatCannotBeWrittenEndsItsUse)
{
    const std::filesystem::path folder = bsotest::makeUniqueFolder("bso_profile_");
    ASSERT_FALSE(folder.empty());
    // The folder "gone" is never made, so no file can be created in it. Creating the profiler
    // still succeeds, as the folder matters only when the first run is written.
    bsotest::TemporaryFolderSwitch to((folder / "gone").string());
    ColumnProfiler::Options options;
    options.budgetBytes = kTinyBudget;
    auto profiler = makeProfiler(options);
    ASSERT_TRUE(profiler);
    bso::core::Failure failure;
    for (int i = 0; i < 5000 && !failure.failed(); ++i) {
        // Not through addCell, which would take the awaited failure for an error of the test.
        profiler->appendText("value " + std::to_string(i));
        failure = profiler->endCell();
    }
    EXPECT_EQ(failure.kind, FailureKind::Io);
    EXPECT_NE(failure.text.find("temporary file"), std::string::npos) << failure.text;
    // The failure lasts: later cells and the final merge must report it too, rather than give a
    // profile that lacks values.
    profiler->appendText("more");
    EXPECT_EQ(profiler->endCell().kind, FailureKind::Io);
    auto finished = profiler->finishStep(10);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.failure().kind, FailureKind::Io);
    std::filesystem::remove_all(folder);
}
