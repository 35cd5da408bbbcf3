/*
 * Picks the writer for the chosen format and turns a maker's null pointer into a failure the
 * caller can show. The text formats share the caller's sink, which is held by reference and must
 * outlive the writer; XLSX gets the path instead.
 */
#include "export/RowWriter.h"

namespace bso::exporting {

namespace {

core::Result<std::unique_ptr<RowWriter>> made(std::unique_ptr<RowWriter> writer, ExportFormat format)
{
    if (!writer)
        return core::Failure {core::FailureKind::InvalidInput,
                              std::string("Saving as ") + formatName(format) + " is not available in this build"};
    return writer;
}

} // namespace

core::Failure RowWriter::writeLines(std::string_view)
{
    // Only a writer with plainLines() is handed lines.
    return {core::FailureKind::InvalidInput, "This format takes no lines as they are"};
}

core::Result<std::unique_ptr<RowWriter>> makeRowWriter(const ExportOptions& options, ByteSink& sink,
                                                       const std::string& path)
{
    switch (options.format) {
    case ExportFormat::Csv:
    case ExportFormat::Tsv:
        return made(makeDelimitedWriter(options, sink), options.format);
    case ExportFormat::JsonLines:
        return made(makeJsonLinesWriter(sink), options.format);
    case ExportFormat::Markdown:
        return made(makeMarkdownWriter(sink), options.format);
    case ExportFormat::Xlsx:
        // This maker already returns a Result with its own failure, so it does not pass through
        // made().
        return makeXlsxWriter(options, path);
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return core::Failure{core::FailureKind::InvalidInput, "Unknown format"};
}

} // namespace bso::exporting
