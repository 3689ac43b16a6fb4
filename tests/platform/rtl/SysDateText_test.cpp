// Date arithmetic and date/time text: FormatDateTime pictures, the ...ToStr forms and the
// scanners with their exact errors.
#include <platform/rtl/SysDateText.h>

#include "SysFormatTesting.h"

#include <platform/base/Exception.h>

#include <QDate>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using DateTextTest = testing::FixedLocaleTest;

// Tuesday 5 March 2024, 14:07:09.045.
TDateTime sample()
{
    // Days are the whole part and the time is the fraction. Plain addition works because this date
    // lies after the epoch; before it the fraction has to be subtracted, as 29 December 1899 at
    // 06:00 is -1.25, not -0.75.
    return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
}

// Takes a callable so the conversion runs inside the try block. A missing exception is recorded
// with ADD_FAILURE, which does not end the calling test, so the remaining cases of a loop still
// run; an exception of another type is not caught here.
template <class F> void expectConvertError(F AFunction, const QString& AMessage)
{
    try {
        AFunction();
        ADD_FAILURE() << "no error for " << AMessage.toStdString();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), AMessage);
    }
}

TEST(DateArithmeticTest, EncodeDecode)
{
    // 30 December 1899 is day zero, and other dates are counted in days from it. The next two
    // lines pin the ends of the accepted range, years 1 and 9999.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1, 1, 1), kMinDateTime);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
    // Eighteen of 24 hours is 0.75 of a day.
    EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);

    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    DecodeDate(sample(), y, m, d);
    DecodeTime(sample(), h, n, s, z);
    EXPECT_EQ((std::vector{y, m, d, h, n, s, z}), (std::vector{2024, 3, 5, 14, 7, 9, 45}));
    // Before the epoch the fraction still counts forward from midnight.
    DecodeDate(-1.25, y, m, d);
    // The whole part -1 gives the day before the epoch, and the fraction .25 is read without its
    // sign as 06:00.
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ((std::vector{y, m, d, h}), (std::vector{1899, 12, 29, 6}));
    // A time that rounds up to midnight belongs to the next day.
    DecodeDate(0.9999999999, y, m, d);
    // The value is about 9 microseconds short of midnight, less than the millisecond resolution
    // can show. Both decoders must round alike: if only the time rounded, the result would be
    // 00:00 on 30 December, a day too early.
    DecodeTime(0.9999999999, h, n, s, z);
    EXPECT_EQ((std::vector{y, m, d, h, n, s, z}), (std::vector{1899, 12, 31, 0, 0, 0, 0}));

    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3); // Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1); // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 9)), 7); // Saturday
    // A century year is a leap year only when 400 divides it, so 1900 fails and 2000 passes.
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));

    // Without a second argument the step is one month. A day missing from the target month is cut
    // to its last day, so 31 January becomes 29 February in a leap year.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -1), EncodeDate(2024, 2, 29));
    // Thirteen months back from January 2024 crosses two year boundaries and lands in December
    // 2022.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 15), -13), EncodeDate(2022, 12, 15));
    // The time of day is carried over unchanged.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 15) + 0.5, 12), EncodeDate(2025, 1, 15) + 0.5);

    const QString dateError = u"Invalid argument to date encode"_s;
    const QString timeError = u"Invalid argument to time encode"_s;
    expectConvertError([] { EncodeDate(2023, 2, 29); }, dateError);
    expectConvertError([] { EncodeDate(0, 1, 1); }, dateError);
    expectConvertError([] { EncodeDate(10000, 1, 1); }, dateError);
    expectConvertError([] { EncodeDate(2024, 13, 1); }, dateError);
    // One month past December 9999 falls in year 10000, so the step fails with the same error as a
    // direct encode.
    expectConvertError([] { IncMonth(EncodeDate(9999, 12, 1)); }, dateError);
    expectConvertError([] { EncodeTime(24, 0, 0, 0); }, timeError);
    expectConvertError([] { EncodeTime(0, 60, 0, 0); }, timeError);
    expectConvertError([] { EncodeTime(0, 0, 0, 1000); }, timeError);
    expectConvertError([] { DayOfWeek(1e10); }, u"'10000000000' is not a valid date and time"_s);
}

