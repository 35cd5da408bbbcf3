/*
 * Puts encoding in front of the plain record scanner. Each piece goes through feed, which hands
 * one-byte encodings on directly and turns UTF-16 into a view first. The callbacks built by wrap
 * then convert what comes back where needed, doubling record offsets for UTF-16 and recoding field
 * text into the shared buffer text_. units_ and view_ must describe the same piece while it is
 * scanned, since decodeFragment finds the original units through them.
 */
#include "parsers/csv/text/CsvEncodedRecordScanner.h"

#include "parsers/csv/text/CsvTextDecoding.h"

namespace bso::parsers {

namespace {

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// wrap reads dialect_ while scanner_ is being initialised, so dialect_ must stay declared before
// scanner_, and so must outer_.
CsvEncodedRecordScanner::CsvEncodedRecordScanner(const CsvDialect& dialect, Callbacks callbacks)
    : dialect_(dialect)
    , outer_(std::move(callbacks))
    , scanner_(dialect.delimiter, wrap(outer_), dialect.quotes)
{
    // The byte-order mark of UTF-16 is the dialect's; the view holds no
    // UTF-8 one, and its first units must reach the scanner as they are.
    if (dialect_.isUtf16())
        scanner_.skipBomCheck();
}

CsvEncodedRecordScanner::Callbacks CsvEncodedRecordScanner::wrap(Callbacks callbacks)
{
    if (dialect_.encoding == core::TextEncoding::Utf8)
        return callbacks;
    // Windows-1252 offsets are the file's; UTF-16 view offsets are half.
    Callbacks inner;
    inner.onRecord = callbacks.onRecord;
    if (callbacks.onRecord && dialect_.isUtf16()) {
        inner.onRecord
            = [this](size_t record, size_t start, size_t end) { outer_.onRecord(record, 2 * start, 2 * end); };
    }
    // Left empty without a receiver, so that the scanner keeps its faster path that finds records
    // only.
    if (callbacks.onField) {
        inner.onField = [this](size_t column, std::string_view fragment, bool isFinal) {
            decodeFragment(fragment, isFinal);
            outer_.onField(column, text_, isFinal);
        };
    }
    return inner;
}

void CsvEncodedRecordScanner::decodeFragment(std::string_view fragment, bool isFinal)
{
    text_.clear();
    if (dialect_.encoding == core::TextEncoding::Windows1252) {
        if (isAscii(fragment))
            text_.assign(fragment);
        else
            detail::appendWindows1252(fragment, text_);
        return;
    }
    // UTF-16: a fragment from the view stands for the units at twice its
    // offset; any other (a doubled quote's one quote) is ASCII text.
    const char* viewStart = view_.data();
    // The empty fragment that ends a field has a null pointer and also falls outside the view. A
    // fragment of 3 at view offset 5 is bytes 10 to 15 of units_.
    if (fragment.data() >= viewStart && fragment.data() <= viewStart + view_.size()) {
        const size_t at = static_cast<size_t>(fragment.data() - viewStart);
        detail::appendUtf16(units_.substr(2 * at, 2 * fragment.size()),
                            dialect_.encoding == core::TextEncoding::Utf16Be, text_, pendingHigh_);
    } else {
        // A high surrogate still held belongs before this text, which cannot complete it.
        detail::flushUtf16(text_, pendingHigh_);
        text_.append(fragment);
    }
    if (isFinal)
        detail::flushUtf16(text_, pendingHigh_);
}

bool CsvEncodedRecordScanner::feed(std::string_view bytes, uint64_t fileOffset, bool isFinal,
                          const std::function<bool()>& cancelCheck)
{
    if (dialect_.isUtf16())
        return feedUtf16(bytes, fileOffset, isFinal, cancelCheck);
    return scanner_.feed(bytes, fileOffset, isFinal, cancelCheck);
}

bool CsvEncodedRecordScanner::feedUtf16(std::string_view bytes, uint64_t fileOffset, bool isFinal,
                               const std::function<bool()>& cancelCheck)
{
    units_ = wholeUnits_.take(bytes, fileOffset, isFinal, dialect_.bomBytes);
    detail::utf16ScanView(units_, dialect_.encoding == core::TextEncoding::Utf16Be, view_);
    // Halving rounds down: a piece from byte 5, with byte 4 held over, starts at view offset 2.
    return scanner_.feed(view_, fileOffset / 2, isFinal, cancelCheck);
}

void CsvEncodedRecordScanner::reset()
{
    scanner_.reset();
    // The reset above turned the scanner's check for a UTF-8 mark on again.
    if (dialect_.isUtf16())
        scanner_.skipBomCheck();
    wholeUnits_.reset();
    pendingHigh_ = 0;
}

void CsvEncodedRecordScanner::setCallbacks(Callbacks callbacks)
{
    outer_ = std::move(callbacks);
    scanner_.setCallbacks(wrap(outer_));
}

} // namespace bso::parsers
