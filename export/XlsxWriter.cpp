// XLSX through libxlsxwriter, one sheet, in its constant-memory mode: each
// row goes to a scratch file as the next one starts, so a view of any size
// is written in bounded memory. The scratch files live beside the target
// (the folder of `path`), where the saved file's space is anyway, rather
// than in a /tmp that may be memory.
//
// A number cell is written as a number (a double: past 2^53 an integer is
// rounded, as Excel itself would), any other cell as a string, a NULL as
// no cell at all. XML holds no bytes that are not UTF-8 and the library
// takes C strings, so ill-formed bytes and NUL become U+FFFD. A workbook
// given up is freed without being written.
//
// What a sheet cannot hold is refused, never cut: more than kXlsxMostRows
// rows under the header, more than 16,384 columns, a cell of more than
// kXlsxMostCellCharacters characters, counted in UTF-16 units as Excel
// counts them (an emoji is two).
#include "export/GroupedNumber.h"
#include "export/RowWriter.h"
#include "export/Utf8Text.h"

#include <xlsxwriter.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace bso::exporting {

namespace {

constexpr size_t kXlsxMostColumns = LXW_COL_MAX;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEscapedUnderscore = "_x005F_";
// A longer name is left out of a message, which names the column's number.
constexpr size_t kMostNameBytesInMessage = 80;

// Frees a workbook that was never closed, without writing its file: a save
// given up leaves the caller a file to delete, not a workbook to assemble.
// lxw_workbook_free leaves a constant-memory sheet's scratch file open (and
// its space held until the process ends), so that file is closed first.
struct WorkbookDiscard {
    void operator()(lxw_workbook* workbook) const
    {
        lxw_worksheet* sheet = nullptr;
        STAILQ_FOREACH(sheet, workbook->worksheets, list_pointers)
        {
            if (!sheet->optimize_tmpfile)
                continue;
            if (sheet->file == sheet->optimize_tmpfile)
                sheet->file = nullptr;
            fclose(sheet->optimize_tmpfile);
            sheet->optimize_tmpfile = nullptr;
        }
        lxw_workbook_free(workbook);
    }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookDiscard>;

// Excel reads "_xHHHH_" in a string as the character HHHH (libxlsxwriter
// writes control characters so); a cell's own such text keeps its
// underscore by the format's escape of it, "_x005F_".
bool startsCharacterEscape(std::string_view text, size_t at)
{
    constexpr size_t kEscapeLength = 7;
    if (text.size() - at < kEscapeLength || text.compare(at, 2, "_x") != 0 || text[at + 6] != '_')
        return false;
    for (size_t i = at + 2; i < at + 6; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// `repaired` (well-formed UTF-8) as the library is to write it.
std::string sheetString(std::string_view repaired)
{
    std::string string;
    string.reserve(repaired.size());
    for (size_t at = 0; at < repaired.size(); ++at) {
        if (repaired[at] == '\0')
            string += kReplacement;
        else if (startsCharacterEscape(repaired, at))
            string += kEscapedUnderscore;
        else
            string += repaired[at];
    }
    return string;
}

std::optional<double> finiteNumber(std::string_view number)
{
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

core::Failure libraryFailure(lxw_error error)
{
    if (error == LXW_NO_ERROR)
        return {};
    return {core::FailureKind::Io, std::string("Writing the XLSX file failed: ") + lxw_strerror(error)};
}

std::string scratchFolder(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

class XlsxWriter : public RowWriter {
public:
    XlsxWriter(const ExportOptions& options, const std::string& path)
        : header_(options.header), scratchFolder_(scratchFolder(path))
    {
    }

    core::Failure open(const std::string& path)
    {
        lxw_workbook_options workbookOptions{};
        workbookOptions.constant_memory = LXW_TRUE;
        workbookOptions.tmpdir = scratchFolder_.data();
        workbook_.reset(workbook_new_opt(path.c_str(), &workbookOptions));
        if (!workbook_)
            return {core::FailureKind::Io, "Could not start the XLSX file " + path};
        sheet_ = workbook_add_worksheet(workbook_.get(), nullptr);
        if (!sheet_)
            return {core::FailureKind::Io, "Could not start the XLSX file's sheet in " + scratchFolder_};
        return {};
    }

    core::Failure begin(const std::vector<std::string>& names) override
    {
        if (!workbook_)
            return closedFailure();
        if (names.size() > kXlsxMostColumns)
            return {core::FailureKind::InvalidInput, "XLSX holds at most " + groupedNumber(kXlsxMostColumns) +
                                                         " columns and the view has " +
                                                         groupedNumber(names.size()) + "; save it as CSV"};
        names_ = names;
        if (!header_)
            return {};
        lxw_format* bold = workbook_add_format(workbook_.get());
        format_set_bold(bold);
        for (size_t i = 0; i < names.size(); ++i) {
            if (core::Failure f = writeString(0, i, names[i], bold); f.failed())
                return f;
        }
        return {};
    }

    core::Failure writeRow(const std::vector<ExportCell>& cells) override
    {
        if (!workbook_)
            return closedFailure();
        if (rows_ == kXlsxMostRows)
            return {core::FailureKind::InvalidInput, "Row " + groupedNumber(rows_ + 1) +
                                                         " does not fit: XLSX holds at most " +
                                                         groupedNumber(kXlsxMostRows) +
                                                         " rows under the header; save a view this large as CSV"};
        if (cells.size() != names_.size())
            return {core::FailureKind::InvalidInput, "A row has " + std::to_string(cells.size()) +
                                                         " cells for " + std::to_string(names_.size()) +
                                                         " columns"};
        ++rows_;
        const int64_t sheetRow = header_ ? rows_ : rows_ - 1;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (core::Failure f = writeCell(sheetRow, i, cells[i]); f.failed())
                return f;
        }
        return {};
    }

    core::Failure finish() override
    {
        if (!workbook_)
            return closedFailure();
        return libraryFailure(workbook_close(workbook_.release()));
    }

private:
    core::Failure writeCell(int64_t sheetRow, size_t column, const ExportCell& cell)
    {
        if (cell.null)
            return {};
        if (!cell.number.empty()) {
            if (const std::optional<double> value = finiteNumber(cell.number))
                return libraryFailure(worksheet_write_number(sheet_, static_cast<lxw_row_t>(sheetRow),
                                                             static_cast<lxw_col_t>(column), *value, nullptr));
        }
        return writeString(sheetRow, column, cell.text, nullptr);
    }

    // The characters are counted as Excel shows them, before the escapes
    // the file holds them with; the library, counting after its own, may
    // still refuse a cell near the limit, which is then refused the same.
    core::Failure writeString(int64_t sheetRow, size_t column, std::string_view text, lxw_format* format)
    {
        const std::string repaired = repairedUtf8(text);
        const size_t characters = utf16Length(repaired);
        if (characters > kXlsxMostCellCharacters)
            return tooLong(sheetRow, column, characters);
        const lxw_error error =
            worksheet_write_string(sheet_, static_cast<lxw_row_t>(sheetRow), static_cast<lxw_col_t>(column),
                                   sheetString(repaired).c_str(), format);
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            return tooLong(sheetRow, column, characters);
        return libraryFailure(error);
    }

    core::Failure tooLong(int64_t sheetRow, size_t column, size_t characters) const
    {
        return {core::FailureKind::InvalidInput, rowName(sheetRow) + ", column " + columnName(column) + " holds " +
                                                     groupedNumber(characters) +
                                                     " characters; an XLSX cell holds at most " +
                                                     groupedNumber(kXlsxMostCellCharacters)};
    }

    std::string rowName(int64_t sheetRow) const
    {
        if (header_ && sheetRow == 0)
            return "The header";
        return "Row " + groupedNumber(rows_);
    }

    std::string columnName(size_t column) const
    {
        const std::string& name = names_[column];
        std::string text = std::to_string(column + 1);
        if (!name.empty() && name.size() <= kMostNameBytesInMessage)
            text += " (\"" + repairedUtf8(name) + "\")";
        return text;
    }

    static core::Failure closedFailure()
    {
        return {core::FailureKind::InvalidInput, "The XLSX file is already closed"};
    }

    const bool header_;
    // The library may keep the pointer it is given; the text lives here.
    std::string scratchFolder_;
    WorkbookPtr workbook_;
    lxw_worksheet* sheet_ = nullptr;
    std::vector<std::string> names_;
    // Data rows written, the header not counted.
    int64_t rows_ = 0;
};

} // namespace

core::Result<std::unique_ptr<RowWriter>> makeXlsxWriter(const ExportOptions& options, const std::string& path)
{
    auto writer = std::make_unique<XlsxWriter>(options, path);
    if (core::Failure f = writer->open(path); f.failed())
        return f;
    return std::unique_ptr<RowWriter>(std::move(writer));
}

} // namespace bso::exporting
