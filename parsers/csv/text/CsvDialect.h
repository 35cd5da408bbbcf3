// How one delimited file is read: the choices a user can make of it, each
// settled (detected or chosen) by the time the file is open.
#pragma once

#include "core/TextReading.h"

#include <cstdint>

namespace bso::parsers {

struct CsvDialect {
    char delimiter = ',';
    // Never Automatic once settled.
    core::TextEncoding encoding = core::TextEncoding::Utf8;
    // False: a quote is a character like any other.
    bool quotes = true;
    // The quoting is known for the whole file: the user chose it, or the
    // first lines showed quotes that are text. Quoting detected from the
    // first lines alone is checked by the record index over the rest.
    bool quotingSettled = true;
    // The byte-order mark's length in bytes, 0 without one.
    uint64_t bomBytes = 0;

    bool isUtf16() const { return encoding == core::TextEncoding::Utf16Le || encoding == core::TextEncoding::Utf16Be; }
    // Bytes of the file per byte the record scanner sees.
    uint64_t unitBytes() const { return isUtf16() ? 2 : 1; }
};

} // namespace bso::parsers
