// The generic variant operations: arithmetic, logic, concatenation, power and comparison.
#include "VarOps.h"

#include "VarConv.h"
#include "VarConv_p.h"
#include "VarDecimal.h"
#include "VarDate.h"
#include "VarErrors.h"

#include <cfloat>
#include <cmath>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void invalidOp()
{
    raiseVarError(VarErrorId::InvalidOp);
}
// A result outside its kind's range that no wider kind takes: Currency, Decimal, Date.
[[noreturn]] void overflow()
{
    raiseVarError(VarErrorId::Overflow);
}
// An Int64 result that does not fit 64 bits (narrower integers widen instead).
[[noreturn]] void intOverflow()
{
    raiseIntOverflow();
}

// An operand ready for an operation: references followed, typed storage loaded, objects read
// through their default member. Holds a copy only when it had to make one.
class Plain {
public:
    explicit Plain(const Variant& AValue)
    {
        const Variant& v = AValue.deref();
        if (v.vt() == VT_DISPATCH || v.isByRef()) {
            m_holder = conv::plainValue(v);
            m_value = &m_holder;
        } else {
            m_value = &v;
        }
    }
    Plain(const Plain&) = delete; // m_value may point into m_holder
    Plain& operator=(const Plain&) = delete;

    const Variant& operator*() const noexcept { return *m_value; }
    const Variant* operator->() const noexcept { return m_value; }

private:
    Variant m_holder;
    const Variant* m_value;
};

// ALeft followed by ARight, refused as out of memory past the longest string a value may hold.
QString joined(const QString& ALeft, const QString& ARight)
{
    checkTextLength(int64_t(ALeft.size()) + ARight.size());
    return ALeft + ARight;
}

// How precise an operand's kind is; the result of an arithmetic operation takes the larger.
enum class Rank { Empty, Byte, Smallint, Integer, Int64, Single, Double, Currency, Date, Decimal };

bool isIntegral(Rank ARank)
{
    return ARank <= Rank::Int64;
}

Rank rankOf(const Variant& AValue)
{
    switch (AValue.vt()) {
    case VT_EMPTY:
        return Rank::Empty;
    case VT_UI1:
        return Rank::Byte;
    case VT_I1:
    case VT_I2:
    case VT_BOOL:
        return Rank::Smallint;
    case VT_UI2:
    case VT_I4:
        return Rank::Integer;
    case VT_UI4:
    case VT_I8:
        return Rank::Int64;
    case VT_R4:
        return Rank::Single;
    case VT_R8:
    case VT_BSTR:
        return Rank::Double; // text takes part as a number
    case VT_CY:
        return Rank::Currency;
    case VT_DATE:
        return Rank::Date;
    case VT_DECIMAL:
        return Rank::Decimal;
    default:
        invalidOp();
    }
}

// The exact value of an operand of integral rank.
int64_t intValue(const Variant& AValue)
{
    return AValue.integral();
}

// Raises for operands that take no part in operations; Null passes.
void checkOperand(const Variant& AValue)
{
    if (AValue.vt() != VT_NULL)
        rankOf(AValue);
}

// Checks both operands and tells whether either is Null (most operations then give Null).
bool eitherNull(const Plain& A, const Plain& B)
{
    checkOperand(*A);
    checkOperand(*B);
    return A->isNull() || B->isNull();
}

// An integer result in the operation's kind, moving to the next wider kind while it does not
// fit: Byte -> Smallint -> Integer -> Int64 (OLE Automation's rule where 64-bit integers exist;
// a Double would lose digits past 2^53 and make a following mod or div overflow).
Variant fitInteger(int64_t AValue, Rank ARank)
{
    switch (ARank) {
    case Rank::Empty:
    case Rank::Byte:
        if (AValue >= 0 && AValue <= UINT8_MAX)
            return Variant::fromUI1(uint8_t(AValue));
        [[fallthrough]];
    case Rank::Smallint:
        if (AValue >= INT16_MIN && AValue <= INT16_MAX)
            return Variant::fromI2(int16_t(AValue));
        [[fallthrough]];
    case Rank::Integer:
        if (AValue >= INT32_MIN && AValue <= INT32_MAX)
            return Variant::fromI4(int32_t(AValue));
        return Variant::fromI8(AValue);
    default:
        return Variant::fromI8(AValue);
    }
}

