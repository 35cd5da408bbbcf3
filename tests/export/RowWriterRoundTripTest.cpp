// Every format's file, read back by the tools a user would read it with
// (read_export.py: Python's csv and json modules, a pipe-table reader,
// openpyxl), gives each cell back: the text formats its text, JSON and
// XLSX numbers as numbers and NULL as null.
#include "StringSink.h"
#include "export/RowWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace bso::exporting {
namespace {

using test::ScratchDir;
using test::StringSink;

// Debian's own interpreter: the one python3-openpyxl is installed for.
constexpr const char* kPython = "/usr/bin/python3";
// The exit code by which the reader says that a module cannot be imported; it must agree with the
// script. The test is then skipped, not failed.
constexpr int kReaderModuleMissing = 3;

// One cell as written, with what is needed to work out how it should come back. The constructor's
// defaults let a plain text cell be given by its text alone.
struct Cell {
    Cell(std::string text, bool null = false, std::string number = {}, std::optional<std::string> repaired = {})
        : text(std::move(text)), null(null), number(std::move(number)), repaired(std::move(repaired))
    {
    }

    std::string text;
    bool null;
    // The number's plain form, such as "1.5" for a cell shown as "1,5". Empty means that the cell
    // is text, even when its text looks like a number.
    std::string number;
    // The text as a UTF-8 format must hold it, when it is not.
    std::optional<std::string> repaired;
};

// The second name holds a comma and quotes, so the header needs the same quoting as the cells.
const std::vector<std::string> kNames = {"id", "value, \"quoted\""};

std::vector<std::vector<Cell>> trickyRows()
{
    // NULL and the empty text stand side by side because formats differ in whether they can tell
    // them apart. The text "_x0041_" has the form XLSX uses to escape a character, here 'A', and
    // must come back as these seven characters.
    const std::vector<Cell> values = {
        {"say \"hi\""},
        {"a,b"},
        {"line1\r\nline2"},
        {"line1\nline2"},
        {"lone\rreturn"},
        {"a\tb"},
        {"C:\\temp\\new"},
        {"a|b"},
        {"", true},
        {""},
        {"Zürich"},
        {"日本"},
        {"1,5", false, "1.5"},
        {"9007199254740993", false, "9007199254740993"},
        {"[BLOB 12 bytes]"},
        {"bad\xff byte", false, "", "bad\xEF\xBF\xBD byte"},
        {"<br>"},
        {"a\x01z"},
        {"_x0041_"},
    };
    std::vector<std::vector<Cell>> rows;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        rows.push_back({{id, false, id}, values[i]});
    }
    return rows;
}

// Cells are compared as hex so that a tab or line break inside one cannot be mistaken for the
// separators readBack splits at.
std::string hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being read as negative: 0xC3 gives "c3".
        out += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

std::string stringCell(std::string_view text)
{
    // The tag keeps the kinds apart: "s:" for text, "n:" for a number, "z" for null. "a|b" becomes
    // "s:617c62", and an empty text is a bare "s:", which still differs from null.
    return "s:" + hex(text);
}

// A cell as the reader of `format` gives it back.
std::string expectedCell(ExportFormat format, const Cell& cell)
{
    const std::string& utf8 = cell.repaired ? *cell.repaired : cell.text;
    switch (format) {
    case ExportFormat::Csv:
    case ExportFormat::Tsv:
        // These two formats give back the bytes as they were, even invalid UTF-8, and do not mark
        // NULL: it comes back as empty text.
        return stringCell(cell.text);
    case ExportFormat::Markdown: {
        std::string text;
        // A Markdown table cell holds a line break as <br>, so the three kinds of line end all
        // come back as one \n. In "line1\r\nline2" the \r at 5 adds the \n, and the extra step
        // passes over the \n at 6 so that it is not added twice.
        for (size_t i = 0; i < cell.text.size(); ++i) {
            const bool crlf = cell.text.compare(i, 2, "\r\n") == 0;
            text += cell.text[i] == '\r' ? '\n' : cell.text[i];
            i += crlf ? 1 : 0;
        }
        return stringCell(text);
    }
    case ExportFormat::JsonLines:
        if (cell.null)
            return "z";
        return cell.number.empty() ? stringCell(utf8) : "n:" + cell.number;
    case ExportFormat::Xlsx:
        // An empty text and NULL both come back from a worksheet as an empty cell, so they are
        // expected to be the same.
        if (cell.null || cell.text.empty())
            return "z";
        return cell.number.empty() ? stringCell(utf8) : "n:" + cell.number;
    }
    return {};
}

// XLSX holds numbers as doubles: 9007199254740993 comes back as the double
// nearest it, and 1.0 may come back as 1.
bool sameCell(ExportFormat format, const std::string& expected, const std::string& actual)
{
    if (format != ExportFormat::Xlsx || expected.rfind("n:", 0) != 0 || actual.rfind("n:", 0) != 0)
        return expected == actual;
    // The comparison skips the two characters of the tag and reads both sides as doubles, so
    // 9007199254740993 equals the 9007199254740992 that a double can hold.
    return std::strtod(expected.c_str() + 2, nullptr) == std::strtod(actual.c_str() + 2, nullptr);
}

#ifndef _WIN32
struct ReadBack {
    int exitCode = 0;
    std::vector<std::vector<std::string>> rows;
};

