// The whole-file reader of delimited text, read as the paged source reads it
// (encoding, delimiter and quoting settled from the start of the input): the
// first record is the header, at most 100,000 data rows are kept.
#pragma once

#include "core/ITableParser.h"

#include <string_view>

namespace bso::parsers {

// The "Library" fact of every delimited text file.
inline constexpr const char* kCsvLibraryCredit = "(built-in RFC 4180 parser)";

class CsvParser : public core::ITableParser {
public:
    static constexpr size_t kMaxRows = 100000;

    // A delimiter of 0 means: detect it from the start of the input.
    explicit CsvParser(char delimiter);

    core::TableParseResult parse(const core::ParseInput& input) override;
    core::ParseInputKind input_kind() const override { return core::ParseInputKind::Bytes; }
    std::string format_name() const override;
    std::string library_credit() const override { return kCsvLibraryCredit; }

private:
    char delimiter;
    bool autoDetect;
};

} // namespace bso::parsers
