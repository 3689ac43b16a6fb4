// The machine's operators: operand classes and their integer and real cases, sets, the
// string, power, equivalence and implication rules. What remains goes to the variant layer's
// generic operations with OLE Automation semantics.
#include "QZVSctVM_p.h"

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/VarOps.h>

#include <cmath>
#include <cstdint>

namespace qzv {

namespace {

// Binary and Compare pick their path by the pair of classes. Two SmallInt operands work in 32
// bits, a WideInt with any integer in 64 bits, a Real with any number as double; a pair with Other
// in it goes to the variant layer.
enum class OperandClass { SmallInt, WideInt, Real, Other };

OperandClass classOf(const Variant& AValue)
{
    switch (AValue.vt()) {
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
        return OperandClass::SmallInt;
    // An unsigned 32-bit value may not fit an Int32, so it needs 64-bit arithmetic. VT_UI2 takes
    // the same path, so 3 as VT_UI2 plus 4 as VT_I4 gives an Int64 7.
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
        return OperandClass::WideInt;
    case VT_R4:
    case VT_R8:
        return OperandClass::Real;
    // Strings, dates, currency, Null, Empty, arrays and objects end here, so their conversion
    // rules stay with the variant layer.
    default:
        return OperandClass::Other;
    }
}

// The value of an integer operand (small or wide); a Boolean counts as its 16-bit value.
std::int64_t intOf(const Variant& AValue)
{
    return AValue.integral();
}

// Meant for numeric classes only; callers rule out Other first. An Int64 beyond 2^53 may lose its
// low bits here.
double realOf(const Variant& AValue)
{
    switch (AValue.vt()) {
    case VT_R4:
        return AValue.r4();
    case VT_R8:
        return AValue.r8();
    default:
        return double(intOf(AValue));
    }
}

// An operand with references followed and typed by-reference storage loaded.
struct Operand {
    Variant copy;
    // Points either at the caller's variant or into this object's own copy, so an Operand must
    // stay where it was built and must not outlive the variant. In the first case, writing to that
    // variant changes what is seen here.
    const Variant* value;
    explicit Operand(const Variant& AValue)
    {
        const Variant& target = AValue.deref();
        if (target.isByRef()) {
            copy = target.valueCopy();
            value = &copy;
        } else {
            value = &target;
        }
    }
    const Variant& operator*() const { return *value; }
    const Variant* operator->() const { return value; }
};

// Operator codes of the variant layer's generic operations.
int opCode(TQZVInstrCode ACode)
{
    // The numbers are a contract with varOp: changing one selects another operation there.
    switch (ACode) {
    case icPlus:
        return 0;
    case icMinus:
        return 1;
    case icMultiply:
        return 2;
    case icDivide:
        return 3;
    case icIntDiv:
        return 4;
    case icMod:
        return 5;
    case icShl:
        return 6;
    case icShr:
        return 7;
    case icAnd:
        return 8;
    case icOr:
        return 9;
    case icXor:
        return 10;
    case icStrConcat:
        return 20;
    case icPower:
        return 21;
    case icEqv:
        return 22;
    case icImp:
        return 23;
    default:
        // Reaching this is undefined behaviour, so a new binary instruction needs either a code
        // above or its own branch in Binary before varOp is called.
        Q_UNREACHABLE();
    }
    return -1;
}

// Integer arithmetic of one width; false when the machine leaves the case to the generic
// operation (a result that does not fit: an Integer one becomes an Int64 there, an Int64 one
// raises the overflow error; real division).
template <class T> bool intBinary(TQZVInstrCode ACode, T x, T y, T& AOut)
{
    using U = std::make_unsigned_t<T>;
    constexpr int bits = int(sizeof(T) * 8);
    switch (ACode) {
    case icPlus:
        return !__builtin_add_overflow(x, y, &AOut);
    case icMinus:
        return !__builtin_sub_overflow(x, y, &AOut);
    case icMultiply:
        return !__builtin_mul_overflow(x, y, &AOut);
    case icIntDiv:
    case icMod:
        // Tested before any division, because dividing an integer by zero is undefined in C++.
        if (y == 0)
            raiseDivByZero();
        // Handled apart because the smallest value divided by -1 overflows, which is undefined for
        // both / and % and traps on some processors.
        if (y == -1) {
            // The remainder is 0; the quotient of the smallest value does not fit.
            AOut = 0;
            // For a quotient this stores -x. With x = -2147483648 in 32 bits the subtraction
            // overflows, the result is false, and the generic operation takes over.
            return ACode == icMod || !__builtin_sub_overflow(T(0), x, &AOut);
        }
        // C++ truncates toward zero and the remainder takes the sign of x: -7 and 2 give -3 and
        // -1.
        AOut = ACode == icIntDiv ? T(x / y) : T(x % y);
        return true;
    case icShl:
        // The count is taken modulo the width, since a shift by the full width or more is
        // undefined: in 32 bits a count of 33 shifts by 1, so 1 becomes 2. Bits shifted out are
        // lost; the result is never widened.
        AOut = T(U(x) << (U(y) & U(bits - 1)));
        return true;
    case icShr:
        // Shifting as unsigned fills with zeros rather than the sign: -8 shifted right by 1 in 32
        // bits gives 2147483644.
        AOut = T(U(x) >> (U(y) & U(bits - 1)));
        return true;
    case icAnd:
        AOut = x & y;
        return true;
    case icOr:
        AOut = x | y;
        return true;
    case icXor:
        AOut = x ^ y;
        return true;
    case icEqv:
        // Sets each bit in which the operands agree: 5 and 3 differ in 6, so the result is ~6 =
        // -7.
        AOut = ~(x ^ y);
        return true;
    case icImp:
        // Clears only the bits set in x and clear in y: for 5 and 3 that is bit 2, giving -5.
        AOut = ~x | y;
        return true;
    default:
        return false; // division, power, concatenation
    }
}

// Null and Boolean operands have rules of their own in equivalence and implication; Other operands
// are converted with varToI4.
enum class LogicClass { Null, Boolean, Other };
LogicClass logicClassOf(const Variant& AValue)
{
    // Relies on the numeric order of the type tags: those above VT_I8 are refused unless the array
    // flag is set. Binary has already resolved references, so a by-reference tag is not expected
    // here.
    if (AValue.vt() > VT_I8 && !(AValue.vt() & VT_ARRAY))
        raiseVarError(VarErrorId::InvalidOp);
    if (AValue.isNull())
        return LogicClass::Null;
    return AValue.vt() == VT_BOOL ? LogicClass::Boolean : LogicClass::Other;
}

Variant equivalence(const Variant& ALeft, const Variant& ARight)
{
    const LogicClass l = logicClassOf(ALeft);
    const LogicClass r = logicClassOf(ARight);
    // Decided before any conversion, so the operand beside a Null is never passed to varToI4.
    if (l == LogicClass::Null || r == LogicClass::Null)
        return Variant::null();
    if (l == LogicClass::Boolean && r == LogicClass::Boolean)
        return Variant(ALeft.boolean() == ARight.boolean());
    return Variant(std::int32_t(~(varToI4(ALeft) ^ varToI4(ARight))));
}

Variant implication(const Variant& ALeft, const Variant& ARight)
{
    const LogicClass l = logicClassOf(ALeft);
    const LogicClass rc = logicClassOf(ARight);
    auto asInt = [](const Variant& AValue, LogicClass AClass, std::int32_t ANullValue) {
        switch (AClass) {
        case LogicClass::Null:
            return ANullValue;
        case LogicClass::Boolean:
            return AValue.boolean() ? std::int32_t(-1) : std::int32_t(0);
        case LogicClass::Other:
            break;
        }
        return varToI4(AValue);
    };
    // A Null on the left counts as -1 and one on the right as 0, so each adds no bits. Null Imp 5
    // gives 0 | 5 = 5, and 5 Imp Null gives ~5 = -6.
    const std::int32_t r = ~asInt(ALeft, l, -1) | asInt(ARight, rc, 0);
    const bool nullWhenZero = l == LogicClass::Null || rc == LogicClass::Null;
    // Must come before the Boolean cases below, which return True for a Null beside a Boolean on
    // the strength of r being nonzero.
    if (nullWhenZero && r == 0)
        return Variant::null();
    if (l == LogicClass::Boolean && rc == LogicClass::Boolean)
        return Variant(r != 0);
    if (l == LogicClass::Boolean && rc == LogicClass::Null)
        return Variant(true);
    if (l == LogicClass::Null && rc == LogicClass::Boolean)
        return Variant(true);
    return Variant(r);
}

} // namespace

// Tries the typed cases first and falls through to the generic operations when they decline. The
// result replaces ALeft, which is also the left operand, so it is written only once both operands
// have been read.
void VMSlow::Binary(TQZVInstrCode ACode, Variant& ALeft, const Variant& ARight)
{
    const Operand l(ALeft);
    const Operand r(ARight);
    const OperandClass lc = classOf(*l);
    const OperandClass rc = classOf(*r);
    if (lc == OperandClass::SmallInt && rc == OperandClass::SmallInt) {
        if ((ACode == icEqv || ACode == icImp) && l->vt() == VT_BOOL && r->vt() == VT_BOOL) {
            // Two Booleans give a Boolean, as in VBScript (True Eqv True is True, not -1): the
            // operators' own tables, not the small-integer case Booleans otherwise fall in.
            ALeft = ACode == icEqv ? equivalence(*l, *r) : implication(*l, *r);
            return;
        }
        std::int32_t out = 0;
        // On false, out may hold a wrapped value and is dropped. ALeft is still untouched, so the
        // generic operation sees the original operands: 2147483647 + 1 goes on to varOp.
        if (intBinary<std::int32_t>(ACode, std::int32_t(intOf(*l)), std::int32_t(intOf(*r)),
                                    out)) {
            ALeft.setI4(out);
            return;
        }
    } else if ((lc == OperandClass::SmallInt || lc == OperandClass::WideInt)
               && (rc == OperandClass::SmallInt || rc == OperandClass::WideInt)) {
        std::int64_t out = 0;
        if (intBinary<std::int64_t>(ACode, intOf(*l), intOf(*r), out)) {
            // The result stays an Int64 even when it would fit an Integer.
            ALeft.setI8(out);
            return;
        }
    } else if ((lc == OperandClass::Real && rc != OperandClass::Other)
               || (rc == OperandClass::Real && lc != OperandClass::Other)) {
        const double x = realOf(*l);
        const double y = realOf(*r);
        switch (ACode) {
        case icPlus:
            ALeft.setR8(checkedReal(x + y, x, y));
            return;
        case icMinus:
            ALeft.setR8(checkedReal(x - y, x, y));
            return;
        case icMultiply:
            ALeft.setR8(checkedReal(x * y, x, y));
            return;
        case icDivide:
            if (y == 0)
                break; // the generic division raises the division-by-zero error
            ALeft.setR8(checkedReal(x / y, x, y));
            return;
        default:
            // Integer division, remainder, shifts and bitwise operators on reals are left to the
            // generic operations, as are power and concatenation.
            break;
        }
    }
    if (ACode == icStrConcat) {
        // In place: a string built in a loop grows without copying.
        Variant right = *r;
        // The right operand was copied first, so it keeps its value while ALeft grows, even when
        // both are the same variant, as in s & s.
        concatInPlace(ALeft, right);
        return;
    }
    Variant result;
    switch (ACode) {
    case icPower:
        result = varPow(*l, *r);
        break;
    case icEqv:
        result = equivalence(*l, *r);
        break;
    case icImp:
        result = implication(*l, *r);
        break;
    default:
        result = varOp(*l, *r, opCode(ACode));
        break;
    }
    // Assigned last because l may point straight at ALeft, which the operations above were still
    // reading.
    ALeft = std::move(result);
}

bool VMSlow::Compare(TQZVInstrCode ACode, const Variant& ALeft, const Variant& ARight)
{
    const Operand l(ALeft);
    const Operand r(ARight);
    const bool sameObjectTest = ACode == icRefEqual || ACode == icRefNotEqual;
    // Two objects are compared by interface pointer, even for plain equality; no default member is
    // read. Ordering comparisons of objects go on to varCompareBool.
    if (l->vt() == VT_DISPATCH && r->vt() == VT_DISPATCH
        && (sameObjectTest || ACode == icEqual || ACode == icNotEqual)) {
        const bool same = l->dispatch() == r->dispatch();
        return (ACode == icEqual || ACode == icRefEqual) ? same : !same;
    }
    if (sameObjectTest)
        return false; // not two dispatch objects
    const OperandClass lc = classOf(*l);
    const OperandClass rc = classOf(*r);
    // Holds -1, 0 or 1 for the typed cases, so that one switch at the end serves all six
    // operators.
    int order = 0;
    bool known = true;
    if (lc == OperandClass::SmallInt && rc == OperandClass::SmallInt) {
        const auto x = std::int32_t(intOf(*l));
        const auto y = std::int32_t(intOf(*r));
        order = x < y ? -1 : x > y ? 1 : 0;
    } else if (lc != OperandClass::Other && rc != OperandClass::Other
               && lc != OperandClass::Real && rc != OperandClass::Real) {
        const std::int64_t x = intOf(*l);
        const std::int64_t y = intOf(*r);
        order = x < y ? -1 : x > y ? 1 : 0;
    } else if (lc != OperandClass::Other && rc != OperandClass::Other) {
        const double x = realOf(*l);
        const double y = realOf(*r);
        // NaN is neither below nor above anything, so order would stay 0 and make it equal to
        // every number. Here only the not-equal test is true.
        if (std::isnan(x) || std::isnan(y))
            return ACode == icNotEqual;
        order = x < y ? -1 : x > y ? 1 : 0;
    } else {
        known = false;
    }
    // The codes 14 to 19 are varCompareBool's own numbering; whatever is not matched by name is
    // passed as greater-or-equal.
    if (!known)
        return varCompareBool(*l, *r, int(ACode == icEqual        ? 14
                                         : ACode == icNotEqual   ? 15
                                         : ACode == icLess       ? 16
                                         : ACode == icLessEqual  ? 17
                                         : ACode == icGreater    ? 18
                                                                 : 19));
    switch (ACode) {
    case icEqual:
        return order == 0;
    case icNotEqual:
        return order != 0;
    case icLess:
        return order < 0;
    case icLessEqual:
        return order <= 0;
    case icGreater:
        return order > 0;
    case icGreaterEqual:
        return order >= 0;
    default:
        Q_UNREACHABLE();
    }
    return false;
}

// Any code other than icUnaryMinus is treated as Not. The result is built apart and assigned at
// the end, as v may point at AValue itself.
void VMSlow::Unary(TQZVInstrCode ACode, Variant& AValue)
{
    const Operand v(AValue);
    Variant result;
    if (ACode == icUnaryMinus) {
        switch (v->vt()) {
        case VT_I2:
            // The smallest value of a signed type has no positive counterpart in it, so the result
            // moves to the next wider type: -(-32768) becomes the Integer 32768. VT_I4 and VT_I1
            // follow the same rule.
            result = v->i2() == INT16_MIN ? Variant(std::int32_t(32768))
                                          : Variant::fromI2(std::int16_t(-v->i2()));
            break;
        case VT_I4:
            result = v->i4() == INT32_MIN ? Variant::fromI8(-std::int64_t(INT32_MIN))
                                          : Variant(-v->i4());
            break;
        case VT_R4:
            result = Variant::fromR4(-v->r4());
            break;
        case VT_R8:
            result = Variant(-v->r8());
            break;
        case VT_DATE:
            result = Variant::fromDate(-v->date());
            break;
        case VT_I1:
            result = v->i1() == INT8_MIN ? Variant::fromI2(128)
                                         : Variant::fromI1(std::int8_t(-v->i1()));
            break;
        case VT_I8:
            // No wider integer type is left to move to, so this one value raises an error.
            if (v->i8() == INT64_MIN)
                raiseIntOverflow();
            result = Variant::fromI8(-v->i8());
            break;
        case VT_UI1:
            // Unsigned operands move to a signed type that can hold the negative: 200 as VT_UI1
            // gives -200 as VT_I2.
            result = Variant::fromI2(std::int16_t(-int(v->ui1())));
            break;
        case VT_UI2:
            result = Variant(std::int32_t(-std::int32_t(v->ui2())));
            break;
        case VT_UI4:
            // Below 2^31 the value fits an Int32 and can be negated there; from 2147483648 on, it
            // is negated as an Int64.
            result = v->ui4() < 0x80000000u ? Variant(-std::int32_t(v->ui4()))
                                            : Variant::fromI8(-std::int64_t(v->ui4()));
            break;
        case VT_BOOL:
            result = Variant::fromI2(v->boolean() ? std::int16_t(-1) : std::int16_t(0));
            break;
        default:
            result = varNeg(*v);
            break;
        }
    } else {
        switch (v->vt()) {
        case VT_I2:
            // The operand is promoted to int before ~, so the cast brings the result back to the
            // operand's own type.
            result = Variant::fromI2(std::int16_t(~v->i2()));
            break;
        case VT_I4:
            result = Variant(~v->i4());
            break;
        case VT_I1:
            result = Variant::fromI1(std::int8_t(~v->i1()));
            break;
        case VT_UI1:
            result = Variant::fromUI1(std::uint8_t(~v->ui1()));
            break;
        case VT_UI2:
            result = Variant::fromUI2(std::uint16_t(~v->ui2()));
            break;
        case VT_UI4:
            result = Variant::fromUI4(~v->ui4());
            break;
        case VT_I8:
            result = Variant::fromI8(~v->i8());
            break;
        case VT_BOOL:
            // Logical rather than bitwise, so the result remains a Boolean.
            result = Variant(!v->boolean());
            break;
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE: {
            // Converted to an integer before the bits are inverted, and narrowed to an Integer
            // when it fits: 5.0 gives ~5 = -6.
            const std::int64_t n = ~varToI8(*v);
            result = n >= INT32_MIN && n <= INT32_MAX ? Variant(std::int32_t(n))
                                                      : Variant::fromI8(n);
            break;
        }
        default:
            result = varNot(*v);
            break;
        }
    }
    AValue = std::move(result);
}

bool VMSlow::Truth(const Variant& AValue)
{
    const Operand v(AValue);
    return varToBool(*v);
}

std::int32_t VMSlow::ToInt(const Variant& AValue)
{
    const Operand v(AValue);
    // An Integer is returned as it is, without going through the conversion.
    return v->vt() == VT_I4 ? v->i4() : varToI4(*v);
}

// A set is an Integer used as a 32-bit mask, with element n in bit n: adding 3 to the set 1, which
// holds element 0, gives 1 | 8 = 9.
void VMSlow::AddValToSet(Variant& ASet, const Variant& AValue)
{
    const std::int32_t element = ToInt(AValue);
    // Checked before the shift, which is undefined for a count outside 0 to 31; on an error ASet
    // keeps its value.
    if (element < 0 || element > 31)
        RaiseRuntimeError(retViolatesBounds);
    // Combined as unsigned, because element 31 is the sign bit: a set holding it reads as a
    // negative Integer.
    ASet.setI4(std::int32_t(std::uint32_t(ToInt(ASet)) | (1u << element)));
}

void VMSlow::AddRangeToSet(Variant& ASet, const Variant& ALow, const Variant& AHigh)
{
    const std::int32_t low = ToInt(ALow);
    const std::int32_t high = ToInt(AHigh);
    // Both ends are checked even when the range is empty, so a low of 40 with a high of 5 raises
    // the error.
    if (low < 0 || low > 31 || high < 0 || high > 31)
        RaiseRuntimeError(retViolatesBounds);
    // Collects the whole range before ASet is touched: 2..4 gives 4 + 8 + 16 = 28.
    std::uint32_t bits = 0;
    // An empty range (low above high) adds nothing: [5..3] is the empty set, as a range
    // constructor reads.
    for (std::int32_t b = low; b <= high; ++b)
        bits |= 1u << b;
    ASet.setI4(std::int32_t(std::uint32_t(ToInt(ASet)) | bits));
}

bool VMSlow::In(const Variant& AElement, const Variant& ASet)
{
    const std::uint32_t element = std::uint32_t(ToInt(AElement));
    // Brings the element's bit down to bit 0: for set 28 and element 3, 28 >> 3 is 3, whose lowest
    // bit is 1. The unsigned shift keeps the sign bit from spreading when element 31 is present.
    return ((std::uint32_t(ToInt(ASet)) >> (element & 31)) & 1) != 0;
}

} // namespace qzv
