// The VB dialect's routine classes and the argument helpers their bodies share. Private to the
// QZVSctVbIntrinsics sources.
#pragma once

#include "QZVSctVbIntrinsics.h"

#include <platform/ole/Variant.h>

#include <atomic>

namespace qzv {

// The constants, registered first, all Integers. X(name, value) -- grep ORDER VBINTRINSICS
#define QZV_VB_CONSTANTS(X)                                                                        \
    X(vbEmpty, 0)                                                                                  \
    X(vbNull, 1)                                                                                   \
    X(vbSmallInt, 2)                                                                               \
    X(LongWord, 19)                                                                                \
    X(ShortInt, 16)                                                                                \
    X(Int64, 20)                                                                                   \
    X(UInt64, 21)                                                                                  \
    X(vbInteger, 3)                                                                                \
    X(vbSingle, 4)                                                                                 \
    X(vbDouble, 5)                                                                                 \
    X(vbCurrency, 6)                                                                               \
    X(vbDate, 7)                                                                                   \
    X(vbString, 8)                                                                                 \
    X(vbObject, 9)                                                                                 \
    X(vbError, 10)                                                                                 \
    X(vbBoolean, 11)                                                                               \
    X(vbVariant, 12)                                                                               \
    X(vbDataObject, 13)                                                                            \
    X(vbByte, 17)                                                                                  \
    X(vbArray, 8192)                                                                               \
    X(vbUseSystemDayOfWeek, 0)                                                                     \
    X(vbSunday, 1)                                                                                 \
    X(vbMonday, 2)                                                                                 \
    X(vbTuesday, 3)                                                                                \
    X(vbWednesday, 4)                                                                              \
    X(vbThursday, 5)                                                                               \
    X(vbFriday, 6)                                                                                 \
    X(vbSaturday, 7)                                                                               \
    X(vbBinaryCompare, 0)                                                                          \
    X(vbTextCompare, 1)                                                                            \
    X(vbOKOnly, 0)                                                                                 \
    X(vbOKCancel, 1)                                                                               \
    X(vbAbortRetryIgnore, 2)                                                                       \
    X(vbYesNoCancel, 3)                                                                            \
    X(vbYesNo, 4)                                                                                  \
    X(vbRetryCancel, 5)                                                                            \
    X(vbCritical, 16)                                                                              \
    X(vbQuestion, 32)                                                                              \
    X(vbExclamation, 48)                                                                           \
    X(vbInformation, 64)                                                                           \
    X(vbOK, 1)                                                                                     \
    X(vbCancel, 2)                                                                                 \
    X(vbAbort, 3)                                                                                  \
    X(vbRetry, 4)                                                                                  \
    X(vbIgnore, 5)                                                                                 \
    X(vbYes, 6)                                                                                    \
    X(vbNo, 7)

// The routines after the constants, in registration order; GetRef, which needs the machine,
// is declared by hand below and registered last.
// X(class, script name, kind, argument count or kVariableArgs) -- grep ORDER VBINTRINSICS
#define QZV_VB_ROUTINES(X)                                                                         \
    X(TAbs, Abs, bokFunction, 1)                                                                   \
    X(TAtn, Atn, bokFunction, 1)                                                                   \
    X(TCos, Cos, bokFunction, 1)                                                                   \
    X(TSin, Sin, bokFunction, 1)                                                                   \
    X(TTan, Tan, bokFunction, 1)                                                                   \
    X(TSqr, Sqr, bokFunction, 1)                                                                   \
    X(TExp, Exp, bokFunction, 1)                                                                   \
    X(TCBool, CBool, bokFunction, 1)                                                               \
    X(TCByte, CByte, bokFunction, 1)                                                               \
    X(TCCur, CCur, bokFunction, 1)                                                                 \
    X(TCDate, CDate, bokFunction, 1)                                                               \
    X(TCDbl, CDbl, bokFunction, 1)                                                                 \
    X(TCInt, CInt, bokFunction, 1)                                                                 \
    X(TCLng, CLng, bokFunction, 1)                                                                 \
    X(TCSng, CSng, bokFunction, 1)                                                                 \
    X(TCStr, CStr, bokFunction, 1)                                                                 \
    X(TChr, Chr, bokFunction, 1)                                                                   \
    X(TInt, Int, bokFunction, 1)                                                                   \
    X(TFix, Fix, bokFunction, 1)                                                                   \
    X(TLog, Log, bokFunction, 1)                                                                   \
    X(TRound, Round, bokFunction, kVariableArgs)                                                   \
    X(TSgn, Sgn, bokFunction, 1)                                                                   \
    X(TOct, Oct, bokFunction, 1)                                                                   \
    X(THex, Hex, bokFunction, 1)                                                                   \
    X(TVarType, VarType, bokFunction, 1)                                                           \
    X(TTypeName, TypeName, bokFunction, 1)                                                         \
    X(TIsArray, IsArray, bokFunction, 1)                                                           \
    X(TIsDate, IsDate, bokFunction, 1)                                                             \
    X(TIsEmpty, IsEmpty, bokFunction, 1)                                                           \
    X(TIsNull, IsNull, bokFunction, 1)                                                             \
    X(TIsNumeric, IsNumeric, bokFunction, 1)                                                       \
    X(TIsObject, IsObject, bokFunction, 1)                                                         \
    X(TArray, Array, bokFunction, kVariableArgs)                                                   \
    X(TLBound, LBound, bokFunction, kVariableArgs)                                                 \
    X(TUBound, UBound, bokFunction, kVariableArgs)                                                 \
    X(TNow, Now, bokFunction, 0)                                                                   \
    X(TDate, Date, bokFunction, 0)                                                                 \
    X(TTime, Time, bokFunction, 0)                                                                 \
    X(TYear, Year, bokFunction, 1)                                                                 \
    X(TMonth, Month, bokFunction, 1)                                                               \
    X(TDay, Day, bokFunction, 1)                                                                   \
    X(THour, Hour, bokFunction, 1)                                                                 \
    X(TMinute, Minute, bokFunction, 1)                                                             \
    X(TSecond, Second, bokFunction, 1)                                                             \
    X(TWeekday, Weekday, bokFunction, kVariableArgs)                                               \
    X(TWeekdayName, WeekdayName, bokFunction, kVariableArgs)                                       \
    X(TMonthName, MonthName, bokFunction, kVariableArgs)                                           \
    X(TDateSerial, DateSerial, bokFunction, 3)                                                     \
    X(TTimeSerial, TimeSerial, bokFunction, 3)                                                     \
    X(TDateValue, DateValue, bokFunction, 1)                                                       \
    X(TTimeValue, TimeValue, bokFunction, 1)                                                       \
    X(TDateAdd, DateAdd, bokFunction, 3)                                                           \
    X(TTimer, Timer, bokFunction, 0)                                                               \
    X(TRGB, RGB, bokFunction, 3)                                                                   \
    X(TJoin, Join, bokFunction, kVariableArgs)                                                     \
    X(TFilter, Filter, bokFunction, kVariableArgs)                                                 \
    X(TRnd, Rnd, bokFunction, 0)                                                                   \
    X(TRandomize, Randomize, bokProcedure, 0)                                                      \
    X(TCreateObject, CreateObject, bokFunction, 1)                                                 \
    X(TGetObject, GetObject, bokFunction, 1)                                                       \
    X(TAsc, Asc, bokFunction, 1)                                                                   \
    X(TUCase, UCase, bokFunction, 1)                                                               \
    X(TLCase, LCase, bokFunction, 1)                                                               \
    X(TLen, Len, bokFunction, 1)                                                                   \
    X(TLTrim, LTrim, bokFunction, 1)                                                               \
    X(TRTrim, RTrim, bokFunction, 1)                                                               \
    X(TTrim, Trim, bokFunction, 1)                                                                 \
    X(TSpace, Space, bokFunction, 1)                                                               \
    X(TString, string, bokFunction, 2)                                                             \
    X(TStrReverse, StrReverse, bokFunction, 1)                                                     \
    X(TStrComp, StrComp, bokFunction, kVariableArgs)                                               \
    X(TLeft, Left, bokFunction, 2)                                                                 \
    X(TMid, Mid, bokFunction, kVariableArgs)                                                       \
    X(TRight, Right, bokFunction, 2)                                                               \
    X(TSplit, Split, bokFunction, kVariableArgs)                                                   \
    X(TReplace, Replace, bokFunction, kVariableArgs)                                               \
    X(TInStr, InStr, bokFunction, kVariableArgs)                                                   \
    X(TInStrRev, InStrRev, bokFunction, kVariableArgs)                                             \
    X(TInputBox, InputBox, bokFunction, kVariableArgs)                                             \
    X(TMsgBox, MsgBox, bokFunction, kVariableArgs)

// The classes live in their own namespace: names such as TDate or TString are too plain to
// share qzv's with the rest of the program.
namespace vb_intrinsics {

using namespace dialect;

// Fixes the dialect argument of the shared shape check, so callers in this header give only the
// kind and count they expect. It has to be inline because it is a non-template function defined in
// a header: without that, two sources including it would each emit a definition and the link would
// fail.
inline void checkVbCallShape(TVbIntrinsicKind AKind, int AArgsCount, const TQZVCall& ACall)
{
    // bkVbRound is also the value the routine classes receive through QZV_VB_INTRINSIC_CLASS
    // below. The two uses must stay equal, otherwise constants and routines of the same dialect
    // would be checked under different settings.
    checkCallShape(bkVbRound, AKind, AArgsCount, ACall);
}

// Adapts a four-column row of QZV_VB_ROUTINES to the dialect-neutral class macro by putting the
// base class and bkVbRound in front. For example, the row X(TMid, Mid, bokFunction, kVariableArgs)
// passes on TVbIntrinsic, bkVbRound, TMid, Mid, bokFunction, kVariableArgs. A row with
// kVariableArgs fixes no count of its own, so the accepted range has to come from the routine's
// body; checkArgCount below exists for that.
#define QZV_VB_INTRINSIC_CLASS(Class, Name, Kind, Count)                                           \
    QZV_DIALECT_INTRINSIC_CLASS(TVbIntrinsic, bkVbRound, Class, Name, Kind, Count)
// Runs the macro once per row, so a class exists for a routine as soon as its row does, and
// removing a row removes the class with it. The order of rows has no effect on the declarations
// made here, but it is the registration order, so don't sort the list for looks. Class names must
// be unique in this namespace, across this list and the constants' one.
QZV_VB_ROUTINES(QZV_VB_INTRINSIC_CLASS)
#undef QZV_VB_INTRINSIC_CLASS

// A constant: the value is the class's own, so Execute only checks the shape.
template <int32_t Value> class TVbConstant : public TVbIntrinsic {
public:
    // The machine and the argument array are left unnamed because a constant needs neither; the
    // arguments are not read even when the pointer is valid. Only the call's shape can influence
    // what happens here.
    void Execute(TQZVVirtMachine&, const TQZVCall& ACall, Variant*, Variant& AResult) override
    {
        // The kind and the count repeat what the constructor hands to TVbIntrinsic, and the two
        // places must be changed together. The check comes before the result is written, so if it
        // throws, AResult still holds what the caller had in it.
        checkVbCallShape(bokConstant, 0, ACall);
        // Value is a template argument fixed at compile time, so the object carries no field for
        // it and repeated calls cannot drift. For vbArray this stores 8192 as a 32-bit integer,
        // whatever type AResult held before.
        AResult.setI4(Value);
    }
    // Gives the same value as Execute but without the shape check: a call that comes in this way
    // is answered whatever its kind or argument count. A caller that needs the check has to go
    // through Execute.
    void Run(const TQZVCall&, Variant*, Variant& AResult) override { AResult.setI4(Value); }

protected:
    // Protected, so a constant can only be created through a named class derived from this one.
    // The name has to come from there because the value doesn't identify a constant: vbEmpty,
    // vbUseSystemDayOfWeek, vbBinaryCompare and vbOKOnly are all 0 and share the single base
    // TVbConstant<0>, differing only in the name they pass up.
    explicit TVbConstant(const QString& AName) : TVbIntrinsic(AName, bokConstant, 0) {}
};

// Turns a row into a default-constructible class: X(vbCritical, 16) becomes TvbCritical, derived
// from TVbConstant<16> and named "vbCritical". Name is used only with # and ##, whose operands are
// not macro-expanded, so the script name keeps the exact spelling of the row even if some header
// defines a macro called the same. The T prefix shares a namespace with the routine classes: Int64
// gives TInt64, which is fine, but a constant called Int would collide with the routine class
// TInt.
#define QZV_VB_CONSTANT_CLASS(Name, Value)                                                         \
    class T##Name final : public TVbConstant<Value> {                                              \
    public:                                                                                        \
        T##Name() : TVbConstant(QStringLiteral(#Name)) {}                                          \
    };
// Two rows may share a value but not a name, since a repeated name would define the same class
// twice and stop the build. No semicolon follows because each expansion already ends its class
// with one.
QZV_VB_CONSTANTS(QZV_VB_CONSTANT_CLASS)
#undef QZV_VB_CONSTANT_CLASS

// GetRef makes an event handler through the machine it runs on, so its Execute passes the
// machine on; Run, reached without one, uses the machine of the last Execute (an intrinsic
// object belongs to one machine) and gives Unassigned before any.
class TGetRef final : public TVbIntrinsic {
public:
    // Supplies by hand the name, kind and count that a row of QZV_VB_ROUTINES would carry. As
    // GetRef is not in that list, any code that expands the list has to deal with this class
    // separately.
    TGetRef() : TVbIntrinsic(QStringLiteral("GetRef"), bokFunction, 1) {}
    // The machine arrives by reference, so unlike Run this path always has one to work with and
    // does not depend on an earlier call.
    void Execute(TQZVVirtMachine& AVM, const TQZVCall& ACall, Variant* AArgs,
                 Variant& AResult) override;
    // The signature has no machine parameter, which is the reason this class keeps state at all.
    // The outcome therefore depends on call order, in contrast to a constant's Run, which gives
    // the same value at any time.
    void Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult) override;

private:
    // Atomic, so that storing the pointer in one thread and loading it in another is not a data
    // race. That covers the pointer alone: it does not keep the machine alive, and the machine has
    // to outlive any Run that uses it. The class declares no destructor and so doesn't delete the
    // machine. An atomic member also makes the object non-copyable.
    std::atomic<TQZVVirtMachine*> FVM{nullptr};
};

