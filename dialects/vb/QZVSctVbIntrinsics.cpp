// VB built-ins: registration, argument helpers, variants and arrays, host routines, GetRef.
#include "QZVSctVbIntrinsics.h"
#include "QZVSctVbIntrinsics_p.h"

#include <engine/QZVSctVM.h>
#include <engine/QZVSctVMErrors.h>

#include <platform/base/FormatSettings.h>
#include <platform/ole/VarConv.h>
#include <platform/ole/VarDate.h>
#include <platform/ole/VarErrors.h>
#include <platform/rtl/SysRandom.h>

#include <QStringList>

namespace qzv {

using namespace Qt::StringLiterals;
using namespace vb_intrinsics;

// ---- the base and registration -------------------------------------------------------------

TVbIntrinsic::TVbIntrinsic(const QString& AName, TVbIntrinsicKind AKind, int AArgsCount)
    : TQZVDialectIntrinsic(AName, AKind, AArgsCount)
{}

TVbIntrinsic::~TVbIntrinsic() = default;

// Creates a new object for each entry of the two lists and hands its ownership to AProc, constants
// first, then routines. TGetRef is added by hand at the end.
void EnumVbIntrinsics(const TQZVIntrinsicProc& AProc)
{
#define QZV_VB_CONSTANT_MAKE(Name, Value) AProc(std::make_unique<T##Name>());
    // The list macro applies the macro it is given to every entry, so a constant added to the list
    // is registered without a change here.
    QZV_VB_CONSTANTS(QZV_VB_CONSTANT_MAKE)
#undef QZV_VB_CONSTANT_MAKE
#define QZV_VB_ROUTINE_MAKE(Class, Name, Kind, Count) AProc(std::make_unique<Class>());
    QZV_VB_ROUTINES(QZV_VB_ROUTINE_MAKE)
#undef QZV_VB_ROUTINE_MAKE
    AProc(std::make_unique<TGetRef>());
}

// ---- argument helpers ----------------------------------------------------------------------

namespace vb_intrinsics {

// A string is parsed as a date; anything else is converted to a number and taken as a day count,
// so 1.5 means noon of day 1.
double argDate(const Variant& AArg)
{
    // Room for argValue to work in. The returned reference may point into it, so it has to live as
    // long as the value is used.
    Variant temp;
    const Variant& value = argValue(AArg, temp);
    return value.vt() == VT_BSTR ? varToDate(value) : varToR8(value);
}

void raiseInvalidOp()
{
    raiseVarError(VarErrorId::InvalidOp);
}

// Both limits are inclusive. Routines with optional arguments call this before touching AArgs,
// since an argument that was not passed must not be read.
void checkArgCount(const TQZVCall& ACall, int AMin, int AMax)
{
    if (ACall.FArgCount < AMin || ACall.FArgCount > AMax)
        RaiseRuntimeError(retInvalidParamCount);
}

Variant stringArray(const QStringList& AValues)
{
    // Zero-based, with the list's length as the element count: two strings land at 0 and 1, and an
    // empty list gives an array without elements.
    const ArrayBound bound{0, int32_t(AValues.size())};
    Variant result = Variant::createArray(VT_VARIANT, std::span(&bound, 1));
    for (int32_t i = 0; i < bound.elementCount; ++i)
        result.arrayPut(std::span(&i, 1), Variant(AValues[i]));
    return result;
}

} // namespace vb_intrinsics

// ---- host hooks ----------------------------------------------------------------------------

namespace {
TQZVVbHostHooks& hostHooks()
{
    // Built on first use, so hooks can be set even from another file's static initializer,
    // whatever the order of initialization.
    static TQZVVbHostHooks hooks;
    return hooks;
}
} // namespace

void SetVbHostHooks(TQZVVbHostHooks AHooks)
{
    // Replaces the whole set: a hook left empty in AHooks is gone afterwards, even if it was set
    // before.
    hostHooks() = std::move(AHooks);
}

const TQZVVbHostHooks& VbHostHooks()
{
    return hostHooks();
}

void TMsgBox::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 3);
    const QString prompt = argStr(AArgs[0]);
    const int buttons = ACall.FArgCount >= 2 ? argInt(AArgs[1]) : 0;
    const QString title = ACall.FArgCount >= 3 ? argStr(AArgs[2]) : QString();
    // The low three bits choose the buttons (6 and 7 are OK alone); bits 4 to 6 the icon.
    // Default-button and modality bits change nothing here.
    static constexpr TQZVVbMsgButtons kButtons[] = {TQZVVbMsgButtons::OK,
                                                    TQZVVbMsgButtons::OKCancel,
                                                    TQZVVbMsgButtons::AbortRetryIgnore,
                                                    TQZVVbMsgButtons::YesNoCancel,
                                                    TQZVVbMsgButtons::YesNo,
                                                    TQZVVbMsgButtons::RetryCancel,
                                                    TQZVVbMsgButtons::OK,
                                                    TQZVVbMsgButtons::OK};
    TQZVVbMsgIcon icon = TQZVVbMsgIcon::Information;
    // Masking isolates the icon from the button bits. For 36 this leaves 32, the question icon,
    // while the low three bits give 4, Yes and No. Values without a case, such as 0 and 64, keep
    // the information icon.
    switch (buttons & 0x70) {
    case 16:
        icon = TQZVVbMsgIcon::Error;
        break;
    case 32:
        icon = TQZVVbMsgIcon::Question;
        break;
    case 48:
        icon = TQZVVbMsgIcon::Warning;
        break;
    default:
        break;
    }
    int pressed = vbrNone;
    // Without a hook nothing is shown and the script receives vbrNone. The mask with 7 keeps the
    // index inside the eight-entry table for any number a script passes.
    if (hostHooks().MsgBox)
        pressed = hostHooks().MsgBox(prompt, title, kButtons[buttons & 7], icon);
    AResult = Variant(int32_t(pressed));
}

