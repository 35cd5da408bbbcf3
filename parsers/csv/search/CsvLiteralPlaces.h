// Where a search's needle may lie in a delimited file's bytes, found piece
// by piece as the file is read: the places where one of its raw forms may
// start (CsvNeedleFinder), those that straddle two pieces, and, when quotes
// are read, the places where quotes may split it (CsvQuoteJoins), in file
// order. The needle is the search's text in the file's encoding, case
// variants and all; for a regular expression, the strings one of which
// every match holds (RowMatcher::requiredLiterals), each a needle of its
// own. With conditions it is the first of the rules that has one: the
// search's text, an exact cell or a text a cell contains (a range, an
// empty cell and a negated rule have none). Rules without one, or a text
// the finder cannot anchor (spaces and quotes only), have no needle: then
// every record is a candidate.
#pragma once

#include "core/RowMatcher.h"
#include "parsers/csv/search/CsvNeedleFinder.h"
#include "parsers/csv/search/CsvQuoteJoins.h"
#include "parsers/csv/text/CsvDialect.h"
#include "parsers/csv/text/CsvRecordSkimmer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace bso::parsers {

class CsvLiteralPlaces {
public:
    CsvLiteralPlaces(const CsvDialect& dialect, const core::RowMatcher& matcher);

    bool hasLiteral() const { return !needles_.empty(); }
    // Adds the places in `piece`, the file's bytes from `offset` on, which
    // follows the piece before.
    void find(const std::string& piece, uint64_t offset);

    // Whether the record [start, end) holds a place (every record does when
    // there is no needle); uses up the places before its end.
    bool takePlacesOf(uint64_t start, uint64_t end)
    {
        return needles_.empty() || takePlacesOfRecord(places_, start, end);
    }
    // The places not yet known to lie before, in or after a record, in file
    // order; whoever looks them up uses them up.
    std::deque<uint64_t>& pending() { return places_; }

private:
    struct Needle {
        std::unique_ptr<CsvNeedleFinder> finder;
        // Where quotes may split it; none when quotes are text.
        std::unique_ptr<detail::QuoteJoins> joins;
        // The end of the previous piece, for a needle whose anchor
        // straddles two.
        std::string seam;
    };

    // Adds the needles of one rule; false, adding none, when it has none.
    bool addNeedlesOf(const CsvDialect& dialect, const core::RowMatcher& matcher);
    // Adds the finder of a raw needle; false when it cannot be anchored.
    bool addNeedle(const CsvRawNeedle& raw, bool quotes);
    void findSeam(Needle& needle, const std::string& piece, uint64_t offset);
    void addPlaces();

    std::vector<Needle> needles_;
    std::vector<uint64_t> found_;
    std::deque<uint64_t> places_;
};

} // namespace bso::parsers