Variant realResult(double AValue, bool ASingle)
{
    if (ASingle && std::fabs(AValue) <= double(FLT_MAX))
        return Variant::fromR4(float(AValue));
    return Variant::fromR8(AValue);
}

enum class Arith { Add, Sub, Mul };

double applyReal(Arith AOp, double A, double B)
{
    switch (AOp) {
    case Arith::Add:
        return A + B;
    case Arith::Sub:
        return A - B;
    case Arith::Mul:
        return A * B;
    }
    return 0.0;
}

__extension__ typedef __int128 Int128; // exact currency products; GCC and Clang have it

int64_t currencyProduct(int64_t A, int64_t B)
{
    // Both scaled by 10000: the product is scaled twice; divide once, half to even.
    const Int128 p = Int128(A) * B;
    Int128 q = p / 10000;
    const Int128 r = p % 10000;
    const Int128 absR = r < 0 ? -r : r;
    if (absR > 5000 || (absR == 5000 && (q & 1)))
        q += r < 0 ? -1 : 1;
    if (q > INT64_MAX || q < INT64_MIN)
        overflow();
    return int64_t(q);
}

Variant arithmetic(Arith AOp, const Variant& ALeft, const Variant& ARight)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    if (eitherNull(a, b))
        return Variant::null();
    if (AOp == Arith::Add && a->vt() == VT_BSTR && b->vt() == VT_BSTR)
        return Variant(joined(a->bstr(), b->bstr()));

    const Rank ra = rankOf(*a);
    const Rank rb = rankOf(*b);
    Rank rank = std::max(ra, rb);
    if (rank == Rank::Empty)
        rank = Rank::Smallint; // Empty + Empty is the Smallint 0
    // Single with Integer or Int64 loses digits: VB gives Double.
    if (rank == Rank::Single &&
        (ra == Rank::Integer || ra == Rank::Int64 || rb == Rank::Integer || rb == Rank::Int64))
        rank = Rank::Double;
    if (rank == Rank::Date &&
        (AOp == Arith::Mul || (AOp == Arith::Sub && ra == Rank::Date && rb == Rank::Date)))
        rank = Rank::Double;

    switch (rank) {
    case Rank::Empty:
    case Rank::Byte:
    case Rank::Smallint:
    case Rank::Integer:
    case Rank::Int64: {
        const int64_t x = intValue(*a);
        const int64_t y = intValue(*b);
        int64_t z = 0;
        const bool overflowed = AOp == Arith::Add   ? __builtin_add_overflow(x, y, &z)
                                : AOp == Arith::Sub ? __builtin_sub_overflow(x, y, &z)
                                                    : __builtin_mul_overflow(x, y, &z);
        if (overflowed)
            intOverflow(); // only Int64 operands get here: narrower ones cannot overflow 64 bits
        return fitInteger(z, rank);
    }
    case Rank::Single:
    case Rank::Double: {
        const double x = varToR8(*a);
        const double y = varToR8(*b);
        return realResult(checkedReal(applyReal(AOp, x, y), x, y), rank == Rank::Single);
    }
    case Rank::Currency: {
        int64_t z = 0;
        if (AOp == Arith::Mul) {
            if (a->vt() == VT_CY && b->vt() == VT_CY)
                return Variant::fromCurrency(currencyProduct(a->cy(), b->cy()));
            const Variant& money = a->vt() == VT_CY ? *a : *b;
            const Variant& factor = a->vt() == VT_CY ? *b : *a;
            if (isIntegral(rankOf(factor))) {
                if (__builtin_mul_overflow(money.cy(), intValue(factor), &z))
                    overflow();
                return Variant::fromCurrency(z);
            }
            return Variant::fromCurrency(
                varToCurrency(Variant(double(money.cy()) / 10000.0 * varToR8(factor))));
        }
        const int64_t x = varToCurrency(*a);
        const int64_t y = varToCurrency(*b);
        if (AOp == Arith::Add ? __builtin_add_overflow(x, y, &z) : __builtin_sub_overflow(x, y, &z))
            overflow();
        return Variant::fromCurrency(z);
    }
    case Rank::Date: {
        const double x = varToR8(*a);
        const double y = varToR8(*b);
        const double z = checkedReal(applyReal(AOp, x, y), x, y);
        if (!(z >= kMinDate && z <= kMaxDate))
            overflow();
        return Variant::fromDate(z);
    }
    case Rank::Decimal: {
        const Decimal x = varToDecimal(*a);
        const Decimal y = varToDecimal(*b);
        return Variant::fromDecimal(AOp == Arith::Add   ? dec::add(x, y)
                                    : AOp == Arith::Sub ? dec::subtract(x, y)
                                                        : dec::multiply(x, y));
    }
    }
    Q_UNREACHABLE();
    return {};
}

