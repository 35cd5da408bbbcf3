// A cell's number as JSON writes one (and XLSX reads), for the formats that
// keep numbers typed: the cell's own text when it already is such a number
// (so "9007199254740993" keeps every digit), else the value the column read
// ("1,5" in a decimal-comma column, "1e5", " 7") in the shortest form that
// reads back as the same double. Infinite and NaN values have no literal.
#pragma once

#include <string>
#include <string_view>

namespace bso::exporting {

// Whether `text` is a number in JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text);

// The literal of a cell that read as `value`; empty when it has none.
std::string numberLiteral(std::string_view text, double value);

} // namespace bso::exporting
