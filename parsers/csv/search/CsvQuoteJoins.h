// Where a literal may stand in a delimited file with quotes inside it.
//
// The lenient reading drops a quote that opens or closes a stretch and joins
// the text on its two sides: `"a"b` and `a"b"` both show "ab". A literal the
// shown text holds may so stand in the file's bytes split by quotes, where a
// byte search for it finds nothing. Every such place has a run of quotes
// between two bytes that follow each other in the literal; this finds those
// runs, so that their records are matched in full like the ones that hold
// the literal. A quoted field of ordinary text (`,"Lyon",`) has a delimiter
// on one side of each quote and is found only when the literal holds the
// delimiter beside that text, so the search stays as selective as before.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

namespace bso::parsers::detail {

class QuoteJoins {
public:
    static constexpr char kQuote = '"';

    // `asciiFold` as the literal search compares: ASCII letters without
    // regard to case.
    QuoteJoins(std::string_view literal, bool asciiFold) : fold_(asciiFold)
    {
        for (size_t i = 0; i + 1 < literal.size(); ++i)
            pairs_.set(index(literal[i], literal[i + 1]));
    }

    // A literal of fewer than two bytes cannot stand across a quote.
    bool empty() const { return pairs_.none(); }

    // Calls found(position) for the first quote of every run of quotes in
    // `data` that a literal could stand across, in increasing order. A run
    // at either end of `data`, whose neighbour lies in another piece, is
    // always found.
    template <typename Found>
    void findAll(std::string_view data, Found&& found) const
    {
        size_t at = data.find(kQuote);
        while (at != std::string_view::npos) {
            size_t end = at;
            while (end < data.size() && data[end] == kQuote)
                ++end;
            if (at == 0 || end == data.size() || pairs_.test(index(data[at - 1], data[end])))
                found(at);
            if (end == data.size())
                return;
            at = data.find(kQuote, end);
        }
    }

private:
    char lower(char c) const { return fold_ && c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }
    size_t index(char first, char second) const
    {
        return static_cast<size_t>(static_cast<unsigned char>(lower(first))) * 256
            + static_cast<unsigned char>(lower(second));
    }

    bool fold_;
    std::bitset<65536> pairs_;
};

} // namespace bso::parsers::detail
