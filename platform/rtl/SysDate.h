// Date arithmetic on TDateTime: days since 30 December 1899, the fraction the time of day.
//
// Before the epoch the fraction still counts forward from midnight: -1.25 is 29 December 1899,
// 06:00. Dates run from 1 January 1 to 31 December 9999 in the proleptic Gregorian calendar.
// Text forms of dates: SysDateText.h.
#pragma once

#include <cstdint>

namespace qzv {

using TDateTime = double;

inline constexpr TDateTime kMinDateTime = -693593.0;        // 0001-01-01 00:00
inline constexpr TDateTime kMaxDateTime = 2958465.99999999; // 9999-12-31 23:59:59.999

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 7; // 1 = Sunday ... 7 = Saturday
};

// Splits a date, rounding to the millisecond. False outside the date range or for NaN.
bool TryDecodeDateTime(TDateTime ADateTime, DateTimeParts& AParts) noexcept;
// Raise EConvertError "'%1' is not a valid date and time" outside the date range.
void DecodeDate(TDateTime ADate, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime ATime, int& AHour, int& AMinute, int& ASecond, int& AMillisecond);

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate) noexcept;
bool TryEncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond,
                   TDateTime& ATime) noexcept;
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond);
// A date plus a time of day, with the time counting forward from midnight before the epoch.
TDateTime combineDateTime(TDateTime ADate, TDateTime ATime) noexcept;

bool IsLeapYear(int AYear) noexcept;
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime ADate);
// The same day ANumberOfMonths later (earlier when negative), clamped to the month's last day;
// the time of day is kept.
TDateTime IncMonth(TDateTime ADate, int ANumberOfMonths = 1);

// Local time now, today at midnight, the time of day now.
TDateTime Now();
TDateTime Date();
TDateTime Time();

} // namespace qzv
