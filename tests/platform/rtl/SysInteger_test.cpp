// StrToInt and StrToInt64: decimal and hexadecimal text, ranges and the exact error.
#include <platform/rtl/SysInteger.h>

#include <platform/base/Exception.h>

#include <gtest/gtest.h>

#include <limits>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

// Runs integer parsing over tables of valid and invalid text, comparing the value or the whole
// error message. Values at the limits of the 32-bit and 64-bit types must parse, and values just
// beyond them must raise EConvertError.
TEST(StrToIntTest, ValidText)
{
    const struct {
        QString text;
        int32_t expected;
    } cases[] = {
        {u"42"_s, 42},
        {u"  42"_s, 42},
        {u"-42"_s, -42},
        {u"+7"_s, 7},
        {u"$FF"_s, 255},
        {u"0x1f"_s, 31},
        {u"-$10"_s, -16},
        {u"$FFFFFFFF"_s, -1},
        {u"2147483647"_s, 2147483647},
        {u"-2147483648"_s, std::numeric_limits<int32_t>::min()},
        {u"0007"_s, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(StrToInt(c.text), c.expected);
    }
    EXPECT_EQ(StrToInt64(u"9223372036854775807"_s), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64(u"-9223372036854775808"_s), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"_s), -1);
    // Hexadecimal digits fill the bits of the result type: $FFFFFFFF is -1 in 32 bits, but
    // 4294967295 here, where sixteen digits F are needed for -1.
    EXPECT_EQ(StrToInt64(u"$FFFFFFFF"_s), 4294967295LL);
    // Text that does not parse yields the second argument instead of an exception.
    EXPECT_EQ(StrToIntDef(u"x"_s, 7), 7);
    EXPECT_EQ(StrToIntDef(u"8"_s, 7), 8);
}

TEST(StrToIntTest, InvalidTextRaisesConvertError)
{
    // Blanks are accepted in front of a number but not behind it, a bare prefix is no number, and
    // a digit outside ASCII is refused.
    const QString cases[] = {u""_s,    u" "_s,   u"42 "_s, u"2147483648"_s, u"-2147483649"_s,
                             u"12a"_s, u"$"_s,   u"0x"_s,  u"$G"_s,         u"$100000000"_s,
                             u"4.5"_s, u"--1"_s, u"1e3"_s, u"\u0661"_s};
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"'%1' is not a valid integer value"_s.arg(text));
        }
    }
    EXPECT_THROW(StrToInt64(u"9223372036854775808"_s), EConvertError);
    EXPECT_THROW(StrToInt64(u"$10000000000000000"_s), EConvertError);
}

} // namespace
} // namespace qzv