TEST_F(DateTextTest, FormatDateTimePictures)
{
    // An AM/PM marker switches h to the 12-hour clock even when it comes later in the picture: 14
    // becomes 2, while midnight and noon both show 12. The a/p and am/pm forms keep the case typed
    // in the picture, half by half, so "Am/pM" gives "pM" in the afternoon, whereas ampm prints
    // the settings' own text. Quoted text is copied without its quotes, and an empty picture acts
    // like "c".
    const struct {
        QString format;
        TDateTime value;
        QString expected;
    } cases[] = {
        {u"c"_s, sample(), u"3/5/2024 2:07:09 PM"_s},
        {u""_s, sample(), u"3/5/2024 2:07:09 PM"_s},
        {u"c"_s, EncodeDate(2024, 3, 5), u"3/5/2024"_s}, // midnight shows no time
        {u"d dd ddd dddd"_s, sample(), u"5 05 Tue Tuesday"_s},
        {u"ddddd|dddddd"_s, sample(), u"3/5/2024|Tuesday, March 5, 2024"_s},
        {u"m mm mmm mmmm"_s, sample(), u"3 03 Mar March"_s},
        {u"yy yyyy|e ee g gg"_s, sample(), u"24 2024|2024 2024 AD A.D."_s},
        {u"h hh n nn s ss z zzz"_s, sample(), u"14 14 7 07 9 09 45 045"_s},
        {u"hh:mm:ss"_s, sample(), u"14:07:09"_s},
        {u"h:m mm/dd"_s, sample(), u"14:7 03/05"_s}, // m after h is minutes, later m month
        {u"H:NN AM/PM|h:nn am/pm"_s, sample(), u"2:07 PM|2:07 pm"_s},
        {u"h:nn Am/pM"_s, sample(), u"2:07 pM"_s},
        {u"h a/p|h A/P"_s, sample(), u"2 p|2 P"_s},
        {u"h:nn ampm"_s, sample(), u"2:07 PM"_s},
        {u"h am/pm"_s, EncodeDate(2024, 3, 5), u"12 am"_s},
        {u"h am/pm"_s, EncodeTime(12, 30, 0, 0), u"12 pm"_s},
        {u"t|tt"_s, sample(), u"2:07 PM|2:07:09 PM"_s},
        {u"'yyyy' yyyy \"at\" hh"_s, sample(), u"yyyy 2024 at 14"_s},
        {u"yyyy/mm/dd"_s, sample(), u"2024/03/05"_s},
        {u"yyyy-mm-dd hh:nn"_s, -1.25, u"1899-12-29 06:00"_s},
        {u"yyyy-mm-dd"_s, kMinDateTime, u"0001-01-01"_s},
        {u"[x]"_s, sample(), u"[x]"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected);
    }
    expectConvertError([] { FormatDateTime(u"c"_s, 1e10); },
                       u"'10000000000' is not a valid date and time"_s);
    // NAN compares false with every bound, so a range check must be written to reject it too.
    expectConvertError([] { FormatDateTime(u"c"_s, NAN); },
                       u"'NAN' is not a valid date and time"_s);
}

TEST_F(DateTextTest, ToStrFormsUseTheSettings)
{
    EXPECT_EQ(DateToStr(sample()), u"3/5/2024"_s);
    EXPECT_EQ(TimeToStr(sample()), u"2:07:09 PM"_s);
    EXPECT_EQ(DateTimeToStr(sample()), u"3/5/2024 2:07:09 PM"_s);
    // A value of 0.5 is noon on day zero; the date is still printed although its whole part is 0.
    EXPECT_EQ(DateTimeToStr(0.5), u"12/30/1899 12:00:00 PM"_s);
    const FormatSettings de = german();
    EXPECT_EQ(DateToStr(sample(), de), u"05.03.2024"_s);
    EXPECT_EQ(TimeToStr(sample(), de), u"14:07:09"_s);
    EXPECT_EQ(FormatDateTime(u"t"_s, sample(), de), u"14:07"_s);

    // Patterns that name each other stop instead of looping.
    FormatSettings looping = FormatSettings::invariant();
    // ddddd expands to the short date pattern, which here is ddddd again, and c expands to the
    // date and long time patterns, the latter being c itself. The expansion has to end with no
    // visible text.
    looping.ShortDateFormat = u"ddddd"_s;
    looping.LongTimeFormat = u"c"_s;
    EXPECT_EQ(DateTimeToStr(sample(), looping).trimmed(), QString());
}

