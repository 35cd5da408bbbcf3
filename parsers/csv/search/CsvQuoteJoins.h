// Where a needle may stand in a delimited file with quotes inside it.
//
// The lenient reading drops a quote that opens or closes a stretch and joins
// the text on its two sides: `"a"b` and `a"b"` both show "ab". A needle the
// shown text holds may so stand in the file's bytes split by quotes, in none
// of its raw forms (CsvRawNeedle). Every such place has a run of quotes
// between two code units that may follow each other in the needle's forms;
// this finds those runs, so that their records are matched in full like the
// ones that hold the needle. A quoted field of ordinary text (`,"Lyon",`)
// has a delimiter on one side of each quote and is found only when the
// needle holds the delimiter beside that text, so the search stays as
// selective as before. Units are told apart by their low-order byte (a
// UTF-16 unit's other byte is left out), which only adds places.
#pragma once

#include "parsers/csv/search/CsvRawNeedle.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bso::parsers::detail {

class QuoteJoins {
public:
    explicit QuoteJoins(const CsvRawNeedle& needle)
        : unit_(needle.unitBytes()), low_(needle.lowByteOfUnit()), quote_(needle.quote())
    {
        const auto& elements = needle.elements();
        for (size_t e = 0; e < elements.size(); ++e) {
            for (const std::string& form : elements[e].forms) {
                for (size_t k = unit_; k < form.size(); k += unit_)
                    pairs_.set(index(form[k - unit_ + low_], form[k + low_]));
                if (elements[e].repeats)
                    addPairs(form, elements[e].forms);
                if (e + 1 < elements.size())
                    addPairs(form, elements[e + 1].forms);
            }
        }
    }

    // A needle of one character cannot stand across a quote.
    bool empty() const { return pairs_.none(); }

    // Calls found(position) for the first quote of every run of quotes in
    // `data` (the file's bytes from `base` on) that a needle could stand
    // across, in increasing order. A run at either end of `data`, whose
    // neighbour lies in another piece, is always found.
    template <typename Found>
    void findAll(std::string_view data, uint64_t base, Found&& found) const
    {
        size_t at = data.find(quote_);
        while (at != std::string_view::npos) {
            if ((base + at) % unit_ != 0) {
                at = data.find(quote_, at + 1);
                continue;
            }
            size_t end = at;
            while (data.substr(end, unit_) == quote_)
                end += unit_;
            if (at < unit_ || end + unit_ > data.size()
                || pairs_.test(index(data[at - unit_ + low_], data[end + low_])))
                found(at);
            if (end >= data.size())
                return;
            at = data.find(quote_, end);
        }
    }

private:
    void addPairs(const std::string& form, const std::vector<std::string>& nextForms)
    {
        for (const std::string& next : nextForms)
            pairs_.set(index(form[form.size() - unit_ + low_], next[low_]));
    }
    static size_t index(char first, char second)
    {
        return static_cast<size_t>(static_cast<unsigned char>(first)) * 256 + static_cast<unsigned char>(second);
    }

    size_t unit_;
    size_t low_;
    std::string quote_;
    std::bitset<65536> pairs_;
};

} // namespace bso::parsers::detail
