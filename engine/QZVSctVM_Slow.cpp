// Out-of-line instruction work: references, loops, exceptions and protected blocks, arrays,
// member and indexed calls through dispatch interfaces, host event handlers, the stop check.
// Name resolution of icGlobCall and friends: QZVSctVM_Names.cpp.
#include "QZVSctVM_p.h"

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Stores AValue through a typed by-reference cell of the host (VT_BYREF | t, t not Variant).
void storeTyped(Variant& ACell, Variant&& AValue)
{
    void* storage = ACell.byRefStorage();
    switch (ACell.vt() & VT_TYPEMASK) {
    case VT_VARIANT:
        *static_cast<Variant*>(storage) = std::move(AValue);
        return;
    case VT_I2:
        *static_cast<std::int16_t*>(storage) = changeType(AValue, VT_I2).i2();
        return;
    case VT_I4:
        *static_cast<std::int32_t*>(storage) = varToI4(AValue);
        return;
    case VT_R4:
        *static_cast<float*>(storage) = changeType(AValue, VT_R4).r4();
        return;
    case VT_R8:
        *static_cast<double*>(storage) = varToR8(AValue);
        return;
    case VT_BOOL:
        *static_cast<VARIANT_BOOL*>(storage) = varToBool(AValue) ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case VT_BSTR:
        *static_cast<QString*>(storage) = varToStr(AValue);
        return;
    case VT_I8:
        *static_cast<std::int64_t*>(storage) = varToI8(AValue);
        return;
    case VT_CY:
        *static_cast<std::int64_t*>(storage) = varToCurrency(AValue);
        return;
    case VT_DATE:
        *static_cast<double*>(storage) = varToDate(AValue);
        return;
    default:
        RaiseRuntimeError(retCannotAssign);
    }
}

// Stores into the cell a chain of references ends at.
void storeThrough(Variant& ACell, Variant&& AValue)
{
    Variant& target = ACell.deref();
    if (target.isByRef())
        storeTyped(target, std::move(AValue));
    else
        target = std::move(AValue);
}

TQZVHandledException* findEntry(TQZVActivation& A, auto APredicate)
{
    if (!A.Frame.ExcSt)
        return nullptr;
    auto& list = *A.Frame.ExcSt;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (APredicate(*it))
            return &*it;
    return nullptr;
}

TQZVHandledException& entryForSlots(TQZVActivation& A, int AExceptionVar)
{
    TQZVHandledException* entry = findEntry(
        A, [&](const TQZVHandledException& E) { return E.Block->FExceptionVar == AExceptionVar; });
    if (!entry)
        RaiseRuntimeError(retIEInvalidObjKind); // a compiler fault: no handler owns the slots
    return *entry;
}

const void* identityOf(const std::exception_ptr& AException)
{
    if (const Exception* object = exceptionObject(AException))
        return object;
    return nullptr;
}

// Array bounds from the stack: per dimension low and high, in source order.
std::vector<ArrayBound> boundsFrom(const Variant* AFirst, int ADimCount)
{
    if (ADimCount > 29)
        RaiseRuntimeError(retInvalidParamCount);
    std::vector<ArrayBound> bounds(static_cast<std::size_t>(ADimCount));
    for (int d = 0; d < ADimCount; ++d) {
        const std::int64_t low = VMSlow::ToInt(AFirst[2 * d]);
        const std::int64_t high = VMSlow::ToInt(AFirst[2 * d + 1]);
        const std::int64_t count = high - low + 1;
        if (count > INT32_MAX)
            raiseVarError(VarErrorId::Overflow);
        bounds[std::size_t(d)] = {std::int32_t(low), std::int32_t(count)};
    }
    return bounds;
}

