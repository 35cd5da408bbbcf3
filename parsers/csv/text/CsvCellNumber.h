// The value of a numeric cell as pages and sorts read it: see
// core/CellNumber.h, which the profile and the search's ranges share.
#pragma once

#include "core/CellNumber.h"

namespace bso::parsers::detail {

using core::cellNumber;
using core::isDecimalCommaNumber;

} // namespace bso::parsers::detail
