// Dates as OLE keeps them (days since 1899-12-30, the fraction the time of day) and their text.
#pragma once

#include <QString>

#include <cstdint>

namespace qzv {

struct FormatSettings;

// The range of dates: 1 January 100 to 31 December 9999.
inline constexpr double kMinDate = -657434.0;
inline constexpr double kMaxDate = 2958465.99999999;

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Splits a date into its parts, rounding to the second. False outside the date range.
bool decodeDate(double ADate, DateParts& AParts) noexcept;
// A date from parts; false for an invalid day or time.
bool encodeDate(const DateParts& AParts, double& ADate) noexcept;

// Short date and long time of ASettings; the time is left out when zero, the date when the day
// is 1899-12-30 and there is a time.
QString dateToText(double ADate, const FormatSettings& ASettings);
// Parses a date, a time, or both ("3/15/2024", "15 Mar 2024", "13:45", "1:45 PM",
// "2024-03-15 10:00:00"), with the day/month order of ShortDateFormat. A missing year is the
// current year; two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999.
bool textToDate(const QString& AText, const FormatSettings& ASettings, double& ADate);

} // namespace qzv
