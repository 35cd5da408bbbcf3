#include "parsers/csv/text/CsvRecordScanner.h"

#include "parsers/csv/text/CsvByteSearch.h"
#include "parsers/csv/text/CsvDialectDetection.h"

#include <algorithm>
#include <cstring>

namespace bso::parsers {

namespace {

constexpr char kQuote = '"';
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr std::string_view kQuoteText = "\"";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

} // namespace

CsvRecordScanner::CsvRecordScanner(char delimiter, Callbacks callbacks, bool quotes)
    : delimiter(delimiter == 0 ? ',' : delimiter), callbacks(std::move(callbacks)), quotes(quotes)
{
}

void CsvRecordScanner::reset()
{
    inQuotes = false;
    pendingQuote = false;
    pendingCR = false;
    bomFound = false;
    bomChecked = false;
    bomBuffer.clear();
    recordIndex = 0;
    recordStart = 0;
    recordOpen = false;
    recordHasContent = false;
    column = 0;
    pollCounter = 0;
    lastByte = kLF;
}

CsvScanPosition CsvRecordScanner::position(uint64_t nextOffset) const
{
    return {recordIndex, recordOpen ? recordStart : nextOffset, inQuotes && !pendingQuote, pendingCR};
}

void CsvRecordScanner::resume(const CsvScanPosition& position, uint64_t nextOffset, char byteBefore)
{
    bomChecked = true;
    bomBuffer.clear();
    inQuotes = position.inQuotes;
    pendingQuote = false;
    pendingCR = position.afterCR;
    recordIndex = position.recordsEnded;
    recordStart = position.recordStart;
    recordOpen = !position.afterCR;
    // Every byte of an open record, quoted or not, is content.
    recordHasContent = recordOpen && position.recordStart < nextOffset;
    column = 0;
    lastByte = byteBefore;
}

void CsvRecordScanner::startQuoteCheck()
{
    if (quotes && delimiter != kCR && delimiter != kLF)
        quoteCheck_.emplace(delimiter);
}

void CsvRecordScanner::skipBomCheck()
{
    bomChecked = true;
    bomFound = false;
}

bool CsvRecordScanner::opensField(const char* at, const char* begin, uint64_t offset) const
{
    const char before = at > begin ? at[-1] : lastByte;
    return offset == recordStart || before == delimiter || before == kCR || before == kLF;
}

void CsvRecordScanner::setCallbacks(Callbacks replacement)
{
    callbacks = std::move(replacement);
}

void CsvRecordScanner::emitFragment(std::string_view fragment, bool isFinal)
{
    if (!callbacks.onField || column >= kMaxColumns || (fragment.empty() && !isFinal))
        return;
    callbacks.onField(static_cast<size_t>(column), fragment, isFinal);
}

void CsvRecordScanner::flushField()
{
    if (!callbacks.onField || column >= kMaxColumns)
        return;
    callbacks.onField(static_cast<size_t>(column), std::string_view(), true);
}

void CsvRecordScanner::endRecord(uint64_t endOffset)
{
    if (callbacks.onRecord)
        callbacks.onRecord(static_cast<size_t>(recordIndex), static_cast<size_t>(recordStart),
                           static_cast<size_t>(endOffset));
    ++recordIndex;
    column = 0;
    recordHasContent = false;
    recordOpen = false;
}

// Decides whether the data starts with a byte-order mark. May consume the
// front of `chunk` (moving `baseOffset` along) and may ask the caller to wait
// for more bytes when fewer than three have arrived.
bool CsvRecordScanner::checkBom(std::string_view& chunk, uint64_t& baseOffset, bool isFinal,
                                const std::function<bool()>& cancelCheck, bool& waitForMore)
{
    waitForMore = false;
    if (baseOffset > 0 && bomBuffer.empty()) {
        // The scan starts inside the data: there is no mark to look for.
        bomChecked = true;
        bomFound = false;
        recordStart = baseOffset;
        recordOpen = true;
        return true;
    }
    if (bomBuffer.empty() && chunk.size() >= kBom.size()) {
        bomChecked = true;
        bomFound = chunk.substr(0, kBom.size()) == kBom;
        if (bomFound) {
            chunk.remove_prefix(kBom.size());
            baseOffset += kBom.size();
        }
        recordStart = bomFound ? kBom.size() : 0;
        recordOpen = true;
        return true;
    }
    const size_t take = std::min(kBom.size() - bomBuffer.size(), chunk.size());
    bomBuffer.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    baseOffset += take;
    if (bomBuffer.size() < kBom.size() && !isFinal) {
        waitForMore = true;
        return true;
    }
    bomChecked = true;
    recordOpen = true;
    if (bomBuffer == kBom) {
        bomFound = true;
        recordStart = kBom.size();
        bomBuffer.clear();
        return true;
    }
    bomFound = false;
    recordStart = 0;
    const std::string buffered = std::move(bomBuffer);
    bomBuffer.clear();
    if (!buffered.empty())
        return feed(buffered, 0, false, cancelCheck);
    return true;
}

bool CsvRecordScanner::feed(std::string_view chunk, uint64_t baseOffset, bool isFinal,
                            const std::function<bool()>& cancelCheck)
{
    // The end offset of a record cut off by the end of the data.
    const uint64_t dataEnd = baseOffset + chunk.size();
    if (!bomChecked) {
        bool waitForMore = false;
        if (!checkBom(chunk, baseOffset, isFinal, cancelCheck, waitForMore))
            return false;
        if (waitForMore)
            return true;
    }
    const char* const begin = chunk.data();
    const char* const end = begin + chunk.size();
    const char* p = begin;

    if (!recordOpen && recordIndex == 0) {
        recordStart = baseOffset;
        recordOpen = true;
    }
    if (pendingCR) {
        if (p < end) {
            // The CR ending the last chunk may be the first half of CR LF.
            pendingCR = false;
            if (*p == kLF)
                ++p;
            recordStart = baseOffset + static_cast<uint64_t>(p - begin);
            recordOpen = true;
        } else if (isFinal) {
            pendingCR = false;
        }
    }
    if (pendingQuote) {
        if (p < end) {
            pendingQuote = false;
            if (*p == kQuote) {
                emitFragment(kQuoteText, false);
                ++p;
                inQuotes = true;
                if (CsvQuoteCheck* check = activeCheck())
                    check->doubled();
            } else {
                inQuotes = false;
                if (CsvQuoteCheck* check = activeCheck())
                    check->closed(static_cast<unsigned char>(*p));
            }
        } else if (isFinal) {
            pendingQuote = false;
            inQuotes = false;
            if (CsvQuoteCheck* check = activeCheck())
                check->closed(CsvQuoteCheck::kEndOfData);
        }
    }

    // Without a field receiver field boundaries are irrelevant, and the
    // delimiter need not stop the byte search. A delimiter that is itself a
    // line-end byte changes where records end, so it keeps the full path.
    const bool recordsOnly = !callbacks.onField && delimiter != kCR && delimiter != kLF;
    const bool finished = recordsOnly ? scan<false>(begin, end, p, baseOffset, isFinal, cancelCheck)
                                      : scan<true>(begin, end, p, baseOffset, isFinal, cancelCheck);
    if (!finished)
        return false;
    if (!chunk.empty())
        lastByte = chunk.back();
    if (isFinal) {
        if (CsvQuoteCheck* check = activeCheck())
            check->ended(inQuotes);
    }

    if (isFinal && (recordHasContent || inQuotes)) {
        flushField();
        endRecord(dataEnd);
    }
    return true;
}

// The main loop over [cursor, end). Ordinary bytes are skipped in bulk; only
// quotes, line ends and (with fields) delimiters are looked at one by one.
template <bool WithFields>
bool CsvRecordScanner::scan(const char* begin, const char* end, const char*& cursor, uint64_t baseOffset,
                            bool isFinal, const std::function<bool()>& cancelCheck)
{
    const char* p = cursor;
    const char* s = p; // start of the field text not yet reported
    // Without quoting the byte search stops at line ends only: LF stands in
    // for the quote.
    const char quoteChar = quotes ? kQuote : kLF;
    auto offsetOf = [&](const char* at) { return baseOffset + static_cast<uint64_t>(at - begin); };
    auto emitUpTo = [&](const char* at, bool isFinalFragment) {
        if constexpr (WithFields) {
            if (at > s)
                emitFragment(std::string_view(s, static_cast<size_t>(at - s)), isFinalFragment);
            else if (isFinalFragment)
                flushField();
        }
    };

    while (p < end) {
        uint64_t room = kPollInterval - 1 - pollCounter;
        if (room == 0) {
            pollCounter = 0;
            if (cancelCheck && cancelCheck()) {
                cursor = p;
                return false;
            }
            room = kPollInterval - 1;
        }
        const char* const limit = static_cast<uint64_t>(end - p) > room ? p + room : end;

        if (inQuotes) {
            const void* found = std::memchr(p, kQuote, static_cast<size_t>(limit - p));
            CsvQuoteCheck* check = activeCheck();
            if (check) {
                const char* to = found ? static_cast<const char*>(found) : limit;
                check->quotedText(std::string_view(p, static_cast<size_t>(to - p)));
            }
            if (found == nullptr) {
                pollCounter += static_cast<uint64_t>(limit - p);
                p = limit;
                continue;
            }
            const char* q = static_cast<const char*>(found);
            pollCounter += static_cast<uint64_t>(q - p) + 1;
            emitUpTo(q, false);
            if (q + 1 < end && q[1] == kQuote) {
                if constexpr (WithFields)
                    emitFragment(kQuoteText, false);
                if (check)
                    check->doubled();
                p = q + 2;
            } else if (q + 1 == end && !isFinal) {
                // Closing quote or first half of a doubled one: the next
                // chunk decides.
                pendingQuote = true;
                p = q + 1;
                s = p;
                break;
            } else {
                inQuotes = false;
                if (check)
                    check->closed(q + 1 < end ? static_cast<unsigned char>(q[1]) : CsvQuoteCheck::kEndOfData);
                p = q + 1;
            }
            s = p;
            continue;
        }

        if (!recordOpen) {
            recordStart = offsetOf(p);
            recordOpen = true;
        }
        const char* q = detail::findSpecial<WithFields>(p, limit, quoteChar, delimiter);
        if (q > p)
            recordHasContent = true;
        if (q == limit) {
            pollCounter += static_cast<uint64_t>(limit - p);
            p = limit;
            continue;
        }
        pollCounter += static_cast<uint64_t>(q - p) + 1;
        const char c = *q;
        if (quotes && c == kQuote) {
            // Also in the middle of an unquoted field: the quotes are dropped
            // and the text on both sides joins into one field.
            emitUpTo(q, false);
            if (CsvQuoteCheck* check = activeCheck())
                check->opened(recordIndex, opensField(q, begin, offsetOf(q)));
            recordHasContent = true;
            inQuotes = true;
            p = q + 1;
            s = p;
        } else if (c == delimiter) {
            // Only met when fields are reported. Checked before the line ends
            // so that an odd delimiter such as CR keeps its meaning.
            emitUpTo(q, true);
            recordHasContent = true;
            ++column;
            p = q + 1;
            s = p;
        } else {
            // CR or LF.
            emitUpTo(q, true);
            const uint64_t recordEnd = offsetOf(q);
            if (c == kCR && q + 1 < end && q[1] == kLF) {
                p = q + 2;
            } else if (c == kCR && q + 1 == end && !isFinal) {
                pendingCR = true;
                p = q + 1;
                endRecord(recordEnd);
                s = p;
                break;
            } else {
                p = q + 1;
            }
            endRecord(recordEnd);
            recordStart = offsetOf(p);
            recordOpen = true;
            s = p;
        }
    }
    emitUpTo(p, false);
    cursor = p;
    return true;
}

char CsvRecordScanner::detectDelimiter(std::string_view sample)
{
    return parsers::detectDelimiter(sample);
}

} // namespace bso::parsers
