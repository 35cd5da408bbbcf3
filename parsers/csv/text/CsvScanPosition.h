// Where a records-only scan of delimited text stands between two pieces,
// in terms both the record scanner and the record skimmer understand, so
// that one can go on where the other stopped (the index skims the file and
// lets the scanner read the pieces its quote check must see).
#pragma once

#include <cstdint>

namespace bso::parsers {

struct CsvScanPosition {
    // The records ended so far, the header included.
    uint64_t recordsEnded = 0;
    // Where the record now open starts: just after the last terminator.
    uint64_t recordStart = 0;
    // Inside a quoted stretch: line ends end no record.
    bool inQuotes = false;
    // The last byte was a CR outside quotes: an LF next ends no record.
    bool afterCR = false;

    bool operator==(const CsvScanPosition&) const = default;
};

} // namespace bso::parsers
