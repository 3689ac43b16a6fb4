// VB built-ins on dates and times: the clock, parts, names, DateSerial and TimeSerial, DateAdd.
#include "QZVSctVbIntrinsics.h"
#include "QZVSctVbIntrinsics_p.h"

#include <platform/ole/VarConv.h>
#include <platform/rtl/SysDate.h>

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qzv {

using namespace vb_intrinsics;

namespace {

// Turns script arguments into date numbers, whole days plus a fraction of a day, and back into
// parts, names or new dates. The routines that read one part go through datePart, which lets
// passNull deal with a Null before partsOf splits the date. Weekday and the name routines first
// check the argument count, then read optional arguments through helpers that compare the index
// with FArgCount. Names and the first-day code 0 depend on the default QLocale; nothing is kept
// between calls.
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMillisecondsPerDay = 86400000.0;

// The parts of a date argument, rounded to the millisecond as the run-time library splits
// dates; a date outside 1..9999 is its conversion error.
DateTimeParts partsOf(const Variant& AArg)
{
    const double date = argDate(AArg);
    DateTimeParts parts;
    // DecodeDate is called only for the error it raises; its three outputs are dropped.
    if (!TryDecodeDateTime(date, parts)) {
        int year = 0;
        int month = 0;
        int day = 0;
        DecodeDate(date, year, month, day); // raises the run-time library's error
    }
    return parts;
}

// APart picks the field of the split date, so the six part routines differ only in the member
// pointer they pass.
void datePart(Variant* AArgs, Variant& AResult, int DateTimeParts::*APart)
{
    if (!passNull(AArgs[0], AResult))
        AResult = Variant(int32_t(partsOf(AArgs[0]).*APart));
}

// A first-day-of-week argument: 1 (Sunday) to 7 (Saturday), 0 the locale's first day; any
// other value is an invalid operation.
int firstDayArg(const TQZVCall& ACall, Variant* AArgs, int AIndex)
{
    // The count must be tested before the cell is read: an omitted argument has no cell to look
    // at, and the week then starts on Sunday.
    if (AIndex >= ACall.FArgCount)
        return 1;
    const int32_t first = argInt(AArgs[AIndex]);
    if (first < 0 || first > 7)
        raiseInvalidOp();
    // Qt's Sunday, 7, becomes 7 % 7 + 1 = 1, and its Monday, 1, becomes 2.
    if (first == 0)
        return int(QLocale().firstDayOfWeek()) % 7 + 1; // Qt counts Monday 1 ... Sunday 7
    return first;
}

bool abbreviateArg(const TQZVCall& ACall, Variant* AArgs, int AIndex)
{
    if (AIndex >= ACall.FArgCount)
        return false;
    Variant temp;
    return varToBool(argValue(AArgs[AIndex], temp));
}

} // namespace

void TNow::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant::fromDate(qzv::Now());
}

void TDate::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant::fromDate(qzv::Date());
}

void TTime::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant::fromDate(qzv::Time());
}

void TTimer::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    // The time of day is a fraction of a day, so noon, 0.5, gives 43200.
    AResult = Variant(qzv::Time() * kSecondsPerDay);
}

void TYear::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    datePart(AArgs, AResult, &DateTimeParts::year);
}

void TMonth::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    datePart(AArgs, AResult, &DateTimeParts::month);
}

void TDay::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    datePart(AArgs, AResult, &DateTimeParts::day);
}

void THour::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    datePart(AArgs, AResult, &DateTimeParts::hour);
}

void TMinute::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    datePart(AArgs, AResult, &DateTimeParts::minute);
}

void TSecond::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    datePart(AArgs, AResult, &DateTimeParts::second);
}

void TWeekday::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 2);
    // A Null date is settled before the first-day argument is read, so a bad first day beside it
    // raises nothing.
    if (passNull(AArgs[0], AResult))
        return;
    const int first = firstDayArg(ACall, AArgs, 1);
    // Counts the day from the chosen first day. A Sunday (1) in a week starting on Monday (2)
    // gives 1 + 1 - 2 = 0, which wraps to 7, the last day.
    int day = partsOf(AArgs[0]).dayOfWeek + 1 - first;
    if (day <= 0)
        day += 7;
    AResult = Variant(int32_t(day));
}

