// The generic operations, checked against OLE Automation's documented results (VarAdd, VarSub,
// VarMul, VarDiv, VarIdiv, VarMod, VarAnd, VarOr, VarXor, VarEqv, VarImp, VarNeg, VarNot,
// VarPow, VarCat, VarCmp) and the machine's codes 20-23.
#include "TestDispatch.h"
#include "VarTestUtil.h"

#include <platform/ole/VarOps.h>

#include <limits>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

// Non-finite operands can come from a host; a script's own arithmetic never makes them.
constexpr double kInf = std::numeric_limits<double>::infinity();
// As a dividend over zero it must come back as NaN and not raise the zero-divide error.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expected text is what outcome() produces: the kind, a colon and the value, or "!" and the
// exception's class name. Naming the kind matters, because many cases differ from a wrong answer
// only in it, such as Integer:32768 against Double:32768.
struct BinaryCase {
    const char* name;
    Variant left;
    Variant right;
    QString expected;
};

// The operation runs inside the lambda, so an exception becomes the text of that one case and the
// remaining rows still run. The trace adds the row's name to a failure message, which would
// otherwise point at this same line for every table.
void runBinary(int ACode, const std::vector<BinaryCase>& ACases)
{
    for (const BinaryCase& c : ACases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return varOp(c.left, c.right, ACode); }), c.expected);
    }
}

// Shared by the negation and Not tables, whose loops call varNeg and varNot directly because these
// take no operation code.
struct UnaryCase {
    const char* name;
    Variant value;
    QString expected;
};

// The element's content plays no part in the cases; they need only an operand whose kind is an
// array, which the operations must reject.
Variant anArray()
{
    const ArrayBound bounds[] = {{0, 1}};
    return Variant::createArray(VT_VARIANT, bounds);
}

// These operands are shared by many tables, and being const they keep their values from one test
// to the next. Empty is simply a default-constructed Variant, while Null has to be asked for by
// name; the two behave differently in nearly every operation.
const Variant kNull = Variant::null();
const Variant kEmpty;
const Variant kTrue(true);
const Variant kFalse(false);

} // namespace

// Addition: the result takes the more precise kind; integer results that overflow move to the
// next wider kind; Null gives Null; Empty counts as 0; two strings concatenate, a string and a
// number add as numbers; Boolean True counts as -1.
TEST_F(VariantTest, Addition)
{
    // The order of checks shows in the mixed rows: an array is refused even beside Null, but Null
    // wins over the text "x" before that text is converted. Overflow is an error only where no
    // wider kind follows: 32767 + 1 becomes an Integer, while INT64_MAX + 1 raises EIntOverflow.
    // Two Singles of 3e38 sum to 6e38, past the Single range of about 3.4e38, so the sum becomes a
    // Double. Infinity + 1 stays infinite because the infinity was an operand and not the product
    // of an overflow.
    runBinary(
        int(VarOpCode::Add),
        {
            {"Smallint", Variant::fromI2(5), Variant::fromI2(3), u"Smallint:8"_s},
            {"Smallint overflow moves to Integer", Variant::fromI2(32767), Variant::fromI2(1),
             u"Integer:32768"_s},
            {"Integer overflow moves to Int64", Variant(2147483647), Variant(1),
             u"Int64:2147483648"_s},
            {"Byte", Variant::fromUI1(1), Variant::fromUI1(2), u"Byte:3"_s},
            {"Byte overflow moves to Smallint", Variant::fromUI1(200), Variant::fromUI1(100),
             u"Smallint:300"_s},
            {"True + 1", kTrue, Variant(1), u"Integer:0"_s},
            {"True + True", kTrue, kTrue, u"Smallint:-2"_s},
            {"Empty + Empty", kEmpty, kEmpty, u"Smallint:0"_s},
            {"Empty + Integer", kEmpty, Variant(5), u"Integer:5"_s},
            {"Null left", kNull, Variant(1), u"Null"_s},
            {"Null right", Variant(u"x"), kNull, u"Null"_s},
            {"two strings", Variant(u"a"), Variant(u"b"), u"String:ab"_s},
            {"string and number", Variant(u"3"), Variant(4), u"Double:7"_s},
            {"string not a number", Variant(u"x"), Variant(1), u"!EVariantTypeCastError"_s},
            {"Single + Smallint", Variant::fromR4(1.5f), Variant::fromI2(1), u"Single:2.5"_s},
            {"Single + Integer", Variant::fromR4(1.5f), Variant(1), u"Double:2.5"_s},
            {"Double + Integer", Variant(0.5), Variant(1), u"Double:1.5"_s},
            {"Currency + Integer", cy(1.5), Variant(1), u"Currency:2.5"_s},
            {"Currency + Double", cy(1.5), Variant(0.25), u"Currency:1.75"_s},
            {"Date + Integer", Variant::fromDate(36526), Variant(1), u"Date:1/2/2000"_s},
            {"Decimal exact", decimalOf(u"0.1"), decimalOf(u"0.2"), u"Decimal:0.3"_s},
            {"Decimal + Double", decimalOf(u"0.1"), Variant(0.2), u"Decimal:0.3"_s},
            {"Int64 overflow", Variant::fromI8(INT64_MAX), Variant::fromI8(1),
             u"!EIntOverflow"_s},
            {"LongWord + Integer", Variant::fromUI4(4000000000u), Variant(1),
             u"Int64:4000000001"_s},
            {"Double overflow", Variant(1.7e308), Variant(1.7e308), u"!EOverflow"_s},
            {"Single overflow moves to Double", Variant::fromR4(3e38f), Variant::fromR4(3e38f),
             u"Double:6.00000001099551E+38"_s},
            {"infinity that came in stays", Variant(kInf), Variant(1), u"Double:INF"_s},
            {"infinity minus infinity", Variant(kInf), Variant(-kInf), u"!EInvalidOp"_s},
            {"Currency overflow", Variant::fromCurrency(INT64_MAX), cy(1),
             u"!EVariantOverflowError"_s},
            {"Decimal overflow", decimalOf(u"79228162514264337593543950335"), Variant(1),
             u"!EVariantOverflowError"_s},
            {"array", anArray(), Variant(1), u"!EVariantInvalidOpError"_s},
            {"array with Null", kNull, anArray(), u"!EVariantInvalidOpError"_s},
            {"error value", Variant::fromError(1), Variant(1), u"!EVariantInvalidOpError"_s},
        });
}

