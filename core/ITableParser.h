// Reads a file once: the whole table of a text file, or the table list of a
// database. May report failure through the result or throw; the parse worker
// turns an exception into a failed result.
#pragma once

#include "core/TableRecords.h"

namespace bso::core {

class ITableParser {
public:
    virtual ~ITableParser() = default;
    virtual TableParseResult parse(const ParseInput& input) = 0;
    virtual ParseInputKind input_kind() const = 0;
    virtual std::string format_name() const = 0;
    virtual std::string library_credit() const = 0;
};

} // namespace bso::core
