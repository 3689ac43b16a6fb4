// Format: conversions, index/width/precision, argument rules and the exact errors.
#include <platform/rtl/SysFormat.h>

#include "SysFormatTesting.h"

#include <platform/base/Exception.h>
#include <platform/rtl/SysDate.h>

#include <cmath>
#include <vector>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using FormatTest = testing::FixedLocaleTest;

// Checks Format against tables of format, arguments and expected text, each row run in a loop that
// names the format in a failure. In the error table the expected field holds a message pattern
// instead, into which the format is inserted before comparing. The fixture fixes settings and
// locale, so the separators, the currency sign and the date order in the expected texts do not
// depend on the machine.
struct FormatCase {
    QString format;
    std::vector<FormatArg> args;
    QString expected;
};

TEST_F(FormatTest, Conversions)
{
    // Its address is not known in advance, so the expected text of the last row is computed from
    // it: upper-case hex, padded with zeros to 16 digits.
    static const int marker = 0;
    // An index moves the position for what follows: in "%d %d %0:d %d" the third takes argument 0
    // and the fourth goes on with argument 1, giving 10 20 10 20. A star takes its width or
    // precision from the list first, so {8, 2, 123.456} gives 123.46 in 8 places. Currency
    // arguments count ten-thousandths: 12345678 is 1234.5678, shown as $1,234.57. Ties round away
    // from zero, so 2.5 with %.0f becomes 3.
    const FormatCase cases[] = {
        {u"%d-%d"_s, {1, 2}, u"1-2"_s},
        {u"%5d|%-5d|"_s, {42, 42}, u"   42|42   |"_s},
        {u"%.5d"_s, {-42}, u"-00042"_s},
        {u"%.1d"_s, {123}, u"123"_s},
        {u"%d"_s, {-9223372036854775807LL - 1}, u"-9223372036854775808"_s},
        {u"%u"_s, {-1}, u"4294967295"_s},
        {u"%u"_s, {-1LL}, u"18446744073709551615"_s},
        {u"%x|%.4x|%x"_s, {255, 255, -1}, u"FF|00FF|FFFFFFFF"_s},
        {u"%X"_s, {-1LL}, u"FFFFFFFFFFFFFFFF"_s},
        {u"%D %S"_s, {5, u"up"_s}, u"5 up"_s},
        {u"%s and %s"_s, {u"a"_s, u"b"_s}, u"a and b"_s},
        {u"%.2s|%-6s|%6.2s|"_s, {u"abcdef"_s, u"ab"_s, u"xyz"_s}, u"ab|ab    |    xy|"_s},
        {u"%d %d %0:d %d"_s, {10, 20}, u"10 20 10 20"_s},
        {u"%2:s %1:s %0:s"_s, {u"1st"_s, u"2nd"_s, u"3rd"_s}, u"3rd 2nd 1st"_s},
        {u"%*.*f|%-*d|"_s, {8, 2, 123.456, 4, 7}, u"  123.46|7   |"_s},
        {u"%*d|"_s, {-3, 7}, u"7|"_s},
        {u"%f %.3f %.0f"_s, {1.0, -1.0005, 2.5}, u"1.00 -1.001 3"_s},
        {u"%.2f"_s, {-0.001}, u"0.00"_s},
        {u"%e"_s, {1.0}, u"1.00000000000000E+000"_s},
        {u"%.3e"_s, {-12345.678}, u"-1.23E+004"_s},
        {u"%.2e"_s, {0.0}, u"0.0E+000"_s},
        {u"%g|%g|%g|%g"_s, {1e20, 0.00001, 0.000001, 123.456}, u"1E20|0.00001|1E-6|123.456"_s},
        {u"%.3g"_s, {1234.5}, u"1.23E3"_s},
        {u"%g"_s, {0.1 + 0.2}, u"0.3"_s},
        {u"%n"_s, {1234567.891}, u"1,234,567.89"_s},
        {u"%.0n"_s, {-999.5}, u"-1,000"_s},
        {u"%m|%m|%.0m"_s, {1234.5, -2.0, 2.5}, u"$1,234.50|-$2.00|$3"_s},
        {u"%m"_s, {FormatArg::currency(12345678)}, u"$1,234.57"_s},
        {u"%.4f"_s, {FormatArg::currency(-15)}, u"-0.0015"_s},
        {u"%.4n"_s, {FormatArg::currency(9223372036854775807LL)}, u"922,337,203,685,477.5807"_s},
        {u"%f"_s, {FormatArg::date(1.5)}, u"1.50"_s},
        {u"%f %f"_s, {NAN, -INFINITY}, u"NAN -INF"_s},
        {u"%%|100%%|%s%%"_s, {u"5"_s}, u"%|100%|5%"_s},
        {u"no specifiers"_s, {1}, u"no specifiers"_s},
        {u"%p"_s,
         {FormatArg::pointer(reinterpret_cast<const void*>(0x1234))},
         u"0000000000001234"_s},
        {u"%p"_s,
         {FormatArg::pointer(&marker)},
         QString::number(quintptr(&marker), 16).toUpper().rightJustified(16, u'0')},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(Format(c.format, c.args), c.expected);
    }
}