// The kind of an integer division, remainder or bitwise result.
Rank integerRank(Rank ra, Rank rb)
{
    const Rank top = std::max(ra, rb);
    if (top == Rank::Int64)
        return Rank::Int64;
    if (top > Rank::Int64)
        return Rank::Integer; // reals, currency, dates, decimals and text are rounded to Integer
    if (top <= Rank::Byte)
        return ra == Rank::Empty && rb == Rank::Empty ? Rank::Smallint : Rank::Byte;
    return top;
}

int64_t integerOperand(const Variant& AValue, Rank ARank)
{
    return ARank == Rank::Int64 ? varToI8(AValue) : varToI4(AValue);
}

Variant integerDivision(const Variant& ALeft, const Variant& ARight, bool ARemainder)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    if (eitherNull(a, b))
        return Variant::null();
    const Rank rank = integerRank(rankOf(*a), rankOf(*b));
    const int64_t x = integerOperand(*a, rank);
    const int64_t y = integerOperand(*b, rank);
    if (y == 0)
        raiseDivByZero();
    if (ARemainder)
        return fitInteger(y == -1 ? 0 : x % y, rank);
    // Narrower operands were read as 32-bit values, so only an Int64 quotient can overflow.
    if (x == INT64_MIN && y == -1)
        intOverflow();
    return fitInteger(x / y, rank);
}

// A Boolean-like operand of And/Or/Xor: a Boolean, or text reading "True"/"False".
bool isLogical(const Variant& AValue)
{
    if (AValue.vt() == VT_BOOL)
        return true;
    if (AValue.vt() != VT_BSTR)
        return false;
    const QString text = AValue.bstr().trimmed();
    return text.compare(u"True"_s, Qt::CaseInsensitive) == 0 ||
           text.compare(u"False"_s, Qt::CaseInsensitive) == 0;
}

Rank bitwiseRank(const Variant& AValue)
{
    if (isLogical(AValue))
        return Rank::Smallint;
    return rankOf(AValue);
}

int64_t bitwiseOperand(const Variant& AValue, Rank ARank)
{
    if (isLogical(AValue))
        return varToBool(AValue) ? -1 : 0;
    return integerOperand(AValue, ARank);
}

Variant bitwiseResult(int64_t AValue, Rank ARank)
{
    switch (ARank) {
    case Rank::Byte:
        return Variant::fromUI1(uint8_t(AValue));
    case Rank::Empty:
    case Rank::Smallint:
        return Variant::fromI2(int16_t(AValue));
    case Rank::Int64:
        return Variant::fromI8(AValue);
    default:
        return Variant::fromI4(int32_t(AValue));
    }
}

enum class Logic { And, Or, Xor };

Variant logical(Logic AOp, const Variant& ALeft, const Variant& ARight)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    if (eitherNull(a, b)) {
        if (AOp == Logic::Xor || (a->isNull() && b->isNull()))
            return Variant::null();
        // The other operand decides when it fixes the result on its own: False And x, True Or x.
        const Variant& other = a->isNull() ? *b : *a;
        const Rank rank = integerRank(bitwiseRank(other), Rank::Empty);
        const int64_t value = bitwiseOperand(other, rank);
        const bool decides =
            AOp == Logic::And ? value == 0 : value == -1 || (rank == Rank::Byte && value == 0xFF);
        if (!decides)
            return Variant::null();
        return isLogical(other) ? Variant(value != 0) : bitwiseResult(value, rank);
    }
    if (isLogical(*a) && isLogical(*b)) {
        const bool x = varToBool(*a);
        const bool y = varToBool(*b);
        return Variant(AOp == Logic::And ? (x && y) : AOp == Logic::Or ? (x || y) : (x != y));
    }
    const Rank rank = integerRank(bitwiseRank(*a), bitwiseRank(*b));
    const int64_t x = bitwiseOperand(*a, rank);
    const int64_t y = bitwiseOperand(*b, rank);
    return bitwiseResult(AOp == Logic::And ? (x & y) : AOp == Logic::Or ? (x | y) : (x ^ y), rank);
}

