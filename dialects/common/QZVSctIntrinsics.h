// The intrinsic framework both dialects build their built-in routines on: the base class with
// kind and argument count, the call-shape check, and the readers of argument cells.
#pragma once

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMByteCode.h>

#include <platform/ole/Variant.h>

#include <QString>
#include <QStringView>

#include <algorithm>

namespace qzv {

class TQZVVirtMachine;

// Kept out of qzv itself: the short enumerator names are the dialects' own vocabulary and must
// not meet another enumeration of the same names in a unit that includes both dialects.
namespace dialect {

enum TQZVIntrinsicKind : int { bokProcedure = 0, bokFunction = 1, bokConstant = 2 };

// A built-in routine or constant of a dialect. Each routine's class implements Execute (check
// the call's shape, then Run), so a body only reads its arguments.
class TQZVDialectIntrinsic : public TIntrinsic {
public:
    static constexpr int kVariableArgs = -1; // the routine checks the count itself

    ~TQZVDialectIntrinsic() override;

    // The routine's body: AArgs are the caller's cells in source order (references followed by
    // the body where it reads them), AResult the result cell. The caller drops the argument
    // cells after the call, so the body may take a value out of one (ownedArgText).
    virtual void Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult) = 0;

    TQZVIntrinsicKind Kind() const noexcept { return FKind; }
    int ArgsCount() const noexcept { return FArgsCount; }

protected:
    // AName: the name as scripts write it; its id comes from the global name table.
    TQZVDialectIntrinsic(const QString& AName, TQZVIntrinsicKind AKind, int AArgsCount);

    TQZVIntrinsicKind FKind;
    int FArgsCount;
};

// Raises the runtime error for a call of the wrong shape. ARound is the dialect's own
// parenthesised bracket: any other bracket but none, a procedure whose result is used, ARound
// after a constant, are "Invalid type cast or type mismatch"; another argument count than a
// fixed AArgsCount (constants take none) is "Invalid argument count".
[[noreturn]] void raiseCallShapeError(TQZVBracketType ARound, TQZVIntrinsicKind AKind,
                                      int AArgsCount, const TQZVCall& ACall);

// Inline for the well-shaped call, which is every call but a faulty one.
inline void checkCallShape(TQZVBracketType ARound, TQZVIntrinsicKind AKind, int AArgsCount,
                           const TQZVCall& ACall)
{
    const TQZVBracketType bracket = ACall.FBracketType;
    const bool bracketOk =
        (bracket == bkNon || bracket == ARound) && (AKind != bokConstant || bracket != ARound);
    const bool resultOk = AKind != bokProcedure || !ACall.FResMask;
    const bool countOk = AKind == bokConstant ||
                         AArgsCount == TQZVDialectIntrinsic::kVariableArgs ||
                         AArgsCount == ACall.FArgCount;
    if (!bracketOk || !resultOk || !countOk) [[unlikely]]
        raiseCallShapeError(ARound, AKind, AArgsCount, ACall);
}

// Declares a routine class Class of the dialect base Base, named Name in scripts. Its Execute
// checks the call with the class's own kind and count as constants (ARound the dialect's
// bracket) and calls Run directly: one virtual call per built-in call instead of two. The
// dialect defines Run.
#define QZV_DIALECT_INTRINSIC_CLASS(Base, ARound, Class, Name, Kind, Count)                        \
    class Class final : public Base {                                                              \
    public:                                                                                        \
        Class() : Base(QStringLiteral(#Name), Kind, Count) {}                                      \
        void Execute(TQZVVirtMachine&, const TQZVCall& ACall, Variant* AArgs,                      \
                     Variant& AResult) override                                                    \
        {                                                                                          \
            ::qzv::dialect::checkCallShape(ARound, Kind, Count, ACall);                            \
            Run(ACall, AArgs, AResult);                                                            \
        }                                                                                          \
        void Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult) override;                \
    };

// ---- argument cells ------------------------------------------------------------------------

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

// Conversions of an argument by the platform's variant rules. The cells of the kind asked for
// are read inline; the rest go through argValue and varToI4 / varToR8 / varToStr.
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
// of the call's own (a value, not a reference) whose text nobody else holds, else null.
inline QString* ownedArgText(Variant& AArg)
{
    if (AArg.vt() != VT_BSTR || AArg.bstr().isEmpty() || !AArg.isBstrUnshared())
        return nullptr;
    return &AArg.mutableBstr();
}

// A new string cell holding AText, built in the storage a spare string box keeps, so a short
// result costs no allocation.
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

// ---- shared routine bodies -----------------------------------------------------------------

// The argument's text with its ASCII letters in upper (AUpper) or lower case, into AResult, in
// one pass: in the argument's own string when the call owns it (the result of an inner call),
// else in one new string, and not at all when no letter changes.
void asciiCase(Variant& AArg, Variant& AResult, bool AUpper);

// AText without the characters up to 32 (blanks and control characters) at the chosen ends.
QStringView trimBlanks(QStringView AText, bool ALeading, bool ATrailing) noexcept;

// -1, 0 or 1 as A sorts before, with or after B by the locale's collation; AIgnoreCase compares
// the locale's lower-case forms.
int localeCompare(const QString& A, const QString& B, bool AIgnoreCase);

// The platform's floating-point checks, unmasked: NaN out of a non-NaN input is EInvalidOp,
// infinity out of a finite input EOverflow. Returns AResult otherwise.
double checkedReal(double AResult, double AInput);

// This platform has no registry of automation servers, so no program identifier names one:
// raises OLE's own answer for an unknown class (EOleSysError, CO_E_CLASSSTRING).
[[noreturn]] void raiseNoAutomationServer(const QString& AProgId);

} // namespace dialect
} // namespace qzv
