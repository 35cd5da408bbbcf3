// An independent reading of delimited text for cross-checking the scanner:
// the whole text at once, one character at a time, no chunks, no callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace csvtest {

// start and end are byte offsets into the whole text, BOM included; end is exclusive and leaves
// out the line end.
struct RefRecord {
    uint64_t start = 0;
    uint64_t end = 0;
    std::vector<std::string> fields;
};

inline std::vector<RefRecord> referenceRead(std::string_view data, char delimiter)
{
    std::vector<RefRecord> records;
    const size_t n = data.size();
    // A leading UTF-8 BOM belongs to no record, so the first one then starts at 3.
    size_t i = data.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    // A final line end adds no empty record: "a\n" gives one record, from 0 to 1.
    while (i < n) {
        RefRecord record;
        record.start = i;
        std::string field;
        bool quoted = false;
        for (;;) {
            // The end of the text closes the record even inside an open quote, and after a
            // trailing delimiter it adds an empty last field.
            if (i == n) {
                record.fields.push_back(field);
                record.end = n;
                break;
            }
            const char c = data[i];
            if (quoted) {
                if (c == '"' && i + 1 < n && data[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else if (c == '"') {
                    quoted = false;
                    ++i;
                } else {
                    field += c;
                    ++i;
                }
            } else if (c == '"') {
                // Quoting may open anywhere in a field, so ab"c,d" reads as abc,d when the
                // delimiter is a comma.
                quoted = true;
                ++i;
            } else if (c == delimiter) {
                record.fields.push_back(field);
                field.clear();
                ++i;
            } else if (c == '\r' || c == '\n') {
                record.fields.push_back(field);
                record.end = i;
                i += (c == '\r' && i + 1 < n && data[i + 1] == '\n') ? 2 : 1;
                break;
            } else {
                field += c;
                ++i;
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace csvtest