Variant shift(const Variant& ALeft, const Variant& ARight, bool ALeftShift)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    if (eitherNull(a, b))
        return Variant::null();
    if (std::max(rankOf(*a), rankOf(*b)) == Rank::Int64) {
        const uint64_t x = uint64_t(varToI8(*a));
        const unsigned n = unsigned(varToI8(*b)) & 63u;
        return Variant::fromI8(int64_t(ALeftShift ? x << n : x >> n));
    }
    const uint32_t x = uint32_t(varToI4(*a));
    const unsigned n = unsigned(varToI4(*b)) & 31u;
    return Variant::fromI4(int32_t(ALeftShift ? x << n : x >> n));
}

// The operand classes of equivalence and implication.
enum class LogicClass { Null, Boolean, Other };

LogicClass logicClassOf(const Variant& AValue)
{
    if (AValue.vt() > VT_I8)
        invalidOp();
    return AValue.isNull()          ? LogicClass::Null
           : AValue.vt() == VT_BOOL ? LogicClass::Boolean
                                    : LogicClass::Other;
}

QString concatText(const Variant& AValue)
{
    const Plain v(AValue);
    return v->vt() > VT_NULL ? varToStr(*v) : QString();
}

int compareNumbers(const Variant& A, const Variant& B)
{
    const Rank ra = rankOf(A);
    const Rank rb = rankOf(B);
    if (isIntegral(ra) && isIntegral(rb)) {
        const int64_t x = intValue(A);
        const int64_t y = intValue(B);
        return x < y ? VARCMP_LT : x == y ? VARCMP_EQ : VARCMP_GT;
    }
    const bool exactKinds = (ra == Rank::Currency || ra == Rank::Decimal || isIntegral(ra)) &&
                            (rb == Rank::Currency || rb == Rank::Decimal || isIntegral(rb));
    if (exactKinds) {
        const int c = dec::compare(varToDecimal(A), varToDecimal(B));
        return c < 0 ? VARCMP_LT : c == 0 ? VARCMP_EQ : VARCMP_GT;
    }
    const double x = varToR8(A);
    const double y = varToR8(B);
    return x < y ? VARCMP_LT : x == y ? VARCMP_EQ : VARCMP_GT;
}

bool isObject(const Variant& AValue)
{
    return AValue.vt() == VT_DISPATCH || AValue.vt() == VT_UNKNOWN;
}

// The identity of an object operand: its IUnknown pointer would be COM's rule, but our objects
// expose one interface pointer each, so the pointer held is the identity.
const void* objectIdentity(const Variant& AValue)
{
    return AValue.vt() == VT_DISPATCH ? static_cast<const void*>(AValue.dispatch())
                                      : static_cast<const void*>(AValue.unknown());
}

} // namespace

double checkedReal(double AResult, double ALeft, double ARight)
{
    if (std::isfinite(AResult)) [[likely]]
        return AResult;
    if (std::isnan(AResult)) {
        if (!std::isnan(ALeft) && !std::isnan(ARight))
            raiseInvalidFloatOp();
    } else if (std::isfinite(ALeft) && std::isfinite(ARight)) {
        raiseFloatOverflow();
    }
    return AResult;
}

Variant varAdd(const Variant& ALeft, const Variant& ARight)
{
    return arithmetic(Arith::Add, ALeft, ARight);
}
Variant varSub(const Variant& ALeft, const Variant& ARight)
{
    return arithmetic(Arith::Sub, ALeft, ARight);
}
Variant varMul(const Variant& ALeft, const Variant& ARight)
{
    return arithmetic(Arith::Mul, ALeft, ARight);
}

Variant varDiv(const Variant& ALeft, const Variant& ARight)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    if (eitherNull(a, b))
        return Variant::null();
    const Rank ra = rankOf(*a);
    const Rank rb = rankOf(*b);
    if (ra == Rank::Decimal || rb == Rank::Decimal)
        return Variant::fromDecimal(dec::divide(varToDecimal(*a), varToDecimal(*b)));
    const double x = varToR8(*a);
    const double y = varToR8(*b);
    if (y == 0.0 && !std::isnan(x)) {
        if (x == 0.0)
            raiseInvalidFloatOp(); // 0 / 0 (and Empty / Empty) has no value
        raiseZeroDivide();
    }
    const bool single = (ra == Rank::Single || rb == Rank::Single) && ra <= Rank::Single &&
                        rb <= Rank::Single && ra != Rank::Integer && ra != Rank::Int64 &&
                        rb != Rank::Integer && rb != Rank::Int64;
    return realResult(checkedReal(x / y, x, y), single);
}

