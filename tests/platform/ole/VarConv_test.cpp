// Conversions between variant kinds, checked against VariantChangeType's documented results.
#include "TestDispatch.h"
#include "VarTestUtil.h"

#include <platform/ole/VarDate.h>

#include <QLocale>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

// Checks changeType and the varTo helpers by comparing readable outcomes instead of raw variants.
// Most tests fill a table of ConvCase rows, and runCases converts each source to its target kind
// and compares the outcome text. The locale tests install other format settings through a scoped
// guard, and the date tests call the encoder and decoder directly. Two sweeps then cover what
// tables cannot: generated texts against the readers, and a grid of source and target kinds where
// each refusal must be one of the permitted ones.
struct ConvCase {
    const char* name;
    Variant from;
    VARTYPE to;
    QString expected;
};

// outcome folds both endings of a conversion into one text: the kind and value, such as
// "Integer:42", or "!" and the class of the exception raised. A row can therefore expect a failure
// in the same column as a value, and a right number in the wrong kind still fails. EXPECT lets the
// remaining rows run after a mismatch.
void runCases(const std::vector<ConvCase>& ACases)
{
    for (const ConvCase& c : ACases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return changeType(c.from, c.to); }), c.expected);
    }
}

} // namespace

// Text to numbers: blanks, signs in front, behind or as parentheses, thousand separators, the
// currency sign, exponents and &H/&O literals are accepted; anything else is a type mismatch,
// and a value too large for the target is an overflow. Real values round half to even.
TEST_F(VariantTest, TextToNumber)
{
    // Some rows differ in ways that are easy to break. &HFFFF is 65535, above Smallint's top of
    // 32767, yet it is taken as a 16-bit pattern and gives -1, while decimal 40000 overflows.
    // 15D-1 is 15 times 10 to the power -1, so 1.5. An exponent that is too large overflows, but
    // one that is too small quietly gives 0. The 17 hex digits of &H1FFFFFFFFFFFFFFFF need 65 bits
    // and overflow even Int64. Digits count only in ASCII, and 0x is not a hex prefix here.
    runCases({
        {"plain", Variant(u"42"), VT_I4, u"Integer:42"_s},
        {"blanks around", Variant(u"  42 "), VT_I4, u"Integer:42"_s},
        {"plus sign", Variant(u"+7"), VT_I4, u"Integer:7"_s},
        {"trailing minus", Variant(u"7-"), VT_I4, u"Integer:-7"_s},
        {"parentheses", Variant(u"(7)"), VT_I4, u"Integer:-7"_s},
        {"thousands", Variant(u"1,234,567"), VT_I4, u"Integer:1234567"_s},
        {"currency sign", Variant(u"$12"), VT_I4, u"Integer:12"_s},
        {"hex", Variant(u"&HFF"), VT_I4, u"Integer:255"_s},
        {"hex wraps to Smallint", Variant(u"&HFFFF"), VT_I2, u"Smallint:-1"_s},
        {"octal", Variant(u"&O17"), VT_I4, u"Integer:15"_s},
        {"signed hex", Variant(u"-&HFF"), VT_I4, u"!EVariantTypeCastError"_s},
        {"hex without digits", Variant(u"&H"), VT_I4, u"!EVariantTypeCastError"_s},
        {"half rounds to even (down)", Variant(u"2.5"), VT_I4, u"Integer:2"_s},
        {"half rounds to even (up)", Variant(u"3.5"), VT_I4, u"Integer:4"_s},
        {"negative half", Variant(u"-2.5"), VT_I4, u"Integer:-2"_s},
        {"exponent", Variant(u"1e3"), VT_I4, u"Integer:1000"_s},
        {"D exponent", Variant(u"15D-1"), VT_R8, u"Double:1.5"_s},
        {"leading decimal point", Variant(u".5"), VT_R8, u"Double:0.5"_s},
        {"trailing decimal point", Variant(u"1."), VT_R8, u"Double:1"_s},
        {"Int64", Variant(u"9223372036854775807"), VT_I8, u"Int64:9223372036854775807"_s},
        {"Byte", Variant(u"255"), VT_UI1, u"Byte:255"_s},
        {"Single", Variant(u"0.1"), VT_R4, u"Single:0.1"_s},
        {"trailing garbage", Variant(u"12x"), VT_I4, u"!EVariantTypeCastError"_s},
        {"empty text", Variant(u""), VT_I4, u"!EVariantTypeCastError"_s},
        {"blank text", Variant(u"   "), VT_R8, u"!EVariantTypeCastError"_s},
        {"double sign", Variant(u"--1"), VT_I4, u"!EVariantTypeCastError"_s},
        {"two numbers", Variant(u"1 2"), VT_I4, u"!EVariantTypeCastError"_s},
        {"lone point", Variant(u"."), VT_R8, u"!EVariantTypeCastError"_s},
        {"exponent without digits", Variant(u"1e"), VT_R8, u"!EVariantTypeCastError"_s},
        {"C hex", Variant(u"0x10"), VT_I4, u"!EVariantTypeCastError"_s},
        {"unclosed parenthesis", Variant(u"(5"), VT_I4, u"!EVariantTypeCastError"_s},
        {"non-ASCII digits", Variant(u"\u0661\u0662"), VT_I4, u"!EVariantTypeCastError"_s},
        {"huge exponent", Variant(u" 1e999"), VT_R8, u"!EVariantOverflowError"_s},
        {"huge exponent to integer", Variant(u"1e999"), VT_I4, u"!EVariantOverflowError"_s},
        {"tiny exponent", Variant(u"1e-999"), VT_R8, u"Double:0"_s},
        {"too big for Smallint", Variant(u"40000"), VT_I2, u"!EVariantOverflowError"_s},
        {"too big for Integer", Variant(u"2147483648"), VT_I4, u"!EVariantOverflowError"_s},
        {"negative Byte", Variant(u"-1"), VT_UI1, u"!EVariantOverflowError"_s},
        {"too big for Int64", Variant(u"9223372036854775808"), VT_I8, u"!EVariantOverflowError"_s},
        {"too long hex", Variant(u"&H1FFFFFFFFFFFFFFFF"), VT_I8, u"!EVariantOverflowError"_s},
    });
}