// Copies every element whose indexes lie inside both arrays.
void copyOverlap(const Variant& AFrom, Variant& ATo)
{
    const int dims = AFrom.arrayDimCount();
    std::vector<std::int32_t> low(static_cast<std::size_t>(dims));
    std::vector<std::int32_t> high(static_cast<std::size_t>(dims));
    for (int d = 0; d < dims; ++d) {
        const ArrayBound a = AFrom.arrayBound(d);
        const ArrayBound b = ATo.arrayBound(d);
        low[std::size_t(d)] = std::max(a.lowBound, b.lowBound);
        high[std::size_t(d)] = std::min(a.lowBound + a.elementCount, b.lowBound + b.elementCount) - 1;
        if (low[std::size_t(d)] > high[std::size_t(d)])
            return;
    }
    std::vector<std::int32_t> index = low;
    for (;;) {
        ATo.arrayPut(index, AFrom.arrayGet(index));
        int d = 0;
        while (d < dims && ++index[std::size_t(d)] > high[std::size_t(d)]) {
            index[std::size_t(d)] = low[std::size_t(d)];
            ++d;
        }
        if (d == dims)
            return;
    }
}

// The indexes of an array element: one per dimension, converted to integers.
class ElementIndex {
public:
    ElementIndex(const Variant& AArray, const Variant* AArgs, int AArgCount) : FCount(AArgCount)
    {
        // Arrays have fewer than 60 dimensions.
        if (AArgCount != AArray.arrayDimCount() || AArgCount >= 60)
            RaiseRuntimeError(retInvalidParamCount);
        for (int i = 0; i < AArgCount; ++i)
            FIndex[std::size_t(i)] = VMSlow::ToInt(AArgs[i]);
    }
    std::span<const std::int32_t> span() const { return {FIndex.data(), std::size_t(FCount)}; }

private:
    std::array<std::int32_t, 60> FIndex; // only the first FCount are set
    int FCount;
};

// The dispatch object of an object cell for a member call.
IDispatch* objectOf(const Variant& ACell)
{
    const Variant& cell = ACell;
    if (cell.vt() < VT_I2)
        RaiseRuntimeError(retObjectRequired);
    IDispatch* object = nullptr;
    if (cell.vt() == VT_DISPATCH)
        object = cell.dispatch();
    else if (cell.vt() == (VT_BYREF | VT_DISPATCH))
        object = *static_cast<IDispatch**>(cell.byRefStorage());
    else
        raiseVarError(VarErrorId::InvalidOp);
    if (!object)
        RaiseRuntimeError(retObjectRequired);
    return object;
}

} // namespace

// --- Dispatch invocation ----------------------------------------------------------------------

[[noreturn]] void VMSlow::RaiseInvokeError(HRESULT ACode, EXCEPINFO& AInfo)
{
    if (ACode == DISP_E_TYPEMISMATCH)
        RaiseRuntimeError(retTypeMismatch);
    if (ACode == DISP_E_BADPARAMCOUNT)
        RaiseRuntimeError(retInvalidParamCount);
    if (ACode == E_OUTOFMEMORY)
        raiseVarError(VarErrorId::OutOfMemory);
    QString message;
    HRESULT code = ACode;
    if (ACode == DISP_E_EXCEPTION) {
        message = AInfo.bstrDescription;
        if (AInfo.scode != S_OK)
            code = AInfo.scode;
        if (code == E_OUTOFMEMORY)
            raiseVarError(VarErrorId::OutOfMemory); // one class for it, wherever it happened
        if (!message.isEmpty())
            throw EOleException(message, code, AInfo.bstrSource);
    }
    // There is no system message table for status codes here: the code itself is the message.
    throw EOleSysError(u"OLE error %1"_s.arg(quint32(code), 8, 16, QChar(u'0')), code);
}

