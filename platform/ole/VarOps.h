// The generic variant operations with OLE Automation's results (VarAdd, VarSub, VarMul, VarDiv,
// VarIdiv, VarMod, VarAnd, VarOr, VarXor, VarEqv, VarImp, VarNeg, VarNot, VarPow, VarCat,
// VarCmp) and the machine's operation codes on top of them.
//
// Every operation follows references first and reads an object operand through its default
// member. Null propagates (except that And, Or and Imp let the other operand decide where it
// can, concatenation reads Null as "" and power, which converts both operands to Double,
// raises EVariantTypeCastError), Empty counts as 0 or "". Arithmetic results take the kind of the
// more precise operand, in the order Byte < Smallint < Integer < Int64 < Single < Double < Currency
// < Date < Decimal; a string operand counts as Double (it is converted as a number) and two
// strings added are concatenated. An integer result that overflows moves to the next wider
// kind (Byte -> Smallint -> Integer -> Int64; also Integer div -1 and -Integer), Single overflow
// to Double; an Int64 result that does not fit is EIntOverflow ("Integer overflow"). Reals
// follow the Pascal platform's floating point with its exceptions unmasked (checkedReal):
// overflow is EOverflow, an operation without a value (0 / 0, Inf - Inf) EInvalidOp, x / 0
// EZeroDivide. Currency and Decimal results out of range are EVariantOverflowError, as are
// conversions that do not fit.
// Operands that have no arithmetic (arrays, Error, Unknown) raise EVariantInvalidOpError;
// text that is not a number raises EVariantTypeCastError.
#pragma once

#include "Variant.h"

namespace qzv {

// Operation codes of the machine's binary operator (codes 0-10 are those of the OLE variant
// operations).
enum class VarOpCode : int {
    Add = 0,
    Subtract = 1,
    Multiply = 2,
    Divide = 3,
    IntDivide = 4,
    Modulus = 5,
    ShiftLeft = 6,
    ShiftRight = 7,
    And = 8,
    Or = 9,
    Xor = 10,
    Concat = 20,
    Power = 21,
    Eqv = 22,
    Imp = 23,
};

// Comparison codes of the machine's comparison operator.
enum class VarCmpCode : int {
    Equal = 14,
    NotEqual = 15,
    Less = 16,
    LessEqual = 17,
    Greater = 18,
    GreaterEqual = 19,
    SameObject = 24,
    DifferentObject = 25,
};

// VarCmp's results and flags.
inline constexpr int VARCMP_LT = 0;
inline constexpr int VARCMP_EQ = 1;
inline constexpr int VARCMP_GT = 2;
inline constexpr int VARCMP_NULL = 3;
inline constexpr unsigned NORM_IGNORECASE = 0x1;

// AResult of a floating-point operation on ALeft and ARight, checked as the platform's floating
// point would with overflow and invalid operation unmasked: infinity from finite operands raises
// EOverflow, NaN from operands that are not NaN raises EInvalidOp. Infinities and NaNs that came
// in pass through (they can come from a host, never from a script's own arithmetic).
double checkedReal(double AResult, double ALeft, double ARight);

Variant varAdd(const Variant& ALeft, const Variant& ARight);
Variant varSub(const Variant& ALeft, const Variant& ARight);
Variant varMul(const Variant& ALeft, const Variant& ARight);
// Result Double (Single for Single operands, Decimal for a Decimal operand). x / 0 raises
// EZeroDivide, 0 / 0 EInvalidOp.
Variant varDiv(const Variant& ALeft, const Variant& ARight);
// Operands rounded to integers first; truncates toward zero; x \ 0 raises EDivByZero.
Variant varIdiv(const Variant& ALeft, const Variant& ARight);
// Sign of the left operand; x mod 0 raises EDivByZero.
Variant varMod(const Variant& ALeft, const Variant& ARight);
Variant varShl(const Variant& ALeft, const Variant& ARight);
Variant varShr(const Variant& ALeft, const Variant& ARight); // logical
// Boolean for two Booleans, else bitwise on integers. Null And False is False, Null Or True is
// True; otherwise Null gives Null.
Variant varAnd(const Variant& ALeft, const Variant& ARight);
Variant varOr(const Variant& ALeft, const Variant& ARight);
Variant varXor(const Variant& ALeft, const Variant& ARight);
Variant varEqv(const Variant& ALeft, const Variant& ARight);
Variant varImp(const Variant& ALeft, const Variant& ARight);
// Both operands converted to Double (so Null raises), Double result; 0 ^ negative raises
// EZeroDivide, a negative base with a fractional exponent EInvalidOp.
Variant varPow(const Variant& ALeft, const Variant& ARight);
// Text of both operands, Empty and Null as "".
Variant varCat(const Variant& ALeft, const Variant& ARight);
Variant varNeg(const Variant& AValue);
Variant varNot(const Variant& AValue);

// The machine's binary operator for the codes of VarOpCode; any other code raises
// EVariantInvalidOpError.
Variant varOp(const Variant& ALeft, const Variant& ARight, int ACode);
// ALeft := ALeft op ARight. When ALeft is a plain String cell of a single owner and the
// operation concatenates, the text is appended in place, so building a string in a loop is
// linear. A reference in ALeft is read through and then replaced by the result.
void varOpInPlace(Variant& ALeft, const Variant& ARight, int ACode);
// The same for a left operand the caller gives up: the result reuses its text when it can.
Variant varOp(Variant&& ALeft, const Variant& ARight, int ACode);
void concatInPlace(Variant& ALeft, const Variant& ARight);

// VarCmp: VARCMP_LT/EQ/GT, or VARCMP_NULL when either operand is Null. Numbers compare by
// value, strings by UTF-16 code units (NORM_IGNORECASE: without case); a number is less than
// a string; Empty is 0 against a number and "" against a string.
int varCmp(const Variant& ALeft, const Variant& ARight, unsigned AFlags = 0);
// The machine's comparison for the codes of VarCmpCode: a Boolean, or Null when an ordering
// comparison meets Null. Two objects are equal when they are the same object.
Variant varCompare(const Variant& ALeft, const Variant& ARight, int ACode, unsigned AFlags = 0);
// As varCompare, with Null counting as false (conditional jumps).
bool varCompareBool(const Variant& ALeft, const Variant& ARight, int ACode, unsigned AFlags = 0);

} // namespace qzv
