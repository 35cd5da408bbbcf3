// Watches a scan that reads quotes as CSV quoting for the signs that a
// file's quotes are ordinary text. Detection judges the quoting from the
// first lines; a listing whose first quote comes thousands of lines in is
// read with quoting, and from that quote on a field swallows every line up
// to the next quote. The record index reads every byte anyway, so its
// scanner reports each quote event here and the owner switches the reading
// on the first sign.
//
// The signs: text after the quote that closes a field (`"AGENT" K`); a
// quoted stretch that runs over kManyLines lines; a stretch that opened in
// the middle of a field (`12" vinyl`) and ran over a line break before it
// closed; data that ends inside a stretch holding a line break. A quote in
// the middle of an unquoted field is no sign by itself: lenient readers
// take it where it closes on the same line. A field that opens with a quote
// at its start and closes at its end around a doubled quote, or around the
// delimiter on one line, proves the file quotes (a file whose quotes are
// text seldom has either); nothing is judged after that. A quoted field of
// plain text (`"Lyon"`) proves nothing: listings write titles so. The check
// sees only quote events and the text inside quotes, so it costs nothing on
// a file without quotes and little on one with few.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace bso::parsers {

class CsvQuoteCheck {
public:
    enum class Sign { None, TextAfterQuote, LongQuotedField, StrayQuoteAcrossLines, UnclosedQuote };

    // A quoted field in a file that quotes holds a few line breaks; one
    // that holds this many is text swallowed by a stray quote.
    static constexpr uint64_t kManyLines = 1000;

    // `delimiter` is the field separator of the scan (never CR or LF).
    explicit CsvQuoteCheck(char delimiter) : delimiter_(delimiter) {}

    // A quote opened a quoted stretch in record `record` (0 is the header).
    // The calls of a stretch are inline: the index makes them for every
    // quoted field of the file.
    void opened(uint64_t record, bool atFieldStart)
    {
        if (settled())
            return;
        openLine_ = record + quotedLines_;
        stretchLines_ = 0;
        atFieldStart_ = atFieldStart;
        doubled_ = false;
        heldDelimiter_ = false;
    }
    // Text inside the stretch, in pieces: its line feeds are counted and a
    // delimiter in it noted, in one pass.
    void quotedText(std::string_view text)
    {
        if (settled())
            return;
        // Quoted text is short and seldom holds either: a byte search each.
        uint64_t feeds = 0;
        for (const char* at = text.data(), *end = at + text.size();
             (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr; ++at)
            ++feeds;
        stretchLines_ += feeds;
        // Only a field on one line that opened at its start can prove.
        if (atFieldStart_ && !heldDelimiter_ && stretchLines_ == 0)
            heldDelimiter_ = std::memchr(text.data(), delimiter_, text.size()) != nullptr;
        quotedLines_ += feeds;
        if (stretchLines_ >= kManyLines)
            signal(Sign::LongQuotedField);
    }
    // A doubled quote inside the stretch.
    void doubled() { doubled_ = true; }
    // The stretch closed; `next` is the byte after the closing quote, or
    // kEndOfData when the data ended there.
    static constexpr int kEndOfData = -1;
    void closed(int next)
    {
        if (settled())
            return;
        const bool fieldEnds = next == kEndOfData || next == '\n' || next == '\r' || next == delimiter_;
        if (!fieldEnds)
            signal(Sign::TextAfterQuote);
        else if (!atFieldStart_ && stretchLines_ > 0)
            signal(Sign::StrayQuoteAcrossLines);
        else if (atFieldStart_ && (doubled_ || (heldDelimiter_ && stretchLines_ == 0)))
            proven_ = true;
    }
    // The data ended; `inQuotes` says it ended inside a stretch.
    void ended(bool inQuotes);

    // Nothing more can change the verdict: a sign was met, or the file
    // proved that it quotes.
    bool settled() const { return sign_ != Sign::None || proven_; }
    Sign sign() const { return sign_; }
    bool proven() const { return proven_; }
    // The 0-based line of the file (the header's first line is line 0) on
    // which the stretch showing the sign opened.
    uint64_t signLine() const { return signLine_; }

private:
    void signal(Sign sign);

    char delimiter_;
    Sign sign_ = Sign::None;
    bool proven_ = false;
    uint64_t signLine_ = 0;
    // Line feeds inside earlier stretches: lines that ended no record.
    uint64_t quotedLines_ = 0;
    // The stretch open now: the line it opened on, its line feeds so far,
    // whether it opened at a field's start and held a doubled quote or the
    // delimiter.
    uint64_t openLine_ = 0;
    uint64_t stretchLines_ = 0;
    bool atFieldStart_ = false;
    bool doubled_ = false;
    bool heldDelimiter_ = false;
};

} // namespace bso::parsers
