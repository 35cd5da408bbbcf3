// Splits delimited text into records and fields by the quoting rules of
// RFC 4180, leniently. The caller pushes the text in chunks of any size, each
// with its absolute offset; the scanner reports pieces of field text and the
// byte span of every finished record. It copies no field text: a field that
// spans chunks or holds doubled quotes arrives as several fragments.
#pragma once

#include "parsers/csv/text/CsvQuoteCheck.h"
#include "parsers/csv/text/CsvScanPosition.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bso::parsers {

class CsvRecordScanner {
public:
    struct Callbacks {
        // Once per finished record: its index (the header counts) and the span
        // of its content, line terminator excluded.
        std::function<void(size_t recordIndex, size_t startOffset, size_t endOffset)> onRecord;
        // A piece of a field's text; the last piece of every field has isFinal
        // set. The view is valid only during the call.
        std::function<void(size_t column, std::string_view fragment, bool isFinal)> onField;
    };

    // Fields from this column on are scanned but not reported.
    static constexpr size_t kMaxColumns = 256;
    // The cancel check is asked once per this many examined bytes.
    static constexpr uint64_t kPollInterval = 65536;

    // A delimiter of 0 means ','. Without `quotes` a quote is a character
    // like any other: for files written without quoting.
    CsvRecordScanner(char delimiter, Callbacks callbacks, bool quotes = true);

    // Scans `chunk`, whose first byte is at `baseOffset` in the data. `isFinal`
    // says no more data follows. False only when `cancelCheck` fired; malformed
    // text is never an error.
    bool feed(std::string_view chunk, uint64_t baseOffset, bool isFinal,
              const std::function<bool()>& cancelCheck);

    // Forgets everything but the delimiter and the callbacks; the next feed
    // starts a fresh scan with a new byte-order-mark decision.
    void reset();

    // Swaps the callbacks and keeps the scan state, so a scan can go on with
    // other receivers. Without a field receiver the scanner skips field
    // boundaries altogether and only finds records, which is much faster.
    void setCallbacks(Callbacks callbacks);

    bool hasBom() const { return bomFound; }

    // Where the records-only scan stands once the data before `nextOffset`
    // was fed; a quote last in it counts as closing (as a doubled one reads
    // the same for records, but its event is still owed to the check).
    CsvScanPosition position(uint64_t nextOffset) const;
    // Goes on from where another scan of the same data stopped at
    // `nextOffset`, whose byte before is `byteBefore`; the quote check, if
    // any, goes on counting lines where it was.
    void resume(const CsvScanPosition& position, uint64_t nextOffset, char byteBefore);
    // Inside a quoted stretch, or just after a quote last in the data fed
    // that may close one.
    bool insideQuotes() const { return inQuotes; }

    // Tells a check every quote event from now on (see CsvQuoteCheck); only
    // a scan that reads quotes and whose delimiter is no line end has them.
    void startQuoteCheck();
    // Null unless a check was started.
    const CsvQuoteCheck* quoteCheck() const { return quoteCheck_ ? &*quoteCheck_ : nullptr; }

    // For data that is no UTF-8 (the one-byte view of UTF-16): a UTF-8
    // byte-order mark is not looked for.
    void skipBomCheck();

    // The delimiter judged from the first lines of a sample (comma, tab,
    // semicolon or pipe; see CsvDialectDetection).
    static char detectDelimiter(std::string_view sample);

private:
    bool checkBom(std::string_view& chunk, uint64_t& baseOffset, bool isFinal,
                  const std::function<bool()>& cancelCheck, bool& waitForMore);
    template <bool WithFields>
    bool scan(const char* begin, const char* end, const char*& cursor, uint64_t baseOffset, bool isFinal,
              const std::function<bool()>& cancelCheck);

    void emitFragment(std::string_view fragment, bool isFinal);
    void flushField();
    void endRecord(uint64_t endOffset);
    // The check, while it still judges.
    CsvQuoteCheck* activeCheck() { return quoteCheck_ && !quoteCheck_->settled() ? &*quoteCheck_ : nullptr; }
    // Whether the quote at `at` opens a field: it starts the record, or the
    // byte before it is a delimiter or a line end.
    bool opensField(const char* at, const char* begin, uint64_t offset) const;

    char delimiter;
    Callbacks callbacks;
    bool quotes;
    bool inQuotes = false;
    bool pendingQuote = false;
    bool pendingCR = false;
    bool bomFound = false;
    bool bomChecked = false;
    std::string bomBuffer;
    uint64_t recordIndex = 0;
    uint64_t recordStart = 0;
    bool recordOpen = false;
    bool recordHasContent = false;
    uint64_t column = 0;
    uint64_t pollCounter = 0;
    // The last byte of the data fed before, for a quote that starts a chunk.
    char lastByte = '\n';
    std::optional<CsvQuoteCheck> quoteCheck_;
};

} // namespace bso::parsers
