// Writes the rows of a view in one format, a row at a time, so that a view
// of any size is saved in bounded memory.
//
// The caller hands each cell whole (never a page's cut text), with what the
// view knows of it: NULL, or the number it reads as in a number column. The
// text formats write into a ByteSink (the save's temporary file); XLSX is
// written by libxlsxwriter into the file at a path of its own. A writer
// refuses what its format cannot hold (Markdown past kMarkdownMostRows,
// XLSX past its row and cell limits) with InvalidInput and a message that
// says so; the caller then drops the file.
#pragma once

#include "core/Failure.h"
#include "core/Result.h"
#include "core/RowStream.h"
#include "export/ExportFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bso::exporting {

// Rows a Markdown table is written with at most: past that a table is no
// longer read as one.
inline constexpr int64_t kMarkdownMostRows = 10'000;
// XLSX's own limits: rows of a sheet less the header, and characters of a
// cell.
inline constexpr int64_t kXlsxMostRows = 1'048'575;
inline constexpr size_t kXlsxMostCellCharacters = 32'767;

struct ExportCell {
    // The cell as the view shows it, whole; empty for NULL.
    std::string_view text;
    bool null = false;
    // The number the cell reads as, in JSON's grammar (so also XLSX's), when
    // it is in a number column and reads as a finite number; else empty.
    std::string_view number;
};

// Where the text formats put their bytes.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual core::Failure write(std::string_view bytes) = 0;
};

class RowWriter {
public:
    virtual ~RowWriter() = default;
    // Once, before the first row: the column names in the order of the
    // cells to come.
    virtual core::Failure begin(const std::vector<std::string>& names) = 0;
    virtual core::Failure writeRow(const std::vector<ExportCell>& cells) = 0;
    // The lines the writer takes as they are from a source's stream
    // (core/RowStream.h), and whole rows written as such lines; CSV and TSV
    // take them, the other formats none.
    virtual const core::PlainLines* plainLines() const { return nullptr; }
    virtual core::Failure writeLines(std::string_view lines);
    // Once, after the last row; the file is complete once it succeeds.
    virtual core::Failure finish() = 0;
};

// The writer of the options' format: into `sink`, or for XLSX into the file
// at `path` (which it creates).
core::Result<std::unique_ptr<RowWriter>> makeRowWriter(const ExportOptions& options, ByteSink& sink,
                                                       const std::string& path);

// Each format's own maker, in a file of its own.
std::unique_ptr<RowWriter> makeDelimitedWriter(const ExportOptions& options, ByteSink& sink);
std::unique_ptr<RowWriter> makeJsonLinesWriter(ByteSink& sink);
std::unique_ptr<RowWriter> makeMarkdownWriter(ByteSink& sink);
core::Result<std::unique_ptr<RowWriter>> makeXlsxWriter(const ExportOptions& options, const std::string& path);

} // namespace bso::exporting