void TInputBox::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 3);
    const QString prompt = argStr(AArgs[0]);
    const QString title = ACall.FArgCount >= 2 ? argStr(AArgs[1]) : QString();
    // Holds the default text on the way into the hook and the user's answer on the way out, which
    // is why it isn't const.
    QString value = ACall.FArgCount >= 3 ? argStr(AArgs[2]) : QString();
    // A missing hook and a hook returning false end alike, in a cleared result. An accepted but
    // empty entry stays a string, so a script can tell the two apart.
    if (hostHooks().InputBox && hostHooks().InputBox(title, prompt, value))
        AResult = Variant(std::move(value));
    else
        AResult.clear();
}

// Creates nothing and never sets a result: the class name only serves the error. TGetObject does
// the same.
void TCreateObject::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    raiseNoAutomationServer(argStr(AArgs[0]));
}

void TGetObject::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    raiseNoAutomationServer(argStr(AArgs[0]));
}

void TGetRef::Execute(TQZVVirtMachine& AVM, const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    // Remembers the machine for Run, which isn't given one. Relaxed order makes the pointer itself
    // atomic but orders no other memory around it.
    FVM.store(&AVM, std::memory_order_relaxed);
    // Has to come before AArgs[0] is read, as it checks for a function call with exactly one
    // argument.
    checkVbCallShape(bokFunction, 1, ACall);
    AVM.MakeEventHandler(argStr(AArgs[0]), AResult);
}

void TGetRef::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    const QString name = argStr(AArgs[0]);
    // The pointer is null until Execute has run once on this object; until then the result is
    // cleared instead of a handler being made.
    if (TQZVVirtMachine* vm = FVM.load(std::memory_order_relaxed))
        vm->MakeEventHandler(name, AResult);
    else
        AResult.clear();
}

void TRnd::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    // No argument is read, so one passed by a script has no influence on the number.
    AResult = Variant(Random());
}

void TRandomize::Run(const TQZVCall&, Variant*, Variant&)
{
    Randomize();
}

// ---- variants ------------------------------------------------------------------------------

namespace {
// The type code scripts know as UInt64; no value of this platform has it, but names and
// tests of the code stay meaningful.
constexpr VARTYPE kUInt64Type = 21;
} // namespace

void TVarType::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    // Gives the full type code, array flag included: an array of Variants yields 8192 + 12 = 8204,
    // not 12.
    AResult = Variant(int32_t(argValue(AArgs[0], temp).vt()));
}

void TTypeName::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    // Removes the array flag so that the switch sees the element type; the brackets are added
    // after it. An array of Variants thus becomes `Variant()`.
    const VARTYPE type = value.vt() & VT_TYPEMASK;
    QString name;
    switch (type) {
    case VT_EMPTY:
        name = u"Empty"_s;
        break;
    case VT_NULL:
        name = u"Null"_s;
        break;
    case VT_I2:
        name = u"SmallInt"_s;
        break;
    case VT_I4:
        name = u"Integer"_s;
        break;
    case VT_R4:
        name = u"Single"_s;
        break;
    case VT_R8:
        name = u"Double"_s;
        break;
    case VT_CY:
        name = u"Currency"_s;
        break;
    case VT_DATE:
        name = u"Date"_s;
        break;
    case VT_BSTR:
        name = u"string"_s;
        break;
    case VT_DISPATCH:
        // The array test must come first, since an array holds no single object pointer to look
        // at. An array of objects is `Object()`, even when its elements are Nothing.
        name = !value.isArray() && !value.dispatch() ? u"Nothing"_s : u"Object"_s;
        break;
    case VT_ERROR:
        name = u"Error"_s;
        break;
    case VT_BOOL:
        name = u"Boolean"_s;
        break;
    case VT_VARIANT:
        name = u"Variant"_s;
        break;
    case VT_UNKNOWN:
        name = u"DataObject"_s;
        break;
    case VT_I1:
        name = u"ShortInt"_s;
        break;
    case VT_UI1:
        name = u"Byte"_s;
        break;
    case VT_UI2:
        name = u"Word"_s;
        break;
    case VT_UI4:
        name = u"LongWord"_s;
        break;
    case VT_I8:
        name = u"Int64"_s;
        break;
    case kUInt64Type:
        name = u"UInt64"_s;
        break;
    default:
        name = u"Unknown"_s;
        break;
    }
    if (value.isArray())
        name += u"()"_s;
    AResult = Variant(std::move(name));
}