// Numbers to text: Double keeps 15 significant digits and switches to E notation as OLE does;
// Single keeps 7; currency drops trailing zeros; Boolean is True/False.
TEST_F(VariantTest, NumberToText)
{
    // The switch to E notation lies between neighbouring rows: 123456789012345 has 15 digits and
    // is written out, 1e15 would need 16 and becomes 1E+15; 0.0001 stays fixed and 0.00001 becomes
    // 1E-05. fromCurrency takes the raw count of ten-thousandths, so -1 means -0.0001. 1.1f is not
    // exactly 1.1, but seven digits hide the difference. The smallest Int64 has 19 digits, more
    // than the Double form keeps, so it must not pass through a Double.
    runCases({
        {"Double", Variant(1.5), VT_BSTR, u"String:1.5"_s},
        {"Double 15 digits", Variant(123456789012345.0), VT_BSTR, u"String:123456789012345"_s},
        {"Double 1e15", Variant(1e15), VT_BSTR, u"String:1E+15"_s},
        {"Double small fixed", Variant(0.0001), VT_BSTR, u"String:0.0001"_s},
        {"Double small exponent", Variant(0.00001), VT_BSTR, u"String:1E-05"_s},
        {"Double third", Variant(1.0 / 3.0), VT_BSTR, u"String:0.333333333333333"_s},
        {"Double negative zero", Variant(-0.0), VT_BSTR, u"String:0"_s},
        {"Single", Variant::fromR4(1.1f), VT_BSTR, u"String:1.1"_s},
        {"Currency", cy(12.5), VT_BSTR, u"String:12.5"_s},
        {"Currency fraction", Variant::fromCurrency(-1), VT_BSTR, u"String:-0.0001"_s},
        {"Int64 min", Variant::fromI8(INT64_MIN), VT_BSTR, u"String:-9223372036854775808"_s},
        {"True", Variant(true), VT_BSTR, u"String:True"_s},
        {"False", Variant(false), VT_BSTR, u"String:False"_s},
        {"Empty", Variant(), VT_BSTR, u"String:"_s},
        {"Null", Variant::null(), VT_BSTR, u"!EVariantTypeCastError"_s},
        {"Decimal", decimalOf(u"1.50"), VT_BSTR, u"String:1.5"_s},
        {"Decimal small", decimalOf(u"-0.001"), VT_BSTR, u"String:-0.001"_s},
    });
}

