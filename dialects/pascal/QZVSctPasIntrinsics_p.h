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

// Raises the run-time error for a call of the wrong shape: a bracket other than the dialect's
// round one, a procedure whose result is used, brackets after a constant, or another argument
// count than AArgsCount (unless kVariableArgs; constants take none). Inline for the
// well-shaped call, which is every call but a faulty one.
[[noreturn]] void raiseCallShapeError(TPasIntrinsicKind AKind, int AArgsCount,
                                      const TQZVCall& ACall);

inline void checkCallShape(TPasIntrinsicKind AKind, int AArgsCount, const TQZVCall& ACall)
{
    const bool bracketOk = ACall.FBracketType != bkVbRound && ACall.FBracketType != bkBlock
                           && (AKind != bokConstant || ACall.FBracketType != bkRound);
    const bool resultOk = AKind != bokProcedure || !ACall.FResMask;
    const bool countOk = AKind == bokConstant || AArgsCount == TPasIntrinsic::kVariableArgs
                         || AArgsCount == ACall.FArgCount;
    if (!bracketOk || !resultOk || !countOk) [[unlikely]]
        raiseCallShapeError(AKind, AArgsCount, ACall);
}

// The classes live in their own namespace: names such as TDate or TFormat are too plain to
// share qzv's with the rest of the program without risking a clash.
namespace pas_intrinsics {

// Execute checks the call with the class's own kind and count as constants and calls Run
// directly: one virtual call per built-in call instead of two.
#define QZV_PAS_INTRINSIC_CLASS(Class, Name, Kind, Count)                                          \
    class Class final : public TPasIntrinsic {                                                     \
    public:                                                                                        \
        Class() : TPasIntrinsic(QStringLiteral(#Name), Kind, Count) {}                             \
        void Execute(TQZVVirtMachine&, const TQZVCall& ACall, Variant* AArgs,                      \
                     Variant& AResult) override                                                    \
        {                                                                                          \
            checkCallShape(Kind, Count, ACall);                                                    \
            Run(ACall, AArgs, AResult);                                                            \
        }                                                                                          \
        void Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult) override;                \
    };
QZV_PAS_INTRINSICS(QZV_PAS_INTRINSIC_CLASS)
#undef QZV_PAS_INTRINSIC_CLASS

// The value an argument cell stands for: references followed, typed by-reference storage
// loaded into ATemp. Cheap for the common plain cell: no copy.
inline const Variant& argValue(const Variant& AArg, Variant& ATemp)
{
    const Variant& value = AArg.deref();
    if (!value.isByRef())
        return value;
    ATemp = value.valueCopy();
    return ATemp;
}

// A var argument's variable, or null when the caller passed something that is not a variable
// (a literal, an expression): then the routine's write is skipped.
inline Variant* varTarget(Variant& AArg)
{
    if (AArg.vt() != (VT_BYREF | VT_VARIANT))
        return nullptr;
    Variant& target = AArg.deref();
    return target.isByRef() ? nullptr : &target;
}

inline void writeVar(Variant& AArg, Variant AValue)
{
    if (Variant* target = varTarget(AArg))
        *target = std::move(AValue);
}

// Argument conversions. The cells of the kind asked for are read inline; the rest go through
// the variant conversions (argValue, then varToI4 / varToR8 / varToStr).
int32_t argIntSlow(const Variant& AArg);
double argRealSlow(const Variant& AArg);
const QString& argTextSlow(const Variant& AArg, QString& AHolder);

inline int32_t argInt(const Variant& AArg)
{
    const Variant& value = AArg.deref();
    return value.vt() == VT_I4 ? value.i4() : argIntSlow(AArg);
}

inline double argReal(const Variant& AArg)
{
    const Variant& value = AArg.deref();
    if (value.vt() == VT_R8)
        return value.r8();
    return value.vt() == VT_I4 ? double(value.i4()) : argRealSlow(AArg);
}

// The argument's text without copying it: the string cell's own text, else the conversion,
// kept in AHolder (which must outlive the reference).
inline const QString& argText(const Variant& AArg, QString& AHolder)
{
    const Variant& value = AArg.deref();
    return value.vt() == VT_BSTR ? value.bstr() : argTextSlow(AArg, AHolder);
}

// The argument's text as a string of the routine's own, for routines that change it.
inline QString argStr(const Variant& AArg)
{
    QString holder;
    return argText(AArg, holder);
}

// The text of an argument cell the routine may change and hand on as its result: a string cell
// of the call's own (a value, not a reference) whose text nobody else holds, else null. The
// caller drops its argument cells after the call, so taking one changes nothing a script sees,
// and an expression such as UpperCase(Copy(S, 1, 5)) works on the one new string.
inline QString* ownedArgText(Variant& AArg)
{
    if (AArg.vt() != VT_BSTR || AArg.bstr().isEmpty() || !AArg.isBstrUnshared())
        return nullptr;
    return &AArg.mutableBstr();
}

// A new string cell holding AText, built in the storage a spare string box keeps (Variant.cpp),
// so a short result costs no allocation.
inline Variant newStringCell(QStringView AText)
{
    Variant cell{QString()};
    if (!AText.isEmpty()) {
        QString& text = cell.mutableBstr();
        text.resize(AText.size());
        std::copy(AText.begin(), AText.end(), text.data());
    }
    return cell;
}

// The platform's Copy of a string: 1-based, an index below 1 reads as 1, the count clamped to
// what is there (QZVSctPasIntrinsics_Strings.cpp).
Variant copyString(const QString& S, int AIndex, int ACount);

} // namespace pas_intrinsics

} // namespace qzv