Variant varIdiv(const Variant& ALeft, const Variant& ARight)
{
    return integerDivision(ALeft, ARight, false);
}
Variant varMod(const Variant& ALeft, const Variant& ARight)
{
    return integerDivision(ALeft, ARight, true);
}
Variant varShl(const Variant& ALeft, const Variant& ARight)
{
    return shift(ALeft, ARight, true);
}
Variant varShr(const Variant& ALeft, const Variant& ARight)
{
    return shift(ALeft, ARight, false);
}
Variant varAnd(const Variant& ALeft, const Variant& ARight)
{
    return logical(Logic::And, ALeft, ARight);
}
Variant varOr(const Variant& ALeft, const Variant& ARight)
{
    return logical(Logic::Or, ALeft, ARight);
}
Variant varXor(const Variant& ALeft, const Variant& ARight)
{
    return logical(Logic::Xor, ALeft, ARight);
}

// | Eqv           | right Null | right Boolean          | right other          |
// | left Null     | Null       | Null                   | Null                 |
// | left Boolean  | Null       | Boolean: L = R         | Integer: not (L xor R) |
// | left other    | Null       | Integer: not (L xor R) | Integer: not (L xor R) |
Variant varEqv(const Variant& ALeft, const Variant& ARight)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    const LogicClass ca = logicClassOf(*a);
    const LogicClass cb = logicClassOf(*b);
    if (ca == LogicClass::Null || cb == LogicClass::Null)
        return Variant::null();
    if (ca == LogicClass::Boolean && cb == LogicClass::Boolean)
        return Variant(a->boolean() == b->boolean());
    return Variant(int32_t(~(varToI4(*a) ^ varToI4(*b))));
}

// r = (not L) or R, Null counting as -1 on the left and 0 on the right.
// | Imp           | right Null                 | right Boolean               | right other | | left
// Null     | Null if r = 0, else Int r  | Null if r = 0, else True    | Null if r = 0, else Int r |
// | left Boolean  | Null if r = 0, else True   | Boolean: r <> 0             | Integer r | | left
// other    | Null if r = 0, else Int r  | Integer r                   | Integer r |
Variant varImp(const Variant& ALeft, const Variant& ARight)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    const LogicClass ca = logicClassOf(*a);
    const LogicClass cb = logicClassOf(*b);
    const int32_t l = ca == LogicClass::Null ? -1 : varToI4(*a);
    const int32_t r0 = cb == LogicClass::Null ? 0 : varToI4(*b);
    const int32_t r = ~l | r0;
    const bool anyNull = ca == LogicClass::Null || cb == LogicClass::Null;
    if (anyNull) {
        if (r == 0)
            return Variant::null();
        const bool booleanResult = (ca == LogicClass::Null && cb == LogicClass::Boolean) ||
                                   (ca == LogicClass::Boolean && cb == LogicClass::Null);
        return booleanResult ? Variant(true) : Variant(r);
    }
    if (ca == LogicClass::Boolean && cb == LogicClass::Boolean)
        return Variant(r != 0);
    return Variant(r);
}

Variant varPow(const Variant& ALeft, const Variant& ARight)
{
    const double x = varToR8(ALeft);
    const double y = varToR8(ARight);
    const double z = std::pow(x, y);
    if (std::isinf(z) && x == 0.0)
        raiseZeroDivide(); // 0 to a negative power
    // A negative base with a fractional exponent is NaN: an invalid operation.
    return Variant(checkedReal(z, x, y));
}

Variant varCat(const Variant& ALeft, const Variant& ARight)
{
    return Variant(joined(concatText(ALeft), concatText(ARight)));
}