// Subtraction and multiplication follow addition's kinds; a date minus a date is a Double;
// multiplying dates works on their numbers; currency products keep four places, half to even.
TEST_F(VariantTest, SubtractionAndMultiplication)
{
    // Unlike addition, two strings are read as numbers here: "5" - "2" is the Double 3. Byte 1 - 2
    // is -1, which an unsigned byte cannot hold, so the result moves to Smallint. The Decimal row
    // needs 28 places, far more than a Double carries, so a detour through Double would give 1.
    runBinary(
        int(VarOpCode::Subtract),
        {
            {"Date - Date", Variant::fromDate(36527.5), Variant::fromDate(36526), u"Double:1.5"_s},
            {"Date - Integer", Variant::fromDate(36527), Variant(1), u"Date:1/1/2000"_s},
            {"Smallint underflow", Variant::fromI2(-32768), Variant::fromI2(1),
             u"Integer:-32769"_s},
            {"two strings as numbers", Variant(u"5"), Variant(u"2"), u"Double:3"_s},
            {"Byte below zero", Variant::fromUI1(1), Variant::fromUI1(2), u"Smallint:-1"_s},
            {"Null", Variant(1), kNull, u"Null"_s},
            {"Decimal", decimalOf(u"1"), decimalOf(u"0.0000000000000000000000000001"),
             u"Decimal:0.9999999999999999999999999999"_s},
        });
    // Currency 0.0001 x 0.5 is 0.00005, half of the smallest unit, and the tie goes to the even 0.
    // Currency 100 x 0.00001 must give 0.001: rounding the Double to four places before
    // multiplying would make it 0. INT64_MIN x -1 is 2^63, one past INT64_MAX, so it needs an
    // overflow check of its own kind, as the magnitude of the operands alone does not reveal it.
    // Infinity x 0 has no value and is an invalid operation, not an overflow.
    runBinary(
        int(VarOpCode::Multiply),
        {
            {"Smallint overflow", Variant::fromI2(200), Variant::fromI2(200), u"Integer:40000"_s},
            {"Integer overflow moves to Int64", Variant(65536), Variant(65536),
             u"Int64:4294967296"_s},
            {"Currency x Currency", cy(1.5), cy(2), u"Currency:3"_s},
            {"Currency half even", cy(0.0001), cy(0.5), u"Currency:0"_s},
            {"Currency x Smallint", cy(1.5), Variant::fromI2(3), u"Currency:4.5"_s},
            {"Currency x Double", cy(100), Variant(0.00001), u"Currency:0.001"_s},
            {"Date x Integer", Variant::fromDate(2), Variant(2), u"Double:4"_s},
            {"Decimal", decimalOf(u"1.5"), decimalOf(u"-0.2"), u"Decimal:-0.3"_s},
            {"Int64 overflow", Variant::fromI8(INT64_MAX), Variant::fromI8(2),
             u"!EIntOverflow"_s},
            {"Int64 min x -1", Variant::fromI8(INT64_MIN), Variant(-1), u"!EIntOverflow"_s},
            {"Double overflow", Variant(1e308), Variant(10), u"!EOverflow"_s},
            {"infinity x 0", Variant(kInf), Variant(0), u"!EInvalidOp"_s},
            {"Boolean x Boolean", kTrue, kTrue, u"Smallint:1"_s},
        });
}

