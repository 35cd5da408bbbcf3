/*
 * Turns a whole in-memory delimited text into one table. The dialect is settled first from the
 * head of the bytes, then a scanner pushes field fragments and record ends into two callbacks that
 * share one field buffer. The first record becomes the column names and later ones become rows,
 * until the row limit stops the scan. Short rows are padded only after the scan has ended.
 */
#include "parsers/csv/CsvParser.h"

#include "parsers/csv/text/CsvDialectDetection.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"

#include <memory>
#include <vector>

namespace bso::parsers {

CsvParser::CsvParser(char delimiter) : delimiter(delimiter), autoDetect(delimiter == 0)
{
}

std::string CsvParser::format_name() const
{
    if (autoDetect)
        return "CSV/TSV";
    return delimiter == '\t' ? "TSV" : "CSV";
}

core::TableParseResult CsvParser::parse(const core::ParseInput& input)
{
    core::TableParseResult result;
    if (input.bytes.empty()) {
        result.error = "Empty file";
        return result;
    }
    // The same start of the file as the paged source's first scan.
    const std::string_view head = std::string_view(input.bytes).substr(0, CsvFileSource::kScanChunkBytes);
    const CsvDialect dialect = settleDialect(head, head.size() == input.bytes.size(), {}, autoDetect ? 0 : delimiter);

    auto table = std::make_shared<core::TableData>();
    std::vector<std::string> fields;
    std::string text;

    CsvRecordScanner::Callbacks callbacks;
    // A field may come in several fragments, so they gather in text until the final one. Once
    // kMaxColumns fields are held, the rest of the record is dropped.
    callbacks.onField = [&](size_t, std::string_view fragment, bool isFinal) {
        if (fields.size() >= CsvRecordScanner::kMaxColumns)
            return;
        text.append(fragment);
        if (isFinal) {
            fields.push_back(std::move(text));
            text.clear();
        }
    };
    callbacks.onRecord = [&](size_t, size_t, size_t) {
        if (table->columns.empty()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                core::ColumnMeta column;
                // An unnamed column is called after its zero-based position: the header a,,c gives
                // a, Col1, c.
                column.name = fields[i].empty() ? "Col" + std::to_string(i) : fields[i];
                table->columns.push_back(std::move(column));
            }
        } else {
            if (table->rows.size() < kMaxRows)
                table->rows.push_back(std::move(fields));
            if (table->rows.size() >= kMaxRows)
                table->truncated = true;
        }
        // Needed even after the move above, which leaves the vector in an unspecified state.
        fields.clear();
        text.clear();
    };
    // Stops the scan soon after the row limit instead of reading on.
    const std::function<bool()> rowLimitReached = [&] { return table->rows.size() >= kMaxRows; };

    CsvEncodedRecordScanner scanner(dialect, std::move(callbacks));
    // A scan stopped by the row limit is a success with truncated set, so only a stop without that
    // mark is an error.
    if (!scanner.feed(input.bytes, 0, true, rowLimitReached) && !table->truncated) {
        result.error = "Parse cancelled or failed";
        return result;
    }
    if (table->columns.empty() && table->rows.empty()) {
        result.error = "No data found";
        return result;
    }
    for (auto& row : table->rows) {
        // A row longer than the header keeps its extra fields.
        if (row.size() < table->columns.size())
            row.resize(table->columns.size());
    }
    table->totalRows = table->rows.size();
    result.table = std::move(table);
    result.ok = true;
    return result;
}

} // namespace bso::parsers