// Reals, currency and Booleans to integers: half to even, overflow outside the target's range,
// Boolean True is -1, Empty is 0, Null has no number.
TEST_F(VariantTest, ToIntegers)
{
    // Rounding comes before the range check: 255.4 becomes 255 and fits a Byte, while 2147483647.5
    // is a tie that goes to the even 2147483648, one past Integer's top. True converts by its
    // bits, so it gives 255 as a Byte and 4294967295 as a LongWord, whereas the number -1
    // overflows a LongWord. The date 36526.75 rounds like any real, to 36527. NaN counts as an
    // overflow, not as a type mismatch.
    runCases({
        {"2.5", Variant(2.5), VT_I4, u"Integer:2"_s},
        {"3.5", Variant(3.5), VT_I4, u"Integer:4"_s},
        {"-3.5", Variant(-3.5), VT_I4, u"Integer:-4"_s},
        {"rounds past the top", Variant(2147483647.5), VT_I4, u"!EVariantOverflowError"_s},
        {"1e10", Variant(1e10), VT_I4, u"!EVariantOverflowError"_s},
        {"currency 2.5", cy(2.5), VT_I4, u"Integer:2"_s},
        {"currency 3.5", cy(3.5), VT_I4, u"Integer:4"_s},
        {"True", Variant(true), VT_I4, u"Integer:-1"_s},
        {"True to Byte keeps the bits", Variant(true), VT_UI1, u"Byte:255"_s},
        {"True to LongWord", Variant(true), VT_UI4, u"LongWord:4294967295"_s},
        {"Empty", Variant(), VT_I2, u"Smallint:0"_s},
        {"Null", Variant::null(), VT_I4, u"!EVariantTypeCastError"_s},
        {"300 to Byte", Variant(300), VT_UI1, u"!EVariantOverflowError"_s},
        {"255.4 to Byte", Variant(255.4), VT_UI1, u"Byte:255"_s},
        {"65535 to Word", Variant(65535), VT_UI2, u"Word:65535"_s},
        {"-1 to LongWord", Variant(-1), VT_UI4, u"!EVariantOverflowError"_s},
        {"-128 to ShortInt", Variant(-128), VT_I1, u"ShortInt:-128"_s},
        {"date to integer", Variant::fromDate(36526.75), VT_I4, u"Integer:36527"_s},
        {"decimal half even", decimalOf(u"6.5"), VT_I4, u"Integer:6"_s},
        {"NaN", Variant(std::nan("")), VT_I4, u"!EVariantOverflowError"_s},
        {"error code", Variant::fromError(5), VT_I4, u"!EVariantTypeCastError"_s},
    });
}