// Values from script variants convert to what the specifier asks for.
TEST_F(FormatTest, VariantArgumentsConvert)
{
    const auto v = [](FormatArg AArg) {
        return AArg.variantRules();
    };
    // Unlike %.0f, a variant real passed to %d rounds ties to the even number: 2.5 gives 2, 3.5
    // gives 4 and -2.5 gives -2. A variant true becomes -1 for %d but the word True for %s.
    const FormatCase cases[] = {
        {u"%f"_s, {v(5)}, u"5.00"_s},
        {u"%d %d %d"_s, {v(2.5), v(3.5), v(-2.5)}, u"2 4 -2"_s},
        {u"%d"_s, {v(true)}, u"-1"_s},
        {u"%d|%.1f"_s, {v(u"12"_s), v(u"1.25"_s)}, u"12|1.3"_s},
        {u"%s|%s|%s|%s"_s,
         {v(42), v(1.5), v(true), v(FormatArg::currency(15000))},
         u"42|1.5|True|1.5"_s},
        {u"%s"_s, {v(FormatArg::date(EncodeDate(2024, 3, 15)))}, u"3/15/2024"_s},
        {u"%x"_s, {v(255.0)}, u"FF"_s},
        {u"%*d"_s, {v(u"3"_s), 7}, u"  7"_s},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(Format(c.format, c.args), c.expected);
    }
}

TEST_F(FormatTest, ErrorsNameTheWholeFormat)
{
    const QString invalid = u"Format '%1' invalid or incompatible with argument"_s;
    const QString missing = u"No argument for format '%1'"_s;
    // A wrong argument type or a broken specifier gives the first message, a list that runs out
    // the second. "%*d" with {5} belongs to the second: the 5 is used up as the width and nothing
    // is left to convert. An index of -1 taken from the list counts as missing too.
    const FormatCase cases[] = {
        {u"%d"_s, {u"x"_s}, invalid},
        {u"%s"_s, {5}, invalid},
        {u"%f"_s, {5}, invalid}, // a real conversion takes no integer unless from a variant
        {u"%d"_s, {1.5}, invalid},
        {u"%d"_s, {true}, invalid},
        {u"a=%d b=%s"_s, {1, 2}, invalid},
        {u"%p"_s, {5}, invalid},
        {u"%k"_s, {1}, invalid},
        {u"%"_s, {}, invalid},
        {u"%5"_s, {1}, invalid},
        {u"%-"_s, {1}, invalid},
        {u"%*d"_s, {u"x"_s, 5}, invalid},
        {u"%d"_s, {FormatArg(u"abc"_s).variantRules()}, invalid},
        {u"%d"_s, {FormatArg(1e300).variantRules()}, invalid},
        {u"%s"_s, {FormatArg::pointer(nullptr).variantRules()}, invalid},
        {u"%d %d"_s, {1}, missing},
        {u"%1:d"_s, {5}, missing},
        {u"%d"_s, {}, missing},
        {u"%*d"_s, {5}, missing},
        {u"%*:d"_s, {-1, 5}, missing},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        try {
            Format(c.format, c.args);
            // Reached only when Format returns; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            // arg does not scan the inserted text again, so a format such as "%1:d" appears in the
            // message unchanged.
            EXPECT_EQ(e.Message(), c.expected.arg(c.format));
        }
    }
}

TEST_F(FormatTest, SettingsOverridePerCall)
{
    const FormatSettings de = german();
    EXPECT_EQ(Format(u"%n|%.1f|%m"_s, {1234.5, 2.25, 3.0}, de), u"1.234,50|2,3|EUR 3,00"_s);
    EXPECT_EQ(Format(u"%n"_s, {1234.5}), u"1,234.50"_s);
    {
        // Replaces the current settings until the closing brace; the last check shows that the
        // earlier ones are back.
        FormatSettingsGuard current(de);
        EXPECT_EQ(Format(u"%g"_s, {0.5}), u"0,5"_s);
    }
    EXPECT_EQ(Format(u"%g"_s, {0.5}), u"0.5"_s);
}

} // namespace
} // namespace qzv
