/*
 * Validates ISO dates from left to right, and turns a month into a day number or a text.
 * readIsoDate checks the shape, the digits and the calendar day, then passes what follows to
 * readTime, which ends in readZone. After a time, it is readZone that insists the text is used up.
 * The time is checked but not returned.
 */
#include "profile/IsoDate.h"

#include <cstdio>

namespace bso::profile {

namespace {

constexpr size_t kDateBytes = 10; // YYYY-MM-DD

// On false, value may already hold part of the number, so callers use it only after true.
bool digitsAt(std::string_view text, size_t at, size_t count, int& value)
{
    if (text.size() < at + count)
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// hh:mm with hours to 23 and minutes to 59 at `at`; `at` moves past it.
bool readHoursMinutes(std::string_view text, size_t& at, bool colon)
{
    int hours = 0;
    int minutes = 0;
    if (!digitsAt(text, at, 2, hours) || hours > 23)
        return false;
    at += 2;
    if (colon) {
        if (at >= text.size() || text[at] != ':')
            return false;
        ++at;
    }
    if (!digitsAt(text, at, 2, minutes) || minutes > 59)
        return false;
    at += 2;
    return true;
}

// The zone after a time: nothing, 'Z', or ±hh, ±hhmm, ±hh:mm.
bool readZone(std::string_view text, size_t at)
{
    if (at == text.size())
        return true;
    if (text[at] == 'Z')
        return at + 1 == text.size();
    if (text[at] != '+' && text[at] != '-')
        return false;
    ++at;
    int hours = 0;
    if (!digitsAt(text, at, 2, hours) || hours > 23)
        return false;
    if (at + 2 == text.size())
        return true;
    // The hours are read again from here, this time together with their minutes.
    size_t rest = at;
    // In range: two digits were read at this place and the text does not end after them.
    const bool colon = text[at + 2] == ':';
    return readHoursMinutes(text, rest, colon) && rest == text.size();
}

// The time after the date and its 'T' or space.
bool readTime(std::string_view text, size_t at)
{
    if (!readHoursMinutes(text, at, true))
        return false;
    if (at < text.size() && text[at] == ':') {
        int seconds = 0;
        // 60: a leap second.
        if (!digitsAt(text, at + 1, 2, seconds) || seconds > 60)
            return false;
        at += 3;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            // Remembers where the digits start, so that a point or comma with none after it is
            // refused.
            const size_t fraction = ++at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            if (at == fraction)
                return false;
        }
    }
    return readZone(text, at);
}

} // namespace

std::optional<IsoDate> readIsoDate(std::string_view text)
{
    IsoDate date;
    // The size is tested first because the two dashes are read by index.
    if (text.size() < kDateBytes || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    if (!digitsAt(text, 0, 4, date.year) || !digitsAt(text, 5, 2, date.month) || !digitsAt(text, 8, 2, date.day))
        return std::nullopt;
    // The month's range must be tested before daysInMonth, which uses it as an array index.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month))
        return std::nullopt;
    if (text.size() == kDateBytes)
        return date;
    if (text[kDateBytes] != 'T' && text[kDateBytes] != ' ')
        return std::nullopt;
    if (!readTime(text, kDateBytes + 1))
        return std::nullopt;
    return date;
}

int64_t daysToMonth(int year, int month)
{
    // Days from civil (Howard Hinnant's algorithm), for the first day.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // Rounds towards minus infinity, so that yearOfEra stays within 0 to 399 for negative years
    // too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // Years start in March here, which puts the leap day last: March counts as 0 and January as
    // 10, giving (153 * 10 + 2) / 5 = 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. January 1970 has y 1969, era 4 and dayOfEra 135080, and
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

std::string monthStartText(int year, int month)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-01", year, month);
    return text;
}

} // namespace bso::profile