void VMSlow::Invoke(IDispatch* AObject, DISPID AId, WORD AFlags, const Variant* AArgs,
                    int AArgCount, const Variant* AValue, Variant* AResult)
{
    const int total = AArgCount + (AValue ? 1 : 0);
    if (total > 63)
        RaiseRuntimeError(retInvalidParamCount);
    // The callee sees the arguments last first; a put's value comes first as the named
    // property-put argument.
    std::array<Variant, 64> cells;
    int n = 0;
    if (AValue)
        cells[std::size_t(n++)] = AValue->deref();
    for (int i = AArgCount - 1; i >= 0; --i)
        cells[std::size_t(n++)] = AArgs[i];
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{cells.data(), AValue ? &named : nullptr, unsigned(total),
                      AValue ? 1u : 0u};
    EXCEPINFO info;
    unsigned argErr = 0;
    const HRESULT hr = AObject->Invoke(AId, AFlags, &params, AResult, &info, &argErr);
    if (FAILED(hr))
        RaiseInvokeError(hr, info);
}

WORD VMSlow::FlagsOf(TQZVBracketType ABracket)
{
    switch (ABracket) {
    case bkNon:
    case bkVbRound:
        return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    case bkRound:
        return DISPATCH_METHOD;
    case bkBlock:
        return DISPATCH_PROPERTYGET;
    }
    RaiseRuntimeError(retIEInvalidBracketType);
}

// --- Indexed read and write -------------------------------------------------------------------

void VMSlow::UnnamedGet(const Variant& ATarget, const Variant* AArgs, int AArgCount,
                        Variant& AResult)
{
    const Variant& target = ATarget.deref();
    if (target.vt() == VT_DISPATCH || target.vt() == (VT_BYREF | VT_DISPATCH)) {
        Variant value;
        Invoke(objectOf(target), DISPID_VALUE, DISPATCH_PROPERTYGET, AArgs, AArgCount, nullptr,
               &value);
        AResult = std::move(value);
        return;
    }
    if (target.isArray()) {
        ElementIndex index(target, AArgs, AArgCount);
        AResult = target.arrayGet(index.span());
        return;
    }
    RaiseRuntimeError(retTypeMismatch);
}

void VMSlow::UnnamedPut(Variant& ATarget, const Variant* AArgs, int AArgCount, Variant& AValue)
{
    Variant& target = ATarget.deref();
    if (target.vt() == VT_DISPATCH || target.vt() == (VT_BYREF | VT_DISPATCH)) {
        Invoke(objectOf(target), DISPID_VALUE, DISPATCH_PROPERTYPUT, AArgs, AArgCount, &AValue,
               nullptr);
        return;
    }
    if (target.isArray()) {
        ElementIndex index(target, AArgs, AArgCount);
        target.arrayPut(index.span(), AValue.deref());
        return;
    }
    RaiseRuntimeError(retTypeMismatch);
}

namespace {

// Integer indexes of an array element without conversions; false when one is of another kind.
constexpr int kFastIndexDims = 4;
bool plainIndexes(const Variant& AArray, const Variant* AArgs, int AArgCount,
                  std::array<std::int32_t, kFastIndexDims>& AIndex)
{
    if (!AArray.isArray() || AArgCount > kFastIndexDims || AArgCount != AArray.arrayDimCount())
        return false;
    for (int i = 0; i < AArgCount; ++i) {
        const Variant& arg = AArgs[i].deref();
        if (arg.vt() != VT_I4)
            return false;
        AIndex[std::size_t(i)] = arg.i4();
    }
    return true;
}

} // namespace

bool VMSlow::TryIndexGet(const Variant& ATarget, const Variant* AArgs, int AArgCount,
                         Variant& AResult)
{
    std::array<std::int32_t, kFastIndexDims> index;
    if (!plainIndexes(ATarget, AArgs, AArgCount, index))
        return false;
    AResult = ATarget.arrayGet({index.data(), std::size_t(AArgCount)});
    return true;
}

bool VMSlow::TryIndexPut(Variant& ATarget, const Variant* AArgs, int AArgCount, Variant& AValue)
{
    std::array<std::int32_t, kFastIndexDims> index;
    if (!plainIndexes(ATarget, AArgs, AArgCount, index))
        return false;
    ATarget.arrayPut({index.data(), std::size_t(AArgCount)}, AValue.deref());
    return true;
}