// ---- argument helpers ----------------------------------------------------------------------

// Whether the argument is Null (references followed).
inline bool isNullArg(const Variant& AArg)
{
    // Without deref a by-reference argument would show the type tag of the reference, and a Null
    // behind it would be missed. Empty has a tag of its own, VT_EMPTY, so an uninitialised
    // variable is not Null and gives false.
    return AArg.deref().vt() == VT_NULL;
}

// The routines with "Null in, Null out": true (and AResult Null) when the argument is Null.
inline bool passNull(const Variant& AArg, Variant& AResult)
{
    // AResult is not touched on this path, so the routine can go on and compute its value as
    // usual.
    if (!isNullArg(AArg))
        return false;
    // The result is Null itself rather than Empty or an empty string, so Null carries on through
    // nested calls.
    AResult = Variant::null();
    // True means that AResult is final: the caller should return at once, before converting the
    // argument or writing AResult again.
    return true;
}

// The compare mode of argument AIndex when the call has it: 1 is text comparison, anything
// else and an omitted argument binary.
inline bool textCompareArg(const TQZVCall& ACall, Variant* AArgs, int AIndex)
{
    // AIndex counts from 0, and the count is tested first so that an omitted argument is never
    // read from AArgs. With AIndex 2, a call with two arguments stops at 2 < 2 and gives binary;
    // with three arguments the third is read, where 1 gives true and 0, 2 or -1 give false.
    return AIndex < ACall.FArgCount && argInt(AArgs[AIndex]) == 1;
}

// A date argument: a string parsed with the locale's date and time format, anything else read
// as a real number of days.
double argDate(const Variant& AArg);

// Raises the platform's "Invalid variant operation".
[[noreturn]] void raiseInvalidOp();

// Raises "Invalid argument count" unless AMin <= the call's count <= AMax.
void checkArgCount(const TQZVCall& ACall, int AMin, int AMax);

// The character of an ANSI code (0..255) and the ANSI code of a character, in Windows-1252,
// the ANSI code page of the western systems the scripts come from: Linux has none of its own.
// A character the code page lacks is '?', as the platform's conversion writes it.
QChar ansiChar(int ACode);
// The inverse of ansiChar only for characters the code page has. The euro sign U+20AC is 128 and
// comes back from 128, whereas the Greek alpha U+03B1 gives 63, the code of '?', and the original
// is lost. A QChar is one UTF-16 unit, so a character outside the basic plane reaches this
// function as two surrogates, neither of which is in the code page.
int ansiCode(QChar AChar);

// A new one-dimensional array of Variant elements, bounds 0..count-1, holding AValues' strings.
Variant stringArray(const QStringList& AValues);

} // namespace vb_intrinsics

} // namespace qzv
