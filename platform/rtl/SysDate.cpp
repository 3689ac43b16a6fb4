// Date arithmetic: serial numbers to calendar parts and back through Qt's Julian day numbers.
#include "SysDate.h"

#include "SysConsts.h"
#include "SysFloat.h"

#include <platform/base/Exception.h>

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace qzv {

namespace {

// Converts between calendar parts and serial numbers whose whole part counts days from 1899-12-30
// and whose fraction is the time of day. Decoding goes through a single routine that rounds to
// milliseconds, and the accessors for date, time and weekday take their parts from it. The Try
// forms report failure by their result, while the others raise EConvertError. Before the epoch the
// fraction still counts forward from midnight although the serial is negative, so dates and times
// must be joined by combineDateTime, not by plain addition.
constexpr int64_t kEpochJulianDay = 2415019; // 1899-12-30
constexpr int64_t kMsPerDay = 86400000;

[[noreturn]] void raiseInvalidDateTime(TDateTime AValue)
{
    // The value has no calendar form to show, so the message carries the serial number itself.
    throw EConvertError(message(SysMessage::InvalidDateTime, FloatToStr(AValue)));
}

} // namespace

bool TryDecodeDateTime(TDateTime ADateTime, DateTimeParts& AParts) noexcept
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(ADateTime >= kMinDateTime && ADateTime < kMaxDateTime + 1e-8))
        return false;
    double whole = std::trunc(ADateTime);
    // The fraction counts as a time whatever its sign: -1.25 is day -1 at 6:00, that is 1899-12-29
    // 06:00.
    int64_t ms = std::llround(std::fabs(ADateTime - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        // Rounding reached midnight: the next calendar day, for negative serials too.
        ms -= kMsPerDay;
        whole += 1;
    }
    // Rounding up on the last supported day would pass the range, so the result stays at that
    // day's last millisecond.
    if (whole > std::trunc(kMaxDateTime)) {
        whole = std::trunc(kMaxDateTime);
        ms = kMsPerDay - 1;
    }
    const QDate day = QDate::fromJulianDay(kEpochJulianDay + int64_t(whole));
    AParts.year = day.year();
    AParts.month = day.month();
    AParts.day = day.day();
    // The remainder turns Sunday into 0, so the result runs from Sunday = 1 to Saturday = 7.
    AParts.dayOfWeek = day.dayOfWeek() % 7 + 1; // Qt counts Monday = 1 ... Sunday = 7
    // For example, 45296789 ms splits into 12:34:56.789.
    AParts.hour = int(ms / 3600000);
    AParts.minute = int(ms / 60000 % 60);
    AParts.second = int(ms / 1000 % 60);
    AParts.millisecond = int(ms % 1000);
    return true;
}

void DecodeDate(TDateTime ADate, int& AYear, int& AMonth, int& ADay)
{
    DateTimeParts parts;
    if (!TryDecodeDateTime(ADate, parts))
        raiseInvalidDateTime(ADate);
    AYear = parts.year;
    AMonth = parts.month;
    ADay = parts.day;
}

void DecodeTime(TDateTime ATime, int& AHour, int& AMinute, int& ASecond, int& AMillisecond)
{
    DateTimeParts parts;
    if (!TryDecodeDateTime(ATime, parts))
        raiseInvalidDateTime(ATime);
    AHour = parts.hour;
    AMinute = parts.minute;
    ASecond = parts.second;
    AMillisecond = parts.millisecond;
}

bool IsLeapYear(int AYear) noexcept
{
    // So 2000 and 2024 are leap years and 1900 is not.
    return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate) noexcept
{
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1)
        return false;
    // QDate rejects days the month lacks, such as 30 February.
    const QDate day(AYear, AMonth, ADay);
    if (!day.isValid())
        return false;
    ADate = double(day.toJulianDay() - kEpochJulianDay);
    return true;
}

bool TryEncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond, TDateTime& ATime) noexcept
{
    if (AHour < 0 || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 || ASecond > 59 ||
        AMillisecond < 0 || AMillisecond > 999)
        return false;
    // 18:00 is 64800000 ms, or 0.75 of a day; the result stays below 1.
    const int64_t ms = ((int64_t(AHour) * 60 + AMinute) * 60 + ASecond) * 1000 + AMillisecond;
    ATime = double(ms) / double(kMsPerDay);
    return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay)
{
    TDateTime result = 0;
    if (!TryEncodeDate(AYear, AMonth, ADay, result))
        throw EConvertError(message(SysMessage::DateEncodeError));
    return result;
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond)
{
    TDateTime result = 0;
    if (!TryEncodeTime(AHour, AMinute, ASecond, AMillisecond, result))
        throw EConvertError(message(SysMessage::TimeEncodeError));
    return result;
}

TDateTime combineDateTime(TDateTime ADate, TDateTime ATime) noexcept
{
    // Only the fraction of ATime is used, so a full date and time may be passed. For day -1 and
    // time 0.25 the result is -1.25, matching the way decoding reads it.
    const double time = std::fabs(ATime - std::trunc(ATime));
    return ADate < 0 ? ADate - time : ADate + time;
}

int DayOfWeek(TDateTime ADate)
{
    DateTimeParts parts;
    if (!TryDecodeDateTime(ADate, parts))
        raiseInvalidDateTime(ADate);
    return parts.dayOfWeek;
}

TDateTime IncMonth(TDateTime ADate, int ANumberOfMonths)
{
    DateTimeParts parts;
    if (!TryDecodeDateTime(ADate, parts))
        raiseInvalidDateTime(ADate);
    // Months are counted from year 0, with January as 0: January 2023 plus one is 24277, which is
    // year 2023, month 2.
    const int64_t months = int64_t(parts.year) * 12 + (parts.month - 1) + ANumberOfMonths;
    const int64_t year = months >= 0 ? months / 12 : -1;
    const int month = int(months - year * 12) + 1;
    TDateTime date = 0;
    // The day is cut to the length of the target month, so 31 January 2023 plus one month is 28
    // February. Years out of range skip this and fail in TryEncodeDate.
    const int day = year >= 1 && year <= 9999
                        ? std::min(parts.day, QDate(int(year), month, 1).daysInMonth())
                        : parts.day;
    if (!TryEncodeDate(int(year), month, day, date))
        throw EConvertError(message(SysMessage::DateEncodeError));
    return combineDateTime(date, ADate);
}

TDateTime Now()
{
    // Date and time come from one clock reading, so they cannot fall on different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    TDateTime date = 0;
    TDateTime time = 0;
    const QDate day = now.date();
    const QTime clock = now.time();
    if (!TryEncodeDate(day.year(), day.month(), day.day(), date) ||
        !TryEncodeTime(clock.hour(), clock.minute(), clock.second(), clock.msec(), time))
        return 0;
    return combineDateTime(date, time);
}

TDateTime Date()
{
    return std::trunc(Now());
}

TDateTime Time()
{
    // Now is called once so that both terms belong to the same moment.
    const TDateTime now = Now();
    return now - std::trunc(now);
}

} // namespace qzv