// Division: Double result (Single for Single and small integer operands, Decimal for a Decimal
// operand); x / 0 is division by zero, 0 / 0 and Empty / Empty an invalid operation, as the
// platform's floating point gives them; Null gives Null.
TEST_F(VariantTest, Division)
{
    // Null is settled before the divisor is looked at, so Null / 0 is Null and not an error. The
    // zero check must also look at the dividend: 5 / 0 is a zero divide, 0 / 0 an invalid
    // operation, and NaN / 0 stays NaN. Two Smallints give a Double; a Single result needs a
    // Single operand, and Single / Integer is again a Double. 1e308 / 1e-308 would be 1e616, past
    // the Double range, hence the overflow.
    runBinary(int(VarOpCode::Divide),
              {
                  {"7 / 2", Variant(7), Variant(2), u"Double:3.5"_s},
                  {"Smallints", Variant::fromI2(1), Variant::fromI2(4), u"Double:0.25"_s},
                  {"Singles", Variant::fromR4(1), Variant::fromR4(4), u"Single:0.25"_s},
                  {"Single / Integer", Variant::fromR4(1), Variant(4), u"Double:0.25"_s},
                  {"strings", Variant(u"1"), Variant(u"8"), u"Double:0.125"_s},
                  {"by zero", Variant(1), Variant(0), u"!EZeroDivide"_s},
                  {"zero by zero", Variant(0), Variant(0), u"!EInvalidOp"_s},
                  {"Empty by Empty", kEmpty, kEmpty, u"!EInvalidOp"_s},
                  {"NaN by zero", Variant(kNaN), Variant(0), u"Double:NAN"_s},
                  {"Empty by number", kEmpty, Variant(5), u"Double:0"_s},
                  {"number by Empty", Variant(5), kEmpty, u"!EZeroDivide"_s},
                  {"Null by zero", kNull, Variant(0), u"Null"_s},
                  {"Decimal", decimalOf(u"1"), decimalOf(u"4"), u"Decimal:0.25"_s},
                  {"Decimal by zero", decimalOf(u"1"), Variant(0), u"!EZeroDivide"_s},
                  {"Currency", cy(1), cy(8), u"Double:0.125"_s},
                  {"overflow", Variant(1e308), Variant(1e-308), u"!EOverflow"_s},
              });
}

// Integer division and remainder: operands are rounded to integers (half to even) first; the
// quotient truncates toward zero and the remainder has the left operand's sign; x \ 0 and
// x mod 0 are division by zero.
TEST_F(VariantTest, IntegerDivisionAndRemainder)
{
    runBinary(
        int(VarOpCode::IntDivide),
        {
            {"7 \\ 2", Variant(7), Variant(2), u"Integer:3"_s},
            {"-7 \\ 2", Variant(-7), Variant(2), u"Integer:-3"_s},
            {"Smallints", Variant::fromI2(7), Variant::fromI2(2), u"Smallint:3"_s},
            {"Bytes", Variant::fromUI1(9), Variant::fromUI1(2), u"Byte:4"_s},
            {"7.5 rounds to 8", Variant(7.5), Variant(2), u"Integer:4"_s},
            {"6.5 rounds to 6", Variant(6.5), Variant(2), u"Integer:3"_s},
            {"text", Variant(u"9"), Variant(2), u"Integer:4"_s},
            {"Int64", Variant::fromI8(1LL << 40), Variant(2), u"Int64:549755813888"_s},
            {"by zero", Variant(5), Variant(0), u"!EDivByZero"_s},
            {"by Empty", Variant(5), kEmpty, u"!EDivByZero"_s},
            {"Null", kNull, Variant(2), u"Null"_s},
            {"Smallint min by -1", Variant::fromI2(-32768), Variant::fromI2(-1),
             u"Integer:32768"_s},
            {"Integer min by -1 widens", Variant(INT32_MIN), Variant(-1), u"Int64:2147483648"_s},
            {"Int64 min by -1", Variant::fromI8(INT64_MIN), Variant(-1), u"!EIntOverflow"_s},
            {"real too big for Integer", Variant(1e10), Variant(2), u"!EVariantOverflowError"_s},
        });
    // 5.5 is rounded to 6 first, so the remainder is 0 and not 1.5. The smallest value mod -1 is 0
    // and keeps its kind, although the matching quotient overflows; C++ leaves INT64_MIN % -1
    // undefined, so this case cannot be passed straight to the operator.
    runBinary(
        int(VarOpCode::Modulus),
        {
            {"-7 mod 2", Variant(-7), Variant(2), u"Integer:-1"_s},
            {"7 mod -2", Variant(7), Variant(-2), u"Integer:1"_s},
            {"5.5 mod 2", Variant(5.5), Variant(2), u"Integer:0"_s},
            {"by zero", Variant(5), Variant(0), u"!EDivByZero"_s},
            {"Smallint min mod -1", Variant::fromI2(-32768), Variant::fromI2(-1), u"Smallint:0"_s},
            {"Int64 min mod -1", Variant::fromI8(INT64_MIN), Variant::fromI8(-1), u"Int64:0"_s},
        });
}