// --- Calls --------------------------------------------------------------------------------------

TQZVFlow VMSlow::Call(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop)
{
    const TQZVCall& call = *AInstr.as<const TQZVCall>();
    switch (AInstr.Code) {
    case icGlobCall:
    case icGlobCallRef:
        return GlobCall(A, AInstr, ATop);
    case icAssignGlobCall:
        return AssignGlobCall(A, AInstr, ATop);
    case icMemberCall:
    case icMemberCallRef: {
        Variant& res = ATop[-call.FResOffset];
        IDispatch* object = objectOf(ATop[-call.FObjectOffset].deref());
        Variant value;
        MemberInvoke(A, object, call, ATop - call.FArgsOffset, call.FResMask ? &value : nullptr);
        res = std::move(value);
        return {&res};
    }
    case icUnnamedCall:
    case icUnnamedCallRef: {
        Variant& res = ATop[-call.FResOffset];
        Variant value;
        UnnamedGet(ATop[-call.FObjectOffset], ATop - call.FArgsOffset, call.FArgCount, value);
        res = std::move(value);
        return {&res};
    }
    case icNewUnnamedCall: {
        Variant& res = ATop[-call.FResOffset];
        Variant value;
        if (A.VM.OnNew)
            A.VM.OnNew(A.VM, ATop[-call.FObjectOffset].deref(), ATop - call.FArgsOffset,
                       call.FArgCount, value);
        res = std::move(value);
        return {&res};
    }
    case icAssignMemberCall: {
        if (call.FBracketType == bkRound)
            RaiseRuntimeError(retCannotAssign);
        IDispatch* object = objectOf(ATop[-call.FObjectOffset].deref());
        MemberPut(A, object, call, ATop - call.FArgsOffset, *ATop);
        return {ATop - (call.FObjectOffset + 1)};
    }
    case icAssignUnnamedCall: {
        if (call.FBracketType != bkVbRound && call.FBracketType != bkBlock)
            RaiseRuntimeError(retCannotAssign);
        UnnamedPut(ATop[-call.FObjectOffset], ATop - call.FArgsOffset, call.FArgCount, *ATop);
        return {ATop - (call.FObjectOffset + 1)};
    }
    default:
        Q_UNREACHABLE();
    }
    return {ATop};
}

// --- Appending to a string variable -------------------------------------------------------------

namespace {

// The plain cell the instruction after a concatenation assigns to, or null.
Variant* appendTarget(TQZVActivation& A, const TQZVInstr& AStore)
{
    // A breakpoint may patch the code while the thread runs: read it as the loop does.
    const auto code = std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(AStore.Code))
                          .load(std::memory_order_relaxed);
    switch (code) {
    case icAssignLocalVar:
        return &A.Base[AStore.Data];
    case icAssignResult:
        return A.Result;
    case icAssignArg: {
        const TQZVParamInfo param = TQZVParamInfo::unpack(AStore.Data);
        return param.Kind == pkConst ? nullptr : &A.Args[param.Index];
    }
    case icAssignGlobCall: {
        const TQZVCall& call = *AStore.as<const TQZVCall>();
        if (call.FBracketType != bkNon || call.FArgCount != 0)
            return nullptr;
        const TQZVNameSearchRes found = VMSlow::FindName(A, call);
        switch (found.ObjKind) {
        case srGlobalVar:
            return &static_cast<TQZVGlobalValuedObject*>(found.NamedObject)->Value;
        case srLocalVar:
            return &A.Base[found.LocalVarIndex];
        case srResult:
            return A.Result;
        default:
            return nullptr;
        }
    }
    default:
        return nullptr;
    }
}

} // namespace

