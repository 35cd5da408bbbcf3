// The formats a view is saved in, and how the caller chooses one: by its
// short name (the dump's --export-format) or by a target's extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bso::exporting {

enum class ExportFormat { Csv, Tsv, JsonLines, Markdown, Xlsx };

// "csv", "tsv", "jsonl", "md", "xlsx".
const char* formatName(ExportFormat format);
// The format of a short name, in any case; none for another name.
std::optional<ExportFormat> formatNamed(std::string_view name);
// The format of a path's extension (.csv, .tsv and .tab, .jsonl and
// .ndjson, .md and .markdown, .xlsx), in any case; none for another.
std::optional<ExportFormat> formatOfPath(const std::string& path);

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    // A first line of column names (CSV, TSV, XLSX; Markdown always has
    // one, JSON Lines names the fields of every object).
    bool header = true;
    // CSV lines end in CR LF rather than LF.
    bool crlf = false;
};

} // namespace bso::exporting