// Currency and decimal keep exact digits: currency has four places rounded half to even,
// decimal up to 28 places and 96 bits.
TEST_F(VariantTest, CurrencyAndDecimal)
{
    // Ties are counted in units of the last place kept. 0.00125 is 12.5 ten-thousandths and goes
    // down to the even 12; 1.23455 is 12345.5 of them and goes up to the even 12346. The largest
    // currency is the largest Int64 divided by 10000; its 19 digits do not fit a Double, so text
    // must be read exactly. The largest decimal is 2 to the power 96, minus 1. 0.1 as a Double
    // carries a long binary tail, which keeping 15 digits removes.
    runCases({
        {"double to currency rounds", Variant(1.23456), VT_CY, u"Currency:1.2346"_s},
        {"double to currency half even", Variant(0.00125), VT_CY, u"Currency:0.0012"_s},
        {"double too big for currency", Variant(1e15), VT_CY, u"!EVariantOverflowError"_s},
        {"text to currency exact", Variant(u"922337203685477.5807"), VT_CY,
         u"Currency:922337203685477.5807"_s},
        {"text past currency", Variant(u"922337203685477.5808"), VT_CY,
         u"!EVariantOverflowError"_s},
        {"currency to double", cy(-2.25), VT_R8, u"Double:-2.25"_s},
        {"largest decimal", Variant(u"79228162514264337593543950335"), VT_DECIMAL,
         u"Decimal:79228162514264337593543950335"_s},
        {"past largest decimal", Variant(u"79228162514264337593543950336"), VT_DECIMAL,
         u"!EVariantOverflowError"_s},
        {"decimal rounds to 28 places", Variant(u"0.00000000000000000000000000015"), VT_DECIMAL,
         u"Decimal:0.0000000000000000000000000002"_s},
        {"double to decimal keeps 15 digits", Variant(0.1), VT_DECIMAL, u"Decimal:0.1"_s},
        {"decimal to currency", decimalOf(u"1.23455"), VT_CY, u"Currency:1.2346"_s},
        {"decimal to double", decimalOf(u"-12.25"), VT_R8, u"Double:-12.25"_s},
        {"currency to decimal", cy(3.5), VT_DECIMAL, u"Decimal:3.5"_s},
        {"Int64 to decimal", Variant::fromI8(INT64_MIN), VT_DECIMAL,
         u"Decimal:-9223372036854775808"_s},
    });
}

// Booleans: any non-zero number is True; text converts from True/False in any case or from a
// number; anything else is a type mismatch.
TEST_F(VariantTest, ToBoolean)
{
    // A number is compared with zero and not rounded first, or 0.1 would become False. Text is
    // tried as a word, with blanks around it ignored, and as a number; "yes" is neither.
    runCases({
        {"zero", Variant(0.0), VT_BOOL, u"Boolean:False"_s},
        {"fraction", Variant(0.1), VT_BOOL, u"Boolean:True"_s},
        {"currency zero", cy(0), VT_BOOL, u"Boolean:False"_s},
        {"text True", Variant(u"true"), VT_BOOL, u"Boolean:True"_s},
        {"text FALSE", Variant(u" FALSE "), VT_BOOL, u"Boolean:False"_s},
        {"text zero", Variant(u"0"), VT_BOOL, u"Boolean:False"_s},
        {"text number", Variant(u"-2.5"), VT_BOOL, u"Boolean:True"_s},
        {"text yes", Variant(u"yes"), VT_BOOL, u"!EVariantTypeCastError"_s},
        {"Empty", Variant(), VT_BOOL, u"Boolean:False"_s},
        {"Null", Variant::null(), VT_BOOL, u"!EVariantTypeCastError"_s},
    });
}

