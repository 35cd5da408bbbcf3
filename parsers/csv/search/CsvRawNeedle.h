// What a search's text may look like in a delimited file's own bytes.
//
// A row matches when the one-line display text of a cell holds the text;
// the file's bytes differ from that display text in three ways, and the
// needle is written so that every way the file may hold a match is one of
// its forms: a space of the text may stand for a run of spaces, CRs and LFs
// (display text folds a run of line breaks into one space); a quote may be
// doubled (inside a quoted field); and a character may be any of its case
// variants (when case is ignored, as RE2 folds it), in the file's encoding.
// So the needle is a sequence of elements, each a set of byte forms of
// which one stands there, or, for a space or a quote, a run of them.
//
// The forms are a superset: bytes that hold them need not be a match (a
// run of spaces where the text has one, a line break between two records),
// and the record is matched in full afterwards. A quote that the lenient
// reading drops from between two characters (`"ab"c` shows "abc") is the
// one way a match may stand in the file in none of these forms; the places
// where that may happen are found apart (CsvQuoteJoins).
#pragma once

#include "core/TextReading.h"

#include <string>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvRawNeedle {
public:
    struct Element {
        // The byte forms one of which stands here; none when the character
        // cannot stand in the file at all (a character that Windows-1252
        // cannot hold): then nothing matches.
        std::vector<std::string> forms;
        // A run of one or more forms (a space or a quote of the text).
        bool repeats = false;
    };

    // The forms of plain text (UTF-8) in a file of `encoding`, with every
    // case variant of each character unless `matchCase`. Empty (no
    // elements) when no byte form can be given: a text that is no UTF-8
    // (matched byte for byte), or, in UTF-16, one with U+FFFD, which the
    // decoding makes of any lone surrogate.
    static CsvRawNeedle forText(std::string_view text, bool matchCase, core::TextEncoding encoding);

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    // The bytes one code unit takes: 2 in UTF-16, otherwise 1.
    size_t unitBytes() const { return unitBytes_; }
    // The byte of a code unit that tells units apart best: the low-order
    // byte of a UTF-16 unit, or the byte itself.
    size_t lowByteOfUnit() const { return lowByte_; }
    // The quote in the file's encoding.
    const std::string& quote() const { return quote_; }

private:
    CsvRawNeedle() = default;

    std::vector<Element> elements_;
    size_t unitBytes_ = 1;
    size_t lowByte_ = 0;
    std::string quote_ = "\"";
};

} // namespace bso::parsers
