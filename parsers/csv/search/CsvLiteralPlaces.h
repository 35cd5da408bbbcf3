// Where a search's raw literal lies in a delimited file's bytes, found piece
// by piece as the file is read: the literal's own places, one that straddles
// two pieces, and, when quotes are read, the places where quotes may split
// it (CsvQuoteJoins), in file order. The literal is the matcher's own in
// UTF-8, and in Windows-1252 when it is ASCII (the same bytes there); there
// is none in UTF-16, nor for a matcher without one: then every record is a
// candidate.
#pragma once

#include "core/RowMatcher.h"
#include "parsers/csv/search/CsvLiteralSearch.h"
#include "parsers/csv/search/CsvQuoteJoins.h"
#include "parsers/csv/text/CsvDialect.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace bso::parsers {

class CsvLiteralPlaces {
public:
    CsvLiteralPlaces(const CsvDialect& dialect, const core::RowMatcher& matcher);

    bool hasLiteral() const { return !literal_.empty(); }
    // Adds the places in `piece`, the file's bytes from `offset` on, which
    // follows the piece before.
    void find(const std::string& piece, uint64_t offset);

    // Whether the record [start, end) holds a place (every record does when
    // there is no literal); uses up the places before its end.
    bool takePlacesOf(uint64_t start, uint64_t end)
    {
        if (literal_.empty())
            return true;
        while (!places_.empty() && places_.front() < start)
            places_.pop_front();
        const bool holds = !places_.empty() && places_.front() < end;
        while (!places_.empty() && places_.front() < end)
            places_.pop_front();
        return holds;
    }
    // The places not yet known to lie before, in or after a record, in file
    // order; whoever looks them up uses them up.
    std::deque<uint64_t>& pending() { return places_; }

private:
    detail::LiteralSearch literal_;
    // Where quotes may split the literal; none when quotes are text, or the
    // literal is too short to be split.
    std::optional<detail::QuoteJoins> joins_;
    std::vector<uint64_t> literalPlaces_;
    std::vector<uint64_t> joinPlaces_;
    std::deque<uint64_t> places_;
    // The end of the previous piece, for a literal that straddles two.
    std::string seam_;
};

} // namespace bso::parsers