bool VMSlow::AppendInto(TQZVActivation& A, const TQZVInstr* AIP, Variant* ATop)
{
    Variant& left = ATop[-1];
    const Variant& right = ATop[0];
    // The right text is taken as it is; a conversion could run script code that sees the
    // variable while its text is out.
    if (left.vt() != VT_BSTR || right.vt() != VT_BSTR)
        return false;
    Variant* target = appendTarget(A, AIP[1]);
    // The same text box: the left operand is a copy of the variable's current value.
    if (!target || target->vt() != VT_BSTR || &target->bstr() != &left.bstr())
        return false;
    // The copy on the stack lets go, so the text usually has a single holder and grows in place.
    Variant text = std::move(*target);
    left.clear();
    try {
        checkTextLength(qint64(text.bstr().size()) + right.bstr().size());
        text.mutableBstr().append(right.bstr());
    } catch (...) {
        *target = std::move(text);
        throw;
    }
    *target = std::move(text);
    return true;
}

// --- References, assignments, loops -------------------------------------------------------------

void VMSlow::PushArgRef(TQZVActivation& A, TQZVParamInfo AParam, Variant& ATarget)
{
    Variant& arg = A.Args[AParam.Index];
    switch (AParam.Kind) {
    case pkSimple:
        // A value parameter is the callee's own: a reference that came in is replaced by the
        // value, so writes through the new reference stay inside the callee.
        if (arg.isByRef())
            arg = arg.valueCopy();
        ATarget = Variant::byRef(&arg);
        return;
    case pkConst:
        ATarget = arg.valueCopy();
        return;
    case pkByRef:
        ATarget = Variant::byRef(&arg.deref());
        return;
    }
    RaiseRuntimeError(retIEInvalidObjKind);
}

void VMSlow::AssignLValue(Variant& ARef, Variant& AValue)
{
    if (!ARef.isByRef())
        RaiseRuntimeError(retCannotAssign);
    if (ARef.vt() == (VT_BYREF | VT_VARIANT))
        storeThrough(*ARef.refTarget(), std::move(AValue));
    else
        storeTyped(ARef, std::move(AValue));
}

void VMSlow::AssignArg(TQZVActivation& A, TQZVParamInfo AParam, Variant& AValue)
{
    Variant& arg = A.Args[AParam.Index];
    switch (AParam.Kind) {
    case pkSimple:
        // A value parameter is the routine's own: a caller's reference in its cell is replaced.
        arg = std::move(AValue);
        return;
    case pkConst:
        // Its cell may hold the caller's variable by reference; never write through it.
        RaiseRuntimeError(retCannotAssign);
    case pkByRef:
        if (arg.vt() == (VT_BYREF | VT_VARIANT))
            storeThrough(*arg.refTarget(), std::move(AValue));
        else if (arg.isByRef())
            storeTyped(arg, std::move(AValue));
        else
            arg = std::move(AValue);
        return;
    }
    RaiseRuntimeError(retIEInvalidObjKind);
}

Variant& VMSlow::LoopVar(TQZVActivation& A, const TQZVFor& AFor)
{
    return AFor.FLoopLocalVar >= 0 ? A.Base[AFor.FLoopLocalVar]
                                   : A.Base[AFor.FLoopVarRef].deref();
}

void VMSlow::ForInitLValue(TQZVActivation& A, const TQZVFor& AFor, Variant& ARef, Variant& AValue)
{
    if (ARef.vt() != (VT_BYREF | VT_VARIANT))
        RaiseRuntimeError(retLoopVar);
    A.Base[AFor.FLoopVarRef] = Variant::byRef(&ARef.refTarget()->deref());
    A.Base[AFor.FLoopVarRef].refTarget()[0] = std::move(AValue);
}

namespace {

// The counter of a loop without a step (icForInc, icForDec and their tests): an Integer or an
// Int64 as it is, anything else converted to Int64 (reals rounded, text read as a number, past
// the Int64 range the conversion's overflow error). The counter always moves, so the loop ends.
int64_t counterOf(const Variant& AValue)
{
    if (AValue.vt() == VT_I4)
        return AValue.i4();
    if (AValue.vt() == VT_I8)
        return AValue.i8();
    return varToI8(AValue);
}

// An Integer where it fits, as any integer result.
void setCounter(Variant& ACell, int64_t AValue)
{
    if (AValue >= INT32_MIN && AValue <= INT32_MAX)
        ACell = Variant(int32_t(AValue));
    else
        ACell = Variant::fromI8(AValue);
}

} // namespace