// Dates: days since 30 December 1899; the text form leaves out a zero time and a zero date;
// text reads day/month order from the short date format; out-of-range serials overflow.
TEST_F(VariantTest, Dates)
{
    // In a negative serial the whole part counts days back, but the fraction still counts forward
    // from midnight: -1.25 is one day before the epoch at 0.25 of a day, so 29 December 6:00 AM.
    // Two-digit years split between 29, read as 2029, and 30, read as 1930. 12:00 AM is a zero
    // time, so the text shows just the date. The number 36526 converts to a date, but the text
    // "36526" does not. The last two rows lie after the year 9999 and before the year 100.
    runCases({
        {"epoch", Variant::fromDate(0), VT_BSTR, u"String:12/30/1899"_s},
        {"1 Jan 1900", Variant::fromDate(2), VT_BSTR, u"String:1/1/1900"_s},
        {"time only", Variant::fromDate(0.25), VT_BSTR, u"String:6:00:00 AM"_s},
        {"date and time", Variant::fromDate(36526.75), VT_BSTR, u"String:1/1/2000 6:00:00 PM"_s},
        {"noon", Variant::fromDate(36526.5), VT_BSTR, u"String:1/1/2000 12:00:00 PM"_s},
        {"before the epoch", Variant::fromDate(-1.25), VT_BSTR, u"String:12/29/1899 6:00:00 AM"_s},
        {"text date", Variant(u"1/1/2000"), VT_DATE, u"Date:1/1/2000"_s},
        {"ISO text", Variant(u"2000-01-01 18:00"), VT_DATE, u"Date:1/1/2000 6:00:00 PM"_s},
        {"month name", Variant(u"January 1, 2000"), VT_DATE, u"Date:1/1/2000"_s},
        {"day month-name year", Variant(u"1 Jan 2000"), VT_DATE, u"Date:1/1/2000"_s},
        {"two-digit year", Variant(u"1/1/29"), VT_DATE, u"Date:1/1/2029"_s},
        {"two-digit year last century", Variant(u"1/1/30"), VT_DATE, u"Date:1/1/1930"_s},
        {"time text", Variant(u"13:30"), VT_DATE, u"Date:1:30:00 PM"_s},
        {"time with PM", Variant(u"1:30:15 pm"), VT_DATE, u"Date:1:30:15 PM"_s},
        {"12 AM is midnight", Variant(u"1/2/2000 12:00 AM"), VT_DATE, u"Date:1/2/2000"_s},
        {"invalid day", Variant(u"2/30/2000"), VT_DATE, u"!EVariantTypeCastError"_s},
        {"invalid hour", Variant(u"25:00"), VT_DATE, u"!EVariantTypeCastError"_s},
        {"not a date", Variant(u"soon"), VT_DATE, u"!EVariantTypeCastError"_s},
        {"plain number text", Variant(u"36526"), VT_DATE, u"!EVariantTypeCastError"_s},
        {"number to date", Variant(36526), VT_DATE, u"Date:1/1/2000"_s},
        {"date to double", Variant::fromDate(36526.75), VT_R8, u"Double:36526.75"_s},
        {"past the last date", Variant(3e6), VT_DATE, u"!EVariantOverflowError"_s},
        {"before the first date", Variant(-700000), VT_DATE, u"!EVariantOverflowError"_s},
    });
}

