// Column types of a table of text cells, decided from its first 200 rows, and
// the numeric cache of its numeric columns over all rows.
#pragma once

#include "core/TableRecords.h"

namespace bso::core::TypeInferrer {

void infer(TableData& table);

// The cell tests the inference uses; exposed for the sources that type pages.
bool isBooleanWord(std::string_view cell);
bool isInteger(std::string_view cell);
// True when the cell is a number; hasFraction tells whether it has a '.' or an
// exponent (or is one of the non-finite words).
bool isNumber(std::string_view cell, bool& hasFraction);
// strtod in the C locale over the whole cell; NaN when empty or not consumed whole.
double toDouble(std::string_view cell);

} // namespace bso::core::TypeInferrer
