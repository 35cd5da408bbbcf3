// The format of a short name or a path's extension, in any case.
#include "export/ExportFormat.h"

#include <gtest/gtest.h>

namespace bso::exporting {
namespace {

TEST(ExportFormat, IsChosenByNameOrExtensionInAnyCase)
{
    EXPECT_EQ(formatNamed("CSV"), ExportFormat::Csv);
    EXPECT_EQ(formatNamed("jsonl"), ExportFormat::JsonLines);
    // A near miss is refused: "xls" is not taken as short for "xlsx".
    EXPECT_EQ(formatNamed("xls"), std::nullopt);
    struct Case {
        const char* path;
        std::optional<ExportFormat> format;
    };
    // The last extension of the file name decides, so "book.xlsx.txt" has no format, and a dot in
    // a folder's name does not count.
    const Case cases[] = {
        {"/a/b.csv", ExportFormat::Csv},
        {"C:\\out\\rows.TSV", ExportFormat::Tsv},
        {"rows.tab", ExportFormat::Tsv},
        {"rows.ndjson", ExportFormat::JsonLines},
        {"notes.Markdown", ExportFormat::Markdown},
        {"book.xlsx", ExportFormat::Xlsx},
        {"book.xlsx.txt", std::nullopt},
        {"/dir.csv/file", std::nullopt},
        {"noextension", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatOfPath(c.path), c.format) << c.path;
    // The name given for a format must lead back to it. The list is written by hand, so a new
    // format has to be added here.
    for (const ExportFormat format :
         {ExportFormat::Csv, ExportFormat::Tsv, ExportFormat::JsonLines, ExportFormat::Markdown, ExportFormat::Xlsx})
        EXPECT_EQ(formatNamed(formatName(format)), format);
}

} // namespace
} // namespace bso::exporting
