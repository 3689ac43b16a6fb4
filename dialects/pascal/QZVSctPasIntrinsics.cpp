// Pascal built-ins: call shape checks, registration, constants, var-parameter procedures,
// variants and arrays, host routines, Format and Random.
#include "QZVSctPasIntrinsics.h"
#include "QZVSctPasIntrinsics_p.h"

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMErrors.h>

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/VarOps.h>
#include <platform/rtl/SysDate.h>
#include <platform/rtl/SysFormat.h>
#include <platform/rtl/SysRandom.h>

#include <vector>

namespace qzv {

using namespace Qt::StringLiterals;
using namespace pas_intrinsics;

// ---- the base ------------------------------------------------------------------------------

TPasIntrinsic::TPasIntrinsic(const QString& AName, TPasIntrinsicKind AKind, int AArgsCount)
    : TQZVDialectIntrinsic(AName, AKind, AArgsCount)
{
}

TPasIntrinsic::~TPasIntrinsic() = default;

// The list macro expands to one AProc call per entry, each passing ownership of a newly built
// object. Class alone is used in this expansion, so every listed class must be
// default-constructible.
void EnumPasIntrinsics(const TQZVIntrinsicProc& AProc)
{
#define QZV_PAS_INTRINSIC_MAKE(Class, Name, Kind, Count) AProc(std::make_unique<Class>());
    QZV_PAS_INTRINSICS(QZV_PAS_INTRINSIC_MAKE)
#undef QZV_PAS_INTRINSIC_MAKE
}

// ---- host hooks ----------------------------------------------------------------------------

namespace {
TQZVPasHostHooks& hostHooks()
{
    // A function-local static is built on first use, so the hooks can be installed during static
    // initialization of other modules.
    static TQZVPasHostHooks hooks;
    return hooks;
}
} // namespace

void SetPasHostHooks(TQZVPasHostHooks AHooks)
{
    // The whole set is replaced, so a hook left empty in AHooks switches off the one installed
    // before.
    hostHooks() = std::move(AHooks);
}

// The reference is to the live set, so a later SetPasHostHooks shows through it.
const TQZVPasHostHooks& PasHostHooks()
{
    return hostHooks();
}

void TBeep::Run(const TQZVCall&, Variant*, Variant&)
{
    // Without a host hook the call does nothing and raises no error.
    if (hostHooks().Beep)
        hostHooks().Beep();
}

void TShowMessage::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    // The argument is converted before the hook is looked up, so the conversion takes place even
    // when no host shows the message.
    const QString text = argStr(AArgs[0]);
    if (hostHooks().ShowMessage)
        hostHooks().ShowMessage(text);
}

void TInputQuery::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    const QString caption = argStr(AArgs[0]);
    const QString prompt = argStr(AArgs[1]);
    QString value = argStr(AArgs[2]);
    // `value` carries the initial text into the hook and the edited text out. Without a hook the
    // test stops early and the answer is False.
    const bool confirmed =
        hostHooks().InputQuery && hostHooks().InputQuery(caption, prompt, value);
    // The script's variable is written on confirmation only; a cancelled query leaves it as it
    // was.
    if (confirmed)
        writeVar(AArgs[2], Variant(std::move(value)));
    AResult = Variant(confirmed);
}

void TCreateOleObject::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    // No object is created: the given name goes straight to the error helper, and the result is
    // not assigned.
    raiseNoAutomationServer(argStr(AArgs[0]));
}

void TGetActiveOleObject::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    raiseNoAutomationServer(argStr(AArgs[0]));
}

// ---- constants -----------------------------------------------------------------------------

void TNullObject::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant::null();
}

void TUnassignedObject::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    // Unassigned is an empty variant, unlike Null above. TAssigned answers False for both, whereas
    // TVarIsNull tests for Null alone.
    AResult.clear();
}

void TTrueObject::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant(true);
}

void TFalseObject::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant(false);
}

// ---- var-parameter procedures -------------------------------------------------------------

void TInclude::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    // The set is a 32-bit mask held in an integer. Unsigned arithmetic keeps the shift well
    // defined for bit 31, the sign bit of the stored value.
    const auto set = quint32(argInt(AArgs[0]));
    // The element number wraps to 0..31, so 33 means bit 1 and -1 means bit 31. Including 1 in the
    // set 5 gives 7.
    const auto bit = quint32(argInt(AArgs[1])) & 31u;
    writeVar(AArgs[0], Variant(qint32(set | (1u << bit))));
}

void TExclude::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    const auto set = quint32(argInt(AArgs[0]));
    const auto bit = quint32(argInt(AArgs[1])) & 31u;
    // The mask is inverted to clear a single bit: excluding 1 from 7 gives 5, and excluding an
    // element that is not there changes nothing.
    writeVar(AArgs[0], Variant(qint32(set & ~(1u << bit))));
}