Variant varNeg(const Variant& AValue)
{
    const Plain p(AValue);
    const Variant& v = *p;
    switch (v.vt()) {
    case VT_NULL:
        return Variant::null();
    case VT_EMPTY:
        return Variant::fromI2(0);
    case VT_BOOL:
        return Variant::fromI2(int16_t(-v.boolVal()));
    case VT_UI1:
        return Variant::fromI2(int16_t(-int(v.ui1())));
    case VT_I1:
        return v.i1() == INT8_MIN ? Variant::fromI2(128) : Variant::fromI1(int8_t(-v.i1()));
    case VT_I2:
        return v.i2() == INT16_MIN ? Variant::fromI4(32768) : Variant::fromI2(int16_t(-v.i2()));
    case VT_UI2:
        return Variant::fromI4(-int32_t(v.ui2()));
    case VT_I4:
        return v.i4() == INT32_MIN ? Variant::fromI8(2147483648LL) : Variant::fromI4(-v.i4());
    case VT_UI4:
        return v.ui4() < 0x80000000u ? Variant::fromI4(-int32_t(v.ui4()))
                                     : Variant::fromI8(-int64_t(v.ui4()));
    case VT_I8:
        if (v.i8() == INT64_MIN)
            intOverflow();
        return Variant::fromI8(-v.i8());
    case VT_R4:
        return Variant::fromR4(-v.r4());
    case VT_R8:
        return Variant::fromR8(-v.r8());
    case VT_CY:
        if (v.cy() == INT64_MIN)
            overflow();
        return Variant::fromCurrency(-v.cy());
    case VT_DATE:
        return Variant::fromDate(-v.date());
    case VT_DECIMAL:
        return Variant::fromDecimal(dec::negate(v.decimal()));
    case VT_BSTR:
        return Variant::fromR8(-varToR8(v));
    default:
        invalidOp();
    }
}

Variant varNot(const Variant& AValue)
{
    const Plain p(AValue);
    const Variant& v = *p;
    switch (v.vt()) {
    case VT_NULL:
        return Variant::null();
    case VT_EMPTY:
        return Variant::fromI2(-1);
    case VT_BOOL:
        return Variant(!v.boolean());
    case VT_I1:
        return Variant::fromI1(int8_t(~v.i1()));
    case VT_UI1:
        return Variant::fromUI1(uint8_t(~v.ui1()));
    case VT_I2:
        return Variant::fromI2(int16_t(~v.i2()));
    case VT_UI2:
        return Variant::fromUI2(uint16_t(~v.ui2()));
    case VT_I4:
        return Variant::fromI4(~v.i4());
    case VT_UI4:
        return Variant::fromUI4(~v.ui4());
    case VT_I8:
        return Variant::fromI8(~v.i8());
    case VT_BSTR:
        if (isLogical(v))
            return Variant(!varToBool(v));
        [[fallthrough]];
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL: {
        // Rounded to an integer first; Integer when the result fits 32 bits, else Int64.
        const int64_t n = ~varToI8(v);
        if (n >= INT32_MIN && n <= INT32_MAX)
            return Variant::fromI4(int32_t(n));
        return Variant::fromI8(n);
    }
    default:
        invalidOp();
    }
}

Variant varOp(const Variant& ALeft, const Variant& ARight, int ACode)
{
    switch (VarOpCode(ACode)) {
    case VarOpCode::Add:
        return varAdd(ALeft, ARight);
    case VarOpCode::Subtract:
        return varSub(ALeft, ARight);
    case VarOpCode::Multiply:
        return varMul(ALeft, ARight);
    case VarOpCode::Divide:
        return varDiv(ALeft, ARight);
    case VarOpCode::IntDivide:
        return varIdiv(ALeft, ARight);
    case VarOpCode::Modulus:
        return varMod(ALeft, ARight);
    case VarOpCode::ShiftLeft:
        return varShl(ALeft, ARight);
    case VarOpCode::ShiftRight:
        return varShr(ALeft, ARight);
    case VarOpCode::And:
        return varAnd(ALeft, ARight);
    case VarOpCode::Or:
        return varOr(ALeft, ARight);
    case VarOpCode::Xor:
        return varXor(ALeft, ARight);
    case VarOpCode::Concat:
        return varCat(ALeft, ARight);
    case VarOpCode::Power:
        return varPow(ALeft, ARight);
    case VarOpCode::Eqv:
        return varEqv(ALeft, ARight);
    case VarOpCode::Imp:
        return varImp(ALeft, ARight);
    }
    invalidOp();
}