// Empty, Null, objects, arrays and kinds that do not convert.
TEST_F(VariantTest, SpecialKinds)
{
    // The default value 5 is what the object rows below must produce when the object is asked for
    // a number or text.
    auto object = makeCom<TestObject>(Variant(5));
    // The lower bound is 1 rather than 0, so a conversion that rebuilt the array from 0 would be
    // noticed below.
    const ArrayBound bounds[] = {{1, 2}};
    Variant numbers = Variant::createArray(VT_I4, bounds);
    // One index per dimension, in an array even when there is a single dimension.
    const int32_t second[] = {2};
    numbers.arrayPut(second, Variant(7));
    // A live object converts through its default member, but a null one has nothing to ask and is
    // refused, as is a bare IUnknown. Null survives a conversion to VT_VARIANT because that target
    // asks for no particular kind. 15 as a target gives the bad-type error, which is kept apart
    // from the mismatch raised when the target is valid but the value does not fit.
    runCases({
        {"Empty to Null", Variant(), VT_NULL, u"Null"_s},
        {"number to Null", Variant(1), VT_NULL, u"!EVariantTypeCastError"_s},
        {"anything to Empty", Variant(1), VT_EMPTY, u"Empty"_s},
        {"Null to Variant", Variant::null(), VT_VARIANT, u"Null"_s},
        {"object by default value", Variant::fromDispatch(object.get()), VT_I4, u"Integer:5"_s},
        {"object as text", Variant::fromDispatch(object.get()), VT_BSTR, u"String:5"_s},
        {"null object", Variant::fromDispatch(nullptr), VT_I4, u"!EVariantTypeCastError"_s},
        {"unknown to number", Variant::fromUnknown(object.get()), VT_I4,
         u"!EVariantTypeCastError"_s},
        {"array to number", numbers, VT_I4, u"!EVariantTypeCastError"_s},
        {"number to array", Variant(1), VT_ARRAY | VT_I4, u"!EVariantTypeCastError"_s},
        {"number to error", Variant(5), VT_ERROR, u"Error:5"_s},
        {"bad target", Variant(1), 15, u"!EVariantBadVarTypeError"_s},
    });

    // Arrays convert element by element and keep their shape.
    const Variant texts = changeType(numbers, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(texts.vt(), VT_ARRAY | VT_BSTR);
    EXPECT_EQ(texts.arrayBound(0).lowBound, 1);
    // The same index finds the element again, now as text: 7 has become "7".
    EXPECT_EQ(texts.arrayGet(second).bstr(), u"7"_s);

    // Interfaces convert through QueryInterface.
    const Variant asUnknown = changeType(Variant::fromDispatch(object.get()), VT_UNKNOWN);
    EXPECT_EQ(asUnknown.vt(), VT_UNKNOWN);
    // The way to IUnknown and back must end at the very same object, so the pointers are compared.
    EXPECT_EQ(changeType(asUnknown, VT_DISPATCH).dispatch(), object.get());
}

// References are followed before converting, typed by-reference storage is read.
TEST_F(VariantTest, ConversionFollowsReferences)
{
    Variant target(u"12"_s);
    Variant ref = Variant::byRef(&target);
    // Two levels: refRef leads to ref, ref leads to target, and then the text "12" is read as a
    // number.
    Variant refRef = Variant::byRef(&ref);
    EXPECT_EQ(varToI4(refRef), 12);
    // Plain storage, not a Variant. VT_I2 tells the reader how wide it is, so the type code and
    // the variable's type must agree.
    int16_t small = -4;
    EXPECT_EQ(outcome([&] { return changeType(Variant::byRefTyped(VT_I2, &small), VT_BSTR); }),
              u"String:-4"_s);
}

// Another locale: the decimal and thousand separators and the date order follow the settings.
TEST(VariantLocale, SeparatorsAndDateOrderFollowTheSettings)
{
    // German swaps the roles of point and comma compared with the US settings. In the date format
    // the slash stands for DateSeparator, so d/M/yyyy comes out as 1.1.2000, and in the time
    // format nn stands for minutes because M already means the month.
    FormatSettings german = FormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.DecimalSeparator, u',');
    EXPECT_EQ(german.ThousandSeparator, u'.');
    EXPECT_EQ(german.DateSeparator, u'.');
    EXPECT_EQ(german.ShortDateFormat, u"d/M/yyyy"_s);
    EXPECT_EQ(german.LongTimeFormat, u"hh:nn:ss"_s);
    // From here to the end of the test the conversions use the German settings; the checks above
    // read the object directly and need no guard.
    FormatSettingsGuard guard(german);

    EXPECT_EQ(varToStr(Variant(1.5)), u"1,5"_s);
    // The point only groups thousands and the comma starts the fraction, which gives 1234.5.
    EXPECT_EQ(varToR8(Variant(u"1.234,5"_s)), 1234.5);
    EXPECT_EQ(varToStr(Variant::fromDate(36526.75)), u"1.1.2000 18:00:00"_s);
    // 1 January 2000 is 36526; 31 days of January and 12 more reach 13 February, 36569.
    EXPECT_EQ(varToDate(Variant(u"13.2.2000"_s)), varToDate(Variant(36569)));
}

TEST(VariantLocale, GuardRestoresThePreviousSettings)
{
    // Kept as a value, because the settings in force change inside the block.
    const QChar before = formatSettings()->DecimalSeparator;
    {
        FormatSettings odd;
        // Chosen to differ from the current separator whatever that is, so the check inside the
        // block cannot pass without the guard working.
        odd.DecimalSeparator = before == u'#' ? u'~' : u'#';
        FormatSettingsGuard guard(odd);
        EXPECT_EQ(formatSettings()->DecimalSeparator, odd.DecimalSeparator);
    }
    // The guard's destructor has run at the closing brace and must have put the old settings back.
    EXPECT_EQ(formatSettings()->DecimalSeparator, before);

    // Built without a guard: fromLocale only returns settings, and these checks read them
    // directly.
    const FormatSettings us =
        FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.ShortDateFormat, u"M/d/yyyy"_s);
    EXPECT_EQ(us.LongTimeFormat, u"h:nn:ss AMPM"_s);
    EXPECT_EQ(us.TimeAMString, u"AM"_s);
}

