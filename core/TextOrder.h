// How a sort orders text. Natural is the order people read
// (platform/TextCollation.h: letters before case and accents, numbers in
// text as numbers); CodePoint the Unicode code points' order, which is the
// bytes' order of UTF-8. Columns of numbers sort as numbers in both.
#pragma once

#include <cstdint>

namespace bso::core {

enum class TextOrder : int32_t {
    Natural = 0,
    CodePoint = 1,
};

} // namespace bso::core
