// The record scanner for a file in any encoding a delimited file may have:
// it takes the file's own bytes and offsets and gives the scanner's
// callbacks with offsets of the file and field text in UTF-8.
//
// UTF-8 goes straight through. Windows-1252 is scanned as it is (every byte
// the rules look at is ASCII) and its field text recoded. UTF-16 is scanned
// through a view of one byte per code unit (the unit itself when it is
// ASCII), so that the view's offsets are half the file's; field text is
// decoded from the file's own units.
#pragma once

#include "parsers/csv/text/CsvDialect.h"
#include "parsers/csv/text/CsvRecordScanner.h"
#include "parsers/csv/text/CsvTextDecoding.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bso::parsers {

class CsvEncodedRecordScanner {
public:
    using Callbacks = CsvRecordScanner::Callbacks;

    CsvEncodedRecordScanner(const CsvDialect& dialect, Callbacks callbacks);
    CsvEncodedRecordScanner(const CsvEncodedRecordScanner&) = delete;
    CsvEncodedRecordScanner& operator=(const CsvEncodedRecordScanner&) = delete;

    // Scans the file's bytes [fileOffset, fileOffset + bytes.size()); pieces
    // come in order. The byte-order mark, at offset 0, is skipped. False only
    // when `cancelCheck` fired.
    bool feed(std::string_view bytes, uint64_t fileOffset, bool isFinal, const std::function<bool()>& cancelCheck);
    void reset();
    // Without a field receiver only records are found, much faster.
    void setCallbacks(Callbacks callbacks);
    // See CsvRecordScanner::startQuoteCheck; the lines it counts are the
    // file's in any encoding.
    void startQuoteCheck() { scanner_.startQuoteCheck(); }
    const CsvQuoteCheck* quoteCheck() const { return scanner_.quoteCheck(); }
    // See CsvRecordScanner, in offsets of the file. Resuming is for
    // one-byte encodings only.
    CsvScanPosition position(uint64_t nextOffset) const
    {
        if (!dialect_.isUtf16())
            return scanner_.position(nextOffset);
        CsvScanPosition position = scanner_.position(nextOffset / 2);
        position.recordStart *= 2;
        return position;
    }
    void resume(const CsvScanPosition& position, uint64_t nextOffset, char byteBefore)
    {
        scanner_.resume(position, nextOffset, byteBefore);
    }
    bool insideQuotes() const { return scanner_.insideQuotes(); }

private:
    Callbacks wrap(Callbacks callbacks);
    void decodeFragment(std::string_view fragment, bool isFinal);
    bool feedUtf16(std::string_view bytes, uint64_t fileOffset, bool isFinal, const std::function<bool()>& cancelCheck);

    CsvDialect dialect_;
    Callbacks outer_;
    CsvRecordScanner scanner_;
    // UTF-16: the whole units of the piece being scanned (valid while it
    // is) and their view.
    detail::Utf16Units wholeUnits_;
    std::string_view units_;
    std::string view_;
    uint16_t pendingHigh_ = 0;
    std::string text_;
};

} // namespace bso::parsers