// And, Or, Xor: Boolean for two Booleans, bitwise otherwise; Null And False is False and
// Null Or True is True (the other operand decides alone), every other Null gives Null.
TEST_F(VariantTest, LogicalOperators)
{
    // 12 And 10 is binary 1100 and 1010, giving 1000 or 8. True counts as -1, all bits set, so
    // True And 5 leaves 5. With a Null, a zero operand decides the result and keeps its own kind:
    // False gives a Boolean, 0 gives an Integer. The operand 5 does not decide, and Null stands on
    // the right in that row to check the other side too.
    runBinary(int(VarOpCode::And),
              {
                  {"True And False", kTrue, kFalse, u"Boolean:False"_s},
                  {"12 And 10", Variant(12), Variant(10), u"Integer:8"_s},
                  {"True And 5", kTrue, Variant(5), u"Integer:5"_s},
                  {"Null And False", kNull, kFalse, u"Boolean:False"_s},
                  {"Null And True", kNull, kTrue, u"Null"_s},
                  {"Null And 0", kNull, Variant(0), u"Integer:0"_s},
                  {"Null And 5", Variant(5), kNull, u"Null"_s},
                  {"text as Boolean", Variant(u"True"), kTrue, u"Boolean:True"_s},
                  {"real rounds", Variant(2.6), Variant(3), u"Integer:3"_s},
                  {"array", anArray(), kTrue, u"!EVariantInvalidOpError"_s},
              });
    // Here the deciding value beside a Null is all bits set: True or -1 gives the same answer
    // whatever the Null stands for. False leaves the answer open, so it gives Null.
    runBinary(int(VarOpCode::Or),
              {
                  {"True Or False", kTrue, kFalse, u"Boolean:True"_s},
                  {"Smallints", Variant::fromI2(12), Variant::fromI2(3), u"Smallint:15"_s},
                  {"Null Or True", kNull, kTrue, u"Boolean:True"_s},
                  {"Null Or False", kFalse, kNull, u"Null"_s},
                  {"Null Or -1", kNull, Variant(-1), u"Integer:-1"_s},
                  {"Null Or Null", kNull, kNull, u"Null"_s},
              });
    // No operand can settle an exclusive or by itself, so Null Xor True is Null, unlike the Or
    // above. Bytes 1100 and 1010 give 0110, or 6, still a Byte; an Integer beside an Int64 is
    // widened first, and -1 Xor 1 is -2.
    runBinary(int(VarOpCode::Xor),
              {
                  {"True Xor True", kTrue, kTrue, u"Boolean:False"_s},
                  {"Bytes", Variant::fromUI1(12), Variant::fromUI1(10), u"Byte:6"_s},
                  {"Null Xor True", kNull, kTrue, u"Null"_s},
                  {"Int64", Variant::fromI8(-1), Variant(1), u"Int64:-2"_s},
              });
}

// Shifts: counts taken modulo 32 (64 for Int64 operands); shift right is logical.
TEST_F(VariantTest, Shifts)
{
    // 33 modulo 32 is 1, so 1 shl 33 is 2. The count must be reduced before the C++ shift, which
    // is undefined for a count as large as the width. An Int64 left operand uses the wider
    // modulus, so a count of 40 stays 40 and gives 2^40.
    runBinary(int(VarOpCode::ShiftLeft),
              {
                  {"1 shl 33", Variant(1), Variant(33), u"Integer:2"_s},
                  {"Int64", Variant::fromI8(1), Variant(40), u"Int64:1099511627776"_s},
                  {"Null", kNull, Variant(1), u"Null"_s},
              });
    // The 32 set bits of -1 moved right by 28 with zeros coming in leave 15; a shift that copied
    // the sign would leave -1.
    runBinary(int(VarOpCode::ShiftRight),
              {
                  {"logical", Variant(-1), Variant(28), u"Integer:15"_s},
                  {"text count", Variant(256), Variant(u"4"), u"Integer:16"_s},
              });
}

// Equivalence by operand classes Null, Boolean, other (Empty is other): Null anywhere gives
// Null, two Booleans give a Boolean, everything else not (L xor R) as an Integer.
TEST_F(VariantTest, Equivalence)
{
    // For 3 and 5 the exclusive or is 6, and its complement is -7. True is -1, so with 5 the
    // exclusive or is -6 and the complement gives 5 back, from either side. Two Empty operands are
    // equal as 0 and give -1, an Integer and not the Boolean True, because Empty does not belong
    // to the Boolean class. Text that is not a number fails in conversion.
    runBinary(int(VarOpCode::Eqv),
              {
                  {"True Eqv True", kTrue, kTrue, u"Boolean:True"_s},
                  {"True Eqv False", kTrue, kFalse, u"Boolean:False"_s},
                  {"Boolean and other", kTrue, Variant(5), u"Integer:5"_s},
                  {"other and Boolean", Variant(5), kTrue, u"Integer:5"_s},
                  {"others", Variant(3), Variant(5), u"Integer:-7"_s},
                  {"Empty is other", kEmpty, kEmpty, u"Integer:-1"_s},
                  {"Null left", kNull, kTrue, u"Null"_s},
                  {"Null right", Variant(1), kNull, u"Null"_s},
                  {"Null both", kNull, kNull, u"Null"_s},
                  {"array", anArray(), kTrue, u"!EVariantInvalidOpError"_s},
                  {"text", Variant(u"x"), Variant(1), u"!EVariantTypeCastError"_s},
              });
}

