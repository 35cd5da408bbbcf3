// The CSV engine reads numeric cells as core does (core/CellNumber.h); the
// names stay here for the engine's own code.
#pragma once

#include "core/CellNumber.h"

namespace bso::parsers::detail {

using core::cellNumber;
using core::isDecimalCommaNumber;

} // namespace bso::parsers::detail
