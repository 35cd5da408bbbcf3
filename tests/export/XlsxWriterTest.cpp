// The XLSX writer's refusals (a cell or a sheet too large for the format),
// the failure of the file's closing, and a save given up.
#include "StringSink.h"
#include "export/RowWriter.h"

#include <gtest/gtest.h>

namespace bso::exporting {
namespace {

using test::ScratchDir;

#ifdef BRISOLO_HAVE_XLSXWRITER

// The second field marks a NULL and is off here, unlike the empty cells of the row test below. The
// third stays empty; the cell of "7" in that test fills it.
ExportCell text(std::string_view value)
{
    return {value, false, {}};
}

// A failure is reported with EXPECT, which lets the test run on, because ASSERT cannot be used in
// a function that returns a value. The caller then gets a null pointer, so it has to check the
// writer with ASSERT_TRUE before using it.
std::unique_ptr<RowWriter> xlsxWriter(const std::string& path, bool header = true)
{
    ExportOptions options;
    options.format = ExportFormat::Xlsx;
    options.header = header;
    auto writer = makeXlsxWriter(options, path);
    EXPECT_TRUE(writer.ok()) << writer.failure().text;
    return writer.ok() ? std::move(writer.value()) : nullptr;
}

std::string repeated(std::string_view piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(XlsxWriter, RefusesACellOverTheLimitCountingUtf16UnitsAndNamesWhere)
{
    // The emoji is four bytes of UTF-8 and one code point, but two UTF-16 units. So 16,384 of them
    // make 32,768 units and are refused, while 16,383 and a letter make 2 × 16,383 + 1 = 32,767
    // and fit. A count of bytes or of code points would get one of the two cases wrong.
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        const char* label;
        std::string name;
        std::string cell;
        // What the message says when it is refused; none when it fits.
        std::vector<std::string> refusal;
    };
    const Case cases[] = {
        {"a cell at the limit", "note", repeated("a", kXlsxMostCellCharacters), {}},
        {"a cell one past it", "note", repeated("a", kXlsxMostCellCharacters + 1),
         {"Row 1,", "column 2 (\"note\")", "32,768 characters", "at most 32,767"}},
        {"emoji, two units each", "note", repeated(emoji, 16'384), {"Row 1,", "32,768 characters"}},
        {"emoji and a letter at the limit", "note", repeated(emoji, 16'383) + "a", {}},
        {"a name past the limit", repeated("n", kXlsxMostCellCharacters + 1), "x", {"header", "column 2"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        auto writer = xlsxWriter(dir.file("cell.xlsx"));
        ASSERT_TRUE(writer);
        core::Failure failure = writer->begin({"id", c.name});
        // The row is written only when the header was accepted, so a refusal of the long name is
        // what the checks below see, not the result of a later call.
        if (!failure.failed())
            failure = writer->writeRow({text("1"), text(c.cell)});
        if (c.refusal.empty()) {
            EXPECT_FALSE(failure.failed()) << c.label << ": " << failure.text;
            EXPECT_FALSE(writer->finish().failed()) << c.label;
            continue;
        }
        EXPECT_EQ(failure.kind, core::FailureKind::InvalidInput) << c.label;
        for (const std::string& piece : c.refusal)
            EXPECT_NE(failure.text.find(piece), std::string::npos) << c.label << ": " << failure.text;
    }
}

// Rows whose cells are all NULL write nothing to the sheet, so the limit is
// reached without a sheet of a million rows.
TEST(XlsxWriter, FillsTheLastRowOfTheSheetAndRefusesTheNext)
{
    for (const bool header : {true, false}) {
        ScratchDir dir;
        auto writer = xlsxWriter(dir.file("rows.xlsx"), header);
        ASSERT_TRUE(writer);
        ASSERT_FALSE(writer->begin({"n"}).failed());
        const std::vector<ExportCell> empty = {{{}, true, {}}};
        // Writes 1,048,574 empty rows, one short of the limit. The row of "7" then takes the last
        // place, and the next, number 1,048,576, is refused. The limit is the same with and
        // without a header.
        for (int64_t row = 1; row < kXlsxMostRows; ++row)
            ASSERT_FALSE(writer->writeRow(empty).failed()) << "row " << row;
        const core::Failure last = writer->writeRow({{"7", false, "7"}});
        EXPECT_FALSE(last.failed()) << last.text;
        const core::Failure refused = writer->writeRow(empty);
        EXPECT_EQ(refused.kind, core::FailureKind::InvalidInput);
        EXPECT_NE(refused.text.find("Row 1,048,576"), std::string::npos) << refused.text;
        EXPECT_NE(refused.text.find("1,048,575 rows"), std::string::npos) << refused.text;
        EXPECT_FALSE(writer->finish().failed());
    }
}

TEST(XlsxWriter, RefusesAViewWiderThanASheet)
{
    ScratchDir dir;
    auto writer = xlsxWriter(dir.file("wide.xlsx"));
    ASSERT_TRUE(writer);
    const core::Failure refused = writer->begin(std::vector<std::string>(16'385, "c"));
    EXPECT_EQ(refused.kind, core::FailureKind::InvalidInput);
    EXPECT_NE(refused.text.find("16,384 columns"), std::string::npos) << refused.text;
    // The same writer is begun again after its refusal, so a refused header must leave it ready
    // for another.
    EXPECT_FALSE(writer->begin(std::vector<std::string>(16'384, "c")).failed());
}

TEST(XlsxWriter, ReportsAFileItCannotCloseAsIoAndIsClosedAfter)
{
    ScratchDir dir;
    auto writer = xlsxWriter(dir.file("missing/folder/book.xlsx"));
    ASSERT_TRUE(writer);
    // The missing folder does not show yet: begin and writeRow still succeed, and finish is the
    // call that reports it.
    ASSERT_FALSE(writer->begin({"a"}).failed());
    ASSERT_FALSE(writer->writeRow({text("x")}).failed());
    EXPECT_EQ(writer->finish().kind, core::FailureKind::Io);
    EXPECT_TRUE(writer->writeRow({text("y")}).failed());
    EXPECT_TRUE(writer->finish().failed());
}

#ifdef __linux__
size_t openDescriptors()
{
    // The iterator itself holds a descriptor open while it counts. That adds the same to both
    // counts, so results are fit for comparing with each other, not for reading as exact.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

TEST(XlsxWriter, GivenUpWritesNoFileAndKeepsNoScratchFileOpen)
{
    ScratchDir dir;
    const size_t before = openDescriptors();
    {
        // The inner scope destroys the writer without a call to finish(), which is how a save is
        // given up. The descriptors are counted after that.
        auto writer = xlsxWriter(dir.file("book.xlsx"));
        ASSERT_TRUE(writer);
        ASSERT_FALSE(writer->begin({"a"}).failed());
        for (int row = 0; row < 100; ++row)
            ASSERT_FALSE(writer->writeRow({text("some text")}).failed());
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
#endif

#else

TEST(XlsxWriter, IsRefusedWhereTheLibraryIsMissing)
{
    ScratchDir dir;
    ExportOptions options;
    options.format = ExportFormat::Xlsx;
    const auto writer = makeXlsxWriter(options, dir.file("book.xlsx"));
    ASSERT_FALSE(writer.ok());
    EXPECT_EQ(writer.failure().kind, core::FailureKind::InvalidInput);
}

#endif

} // namespace
} // namespace bso::exporting