TEST_F(DateTextTest, StrToDate)
{
    // A date typed without a year takes the current one, so these expectations have to be worked
    // out at run time.
    const int thisYear = QDate::currentDate().year();
    // Fields are read month first unless the text opens with a four-digit year. Short years are
    // widened, 24 to 2024 and 1 to 2001, and surrounding blanks are ignored.
    const struct {
        QString text;
        TDateTime expected;
    } cases[] = {
        {u"3/15/2024"_s, EncodeDate(2024, 3, 15)}, {u" 03/15/2024 "_s, EncodeDate(2024, 3, 15)},
        {u"2024/3/15"_s, EncodeDate(2024, 3, 15)}, // a leading four-digit year
        {u"3/15"_s, EncodeDate(thisYear, 3, 15)},  {u"2/29/24"_s, EncodeDate(2024, 2, 29)},
        {u"1/1/1"_s, EncodeDate(2001, 1, 1)},      {u"12/31/9999"_s, EncodeDate(9999, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(StrToDate(c.text), c.expected);
    }
    EXPECT_EQ(StrToDate(u"15.03.2024"_s, german()), EncodeDate(2024, 3, 15));
    EXPECT_EQ(StrToDate(u"15.3"_s, german()), EncodeDate(thisYear, 3, 15));

    // The whole text must be used up and form a real date, so trailing characters, a fourth field,
    // an empty field and 30 February all fail. The separator must be the one in the settings,
    // which rules out the dashes.
    const QString invalid[] = {
        u""_s,          u"3"_s,          u"2/30/2024"_s,        u"3-15-2024"_s,   u"3/15/2024x"_s,
        u"13/1/2024"_s, u"abc"_s,        u"3//2024"_s,          u"3/15/2024/1"_s, u"3/15/"_s,
        u"14:30"_s,     u"3/15/99999"_s, u"3/1234567890/2024"_s};
    for (const QString& text : invalid) {
        SCOPED_TRACE(text.toStdString());
        // The message quotes the input as it was passed.
        expectConvertError([&] { StrToDate(text); }, u"'%1' is not a valid date"_s.arg(text));
    }
}

TEST_F(DateTextTest, StrToTime)
{
    // Digits after the seconds are a decimal fraction, not a millisecond count: .5 is 500 ms and
    // .0451 gives 45 ms. The AM/PM marker may come first or follow without a space, and with one
    // present the hour can stand alone, as in "12 PM".
    const struct {
        QString text;
        TDateTime expected;
    } cases[] = {
        {u"14:07"_s, EncodeTime(14, 7, 0, 0)},
        {u" 14:07:09 "_s, EncodeTime(14, 7, 9, 0)},
        {u"2:07 PM"_s, EncodeTime(14, 7, 0, 0)},
        {u"2:07pm"_s, EncodeTime(14, 7, 0, 0)},
        {u"2:07:09.5"_s, EncodeTime(2, 7, 9, 500)},
        {u"2:07:09.0451"_s, EncodeTime(2, 7, 9, 45)},
        {u"12:00 AM"_s, 0},
        {u"12 PM"_s, 0.5},
        {u"PM 2:30"_s, EncodeTime(14, 30, 0, 0)},
        {u"0:00"_s, 0},
        {u"23:59:59"_s, EncodeTime(23, 59, 59, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Times are fractions of a day, so the comparison allows for the last bits of rounding.
        EXPECT_DOUBLE_EQ(StrToTime(c.text), c.expected);
    }
    // A bare "14" fails because it has neither minutes nor a marker. With a marker the hour must
    // lie in 1 to 12, which excludes both "13:00 PM" and "0 AM".
    const QString invalid[] = {u""_s,        u"24:00"_s,  u"12:60"_s,  u"13:00 PM"_s,
                               u"0 AM"_s,    u"14"_s,     u"14:"_s,    u"ab:cd"_s,
                               u"1:2:3:4"_s, u"1:2:3."_s, u"1:2 XM"_s, u"3/15/2024"_s};
    for (const QString& text : invalid) {
        SCOPED_TRACE(text.toStdString());
        expectConvertError([&] { StrToTime(text); }, u"'%1' is not a valid time"_s.arg(text));
    }
}

TEST_F(DateTextTest, StrToDateTime)
{
    // Date and time are split at blanks, and more than one is accepted. Either part may be given
    // alone; a lone time leaves the date at day zero.
    EXPECT_DOUBLE_EQ(StrToDateTime(u"3/15/2024 14:30"_s),
                     EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(u"3/15/2024  2:30:15 PM"_s),
                     EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 15, 0));
    EXPECT_EQ(StrToDateTime(u"3/15/2024"_s), EncodeDate(2024, 3, 15));
    EXPECT_DOUBLE_EQ(StrToDateTime(u"14:30"_s), EncodeTime(14, 30, 0, 0));
    // The date reads as -1 and the time as 0.25. Before the epoch they combine by subtraction,
    // since adding them would give -0.75, which is 18:00 on day zero.
    EXPECT_DOUBLE_EQ(StrToDateTime(u"12/29/1899 06:00"_s), -1.25);
    EXPECT_DOUBLE_EQ(StrToDateTime(u"15.03.2024 14:30:00"_s, german()),
                     EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 0, 0));
    // Text written by DateTimeToStr reads back.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(sample())),
                     EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));

    // The date must come first, and a blank must divide it from the time: in "3/15/202414:30" the
    // year would run into the hour.
    const QString invalid[] = {u"3/15/2024 25:00"_s, u"3/15/2024x"_s, u"3/15/202414:30"_s,
                               u"14:30 3/15/2024"_s, u""_s};
    for (const QString& text : invalid) {
        SCOPED_TRACE(text.toStdString());
        expectConvertError([&] { StrToDateTime(text); },
                           u"'%1' is not a valid date and time"_s.arg(text));
    }
}

} // namespace
} // namespace qzv
