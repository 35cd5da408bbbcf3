#include "export/RowWriter.h"

namespace bso::exporting {

core::Result<std::unique_ptr<RowWriter>> makeRowWriter(const ExportOptions& options, ByteSink& sink,
                                                       const std::string& path)
{
    switch (options.format) {
    case ExportFormat::Csv:
    case ExportFormat::Tsv:
        return makeDelimitedWriter(options, sink);
    case ExportFormat::JsonLines:
        return makeJsonLinesWriter(sink);
    case ExportFormat::Markdown:
        return makeMarkdownWriter(sink);
    case ExportFormat::Xlsx:
        return makeXlsxWriter(options, path);
    }
    return core::Failure{core::FailureKind::InvalidInput, "Unknown format"};
}

} // namespace bso::exporting