namespace {
// Inc and Dec: x := x op 1 or x op step, with the machine's addition rules.
void stepVariable(const TQZVCall& ACall, Variant* AArgs, int AOpCode)
{
    if (ACall.FArgCount != 1 && ACall.FArgCount != 2)
        RaiseRuntimeError(retInvalidParamCount);
    Variant* target = varTarget(AArgs[0]);
    // With no variable to write to, the call ends quietly, before the step is even read.
    if (!target)
        return;
    Variant temp;
    // The conditional yields a Variant of its own, which the reference keeps alive. The step is
    // therefore a copy taken before the target changes, so Inc(x, x) with x = 3 adds 3 and gives
    // 6.
    const Variant& step = ACall.FArgCount == 2 ? argValue(AArgs[1], temp) : Variant(1);
    varOpInPlace(*target, step, AOpCode);
}
} // namespace

void TInc::Run(const TQZVCall& ACall, Variant* AArgs, Variant&)
{
    stepVariable(ACall, AArgs, int(VarOpCode::Add));
}

void TDec::Run(const TQZVCall& ACall, Variant* AArgs, Variant&)
{
    stepVariable(ACall, AArgs, int(VarOpCode::Subtract));
}

// ---- variants ------------------------------------------------------------------------------

void TVarIsNull::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    AResult = Variant(argValue(AArgs[0], temp).isNull());
}

void TVarToStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    // Null is turned into an empty string here and does not reach argStr.
    AResult = value.isNull() ? Variant(QString()) : Variant(argStr(value));
}

void TAssigned::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    bool assigned = !value.isEmpty() && !value.isNull();
    // For objects the pointer decides: a nil reference is neither empty nor Null, so the general
    // test above would report it as assigned.
    if (value.vt() == VT_DISPATCH)
        assigned = value.dispatch() != nullptr;
    else if (value.vt() == VT_UNKNOWN)
        assigned = value.unknown() != nullptr;
    AResult = Variant(assigned);
}

// ---- arrays --------------------------------------------------------------------------------

namespace {
// Dimension ADim (1-based, from the call's second argument) of an array argument.
ArrayBound boundOf(const TQZVCall& ACall, Variant* AArgs, const Variant& AArray)
{
    // An omitted second argument means the first dimension.
    int dim = 1;
    if (ACall.FArgCount == 2)
        dim = argInt(AArgs[1]);
    // Scripts count dimensions from 1 and arrayBound from 0, so dimension 2 reads arrayBound(1).
    // The check has to come first, as 0 would otherwise turn into index -1.
    if (dim < 1 || dim > AArray.arrayDimCount())
        raiseVarError(VarErrorId::BadIndex);
    return AArray.arrayBound(dim - 1);
}

void lowHigh(const TQZVCall& ACall, Variant* AArgs, Variant& AResult, bool AHigh)
{
    if (ACall.FArgCount != 1 && ACall.FArgCount != 2)
        RaiseRuntimeError(retInvalidParamCount);
    Variant temp;
    const Variant& array = argValue(AArgs[0], temp);
    // The error code depends on AHigh, so a script sees which of the two functions was given
    // something other than an array.
    if (!array.isArray())
        RaiseRuntimeError(AHigh ? retHighOnlyArray : retLowOnlyArray);
    const ArrayBound bound = boundOf(ACall, AArgs, array);
    // The upper bound is derived from the element count: bounds starting at 1 with 5 elements give
    // 1 + 5 - 1 = 5. A dimension with no elements gives one less than its low bound, so a loop
    // from Low to High does not run.
    AResult = Variant(AHigh ? bound.lowBound + bound.elementCount - 1 : bound.lowBound);
}
} // namespace

void TLow::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    lowHigh(ACall, AArgs, AResult, false);
}

void THigh::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    lowHigh(ACall, AArgs, AResult, true);
}

namespace {
// Length of anything but a string cell: arrays (by dimension), other values as text. Apart
// from the string case, so that case needs no stack frame of its own.
[[gnu::noinline]] void lengthOfValue(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    if (ACall.FArgCount != 1 && ACall.FArgCount != 2)
        RaiseRuntimeError(retInvalidParamCount);
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    if (value.isArray()) {
        AResult = Variant(boundOf(ACall, AArgs, value).elementCount);
        return;
    }
    // A dimension makes sense for arrays alone, so a second argument with any other value is
    // refused as a wrong parameter count.
    if (ACall.FArgCount == 2)
        RaiseRuntimeError(retInvalidParamCount);
    // Gives argText a place for converted text that lasts until the size is read. The number 1234
    // is measured as text and has length 4.
    QString holder;
    AResult = Variant(qint32(argText(value, holder).size()));
}
} // namespace

void TLength::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    // Short path for the plain string call: deref reaches the string cell and its size is read
    // without copying the text. A string with two arguments falls through to lengthOfValue, which
    // raises the error.
    if (ACall.FArgCount == 1) {
        const Variant& direct = AArgs[0].deref();
        if (direct.vt() == VT_BSTR) {
            AResult.setI4(qint32(direct.bstr().size()));
            return;
        }
    }
    lengthOfValue(ACall, AArgs, AResult);
}

