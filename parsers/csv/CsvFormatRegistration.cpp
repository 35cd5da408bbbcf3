// Registers the delimited text formats while the library loads: CSV (comma
// or tab, detected) and TSV (tab), each paged by the file source with a
// background index and read whole by the parser. Built as its own object
// library so the linker keeps it.
#include "core/ParserRegistry.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/CsvParser.h"
#include "parsers/csv/text/CsvDialectDetection.h"

namespace {

using namespace bso;

// A delimiter of 0 detects comma or tab from the start of the file.
core::FormatDescriptor delimitedFormat(const char* name, const char* extension, const char* layoutKey,
                                       char delimiter)
{
    core::FormatDescriptor format;
    format.displayName = name;
    format.libraryCredit = parsers::kCsvLibraryCredit;
    format.extensions = {extension};
    format.mode = core::ReadMode::PagedFile;
    format.layoutKey = layoutKey;
    format.failedSortKeepsOrder = true;
    format.textReading = true;
    format.parser = [delimiter] { return std::make_unique<parsers::CsvParser>(delimiter); };
    format.source = [delimiter](const core::SourceRequest& request) {
        auto source = std::make_unique<parsers::CsvFileSource>(delimiter, request.cancel);
        core::OpenedSource opened;
        if (!source->open(request.path, delimiter, request.text))
            opened.error = source->error();
        opened.source = std::move(source);
        return opened;
    };
    // By content, a tab-delimited file is TSV's and any other CSV's.
    format.recognizes = [delimiter](std::string_view head, bool isWhole) {
        const std::optional<char> shown = parsers::delimiterShownBy(head, isWhole);
        if (!shown || (*shown == '\t') != (delimiter == '\t'))
            return core::ContentFit::None;
        return core::ContentFit::Plausible;
    };
    return format;
}

// Comma and tab files share their saved column layouts under "CSV/TSV".
const core::FormatRegistration csvRegistration(delimitedFormat("CSV", "csv", "CSV/TSV", 0));
const core::FormatRegistration tsvRegistration(delimitedFormat("TSV", "tsv", "TSV", '\t'));

} // namespace