// Implication: r = (not L) or R with a Null on the left as -1 and on the right as 0; the
// result kind follows the table of operand classes.
TEST_F(VariantTest, Implication)
{
    // With a Null operand, a zero result turns into Null, while a nonzero one is kept. Null Imp 5
    // is (not -1) or 5 = 5, but Null Imp 0 comes to 0 and so to Null. 5 Imp Null is (not 5) or 0 =
    // -6, and -1 Imp Null comes to 0, again Null. Without a Null, zero is an ordinary answer: True
    // Imp False is False. Two Booleans give a Boolean, but 5 Imp True is the Integer -1, and 5 Imp
    // 3 is -6 or 3 = -5.
    runBinary(int(VarOpCode::Imp), {
                                       {"True Imp False", kTrue, kFalse, u"Boolean:False"_s},
                                       {"False Imp False", kFalse, kFalse, u"Boolean:True"_s},
                                       {"True Imp True", kTrue, kTrue, u"Boolean:True"_s},
                                       {"True Imp Null", kTrue, kNull, u"Null"_s},
                                       {"False Imp Null", kFalse, kNull, u"Boolean:True"_s},
                                       {"Null Imp True", kNull, kTrue, u"Boolean:True"_s},
                                       {"Null Imp False", kNull, kFalse, u"Null"_s},
                                       {"Null Imp Null", kNull, kNull, u"Null"_s},
                                       {"Null Imp 5", kNull, Variant(5), u"Integer:5"_s},
                                       {"Null Imp 0", kNull, Variant(0), u"Null"_s},
                                       {"5 Imp Null", Variant(5), kNull, u"Integer:-6"_s},
                                       {"-1 Imp Null", Variant(-1), kNull, u"Null"_s},
                                       {"True Imp 5", kTrue, Variant(5), u"Integer:5"_s},
                                       {"5 Imp True", Variant(5), kTrue, u"Integer:-1"_s},
                                       {"5 Imp 3", Variant(5), Variant(3), u"Integer:-5"_s},
                                       {"array", kTrue, anArray(), u"!EVariantInvalidOpError"_s},
                                   });
}

// Concatenation: every operand other than Empty and Null as text, Empty and Null as "", and
// always a String; power: both operands as Double, a Double result.
TEST_F(VariantTest, ConcatenationAndPower)
{
    // Null does not spread here as it does in arithmetic: two Nulls join to an empty String. Two
    // numbers are also joined as text, so 1 and 2 give "12". An array fails as a type cast, since
    // it is the conversion to text that refuses it, and not as the invalid operation the
    // arithmetic tables expect.
    runBinary(int(VarOpCode::Concat),
              {
                  {"text and number", Variant(u"a"), Variant(1), u"String:a1"_s},
                  {"numbers", Variant(1), Variant(2), u"String:12"_s},
                  {"Null and text", kNull, Variant(u"x"), u"String:x"_s},
                  {"Null and Null", kNull, kNull, u"String:"_s},
                  {"Empty and Boolean", kEmpty, kTrue, u"String:True"_s},
                  {"real", Variant(1.5), Variant(u""), u"String:1.5"_s},
                  {"date", Variant::fromDate(36526), Variant(u"!"), u"String:1/1/2000!"_s},
                  {"array", anArray(), Variant(u"x"), u"!EVariantTypeCastError"_s},
              });
    // Null raises a cast error here, because it cannot become a Double, instead of passing through
    // as in the arithmetic operations. A negative base with a fractional exponent has no real
    // result, 0 to the power -1 is a division by zero, and 10^400 lies beyond the Double range;
    // each has to surface as its own exception and not as NaN or infinity.
    runBinary(int(VarOpCode::Power),
              {
                  {"2 ^ 10", Variant(2), Variant(10), u"Double:1024"_s},
                  {"square root", Variant::fromI2(4), Variant(0.5), u"Double:2"_s},
                  {"text", Variant(u"2"), Variant(3), u"Double:8"_s},
                  {"negative base, fraction", Variant(-8), Variant(1.0 / 3.0), u"!EInvalidOp"_s},
                  {"zero to a negative power", Variant(0), Variant(-1), u"!EZeroDivide"_s},
                  {"overflow", Variant(10), Variant(400), u"!EOverflow"_s},
                  {"Null", kNull, Variant(2), u"!EVariantTypeCastError"_s},
              });
    // Code 11 names no operation and must be refused, even though both operands are plain numbers.
    EXPECT_EQ(outcome([] { return varOp(Variant(1), Variant(1), 11); }),
              u"!EVariantInvalidOpError"_s);
}

// Negation keeps the kind where the result fits and widens where it does not; Boolean and Byte
// become Smallint, Word becomes Integer, LongWord Integer or Int64; text becomes Double.
TEST_F(VariantTest, Negation)
{
    // The smallest value of a signed kind has no positive counterpart in it, so Smallint -32768
    // becomes an Integer and ShortInt -128 a Smallint. Int64 and Currency have nothing wider to
    // move to and raise different errors: EIntOverflow and EVariantOverflowError. A LongWord's
    // result kind depends on its value: -5 fits an Integer, -3000000000 needs an Int64. A Date
    // stays a Date: day 0 is 12/30/1899, so the negative of day 1 is 12/29/1899.
    const UnaryCase cases[] = {
        {"Smallint", Variant::fromI2(5), u"Smallint:-5"_s},
        {"Smallint min", Variant::fromI2(-32768), u"Integer:32768"_s},
        {"Integer min", Variant(INT32_MIN), u"Int64:2147483648"_s},
        {"Byte", Variant::fromUI1(5), u"Smallint:-5"_s},
        {"True", kTrue, u"Smallint:1"_s},
        {"False", kFalse, u"Smallint:0"_s},
        {"Empty", kEmpty, u"Smallint:0"_s},
        {"Null", kNull, u"Null"_s},
        {"text", Variant(u"3"), u"Double:-3"_s},
        {"Currency", cy(1.5), u"Currency:-1.5"_s},
        {"Currency min", Variant::fromCurrency(INT64_MIN), u"!EVariantOverflowError"_s},
        {"Word", Variant::fromUI2(65535), u"Integer:-65535"_s},
        {"small LongWord", Variant::fromUI4(5), u"Integer:-5"_s},
        {"large LongWord", Variant::fromUI4(3000000000u), u"Int64:-3000000000"_s},
        {"Int64 min", Variant::fromI8(INT64_MIN), u"!EIntOverflow"_s},
        {"ShortInt min", Variant::fromI1(-128), u"Smallint:128"_s},
        {"Decimal", decimalOf(u"2.5"), u"Decimal:-2.5"_s},
        {"Date", Variant::fromDate(1), u"Date:12/29/1899"_s},
        {"Single", Variant::fromR4(2.5f), u"Single:-2.5"_s},
        {"array", anArray(), u"!EVariantInvalidOpError"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return varNeg(c.value); }), c.expected);
    }
}