TEST(VariantDate, EncodeAndDecodeAgree)
{
    // The parts are year, month, day, hour, minute and second. The rows include the epoch, a time
    // before it, and both ends of the range: the first day of the year 100, which is kMinDate, and
    // the last day of 9999.
    const struct {
        DateParts parts;
        double serial;
    } cases[] = {{{1899, 12, 30, 0, 0, 0}, 0.0},     {{1900, 1, 1, 0, 0, 0}, 2.0},
                 {{2000, 1, 1, 18, 0, 0}, 36526.75}, {{1899, 12, 29, 6, 0, 0}, -1.25},
                 {{100, 1, 1, 0, 0, 0}, kMinDate},   {{9999, 12, 31, 0, 0, 0}, 2958465.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        double serial = 0;
        ASSERT_TRUE(encodeDate(c.parts, serial));
        EXPECT_DOUBLE_EQ(serial, c.serial);
        DateParts back;
        // Decodes the serial from the table instead of the one just computed, so an encoder error
        // cannot hide a matching decoder error.
        ASSERT_TRUE(decodeDate(c.serial, back));
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.day, c.parts.day);
        EXPECT_EQ(back.hour, c.parts.hour);
    }
    DateParts late;
    // 86399.6 seconds is 23:59:59.6. Rounded to whole seconds it fills the day, and the carry must
    // move the date to 2 January instead of giving hour 24.
    ASSERT_TRUE(decodeDate(36526.0 + 86399.6 / 86400.0, late)); // rounds to the next midnight
    EXPECT_EQ(late.day, 2);
    EXPECT_EQ(late.hour, 0);
}

// With strict conversion off, Null converts like Empty; operations still propagate Null.
TEST_F(VariantTest, LenientNullConversion)
{
    // The test needs strict conversion as its starting point, since that is the state it puts back
    // at the end.
    ASSERT_TRUE(nullStrictConvert());
    // Only EXPECT checks stand between here and the reset below; a failing ASSERT would leave the
    // test with lenient conversion still on.
    setNullStrictConvert(false);
    EXPECT_EQ(outcome([] { return changeType(Variant::null(), VT_I4); }), u"Integer:0"_s);
    EXPECT_EQ(outcome([] { return changeType(Variant::null(), VT_BSTR); }), u"String:"_s);
    // Even in lenient mode a VT_VARIANT target keeps Null, because no value of another kind is
    // asked for.
    EXPECT_EQ(outcome([] { return changeType(Variant::null(), VT_VARIANT); }), u"Null"_s);
    setNullStrictConvert(true);
    // Shows that the switch works in both directions and that strict conversion is back.
    EXPECT_EQ(outcome([] { return changeType(Variant::null(), VT_I4); }),
              u"!EVariantTypeCastError"_s);
}

// Malformed text of every shape converts to a value or raises a variant error, never anything
// else: strings built from the characters the number and date readers care about.
TEST_F(VariantTest, ArbitraryTextNeverBreaksTheReaders)
{
    // Digits, signs, separators, exponent letters, the currency sign, parentheses, the &H and &O
    // prefixes, and the letters of AM and PM. Text made of these gets further into the readers
    // than random characters would.
    const QString alphabet = u"0123456789+-.,eEdD$()&HhOo: /APM"_s;
    const VARTYPE targets[] = {VT_I2, VT_I4,      VT_I8,   VT_R4,   VT_R8,
                               VT_CY, VT_DECIMAL, VT_DATE, VT_BOOL, VT_UI1};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A linear congruential step; the unsigned multiplication wraps at 32 bits by definition.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 30, because the low bits of such a generator repeat after short
        // periods.
        return (seed >> 16) & 0x7fff;
    };
    int converted = 0;
    for (int i = 0; i < 8000; ++i) {
        QString text;
        // Lengths run from 0 to 11, so empty text is among the cases.
        const int length = int(next() % 12);
        for (int k = 0; k < length; ++k)
            text += alphabet[qsizetype(next() % alphabet.size())];
        const VARTYPE to = targets[next() % std::size(targets)];
        try {
            const Variant v = changeType(Variant(text), to);
            // A conversion that does not raise must give exactly the kind asked for.
            EXPECT_EQ(v.vt(), to);
            ++converted;
        } catch (const EVariantTypeCastError&) {
        } catch (const EVariantOverflowError&) {
        } catch (const Exception& e) {
            ADD_FAILURE() << text.toStdString() << " -> " << e.ClassName().toStdString();
        }
    }
    // Without this the test would also pass if each text were refused.
    EXPECT_GT(converted, 0);
}

