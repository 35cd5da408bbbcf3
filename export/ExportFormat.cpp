/*
 * Maps export formats to short names and file extensions and back by linear scans of two constant
 * tables. Caller text is lowered first and then compared exactly, so the table entries must stay
 * in lower case. The name table holds one row per format, while the extension table may list
 * several for one format.
 */
#include "export/ExportFormat.h"

#include <algorithm>
#include <cctype>

namespace bso::exporting {

namespace {

struct Named {
    ExportFormat format;
    const char* name;
};
constexpr Named kNames[] = {
    {ExportFormat::Csv, "csv"}, {ExportFormat::Tsv, "tsv"},       {ExportFormat::JsonLines, "jsonl"},
    {ExportFormat::Markdown, "md"}, {ExportFormat::Xlsx, "xlsx"},
};

struct Extension {
    ExportFormat format;
    const char* extension;
};
constexpr Extension kExtensions[] = {
    {ExportFormat::Csv, "csv"},       {ExportFormat::Tsv, "tsv"},       {ExportFormat::Tsv, "tab"},
    {ExportFormat::JsonLines, "jsonl"}, {ExportFormat::JsonLines, "ndjson"}, {ExportFormat::Markdown, "md"},
    {ExportFormat::Markdown, "markdown"}, {ExportFormat::Xlsx, "xlsx"},
};

std::string lowered(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

const char* formatName(ExportFormat format)
{
    for (const Named& named : kNames) {
        if (named.format == format)
            return named.name;
    }
    // Reached only by a value with no row in kNames, so the result is never null.
    return "csv";
}

std::optional<ExportFormat> formatNamed(std::string_view name)
{
    const std::string wanted = lowered(name);
    for (const Named& named : kNames) {
        if (wanted == named.name)
            return named.format;
    }
    return std::nullopt;
}

std::optional<ExportFormat> formatOfPath(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "out.d/data" the dot is at 3 and the
    // separator at 5, so the path has no extension.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return std::nullopt;
    // Only the last extension counts, so "a.tsv.CSV" gives "csv"; a trailing dot gives an empty
    // string, which matches no row.
    const std::string extension = lowered(std::string_view(path).substr(dot + 1));
    for (const Extension& known : kExtensions) {
        if (extension == known.extension)
            return known.format;
    }
    return std::nullopt;
}

} // namespace bso::exporting