// Not: bitwise on integers keeping the kind, logical on Booleans; reals, currency and dates are
// rounded first and give an Integer (Int64 when the result needs it).
TEST_F(VariantTest, Not)
{
    // Keeping the kind decides the value: Not of a Byte 0 is 255, of a Word 0 is 65535, of a
    // Smallint 0 is -1. Reals round to even before the complement, so 2.5 becomes 2 and then -3,
    // and Currency 1.5 also becomes 2 and then -3. The real 1e10 is accepted here and gives an
    // Int64, whereas integer division refuses it. Text is tried as a Boolean as well as a number:
    // "false" gives True, "7" gives -8.
    const UnaryCase cases[] = {
        {"True", kTrue, u"Boolean:False"_s},
        {"Smallint 0", Variant::fromI2(0), u"Smallint:-1"_s},
        {"Byte 0", Variant::fromUI1(0), u"Byte:255"_s},
        {"Word 0", Variant::fromUI2(0), u"Word:65535"_s},
        {"LongWord 0", Variant::fromUI4(0), u"LongWord:4294967295"_s},
        {"Integer 5", Variant(5), u"Integer:-6"_s},
        {"Double 2.5", Variant(2.5), u"Integer:-3"_s},
        {"Double big", Variant(1e10), u"Int64:-10000000001"_s},
        {"Currency", cy(1.5), u"Integer:-3"_s},
        {"Null", kNull, u"Null"_s},
        {"Empty", kEmpty, u"Smallint:-1"_s},
        {"text Boolean", Variant(u"false"), u"Boolean:True"_s},
        {"text number", Variant(u"7"), u"Integer:-8"_s},
        {"array", anArray(), u"!EVariantInvalidOpError"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return varNot(c.value); }), c.expected);
    }
}