void TIsArray::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    AResult = Variant(argValue(AArgs[0], temp).isArray());
}

void TIsDate::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    // Only there to receive the parsed date, which is not used; what counts is whether parsing
    // succeeds.
    double date = 0;
    // Text is judged by the current format settings, so the same string may pass under one locale
    // and fail under another. A plain number is not a date here, although argDate would accept it.
    AResult = Variant(value.vt() == VT_DATE ||
                      (value.vt() == VT_BSTR && textToDate(value.bstr(), *formatSettings(), date)));
}

void TIsEmpty::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(AArgs[0].deref().vt() == VT_EMPTY);
}

void TIsNull::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(isNullArg(AArgs[0]));
}

void TIsNumeric::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    bool numeric = false;
    // Compares the full type code, so an array of numbers falls to the default and is not numeric.
    // Neither are Null, dates and objects, whereas Empty, Boolean and Error values are.
    switch (value.vt()) {
    case VT_EMPTY:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_ERROR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case kUInt64Type:
        numeric = true;
        break;
    case VT_BSTR:
        // The conversion's own parser decides, so IsNumeric(s) is true exactly when CDbl(s)
        // works; a number too large for a Double is still a number.
        try {
            (void)varToR8(value);
            numeric = true;
        } catch (const EVariantOverflowError&) {
            numeric = true;
        } catch (const EVariantError&) {
            numeric = false;
        }
        break;
    default:
        break;
    }
    AResult = Variant(numeric);
}

void TIsObject::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Tests the type alone, so a variable holding Nothing counts as an object too.
    AResult = Variant(AArgs[0].deref().vt() == VT_DISPATCH);
}

// ---- arrays --------------------------------------------------------------------------------

void TArray::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    // The lower bound is 0: `Array(5, 7)` puts 5 at 0 and 7 at 1, and `Array()` gives an array
    // without elements.
    const ArrayBound bound{0, ACall.FArgCount};
    Variant result = Variant::createArray(VT_VARIANT, std::span(&bound, 1));
    for (int32_t i = 0; i < ACall.FArgCount; ++i) {
        Variant temp;
        result.arrayPut(std::span(&i, 1), argValue(AArgs[i], temp));
    }
    // Assigned only once every element is stored, so an argument that raises on the way leaves
    // AResult untouched.
    AResult = std::move(result);
}

namespace {
// Dimension 1 or the call's second argument of the array argument.
ArrayBound boundOf(const TQZVCall& ACall, Variant* AArgs)
{
    checkArgCount(ACall, 1, 2);
    Variant temp;
    const Variant& array = argValue(AArgs[0], temp);
    if (!array.isArray())
        raiseVarError(VarErrorId::NotAnArray);
    // The dimension defaults to the first when no second argument is given.
    const int dim = ACall.FArgCount == 2 ? argInt(AArgs[1]) : 1;
    if (dim < 1 || dim > array.arrayDimCount())
        raiseVarError(VarErrorId::BadIndex);
    // Scripts count dimensions from 1 and arrayBound from 0: `LBound(a, 2)` reads bound 1. The
    // check above keeps the index within the array's dimensions.
    return array.arrayBound(dim - 1);
}
} // namespace

void TLBound::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(boundOf(ACall, AArgs).lowBound);
}

void TUBound::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    const ArrayBound bound = boundOf(ACall, AArgs);
    // The last index is low bound plus count minus one: 0 and 3 give 2, and an empty zero-based
    // array gives -1. The sum is made in 64 bits because it can pass the 32-bit range before the
    // subtraction: 2147483647 with one element needs 2147483648 on the way to 2147483647.
    AResult = Variant(int32_t(int64_t(bound.lowBound) + bound.elementCount - 1));
}

} // namespace qzv
