// Float text: general and fixed forms, currency digits, FormatFloat pictures and StrToFloat.
#include <platform/rtl/SysFloat.h>

#include "SysFormatTesting.h"

#include <platform/base/Exception.h>

#include <cmath>
#include <limits>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using FloatTextTest = testing::FixedLocaleTest;

// Checks number-to-text conversion in general, fixed, currency and picture forms, then the parser
// that reads floats back. Tables pair an input with its exact text, and the German settings repeat
// some conversions to show that separators come from the settings. The recurring rule is that a
// value is first rounded to a limited number of decimal digits, and sign, exponent form and
// picture section are then decided from the rounded result. Currency is handled apart from this,
// as a scaled 64-bit integer.
TEST_F(FloatTextTest, FloatToStrShowsFifteenDigits)
{
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3. Plain notation
    // runs from 0.00001 up to just below 1E15; outside that range an exponent is used.
    const struct {
        double value;
        QString expected;
    } cases[] = {
        {0, u"0"_s},
        {-0.0, u"0"_s},
        {1.5, u"1.5"_s},
        {-1.5, u"-1.5"_s},
        {0.1 + 0.2, u"0.3"_s},
        {1.0 / 3, u"0.333333333333333"_s},
        {2.0 / 3, u"0.666666666666667"_s},
        {1e14, u"100000000000000"_s},
        {1e15, u"1E15"_s},
        {123456789012345678.0, u"1.23456789012346E17"_s},
        {0.00001, u"0.00001"_s},
        {0.000001, u"1E-6"_s},
        {-1.5e-300, u"-1.5E-300"_s},
        {std::numeric_limits<double>::max(), u"1.79769313486232E308"_s},
        {999999999999999.9, u"1E15"_s}, // rounding carries into a new digit
        {NAN, u"NAN"_s},
        {INFINITY, u"INF"_s},
        {-INFINITY, u"-INF"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(FloatToStr(c.value), c.expected);
    }
    EXPECT_EQ(FloatToStr(1234.5, german()), u"1234,5"_s);
}

TEST_F(FloatTextTest, FloatToStrFFormats)
{
    // Precision counts significant digits, while the meaning of digits depends on the format:
    // decimals for fixed, number and currency, minimum exponent digits for exponent and general.
    // In the first row five significant digits leave 345.68, and the third decimal is filled with
    // a zero. With ffExponent at precision 2, 9.96 rounds to 10 and is shifted back to 1.0E+1.
    const struct {
        double value;
        TFloatFormat format;
        int precision, digits;
        QString expected;
    } cases[] = {
        {345.6789, ffFixed, 5, 3, u"345.680"_s}, // digits past the precision are zeros
        {2.5, ffFixed, 15, 0, u"3"_s},           // half away from zero
        {-2.5, ffFixed, 15, 0, u"-3"_s},
        {-0.001, ffFixed, 15, 2, u"0.00"_s}, // no sign on a rounded zero
        {1e20, ffFixed, 15, 2, u"1.00000000000000E+020"_s},
        {1234567.891, ffNumber, 15, 2, u"1,234,567.89"_s},
        {123.0, ffNumber, 15, 1, u"123.0"_s},
        {1.5, ffExponent, 4, 2, u"1.500E+00"_s},
        {0.00012, ffExponent, 2, 0, u"1.2E-4"_s},
        {9.96, ffExponent, 2, 1, u"1.0E+1"_s},
        {1234.5, ffCurrency, 15, 2, u"$1,234.50"_s},
        {-0.5, ffCurrency, 15, 0, u"-$1"_s},
        {1e20, ffGeneral, 15, 2, u"1E20"_s},
        {1e-20, ffGeneral, 15, 3, u"1E-020"_s},
        {123.456, ffGeneral, 4, 0, u"123.5"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected);
    }
}

TEST_F(FloatTextTest, CurrencyKeepsExactDigits)
{
    // The integer counts ten-thousandths, so 15000 is 1.5.
    EXPECT_EQ(CurrToStr(15000), u"1.5"_s);
    EXPECT_EQ(CurrToStr(-12345678), u"-1234.5678"_s);
    EXPECT_EQ(CurrToStr(0), u"0"_s);
    // These limits have 19 digits, more than a double can hold, so the text must be built from the
    // integer. The minimum is the harder case, as its magnitude does not fit in int64_t.
    EXPECT_EQ(CurrToStr(std::numeric_limits<int64_t>::max()), u"922337203685477.5807"_s);
    EXPECT_EQ(CurrToStr(std::numeric_limits<int64_t>::min()), u"-922337203685477.5808"_s);
    EXPECT_EQ(CurrToStrF(12345, ffFixed, 2, german()), u"1,23"_s);
}

TEST_F(FloatTextTest, FormatFloatPictures)
{
    // A 0 forces a digit and a # shows one only if needed, except that a # between zeros is forced
    // too: "0#0" turns 5 into 005. Up to three sections serve positive, negative and zero values;
    // 0.001 rounds to 0.00 in the first, so the zero section is used. A negative section supplies
    // its own sign. Literals inside the digits stay in place, as in 123-456. With an exponent, the
    // integer placeholders set how many digits precede the point, so "00.0E+0" writes 1234.5 as
    // 12.3E+2.
    const struct {
        QString format;
        double value;
        QString expected;
    } cases[] = {
        {u"0.00"_s, 1234.567, u"1234.57"_s},
        {u"#,##0.00"_s, 1234567.891, u"1,234,567.89"_s},
        {u"#,##0.00"_s, 0, u"0.00"_s},
        {u"#,##0"_s, 1234567, u"1,234,567"_s},
        {u"#,##0"_s, 123, u"123"_s},
        {u"0"_s, 1234567, u"1234567"_s}, // digits beyond the placeholders still show
        {u"000"_s, 5, u"005"_s},
        {u"0#0"_s, 5, u"005"_s},
        {u"#"_s, 0, u""_s},
        {u"#.##"_s, 0.5, u".5"_s},
        {u"#.##"_s, 1, u"1"_s},
        {u"0.0#"_s, 1.5, u"1.5"_s},
        {u"0.0#"_s, 1.25, u"1.25"_s},
        {u"0.0#"_s, 1, u"1.0"_s},
        {u"0"_s, 2.5, u"3"_s},
        {u"0"_s, -2.5, u"-3"_s},
        {u"0.00"_s, 1.005, u"1.01"_s}, // rounds the digits shown by FloatToStr
        {u"0.0"_s, -0.01, u"0.0"_s},
        {u"#,##0.00;(#,##0.00)"_s, -1234.5, u"(1,234.50)"_s},
        {u"#,##0.00;(#,##0.00)"_s, 1234.5, u"1,234.50"_s},
        {u"0.00;;Zero"_s, 0, u"Zero"_s},
        {u"0.00;;Zero"_s, -1.5, u"-1.50"_s}, // an empty negative section uses the positive one
        {u"0.00;(0.00);Zero"_s, 0.001, u"Zero"_s},
        {u"0.00;(0.00);Zero"_s, -0.001, u"Zero"_s},
        {u"0.00E+00"_s, 1234.5, u"1.23E+03"_s},
        {u"0.00E-00"_s, 1234.5, u"1.23E03"_s},
        {u"0.00e-00"_s, 0.0012345, u"1.23e-03"_s},
        {u"00.0E+0"_s, 1234.5, u"12.3E+2"_s},
        {u"0.0E+0"_s, 0, u"0.0E+0"_s},
        {u"0.00E+0000"_s, -1e100, u"-1.00E+0100"_s},
        {u"'Total: '0.00"_s, 5, u"Total: 5.00"_s},
        {u"\"#\"0"_s, 7, u"#7"_s},
        {u"'a;b' 0;'neg' 0"_s, -3, u"neg 3"_s},
        {u"000-000"_s, 123456, u"123-456"_s},
        {u"0 kg"_s, 12, u"12 kg"_s},
        {u"0.00"_s, 1e20, u"1E20"_s}, // too many integer digits: general text
        {u""_s, 1.5, u"1.5"_s},
        {u";"_s, -1.5, u"-1.5"_s},
        {u"0.00"_s, NAN, u"NAN"_s},
        {u"0.00"_s, -INFINITY, u"-INF"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected);
    }
    EXPECT_EQ(FormatFloat(u"#,##0.00"_s, 1234.5, german()), u"1.234,50"_s);
}

TEST_F(FloatTextTest, StrToFloat)
{
    // A value too small for a double becomes 0, whereas one too large is an error in the next
    // table. A zero mantissa stays 0 whatever its exponent. The "-0" row passes for either zero,
    // since they compare equal.
    const struct {
        QString text;
        double expected;
    } valid[] = {
        {u"1.5"_s, 1.5},  {u" -2.5e3 "_s, -2500}, {u".5"_s, 0.5},   {u"5."_s, 5},     {u"+3"_s, 3},
        {u"1E-400"_s, 0}, {u"0.0e999"_s, 0},      {u"1e+2"_s, 100}, {u"00012"_s, 12}, {u"-0"_s, 0},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(StrToFloat(c.text), c.expected);
    }
    // NAN and INF are refused although FloatToStr writes them, so those values do not read back.
    // The last entry is a non-ASCII decimal digit, which is refused as well.
    const QString invalid[] = {u""_s,    u" "_s,   u"abc"_s, u"1,5"_s,   u"1.5x"_s,    u"e5"_s,
                               u"1e"_s,  u"1e+"_s, u"."_s,   u"1e400"_s, u"0.5e400"_s, u"--1"_s,
                               u"1 5"_s, u"NAN"_s, u"INF"_s, u"\u0661"_s};
    for (const QString& text : invalid) {
        SCOPED_TRACE(text.toStdString());
        try {
            StrToFloat(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"'%1' is not a valid floating point value"_s.arg(text));
        }
    }
    // The decimal separator is swapped, not widened: under German settings the comma is read and
    // the point is refused.
    EXPECT_EQ(StrToFloat(u"1,5"_s, german()), 1.5);
    EXPECT_THROW(StrToFloat(u"1.5"_s, german()), EConvertError);
}

} // namespace
} // namespace qzv