void VMSlow::ForStep(TQZVActivation& A, const TQZVInstr& AInstr)
{
    const TQZVFor& loop = *AInstr.as<const TQZVFor>();
    Variant& v = LoopVar(A, loop);
    if (AInstr.Code == icForIncStep) {
        StepCounter(A, loop, v);
        return;
    }
    const bool up = AInstr.Code == icForInc;
    const int64_t n = counterOf(v);
    if (n == (up ? INT64_MAX : INT64_MIN)) {
        // There is no next value, so no value can fail the test: the final value is moved
        // past the counter instead, and the variable keeps the last value.
        A.Base[loop.FToVar] = Variant::fromI8(up ? INT64_MAX - 1 : INT64_MIN + 1);
        setCounter(v, n);
        return;
    }
    setCounter(v, up ? n + 1 : n - 1);
}

// The step forms keep the type arithmetic gives, but arithmetic alone must not keep a loop going:
// a non-zero step that leaves the counter where it was (too small to change a huge real) is an
// error, and an Int64 counter whose next value lies past the Int64 range has passed any final
// value inside it. A zero step is the script's own endless loop, left by Exit For.
void VMSlow::StepCounter(TQZVActivation& A, const TQZVFor& ALoop, Variant& ACounter)
{
    const Variant& step = A.Base[ALoop.FStepVar];
    const auto isInteger = [](const Variant& V) { return V.vt() == VT_I4 || V.vt() == VT_I8; };
    if (isInteger(ACounter) && isInteger(step)) {
        const int64_t n = counterOf(ACounter);
        const int64_t s = counterOf(step);
        int64_t next;
        if (__builtin_add_overflow(n, s, &next)
            && Compare(s > 0 ? icLessEqual : icGreaterEqual, A.Base[ALoop.FToVar],
                       Variant::fromI8(s > 0 ? INT64_MAX : INT64_MIN))) {
            // As the loops without a step: the final value moves behind the counter, which
            // keeps the last value. A final value past Int64 takes the overflow error below.
            A.Base[ALoop.FToVar] = Variant::fromI8(s > 0 ? n - 1 : n + 1);
            return;
        }
        Binary(icPlus, ACounter, step);
        return;
    }
    const Variant before = ACounter;
    Binary(icPlus, ACounter, step);
    // A counter that changed its kind has moved; comparing across kinds could raise.
    if (ACounter.vt() == before.vt() && Compare(icEqual, ACounter, before)
        && !Compare(icEqual, step, Variant(0)))
        RaiseRuntimeError(retForNoProgress);
}

bool VMSlow::ForTest(TQZVActivation& A, const TQZVInstr& AInstr)
{
    const TQZVFor& loop = *AInstr.as<const TQZVFor>();
    Variant& v = LoopVar(A, loop);
    Variant& to = A.Base[loop.FToVar];
    if (AInstr.Code == icForJmpStep) {
        const bool upward = Compare(icGreaterEqual, A.Base[loop.FStepVar], Variant(0));
        return Compare(upward ? icLessEqual : icGreaterEqual, v, to);
    }
    // The first test meets the bounds as the script gave them.
    const int64_t n = counterOf(v);
    if (v.vt() != VT_I4 && v.vt() != VT_I8)
        setCounter(v, n);
    const int64_t last = counterOf(to);
    if (to.vt() != VT_I4 && to.vt() != VT_I8)
        setCounter(to, last);
    return AInstr.Code == icForJmpIfLE ? n <= last : n >= last;
}

void VMSlow::AssignGlobal(const TQZVInstr& AInstr, Variant& AValue)
{
    GlobalValueOf(AInstr) = std::move(AValue);
}

