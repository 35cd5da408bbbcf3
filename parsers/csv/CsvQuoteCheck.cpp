/*
 * Weighs the quote events of a scan to tell whether quotes in the text really work as quoting. A
 * stretch runs from opened through quotedText to closed or ended, which share its counters. It
 * ends in a sign against quoting, kept with the line where the stretch opened, in proof for it, or
 * in neither. Once the check is settled, later events change nothing.
 */
#include "parsers/csv/CsvQuoteCheck.h"

#include <algorithm>

namespace bso::parsers {

void CsvQuoteCheck::opened(uint64_t record, bool atFieldStart)
{
    if (settled())
        return;
    openLine_ = record + quotedLines_;
    stretchLines_ = 0;
    atFieldStart_ = atFieldStart;
    doubled_ = false;
    heldDelimiter_ = false;
}

void CsvQuoteCheck::quotedText(std::string_view text)
{
    if (settled())
        return;
    const auto feeds = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
    if (!heldDelimiter_)
        heldDelimiter_ = text.find(delimiter_) != std::string_view::npos;
    stretchLines_ += feeds;
    quotedLines_ += feeds;
    if (stretchLines_ >= kManyLines)
        signal(Sign::LongQuotedField);
}

void CsvQuoteCheck::closed(int next)
{
    if (settled())
        return;
    const bool fieldEnds = next == kEndOfData || next == '\n' || next == '\r' || next == delimiter_;
    if (!fieldEnds) {
        signal(Sign::TextAfterQuote);
        return;
    }
    if (!atFieldStart_ && stretchLines_ > 0)
        signal(Sign::StrayQuoteAcrossLines);
    else if (atFieldStart_ && (doubled_ || (heldDelimiter_ && stretchLines_ == 0)))
        proven_ = true;
}

void CsvQuoteCheck::ended(bool inQuotes)
{
    if (!settled() && inQuotes && stretchLines_ > 0)
        signal(Sign::UnclosedQuote);
}

void CsvQuoteCheck::signal(Sign sign)
{
    sign_ = sign;
    signLine_ = openLine_;
}

} // namespace bso::parsers
