/*
 * Makes a sign of data ending inside a multi-line quoted stretch, and keeps the line where a
 * sign's stretch opened.
 */
#include "parsers/csv/text/CsvQuoteCheck.h"

namespace bso::parsers {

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