// --- Exceptions ---------------------------------------------------------------------------------

void VMSlow::Raise(TQZVActivation& A, const Variant& AValue)
{
    std::exception_ptr exception;
    if (A.VM.OnVarToException)
        A.VM.OnVarToException(A.VM, AValue.deref(), exception);
    if (!exception)
        RaiseRuntimeError(retCannotRaiseNil);
    const void* identity = identityOf(exception);
    if (findEntry(A, [&](const TQZVHandledException& E) {
            return E.Exception == exception || (identity && identityOf(E.Exception) == identity);
        }))
        RaiseRuntimeError(retCannotRaiseLocked);
    std::rethrow_exception(exception);
}

void VMSlow::Reraise(TQZVActivation& A, int AExceptionVar)
{
    std::rethrow_exception(entryForSlots(A, AExceptionVar).Exception);
}

bool VMSlow::ExceptIs(TQZVActivation& A, const TQZVExcJump& AJump, const Variant& AType)
{
    const TQZVHandledException* entry =
        findEntry(A, [&](const TQZVHandledException& E) { return E.Block == AJump.FTry; });
    if (!entry)
        RaiseRuntimeError(retIEInvalidObjKind);
    bool result = false;
    if (A.VM.OnExceptionIsTest)
        A.VM.OnExceptionIsTest(A.VM, entry->Exception, AType.deref(), result);
    return result;
}

void VMSlow::ExceptDone(TQZVActivation& A)
{
    Q_ASSERT(A.Frame.IsHandling());
    if (A.Frame.IsHandling())
        A.Frame.ExcSt->pop_back();
}

void VMSlow::ExceptToVar(TQZVActivation& A, int AExceptionVar, Variant& ATarget)
{
    const std::exception_ptr exception = entryForSlots(A, AExceptionVar).Exception;
    Variant value;
    if (A.VM.OnExceptionToVar)
        A.VM.OnExceptionToVar(A.VM, exception, value);
    ATarget = std::move(value);
}

namespace {

// The exception a script sees for AException: itself, unless it is a C++ allocation failure.
std::exception_ptr scriptException(const std::exception_ptr& AException)
{
    if (exceptionObject(AException))
        return AException; // ours already: the common case costs no rethrow
    try {
        std::rethrow_exception(AException);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) { // a size past what a container can hold
    } catch (...) {
        return AException;
    }
    return newException<EOutOfMemory>(QString::fromUtf16(core_msg::OutOfMemory));
}

} // namespace

bool VMSlow::HandleException(TQZVActivation& A, const TQZVInstr* AIP,
                             std::exception_ptr& AException, const TQZVInstr*& AResume)
{
    AException = scriptException(AException);
    if (!A.ThreadVM.FInBreak && A.VM.OnFormatException) {
        if (Exception* object = exceptionObject(AException)) {
            const TQZVVMSource& source = A.Frame.Ctx->Source ? *A.Frame.Ctx->Source : A.VM.FSource;
            int line = -1;
            int column = -1;
            source.PosToLine(AIP->SourcePos(), line, column);
            A.VM.OnFormatException(A.VM, line, column, *object);
        }
    }
    if (AIP->TryIndex >= 0 && A.VM.FTerminateFlag.load(std::memory_order_relaxed) != 0) {
        auto& list = A.Frame.Handled();
        const TQZVTry* block = A.Code.TryAt(AIP->TryIndex);
        // Handlers whose code does not contain the new block's handler are over: the exception
        // left them.
        const int x = block->FHdrHierLow;
        while (!list.empty()) {
            const TQZVTry* outer = list.back().Block;
            if (outer->FHdrHierLow <= x && x <= outer->FHdrHierHigh)
                break;
            list.pop_back();
        }
        list.push_back({block, AException});
        if (A.ThreadVM.FStepMode != TQZVThreadVM::Step::None)
            StepCatch(A, block);
        Q_ASSERT(block->FHandlerLabel && block->FHandlerLabel->FTarget);
        AResume = block->FHandlerLabel->FTarget;
        return true;
    }
    if (A.Frame.ExcSt)
        A.Frame.ExcSt->clear();
    return false;
}