void concatInPlace(Variant& ALeft, const Variant& ARight)
{
    // The right text first: it may be the left cell itself (s := s + s).
    const QString right = concatText(ARight);
    if (ALeft.vt() == VT_BSTR) {
        if (!right.isEmpty()) {
            checkTextLength(int64_t(ALeft.bstr().size()) + right.size());
            ALeft.mutableBstr().append(right);
        }
        return;
    }
    ALeft = Variant(joined(concatText(ALeft), right));
}

void varOpInPlace(Variant& ALeft, const Variant& ARight, int ACode)
{
    if (ALeft.vt() == VT_BSTR) {
        if (ACode == int(VarOpCode::Concat)) {
            concatInPlace(ALeft, ARight);
            return;
        }
        if (ACode == int(VarOpCode::Add) && ARight.deref().vt() == VT_BSTR) {
            concatInPlace(ALeft, ARight);
            return;
        }
    }
    ALeft = varOp(ALeft, ARight, ACode);
}

Variant varOp(Variant&& ALeft, const Variant& ARight, int ACode)
{
    Variant left(std::move(ALeft));
    varOpInPlace(left, ARight, ACode);
    return left;
}

int varCmp(const Variant& ALeft, const Variant& ARight, unsigned AFlags)
{
    const Plain a(ALeft);
    const Plain b(ARight);
    if (a->isNull() || b->isNull()) {
        checkOperand(*a);
        checkOperand(*b);
        return VARCMP_NULL;
    }
    if (a->vt() == VT_ERROR && b->vt() == VT_ERROR)
        return a->scode() < b->scode()    ? VARCMP_LT
               : a->scode() == b->scode() ? VARCMP_EQ
                                          : VARCMP_GT;
    checkOperand(*a);
    checkOperand(*b);
    const bool textA = a->vt() == VT_BSTR;
    const bool textB = b->vt() == VT_BSTR;
    if (textA || textB) {
        if ((textA || a->isEmpty()) && (textB || b->isEmpty())) {
            const QString& x = textA ? a->bstr() : QString();
            const QString& y = textB ? b->bstr() : QString();
            const int c =
                x.compare(y, (AFlags & NORM_IGNORECASE) ? Qt::CaseInsensitive : Qt::CaseSensitive);
            return c < 0 ? VARCMP_LT : c == 0 ? VARCMP_EQ : VARCMP_GT;
        }
        return textA ? VARCMP_GT : VARCMP_LT; // a number sorts before any text
    }
    return compareNumbers(*a, *b);
}

Variant varCompare(const Variant& ALeft, const Variant& ARight, int ACode, unsigned AFlags)
{
    const VarCmpCode code = VarCmpCode(ACode);
    const Variant& a = ALeft.deref();
    const Variant& b = ARight.deref();
    if (code == VarCmpCode::SameObject || code == VarCmpCode::DifferentObject) {
        if (!isObject(a) || !isObject(b))
            return Variant(false);
        const bool same = objectIdentity(a) == objectIdentity(b);
        return Variant(code == VarCmpCode::SameObject ? same : !same);
    }
    if ((code == VarCmpCode::Equal || code == VarCmpCode::NotEqual) && a.vt() == VT_DISPATCH &&
        b.vt() == VT_DISPATCH) {
        const bool same = a.dispatch() == b.dispatch();
        return Variant(code == VarCmpCode::Equal ? same : !same);
    }
    const int c = varCmp(a, b, AFlags);
    if (c == VARCMP_NULL)
        return Variant::null();
    switch (code) {
    case VarCmpCode::Equal:
        return Variant(c == VARCMP_EQ);
    case VarCmpCode::NotEqual:
        return Variant(c != VARCMP_EQ);
    case VarCmpCode::Less:
        return Variant(c == VARCMP_LT);
    case VarCmpCode::LessEqual:
        return Variant(c != VARCMP_GT);
    case VarCmpCode::Greater:
        return Variant(c == VARCMP_GT);
    case VarCmpCode::GreaterEqual:
        return Variant(c != VARCMP_LT);
    default:
        invalidOp();
    }
}

bool varCompareBool(const Variant& ALeft, const Variant& ARight, int ACode, unsigned AFlags)
{
    const Variant result = varCompare(ALeft, ARight, ACode, AFlags);
    return result.vt() == VT_BOOL && result.boolean();
}

} // namespace qzv