// VarCmp: numbers by value across kinds, strings by code unit (or without case), a number sorts
// before a string, Empty is 0 or "", Null gives VARCMP_NULL.
TEST_F(VariantTest, Comparison)
{
    // Some rows fail if both sides are brought to the wrong common type. INT64_MAX and INT64_MAX -
    // 1 are the same number once converted to Double, so they must be compared as integers.
    // LongWord 4000000000 against -1 needs more than 32 bits: read as unsigned, -1 would be the
    // larger one. Decimal 0.1 + 0.2 equals 0.3 only if it stays Decimal. "a" is greater than "A"
    // because its code unit is 0x61 against 0x41, and a number sorts before text whatever the
    // digits say.
    const struct {
        const char* name;
        Variant left;
        Variant right;
        unsigned flags;
        int expected;
    } cases[] = {
        {"1 < 2", Variant(1), Variant(2), 0, VARCMP_LT},
        {"2 > 1", Variant(2), Variant::fromI2(1), 0, VARCMP_GT},
        {"Smallint = Double", Variant::fromI2(1), Variant(1.0), 0, VARCMP_EQ},
        {"strings", Variant(u"a"), Variant(u"b"), 0, VARCMP_LT},
        {"case counts", Variant(u"a"), Variant(u"A"), 0, VARCMP_GT},
        {"case ignored", Variant(u"a"), Variant(u"A"), NORM_IGNORECASE, VARCMP_EQ},
        {"number before text", Variant(5), Variant(u"4"), 0, VARCMP_LT},
        {"text after number", Variant(u"5"), Variant(4), 0, VARCMP_GT},
        {"Empty = 0", kEmpty, Variant(0), 0, VARCMP_EQ},
        {"Empty = \"\"", kEmpty, Variant(u""), 0, VARCMP_EQ},
        {"Empty < text", kEmpty, Variant(u"a"), 0, VARCMP_LT},
        {"Empty = Empty", kEmpty, kEmpty, 0, VARCMP_EQ},
        {"Null", kNull, Variant(1), 0, VARCMP_NULL},
        {"Null = Null", kNull, kNull, 0, VARCMP_NULL},
        {"True = -1", kTrue, Variant(-1), 0, VARCMP_EQ},
        {"Currency = Double", cy(1.5), Variant(1.5), 0, VARCMP_EQ},
        {"Decimal = Currency", decimalOf(u"0.1"), cy(0.1), 0, VARCMP_EQ},
        {"Decimal exact", decimalOf(u"0.3"), varAdd(decimalOf(u"0.1"), decimalOf(u"0.2")), 0,
         VARCMP_EQ},
        {"LongWord > -1", Variant::fromUI4(4000000000u), Variant(-1), 0, VARCMP_GT},
        {"Int64 exact", Variant::fromI8(INT64_MAX), Variant::fromI8(INT64_MAX - 1), 0, VARCMP_GT},
        {"Date = Double", Variant::fromDate(2.5), Variant(2.5), 0, VARCMP_EQ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is with the exact VARCMP constant, so returning merely some positive or
        // negative number would not do.
        EXPECT_EQ(varCmp(c.left, c.right, c.flags), c.expected);
    }
    // An array has no place in the order, and VARCMP_NULL is kept for Null, so the only answer
    // left is an exception.
    EXPECT_THROW(varCmp(anArray(), Variant(1)), EVariantInvalidOpError);
}

// The machine's comparison codes: Boolean results, Null from an ordering comparison with Null,
// objects equal only when they are the same object, same-object tests false for non-objects.
TEST_F(VariantTest, ComparisonCodes)
{
    // Two separate objects with the same default value, so that comparing by identity and
    // comparing by value give different answers.
    auto first = makeCom<TestObject>(Variant(1));
    auto second = makeCom<TestObject>(Variant(1));
    const Variant a = Variant::fromDispatch(first.get());
    // A second Variant around the same object: identity must come from the object and not from the
    // Variant that holds it.
    const Variant alsoA = Variant::fromDispatch(first.get());
    const Variant b = Variant::fromDispatch(second.get());
    // The pair a and b separates the two rules: Equal looks at identity and gives False, while
    // LessEqual reads the default members and finds 1 <= 1. With Empty on one side both SameObject
    // and DifferentObject are False, so one cannot be computed as the negation of the other.
    const struct {
        const char* name;
        Variant left;
        Variant right;
        VarCmpCode code;
        QString expected;
    } cases[] = {
        {"1 = Null", Variant(1), kNull, VarCmpCode::Equal, u"Null"_s},
        {"Null <> Null", kNull, kNull, VarCmpCode::NotEqual, u"Null"_s},
        {"1 < 2", Variant(1), Variant(2), VarCmpCode::Less, u"Boolean:True"_s},
        {"2 <= 2", Variant(2), Variant(2), VarCmpCode::LessEqual, u"Boolean:True"_s},
        {"a > b", Variant(u"a"), Variant(u"b"), VarCmpCode::Greater, u"Boolean:False"_s},
        {"a >= a", Variant(u"a"), Variant(u"a"), VarCmpCode::GreaterEqual, u"Boolean:True"_s},
        {"a <> b", Variant(u"a"), Variant(u"b"), VarCmpCode::NotEqual, u"Boolean:True"_s},
        {"same object =", a, alsoA, VarCmpCode::Equal, u"Boolean:True"_s},
        {"other object with same value =", a, b, VarCmpCode::Equal, u"Boolean:False"_s},
        {"objects by value <=", a, b, VarCmpCode::LessEqual, u"Boolean:True"_s},
        {"same object Is", a, alsoA, VarCmpCode::SameObject, u"Boolean:True"_s},
        {"different objects Is", a, b, VarCmpCode::SameObject, u"Boolean:False"_s},
        {"object Is Empty", a, kEmpty, VarCmpCode::SameObject, u"Boolean:False"_s},
        {"object IsNot Empty", a, kEmpty, VarCmpCode::DifferentObject, u"Boolean:False"_s},
        {"different objects IsNot", a, b, VarCmpCode::DifferentObject, u"Boolean:True"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return varCompare(c.left, c.right, int(c.code)); }), c.expected);
    }
    // The bool form has no third answer, so the Null that varCompare returns for this comparison
    // turns into false.
    EXPECT_FALSE(varCompareBool(Variant(1), kNull, int(VarCmpCode::Equal)));
    // The flags have to reach the string comparison underneath: without ignoring case, "A" and "a"
    // differ.
    EXPECT_TRUE(
        varCompareBool(Variant(u"A"), Variant(u"a"), int(VarCmpCode::Equal), NORM_IGNORECASE));
}

// Operations read through references and through an object's default member.
TEST_F(VariantTest, OperandsAreFollowed)
{
    // The left operand is a reference to a reference, so following just one level would reach ref
    // and not the number 40. A reference holds the address of its target, so both variables must
    // outlive the operands built from them. The right operand gives 2 through its default member.
    Variant target(40);
    Variant ref = Variant::byRef(&target);
    auto object = makeCom<TestObject>(Variant(2));
    EXPECT_EQ(
        outcome([&] { return varAdd(Variant::byRef(&ref), Variant::fromDispatch(object.get())); }),
        u"Integer:42"_s);
    // An object variant that holds no object has no default member to read; it must raise an error
    // and not count as 0 the way Empty does.
    EXPECT_EQ(outcome([&] { return varAdd(Variant::fromDispatch(nullptr), Variant(1)); }),
              u"!EVariantTypeCastError"_s);
}

