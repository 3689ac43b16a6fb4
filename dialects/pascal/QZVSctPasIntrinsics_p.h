// The Pascal dialect's routine classes and the argument helpers their bodies share. Private to
// the QZVSctPasIntrinsics sources.
#pragma once

#include "QZVSctPasIntrinsics.h"

#include <platform/ole/Variant.h>

#include <algorithm>

namespace qzv {

// Every built-in from Null on, in registration order.
// X(class, script name, kind, argument count or kVariableArgs) -- grep ORDER PASINTRINSICS
#define QZV_PAS_INTRINSICS(X)                                                                      \
    X(TNullObject, Null, bokConstant, 0)                                                           \
    X(TUnassignedObject, Unassigned, bokConstant, 0)                                               \
    X(TInclude, Include, bokProcedure, 2)                                                          \
    X(TExclude, Exclude, bokProcedure, 2)                                                          \
    X(TBeep, Beep, bokProcedure, 0)                                                                \
    X(TArcTan, ArcTan, bokFunction, 1)                                                             \
    X(TCos, Cos, bokFunction, 1)                                                                   \
    X(TDec, Dec, bokProcedure, kVariableArgs)                                                      \
    X(TSin, Sin, bokFunction, 1)                                                                   \
    X(TLowerCase, LowerCase, bokFunction, 1)                                                       \
    X(THigh, High, bokFunction, kVariableArgs)                                                     \
    X(TLow, Low, bokFunction, kVariableArgs)                                                       \
    X(TLn, Ln, bokFunction, 1)                                                                     \
    X(TAnsiCompareStr, AnsiCompareStr, bokFunction, 2)                                             \
    X(TAnsiCompareText, AnsiCompareText, bokFunction, 2)                                           \
    X(TAnsiLowerCase, AnsiLowerCase, bokFunction, 1)                                               \
    X(TAnsiUpperCase, AnsiUpperCase, bokFunction, 1)                                               \
    X(TAbs, Abs, bokFunction, 1)                                                                   \
    X(TCompareStr, CompareStr, bokFunction, 2)                                                     \
    X(TCompareText, CompareText, bokFunction, 2)                                                   \
    X(TDate, Date, bokConstant, 0)                                                                 \
    X(TDateTimeToStr, DateTimeToStr, bokFunction, 1)                                               \
    X(TDateToStr, DateToStr, bokFunction, 1)                                                       \
    X(TDayOfWeek, DayOfWeek, bokFunction, 1)                                                       \
    X(TDecodeDate, DecodeDate, bokProcedure, 4)                                                    \
    X(TExp, Exp, bokFunction, 1)                                                                   \
    X(TFloatToStr, FloatToStr, bokFunction, 1)                                                     \
    X(TFrac, Frac, bokFunction, 1)                                                                 \
    X(TInt, Int, bokFunction, 1)                                                                   \
    X(TIntToHex, IntToHex, bokFunction, 2)                                                         \
    X(TIntToStr, IntToStr, bokFunction, 1)                                                         \
    X(TIsLeapYear, IsLeapYear, bokFunction, 1)                                                     \
    X(TIsValidIdent, IsValidIdent, bokFunction, 1)                                                 \
    X(TTrueObject, True, bokConstant, 0)                                                           \
    X(TFalseObject, False, bokConstant, 0)                                                         \
    X(TLength, Length, bokFunction, kVariableArgs)                                                 \
    X(TNow, Now, bokFunction, 0)                                                                   \
    X(TOdd, Odd, bokFunction, 1)                                                                   \
    X(TPos, Pos, bokFunction, 2)                                                                   \
    X(TRandom, Random, bokFunction, kVariableArgs)                                                 \
    X(TRound, Round, bokFunction, 1)                                                               \
    X(TSqr, Sqr, bokFunction, 1)                                                                   \
    X(TSqrt, Sqrt, bokFunction, 1)                                                                 \
    X(TStrToDate, StrToDate, bokFunction, 1)                                                       \
    X(TStrToDateTime, StrToDateTime, bokFunction, 1)                                               \
    X(TStrToFloat, StrToFloat, bokFunction, 1)                                                     \
    X(TStrToInt, StrToInt, bokFunction, 1)                                                         \
    X(TStrToIntDef, StrToIntDef, bokFunction, 2)                                                   \
    X(TTime, Time, bokFunction, 0)                                                                 \
    X(TTimeToStr, TimeToStr, bokFunction, 1)                                                       \
    X(TStrToTime, StrToTime, bokFunction, 1)                                                       \
    X(TTrim, Trim, bokFunction, 1)                                                                 \
    X(TTrimLeft, TrimLeft, bokFunction, 1)                                                         \
    X(TTrimRight, TrimRight, bokFunction, 1)                                                       \
    X(TTrunc, Trunc, bokFunction, 1)                                                               \
    X(TUpperCase, UpperCase, bokFunction, 1)                                                       \
    X(TVarIsNull, VarIsNull, bokFunction, 1)                                                       \
    X(TVarToStr, VarToStr, bokFunction, 1)                                                         \
    X(TAssigned, Assigned, bokFunction, 1)                                                         \
    X(TShowMessage, ShowMessage, bokProcedure, 1)                                                  \
    X(TInsert, Insert, bokProcedure, 3)                                                            \
    X(TIncMonth, IncMonth, bokFunction, kVariableArgs)                                             \
    X(TInc, Inc, bokProcedure, kVariableArgs)                                                      \
    X(TChr, Chr, bokFunction, 1)                                                                   \
    X(TCopy, Copy, bokFunction, 3)                                                                 \
    X(TDelete, Delete, bokProcedure, 3)                                                            \
    X(TCreateOleObject, CreateOleObject, bokFunction, 1)                                           \
    X(TGetActiveOleObject, GetActiveOleObject, bokFunction, 1)                                     \
    X(TInputQuery, InputQuery, bokFunction, 3)                                                     \
    X(TDecodeTime, DecodeTime, bokProcedure, 5)                                                    \
    X(TEncodeDate, EncodeDate, bokFunction, 3)                                                     \
    X(TEncodeTime, EncodeTime, bokFunction, 4)                                                     \
    X(TFormat, Format, bokFunction, kVariableArgs)                                                 \
    X(TFormatFloat, FormatFloat, bokFunction, 2)                                                   \
    X(TFormatDateTime, FormatDateTime, bokFunction, 2)                                             \
    X(TOrd, Ord, bokFunction, 1)

// The classes live in their own namespace: names such as TDate or TFormat are too plain to
// share qzv's with the rest of the program without risking a clash.
namespace pas_intrinsics {

using namespace dialect;

// Adapts a four-column row of the list to the macro the dialects share, by putting in front what
// is the same for every Pascal routine: the base class TPasIntrinsic and the round bracket its
// calls are checked against. The columns pass through unchanged, so their order in the list has to
// match the parameters here. A row with a fixed count leaves the count check to the base class; a
// row with kVariableArgs needs a check in its own Run, as TIncMonth does for one or two arguments.
#define QZV_PAS_INTRINSIC_CLASS(Class, Name, Kind, Count)                                          \
    QZV_DIALECT_INTRINSIC_CLASS(TPasIntrinsic, bkRound, Class, Name, Kind, Count)
// Declares one class per row. X(TIncMonth, IncMonth, bokFunction, kVariableArgs), for example,
// becomes QZV_DIALECT_INTRINSIC_CLASS(TPasIntrinsic, bkRound, TIncMonth, IncMonth, bokFunction,
// kVariableArgs). The expansion has to stand inside pas_intrinsics, so that the classes land
// there; the sources then define the Run bodies from the enclosing qzv namespace, finding the
// names by their using directive. A new row therefore also needs a Run body in the source of its
// group. The helper macro is dropped at once, while the list itself stays defined and can be
// expanded again with another X.
QZV_PAS_INTRINSICS(QZV_PAS_INTRINSIC_CLASS)
#undef QZV_PAS_INTRINSIC_CLASS

// A var argument's variable, or null when the caller passed something that is not a variable
// (a literal, an expression): then the routine's write is skipped.
inline Variant* varTarget(Variant& AArg)
{
    // The whole type code is compared, not just the by-reference bit: only a reference to a
    // Variant counts as a variable. A literal 5 arrives without VT_BYREF and gives null, and so
    // does a reference to a bare typed value such as VT_BYREF | VT_I4, because there is no Variant
    // behind it whose type and content could be replaced together.
    if (AArg.vt() != (VT_BYREF | VT_VARIANT))
        return nullptr;
    // Bound as a reference, because a copy would take the write and leave the script's variable as
    // it was. The pointer returned below leads to storage this function doesn't own, so use it
    // during the call and don't keep it.
    Variant& target = AArg.deref();
    // If what deref reaches is itself still a reference, assigning to it would replace that
    // reference and not the value it leads to. Such an argument is treated like a literal and
    // gives null.
    return target.isByRef() ? nullptr : &target;
}

// Stores a routine's result in a var argument. An argument without a variable behind it is passed
// over silently, with no error: in DecodeDate(D, 2024, M, R) the literal 2024 passes the integer
// check, its write is dropped, and M and R still receive month and day. A routine that wants to
// reject an unsuitable argument has to do so before it calls this, as TDecodeDate and TDecodeTime
// do with argInt. When several arguments name the same variable, the last write stays.
inline void writeVar(Variant& AArg, Variant AValue)
{
    // The target is looked up at the moment of the write, so callers need no null check of their
    // own. AValue is this function's own parameter and isn't used again, which is why it can be
    // moved: the text that TInsert or TDelete has built, possibly long, is handed on and not
    // copied once more.
    if (Variant* target = varTarget(AArg))
        *target = std::move(AValue);
}

// The platform's Copy of a string: 1-based, an index below 1 reads as 1, the count clamped to
// what is there (QZVSctPasIntrinsics_Strings.cpp).
Variant copyString(const QString& S, int AIndex, int ACount);

} // namespace pas_intrinsics

} // namespace qzv