// Runs the reader on a file and splits what it prints: a line for a row, tabs between cells. An
// exit code of -1 means that the command could not be started or did not end normally.
ReadBack readBack(const char* reader, const std::string& path)
{
    ReadBack result;
    const std::string command =
        std::string(kPython) + " '" + BRISOLO_READ_EXPORT_SCRIPT + "' " + reader + " '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        result.exitCode = -1;
        return result;
    }
    std::string output;
    char buffer[4096];
    // The output is read to its end before pclose, which waits for the reader to finish; closing
    // earlier could cut it off in the middle of writing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code, and the code in it is valid only after a
    // normal exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            cells.push_back(field);
        result.rows.push_back(std::move(cells));
    }
    return result;
}

#endif

struct Target {
    const char* label;
    ExportFormat format;
    bool crlf;
    // Serves both as the script's argument and as the file's extension.
    const char* reader;
    bool header = true;
};

// gtest finds this function by its name and prints the label in place of the struct's raw bytes.
void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.label;
}

class RowWriterRoundTrip : public ::testing::TestWithParam<Target> {};

// Writes the tricky rows in the target's format into a file; the bytes of
// a text format, or empty for XLSX.
std::string writeFile(const Target& target, const std::string& path)
{
    ExportOptions options;
    options.format = target.format;
    options.crlf = target.crlf;
    options.header = target.header;
    StringSink sink;
    auto writer = makeRowWriter(options, sink, path);
    EXPECT_TRUE(writer.ok()) << writer.failure().text;
    // The EXPECT above does not stop the function, so a missing writer has to be caught before it
    // is used.
    if (!writer.ok())
        return {};
    EXPECT_FALSE(writer.value()->begin(kNames).failed());
    for (const std::vector<Cell>& row : trickyRows()) {
        std::vector<ExportCell> cells;
        for (const Cell& cell : row)
            cells.push_back({cell.text, cell.null, cell.number});
        const core::Failure failure = writer.value()->writeRow(cells);
        EXPECT_FALSE(failure.failed()) << failure.text;
    }
    EXPECT_FALSE(writer.value()->finish().failed());
    // The XLSX writer makes the file at the path itself and leaves the sink empty. Saving the sink
    // here would replace the workbook with an empty file.
    if (target.format != ExportFormat::Xlsx)
        test::saveFile(path, sink.bytes());
    return sink.bytes();
}

TEST_P(RowWriterRoundTrip, GivesEveryCellBackToItsReader)
{
#ifdef _WIN32
    GTEST_SKIP() << "the readers run under Debian's Python";
#else
    const Target& target = GetParam();
    if (!std::filesystem::exists(kPython))
        GTEST_SKIP() << kPython << " is not installed";
#ifndef BRISOLO_HAVE_XLSXWRITER
    if (target.format == ExportFormat::Xlsx)
        GTEST_SKIP() << "XLSX is not available in this build";
#endif
    // Removes the folder when the test ends, so it has to live until the reader is done with the
    // file.
    ScratchDir dir;
    const std::string path = dir.file(std::string("view.") + target.reader);
    const std::string bytes = writeFile(target, path);
    if (target.format == ExportFormat::Csv) {
        // The names hold no line break, so the first \n ends the header. The byte before it is
        // checked here because a CSV reader takes both line ends and would hide a wrong one.
        const size_t headerEnd = bytes.find('\n');
        ASSERT_NE(headerEnd, std::string::npos);
        EXPECT_EQ(headerEnd > 0 && bytes[headerEnd - 1] == '\r', target.crlf) << "the header's line end";
    }

    const ReadBack back = readBack(target.reader, path);
    // This must come before the check for exit code 0, or a machine without the module would fail
    // the test.
    if (back.exitCode == kReaderModuleMissing)
        GTEST_SKIP() << "openpyxl cannot be imported by " << kPython << " (Debian's python3-openpyxl)";
    ASSERT_EQ(back.exitCode, 0);

    const std::vector<std::vector<Cell>> rows = trickyRows();
    // With a header, row r of the data is line r + 1 of what was read. The size check after this
    // keeps both indexes in range.
    const size_t first = target.header ? 1 : 0;
    ASSERT_EQ(back.rows.size(), rows.size() + first);
    if (target.header) {
        std::vector<std::string> names;
        for (const std::string& name : kNames)
            names.push_back(stringCell(name));
        EXPECT_EQ(back.rows[0], names);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string>& read = back.rows[r + first];
        ASSERT_EQ(read.size(), rows[r].size()) << "row " << r + 1;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string expected = expectedCell(target.format, rows[r][c]);
            EXPECT_TRUE(sameCell(target.format, expected, read[c]))
                << "row " << r + 1 << ", column " << c + 1 << ": wrote " << expected << ", read " << read[c];
        }
    }
#endif
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryFormat, RowWriterRoundTrip,
                         ::testing::Values(Target{"CsvLf", ExportFormat::Csv, false, "csv"},
                                           Target{"CsvCrLf", ExportFormat::Csv, true, "csv"},
                                           Target{"Tsv", ExportFormat::Tsv, false, "tsv"},
                                           Target{"JsonLines", ExportFormat::JsonLines, false, "jsonl"},
                                           Target{"Markdown", ExportFormat::Markdown, false, "md"},
                                           Target{"Xlsx", ExportFormat::Xlsx, false, "xlsx"},
                                           Target{"XlsxWithoutHeader", ExportFormat::Xlsx, false, "xlsx", false}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.label); });

} // namespace
} // namespace bso::exporting