// --- Arrays ---------------------------------------------------------------------------------------

namespace {

// The element type an array of the scripts' element type AType holds. Values have no unsigned
// 64-bit kind, so UInt64 elements are Int64 cells (from 2^63 on, storing one is the
// conversion's overflow error).
VARTYPE storedElementType(std::uint16_t AType)
{
    constexpr std::uint16_t kUInt64 = 21;
    return AType == kUInt64 ? VT_I8 : VARTYPE(AType);
}

} // namespace

TQZVFlow VMSlow::ArrayCreate(const TQZVArray& AArray, Variant* ATop)
{
    Variant* first = ATop - AArray.FArgsOffset;
    const std::vector<ArrayBound> bounds = boundsFrom(first, AArray.FDimCount);
    *first = Variant::createArray(storedElementType(AArray.FElemVarType), bounds);
    return {first};
}

TQZVFlow VMSlow::ArrayRedim(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop)
{
    const TQZVArrayRedim& redim = *AInstr.as<const TQZVArrayRedim>();
    Variant* first = ATop - redim.FArgsOffset;
    const std::vector<ArrayBound> bounds = boundsFrom(first, redim.FDimCount);
    Variant* keep = first;
    Variant* target = nullptr;
    if (AInstr.Code == icArrayRedimLValue) {
        keep = ATop - redim.FArrayOffset;
        if (!keep->isByRef())
            RaiseRuntimeError(retCannotAssign);
        target = &keep->deref();
    } else {
        target = &A.Base[redim.FArrayLocalVar].deref();
    }
    Variant fresh = Variant::createArray(storedElementType(redim.FElemVarType), bounds);
    if (redim.FPreserve && !target->isEmpty()) {
        if (!target->isArray() || target->arrayDimCount() != redim.FDimCount)
            RaiseRuntimeError(retInvalidParamCount);
        copyOverlap(*target, fresh);
    }
    *target = std::move(fresh);
    return {keep};
}

// --- Host event handlers and the stop check ----------------------------------------------------

void VMSlow::Is(TQZVActivation& A, Variant& AObj, const Variant& AType)
{
    bool result = false;
    if (A.VM.OnIsTest)
        A.VM.OnIsTest(A.VM, AObj.deref(), AType.deref(), result);
    AObj.setBool(result);
}

void VMSlow::EventHandlerMake(TQZVActivation& A, const QString& AProcName, Variant& ATarget)
{
    Variant value;
    A.VM.MakeEventHandler(AProcName, value);
    ATarget = std::move(value);
}

const TQZVInstr* VMSlow::Break(TQZVActivation& A, const TQZVInstr* AIP)
{
    TQZVVirtMachine& vm = A.VM;
    vm.FTerminateFlag.store(255, std::memory_order_relaxed);
    const bool cutEval = A.ThreadVM.FInBreak && vm.FDebugger && vm.FDebugger->FCuttingEval.load();
    if (cutEval || TVMIndexes::Instance().IsInactiveOrClosing(vm.FIndex)) {
        // The flag stays down, so no try block of the script catches the abort.
        vm.FTerminateFlag.store(0, std::memory_order_relaxed);
        RaiseRuntimeError(retAborted);
    }
    return DebugBreak(A, AIP);
}

void VMSlow::InvalidInstr()
{
    RaiseRuntimeError(retIEInvalidInstr);
}

std::exception_ptr HandledException()
{
    // A routine called from a handler has an empty list of its own: the handler is further out.
    for (const TQZVCallStackFrame* frame = TQZVThread::Current().FCallStack; frame;
         frame = frame->Next)
        if (frame->IsHandling())
            return frame->ExcSt->back().Exception;
    return nullptr;
}

} // namespace qzv
