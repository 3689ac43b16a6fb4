// Decimal arithmetic: exact sums, differences and products of 96-bit mantissas, rounding to
// 28 places or 96 bits half to even, and overflow past the largest decimal.
#include "VarTestUtil.h"

#include <platform/ole/VarDecimal.h>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

// Goes through the Variant's text conversion, so a literal keeps digits that a double would lose;
// a 29-digit mantissa could not be written as a C++ floating constant.
Decimal d(const char16_t* AText)
{
    return varToDecimal(Variant(AText));
}
QString text(const Decimal& AValue)
{
    return dec::toString(AValue, u'.');
}

// Puts a value and a failure in one string form, so a single table column covers both: "0.125" or
// "!EZeroDivide". The operands are parsed inside the call, so a conversion error in d() shows up
// here as well.
QString attempt(const std::function<Decimal()>& AOperation)
{
    try {
        return text(AOperation());
    } catch (const Exception& e) {
        return u'!' + e.ClassName();
    }
}

} // namespace

TEST_F(VariantTest, DecimalArithmetic)
{
    // The two rounding products are exact ties: 1e-14 x 1.5e-14 = 1.5e-28 goes up to the even
    // 2e-28, and 2.5e-28 goes down to it. In the 96-bit case the exact sum ...5033.6 needs the
    // mantissa 79228162514264337593543950336, one past the largest, so a place is dropped and .6
    // rounds up to ...5034.
    const struct {
        const char* name;
        // Held as a callable so that building the table computes nothing; an overflow is then
        // raised inside attempt().
        std::function<Decimal()> operation;
        QString expected;
    } cases[] = {
        {"sum of tenths", [] { return dec::add(dec::add(d(u"0.1"), d(u"0.1")), d(u"0.1")); },
         u"0.3"_s},
        {"different scales", [] { return dec::add(d(u"1.5"), d(u"0.0025")); }, u"1.5025"_s},
        {"sign change", [] { return dec::subtract(d(u"1"), d(u"2.5")); }, u"-1.5"_s},
        {"negative plus positive", [] { return dec::add(d(u"-3"), d(u"1")); }, u"-2"_s},
        {"exact zero", [] { return dec::subtract(d(u"1.10"), d(u"1.1")); }, u"0"_s},
        {"product", [] { return dec::multiply(d(u"1.5"), d(u"-0.2")); }, u"-0.3"_s},
        {"large product", [] { return dec::multiply(d(u"12345678901234"), d(u"1000000000000")); },
         u"12345678901234000000000000"_s},
        {"product rounds to 28 places",
         [] { return dec::multiply(d(u"0.00000000000001"), d(u"0.000000000000015")); },
         u"0.0000000000000000000000000002"_s},
        {"product rounds half even down",
         [] { return dec::multiply(d(u"0.00000000000001"), d(u"0.000000000000025")); },
         u"0.0000000000000000000000000002"_s},
        {"sum keeps 96 bits by dropping places",
         [] { return dec::add(d(u"7922816251426433759354395033.5"), d(u"0.1")); },
         u"7922816251426433759354395034"_s},
        {"largest plus one", [] { return dec::add(d(u"79228162514264337593543950335"), d(u"1")); },
         u"!EVariantOverflowError"_s},
        {"product overflow", [] { return dec::multiply(d(u"1e20"), d(u"1e10")); },
         u"!EVariantOverflowError"_s},
        {"division", [] { return dec::divide(d(u"1"), d(u"8")); }, u"0.125"_s},
        {"division by zero", [] { return dec::divide(d(u"1"), d(u"0")); }, u"!EZeroDivide"_s},
        {"zero by zero", [] { return dec::divide(d(u"0"), d(u"0")); }, u"!EVariantOverflowError"_s},
        {"negate zero stays unsigned", [] { return dec::negate(d(u"0")); }, u"0"_s},
        {"from double", [] { return dec::fromDouble(1.0 / 3.0); }, u"0.333333333333333"_s},
        {"from huge double", [] { return dec::fromDouble(1e30); }, u"!EVariantOverflowError"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attempt(c.operation), c.expected);
    }
}

TEST_F(VariantTest, DecimalComparisonAndIntegers)
{
    // The last pair has the same mantissa at scales 0 and 28, so comparing mantissas without the
    // scale would call them equal.
    const struct {
        const char16_t* left;
        const char16_t* right;
        int expected;
    } comparisons[] = {{u"1.10", u"1.1", 0},
                       {u"-1", u"0.5", -1},
                       {u"-0.5", u"-1", 1},
                       {u"0", u"-0", 0},
                       {u"79228162514264337593543950335", u"7.9228162514264337593543950335", 1}};
    for (const auto& c : comparisons) {
        SCOPED_TRACE(QString::fromUtf16(c.left).toStdString());
        EXPECT_EQ(dec::compare(d(c.left), d(c.right)), c.expected);
    }
    int64_t value = 0;
    EXPECT_TRUE(dec::toInt64(d(u"-9223372036854775808"), value));
    EXPECT_EQ(value, INT64_MIN);
    // 2^63 is one past INT64_MAX, while its negative above still fits.
    EXPECT_FALSE(dec::toInt64(d(u"9223372036854775808"), value));
    EXPECT_TRUE(dec::toInt64(d(u"2.5"), value));
    EXPECT_EQ(value, 2);
    // Currency counts ten-thousandths: -0.00005 is -0.5 of a unit, a tie that goes to the even 0.
    EXPECT_TRUE(dec::toCurrency(d(u"-0.00005"), value));
    EXPECT_EQ(value, 0);
    EXPECT_DOUBLE_EQ(dec::toDouble(d(u"-12.375")), -12.375);
}