// A Double written as text and read back keeps its 15 significant digits.
TEST_F(VariantTest, DoubleTextRoundTrip)
{
    // Large, small, negative and periodic values. 9007199254740993 is 2 to the power 53, plus 1,
    // which a Double cannot hold, so the test really starts from the neighbouring
    // 9007199254740992.
    const double values[] = {0.1,      -2.5e-7, 123456.789, 1e300, -1e-300, 9007199254740993.0,
                             2.0 / 3.0};
    for (double value : values) {
        SCOPED_TRACE(value);
        const double back = varToR8(Variant(varToStr(Variant(value))));
        // Dividing gives the relative error, so one tolerance fits 1e300 and -1e-300 alike; it
        // needs values other than 0. Rounding to 15 digits shifts a value by at most 5 parts in
        // 1e15, which is within 1e-14.
        EXPECT_NEAR(back / value, 1.0, 1e-14);
    }
}

// Every kind to every kind: the result has the target's type code, or the conversion raises a
// variant error (Null, Error, Unknown and arrays convert to few kinds). Small values, so that
// nothing overflows except where a kind cannot hold them.
TEST_F(VariantTest, EveryKindToEveryKind)
{
    // The default value is 1, so the object can convert wherever a plain 1 can.
    auto object = makeCom<TestObject>(Variant(1));
    const ArrayBound bounds[] = {{0, 1}};
    // Apart from Empty, Null and the array, each source stands for 1 or True, which the numeric
    // targets can hold.
    const Variant sources[] = {Variant(),
                               Variant::null(),
                               Variant::fromI2(1),
                               Variant(1),
                               Variant::fromR4(1),
                               Variant(1.0),
                               cy(1),
                               Variant::fromDate(1),
                               Variant(u"1"),
                               Variant::fromDispatch(object.get()),
                               Variant::fromError(1),
                               Variant(true),
                               Variant::fromUnknown(object.get()),
                               decimalOf(u"1"),
                               Variant::fromI1(1),
                               Variant::fromUI1(1),
                               Variant::fromUI2(1),
                               Variant::fromUI4(1),
                               Variant::fromI8(1),
                               Variant::createArray(VT_I4, bounds)};
    const VARTYPE targets[] = {VT_EMPTY, VT_NULL, VT_I2,      VT_I4,      VT_R4,
                               VT_R8,    VT_CY,   VT_DATE,    VT_BSTR,    VT_DISPATCH,
                               VT_ERROR, VT_BOOL, VT_UNKNOWN, VT_DECIMAL, VT_I1,
                               VT_UI1,   VT_UI2,  VT_UI4,     VT_I8};
    int converted = 0;
    for (const Variant& source : sources) {
        for (VARTYPE to : targets) {
            // Names the pair, since one EXPECT line serves the whole grid.
            SCOPED_TRACE(varTypeName(source.vt()).toStdString() + " -> " +
                         varTypeName(to).toStdString());
            try {
                const Variant v = changeType(source, to);
                // Holds for VT_EMPTY as well, where the value is dropped and only the kind
                // matters.
                EXPECT_EQ(v.vt(), to);
                ++converted;
            } catch (const EVariantError&) {
                // Only kinds without a value of the target may refuse.
                const bool mayRefuse = source.vt() == VT_NULL || source.vt() == VT_ERROR ||
                                       source.vt() == VT_UNKNOWN || source.isArray() ||
                                       to == VT_NULL || to == VT_DISPATCH || to == VT_UNKNOWN ||
                                       to == VT_ERROR || (source.vt() == VT_BSTR && to == VT_DATE);
                // Any other pair must convert. Text to date is excused because the source is "1",
                // and plain number text is not read as a date.
                EXPECT_TRUE(mayRefuse);
            }
        }
    }
    // The grid has 20 sources and 19 targets, 380 pairs. Sixteen sources and fifteen targets are
    // outside the list of excuses, which makes 240 pairs, or 239 without text to date. Passing 250
    // therefore also needs some of the excused pairs to convert, such as a value to Empty.
    EXPECT_GT(converted, 250);
}
