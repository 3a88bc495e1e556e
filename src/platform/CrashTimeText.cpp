/*
 * Turns a UTC time in seconds and an offset into text by integer arithmetic alone. Both formatters
 * first call to_civil, which splits the shifted time into a day number and a rest of the day, and
 * civil_from_days turns the day number into a date. The put functions write into the caller's
 * buffer and return the position after what they wrote, so the calls chain from left to right. No
 * state is kept between calls.
 */
#include "platform/CrashTimeText.h"

namespace tessaron
{

namespace crash_detail
{
namespace
{
// Days since 1970-01-01 to a civil date (proleptic Gregorian), in integer arithmetic only.
void civil_from_days (std::int64_t days, std::int64_t& year, int& month, int& day) noexcept
{
    // Counts from 1 March of year 0, so that a leap day comes last in its year. Day 0 becomes
    // 719468: era 4, day_of_era 135080, year_of_era 369, day_of_year 306, which ends as 1 January
    // 1970.
    days += 719468;
    // Integer division rounds toward zero; taking off 146096 first makes negative days round down,
    // so day_of_era stays in 0..146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned> (days - era * 146097);
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    day = static_cast<int> (day_of_year - (153 * shifted_month + 2) / 5 + 1);
    month = static_cast<int> (shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    // January and February belong to the shifted year that began the March before, hence the extra
    // 1.
    year = static_cast<std::int64_t> (year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

// Fills the field from its right end, padding with zeros. The value must not be negative, and
// digits beyond the width are dropped: 12345 in width 4 gives "2345".
char* put_digits (char* out, std::int64_t value, int width) noexcept
{
    for (int i = width - 1; i >= 0; --i)
    {
        out[i] = static_cast<char> ('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

struct CivilTime
{
    std::int64_t year;
    int month, day, hour, minute, second;
};

CivilTime to_civil (std::int64_t utc_seconds, long utc_offset_seconds) noexcept
{
    const std::int64_t local = utc_seconds + utc_offset_seconds;
    std::int64_t days = local / 86400;
    std::int64_t rest = local % 86400;
    // Times before 1970 leave a negative rest. For -1 second, days 0 and rest -1 become day -1 and
    // rest 86399, which is 23:59:59 on 31 December 1969.
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }

    CivilTime t {};
    civil_from_days (days, t.year, t.month, t.day);
    t.hour = static_cast<int> (rest / 3600);
    t.minute = static_cast<int> (rest / 60 % 60);
    t.second = static_cast<int> (rest % 60);
    return t;
}

char* put_date (char* out, const CivilTime& t) noexcept
{
    out = put_digits (out, t.year, 4);
    *out++ = '-';
    out = put_digits (out, t.month, 2);
    *out++ = '-';
    return put_digits (out, t.day, 2);
}
} // namespace

void format_file_time (std::int64_t utc_seconds, long utc_offset_seconds, char* out) noexcept
{
    const auto t = to_civil (utc_seconds, utc_offset_seconds);
    out = put_date (out, t);
    *out++ = '_';
    out = put_digits (out, t.hour, 2);
    *out++ = '-';
    out = put_digits (out, t.minute, 2);
    *out++ = '-';
    out = put_digits (out, t.second, 2);
    *out = 0;
}

void format_log_time (std::int64_t utc_seconds, int milliseconds, long utc_offset_seconds, char* out) noexcept
{
    // The logger's own form: "12 Dec 2026 9:05:41.005" (day and hour without padding).
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const auto t = to_civil (utc_seconds, utc_offset_seconds);
    out = put_digits (out, t.day, t.day < 10 ? 1 : 2);
    *out++ = ' ';
    // The month is always 1..12 here, so the index stays inside the table.
    for (const char* m = months[t.month - 1]; *m != 0; ++m)
        *out++ = *m;
    *out++ = ' ';
    out = put_digits (out, t.year, 4);
    *out++ = ' ';
    out = put_digits (out, t.hour, t.hour < 10 ? 1 : 2);
    *out++ = ':';
    out = put_digits (out, t.minute, 2);
    *out++ = ':';
    out = put_digits (out, t.second, 2);
    *out++ = '.';
    out = put_digits (out, milliseconds, 3);
    *out = 0;
}
} // namespace crash_detail

} // namespace tessaron