void TCopy::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    const int index = argInt(AArgs[1]);
    const int count = argInt(AArgs[2]);
    // Anything but an array is copied as text, numbers included.
    if (!value.isArray()) {
        QString holder;
        AResult = copyString(argText(value, holder), index, count);
        return;
    }
    // Only the first dimension has an order a copy can follow.
    if (value.arrayDimCount() != 1)
        raiseVarError(VarErrorId::BadIndex);
    const ArrayBound bound = value.arrayBound(0);
    // The bounds are worked out in 64 bits, so a huge count, such as the largest integer used to
    // mean "the rest", cannot overflow when added to the start.
    const qint64 high = qint64(bound.lowBound) + bound.elementCount - 1;
    // The start is clamped before the count is applied, so an index below the low bound does not
    // use up any of the count. With bounds 0..9, index -1 and count 3, elements 0 to 2 are copied.
    const qint64 first = std::max<qint64>(bound.lowBound, index);
    // The end is cut at the upper bound: with bounds 1..5, index 4 and count 10, elements 4 and 5
    // are copied.
    const qint64 last = std::min<qint64>(high, first + qint64(std::max(count, 0)) - 1);
    // A zero or negative count puts `last` just before `first`, and an index past the end does so
    // too. The result is then Unassigned, not an array without elements.
    if (last < first) {
        AResult.clear();
        return;
    }
    // The copy is zero-based whatever the source's low bound, so source elements 4 and 5 land at 0
    // and 1. The element type is kept.
    const ArrayBound target{0, int32_t(last - first + 1)};
    Variant result = Variant::createArray(value.arrayElementType(), std::span(&target, 1));
    for (qint64 i = first; i <= last; ++i) {
        const int32_t from = int32_t(i);
        const int32_t to = int32_t(i - first);
        result.arrayPut(std::span(&to, 1), value.arrayGet(std::span(&from, 1)));
    }
    AResult = std::move(result);
}

// ---- Format and Random ---------------------------------------------------------------------

namespace {
FormatArg formatArgOf(const Variant& AArg)
{
    Variant temp;
    const Variant& value = argValue(AArg, temp);
    // The variant type picks the argument class that Format sees, so each group must convert
    // without leaving its own range.
    switch (value.vt()) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
        return FormatArg(varToI4(value)).variantRules();
    // Unsigned 32-bit values go through 64 bits, because those above 2147483647 do not fit a
    // signed 32-bit integer.
    case VT_UI4:
    case VT_I8:
        return FormatArg(static_cast<long long>(varToI8(value))).variantRules();
    case VT_R4:
    case VT_R8:
    case VT_DECIMAL:
        return FormatArg(varToR8(value)).variantRules();
    // Currency and dates keep their own argument kinds and are not passed as plain doubles.
    case VT_CY:
        return FormatArg::currency(value.cy()).variantRules();
    case VT_DATE:
        return FormatArg::date(value.date()).variantRules();
    case VT_BOOL:
        return FormatArg(value.boolean()).variantRules();
    // Every type not listed above, strings among them, is passed as text.
    default:
        return FormatArg(varToStr(value)).variantRules();
    }
}
} // namespace

void TFormat::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    if (ACall.FArgCount < 1)
        RaiseRuntimeError(retInvalidParamCount);
    // A lone argument is returned as it is, with its type kept and no format directives processed:
    // Format(5) yields the number 5.
    if (ACall.FArgCount == 1) {
        Variant temp;
        AResult = argValue(AArgs[0], temp);
        return;
    }
    const QString format = argStr(AArgs[0]);
    std::vector<FormatArg> args;
    Variant temp;
    const Variant& second = argValue(AArgs[1], temp);
    // An array as the second of exactly two arguments is spread out, one format argument per
    // element. With three or more arguments each one is taken as a single value.
    if (ACall.FArgCount == 2 && second.isArray()) {
        if (second.arrayDimCount() != 1)
            raiseVarError(VarErrorId::BadIndex);
        const ArrayBound bound = second.arrayBound(0);
        // Runs from the array's own low bound, which need not be 0.
        for (int32_t i = bound.lowBound; i < bound.lowBound + bound.elementCount; ++i)
            args.push_back(formatArgOf(second.arrayGet(std::span(&i, 1))));
    } else {
        // Starts at 1 because AArgs[0] is the format string.
        for (int i = 1; i < ACall.FArgCount; ++i)
            args.push_back(formatArgOf(AArgs[i]));
    }
    AResult = Variant(Format(format, std::span<const FormatArg>(args)));
}

void TRandom::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    // The argument count selects the overload, and AArgs[0] is read only when there is one
    // argument.
    switch (ACall.FArgCount) {
    case 0:
        AResult = Variant(Random());
        break;
    case 1:
        AResult = Variant(Random(argInt(AArgs[0])));
        break;
    default:
        RaiseRuntimeError(retInvalidParamCount);
    }
}

} // namespace qzv