// In-place concatenation gives the same text as the plain operation, and never shows through a
// copy taken in between (the copy shares the old text until the append).
TEST_F(VariantTest, ConcatenationInPlace)
{
    Variant s(u"a"_s);
    Variant snapshot;
    QString expected = u"a"_s;
    for (int i = 0; i < 100; ++i) {
        // The copy is taken before 50 is appended, so its text has to end with "49" after the
        // loop.
        if (i == 50)
            snapshot = s;
        // From here on the copy and s share one text, so this append must first give s a text of
        // its own.
        varOpInPlace(s, Variant(i), int(VarOpCode::Concat));
        // Built by ordinary QString appends, independent of the code under test, so a lost or
        // repeated piece anywhere in the hundred steps shows up.
        expected += QString::number(i);
    }
    EXPECT_EQ(s.bstr(), expected);
    // Had a later append written into the shared text, the copy would have changed along with s.
    EXPECT_TRUE(snapshot.bstr().endsWith(u"49"_s));

    Variant self(u"ab"_s);
    // Source and target are the same Variant, so the source text must still be readable once the
    // target starts to grow; releasing or overwriting it too early would spoil the second half.
    concatInPlace(self, self);
    EXPECT_EQ(self.bstr(), u"abab"_s);

    Variant added(u"x"_s);
    varOpInPlace(added, Variant(u"y"_s), int(VarOpCode::Add)); // + of two strings concatenates
    EXPECT_EQ(added.bstr(), u"xy"_s);
    // The target's kind may change in place: the Integer 1 plus the text "2" leaves a Double, so
    // the old storage cannot simply be written over with an Integer.
    Variant number(1);
    varOpInPlace(number, Variant(u"2"_s), int(VarOpCode::Add));
    EXPECT_EQ(outcome([&] { return number; }), u"Double:3"_s);
    Variant given(u"left"_s);
    // The left operand is handed over by move and the result assigned back to the same variable.
    // Afterwards the text must have a single owner, since a leftover share would force a copy at
    // the next in-place append.
    given = varOp(std::move(given), Variant(u"!"_s), int(VarOpCode::Concat));
    EXPECT_EQ(given.bstr(), u"left!"_s);
    EXPECT_TRUE(given.isBstrUnshared());

    Variant fromNull = Variant::null();
    // A Null target counts as "", so the append has to turn it into a String holding just "1" and
    // not leave it Null.
    concatInPlace(fromNull, Variant(1));
    EXPECT_EQ(fromNull.bstr(), u"1"_s);
}

// Every operation on every pair of kinds, with boundary values: a result, or one of the
// documented errors; never undefined behaviour (the sanitizers watch this test).
TEST_F(VariantTest, EveryOperationOnEveryPairOfKinds)
{
    // Has a numeric default member, so operations on the object have a value to work with.
    auto object = makeCom<TestObject>(Variant(3));
    // Picked for the edges: the smallest signed values meet -1, which breaks plain division and
    // negation; -0.5 rounds to 0 and so becomes a zero divisor in the integer operations; NaN and
    // 1e308 probe the real ones. The Decimals are the most negative value and the smallest
    // positive one. Text comes as a number, as a Boolean word and as neither, and the error value
    // and the array have no arithmetic meaning.
    const Variant values[] = {kEmpty,
                              kNull,
                              kTrue,
                              kFalse,
                              Variant::fromI2(INT16_MIN),
                              Variant(INT32_MIN),
                              Variant(INT32_MAX),
                              Variant(-1),
                              Variant(0),
                              Variant::fromI8(INT64_MIN),
                              Variant::fromI8(-1),
                              Variant::fromUI4(UINT32_MAX),
                              Variant::fromUI1(255),
                              Variant::fromI1(INT8_MIN),
                              Variant::fromUI2(65535),
                              Variant::fromR4(-2.5f),
                              Variant(1e308),
                              Variant(-0.5),
                              Variant(std::nan("")),
                              cy(-922337203685477.0),
                              Variant::fromCurrency(INT64_MIN),
                              Variant::fromDate(-657434),
                              Variant(u"12"),
                              Variant(u"x"),
                              Variant(u"True"),
                              decimalOf(u"-79228162514264337593543950335"),
                              decimalOf(u"0.0000000000000000000000000001"),
                              Variant::fromDispatch(object.get()),
                              Variant::fromError(5),
                              anArray()};
    // The operation codes followed by the machine's codes 20 to 23. With 30 values on each side
    // this makes 30 x 30 x 15 = 13500 calls.
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 22, 23};
    int results = 0;
    for (const Variant& left : values) {
        for (const Variant& right : values) {
            for (int code : codes) {
                // Each call has its own try, so one refusal does not end the sweep. Only the
                // variant, real and integer error families are accepted; an exception of another
                // type leaves the test body and fails it.
                try {
                    varOp(left, right, code);
                    // Reached only when no exception was thrown, so this counts the operations
                    // that produced a value.
                    ++results;
                } catch (const EVariantError&) {
                } catch (const EMathError&) {
                } catch (const EIntError&) {
                }
            }
            // Comparing computes no new number, so just the variant errors are allowed; a real or
            // integer error here would fail the test.
            try {
                varCmp(left, right);
            } catch (const EVariantError&) {
            }
        }
        // The unary operations depend on one operand, so they run once for each left value,
        // outside the inner loop. Integer overflow is allowed because INT64_MIN has no negative in
        // its kind; real-number errors are not.
        try {
            varNeg(left);
            varNot(left);
        } catch (const EVariantError&) {
        } catch (const EIntError&) {
        }
    }
    // The catches above would also accept an implementation that refused everything. This floor
    // demands that more than a third of the 13500 calls yield a value.
    EXPECT_GT(results, 5000);
}