void TWeekdayName::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 3);
    const int32_t number = argInt(AArgs[0]);
    const bool abbreviate = abbreviateArg(ACall, AArgs, 1);
    const int first = firstDayArg(ACall, AArgs, 2);
    // With both values in 1..7 the sum below is at most 13, so taking 7 off once is enough to wrap
    // it.
    if (number < 1 || number > 7)
        raiseInvalidOp();
    int day = first + number - 1; // 1 = Sunday
    if (day > 7)
        day -= 7;
    // Back to Qt's numbering: day 7 of a week starting on Monday is 2 + 7 - 1 = 8, wrapped to 1
    // (Sunday), which Qt calls 7.
    const int qtDay = day == 1 ? 7 : day - 1;
    AResult =
        Variant(QLocale().dayName(qtDay, abbreviate ? QLocale::ShortFormat : QLocale::LongFormat));
}

void TMonthName::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 2);
    const int32_t month = argInt(AArgs[0]);
    const bool abbreviate = abbreviateArg(ACall, AArgs, 1);
    if (month < 1 || month > 12)
        raiseInvalidOp();
    AResult = Variant(
        QLocale().monthName(month, abbreviate ? QLocale::ShortFormat : QLocale::LongFormat));
}

void TDateSerial::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    int64_t year = argInt(AArgs[0]);
    const int64_t month = argInt(AArgs[1]);
    const int64_t day = argInt(AArgs[2]);
    // Years up to 29 gain 2000 and 30 to 99 gain 1900: 29 is 2029, 30 is 1930. Negative years take
    // the first branch too, so -1 becomes 1999.
    if (year <= 29)
        year += 2000;
    else if (year < 100)
        year += 1900;
    // Months outside 1..12 carry into the years around.
    const int64_t months = year * 12 + (month - 1);
    // Rounds down for negative totals as well, which keeps monthOfYear in 1..12. DateSerial(2024,
    // 14, 1) has 24301 months: year 2025, month 2.
    const int64_t wholeYear = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const int monthOfYear = int(months - wholeYear * 12) + 1;
    // The clamp keeps a huge year from wrapping into a plausible one in the cast to int; both
    // bounds still lie outside 1..9999.
    const int clampedYear = int(std::clamp<int64_t>(wholeYear, -1, 10000));
    // The day is added as an offset from the first of the month, so day 0 is the last day of the
    // month before and day 32 runs into the next.
    AResult = Variant::fromDate(EncodeDate(clampedYear, monthOfYear, 1) + double(day - 1));
}

void TTimeSerial::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Summed in 64 bits, since hours * 3600 can overflow 32. Parts outside their usual range
    // carry: 12, 90, 0 is 48600 seconds, or 0.5625.
    const int64_t seconds =
        int64_t(argInt(AArgs[0])) * 3600 + int64_t(argInt(AArgs[1])) * 60 + argInt(AArgs[2]);
    AResult = Variant::fromDate(double(seconds) / kSecondsPerDay);
}

void TDateValue::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Truncation, not floor: in a date before day zero the whole part alone names the day, so
    // -1.25 belongs to day -1.
    AResult = Variant::fromDate(std::trunc(argDate(AArgs[0])));
}

void TTimeValue::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Rounded to the millisecond, as dates are split: the difference of two large numbers
    // carries noise in its last bits, and TimeValue(d) = TimeSerial(h, m, s) must hold.
    const double date = argDate(AArgs[0]);
    const double milliseconds = std::round((date - std::trunc(date)) * kMillisecondsPerDay);
    AResult = Variant::fromDate(milliseconds / kMillisecondsPerDay);
}

void TDateAdd::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // All three arguments are converted before the interval is checked, so a conversion error in
    // any of them comes before the one for an unknown interval.
    const QString interval = argStr(AArgs[0]).toLower();
    const int64_t count = argInt(AArgs[1]);
    const double date = argDate(AArgs[2]);
    double days = 0;
    int64_t months = 0;
    if (interval == u"d" || interval == u"w" || interval == u"y")
        days = double(count);
    else if (interval == u"ww")
        days = double(count) * 7;
    else if (interval == u"h")
        days = double(count) / 24;
    else if (interval == u"n")
        days = double(count) / 1440;
    else if (interval == u"s")
        days = double(count) / kSecondsPerDay;
    else if (interval == u"m")
        months = count;
    else if (interval == u"q")
        months = count * 3;
    else if (interval == u"yyyy")
        months = count * 12;
    else
        raiseInvalidOp();
    // Calendar steps go through IncMonth because months differ in length; two quarters are 6
    // months. A count of zero falls through and adds 0 days.
    if (months != 0) {
        // Beyond ten thousand years every step leaves the date range: IncMonth reports it.
        constexpr int64_t kMonthRange = 12 * 10000;
        AResult = Variant::fromDate(
            IncMonth(date, int(std::clamp<int64_t>(months, -kMonthRange, kMonthRange))));
        return;
    }
    AResult = Variant::fromDate(date + days);
}

} // namespace qzv
