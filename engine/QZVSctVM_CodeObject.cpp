// The script's globals as a dispatch object: for the host through Invoke, for other machines
// directly by name id.
#include "QZVSctVM_p.h"

#include <platform/ole/VarErrors.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Reported as the source of the error when Invoke hands a script exception to the host through
// EXCEPINFO.
constexpr char16_t kCodeObjectSource[] = u"QZV-Orvane Pascal script VM.";

// Leaves the machine on every way out.
struct EntryGuard {
    // Must already be entered when the guard is built, since the destructor unlocks
    // unconditionally; that is why the guard follows Enter() directly.
    TQZVThreadVM& Thread;
    ~EntryGuard() { Thread.Unlock(); }
};

} // namespace

TQZVCodeObject::TQZVCodeObject(TQZVVirtMachine& AVM, int AIndex, int AId)
    : FVM(&AVM), FIndex(AIndex), FId(AId)
{
    // Dispids start at 1, so slot 0 is skipped. Invoke, InvokeMember and InvokePropPut use the
    // dispid as an index into this same vector.
    for (std::size_t id = 1; id < AVM.FScriptGlobalsByDispId.size(); ++id)
        Add(*AVM.FScriptGlobalsByDispId[id]);
    // DispIdOfName searches this list by bisection, so it has to be sorted once the last global is
    // in.
    std::sort(FIdsByName.begin(), FIdsByName.end());
}

TQZVCodeObject::~TQZVCodeObject() = default;

// Files one global under both lookups: the upper-cased text for GetIDsOfNames and the name id for
// DispIdOfName. It appends unsorted, so a call after the constructor would need the sort again.
// FMaxDispId becomes the upper bound of the later range checks.
void TQZVCodeObject::Add(const TQZVDispIdObject& AObject)
{
    (void)FIdsByStrName.Add(
        std::make_unique<TQZVIdentifierItem>(upperCaseName(AObject.StrName()), qintptr(AObject.DispId())));
    FIdsByName.emplace_back(AObject.Name(), AObject.DispId());
    FMaxDispId = std::max(FMaxDispId, AObject.DispId());
}

HRESULT TQZVCodeObject::QueryInterface(const IID& AIid, void** AObject)
{
    if (AIid == IID_IQZVCodeObject) {
        // By COM rules the caller receives a reference of its own and releases it later.
        AddRef();
        *AObject = this;
        return S_OK;
    }
    return DispatchObject::QueryInterface(AIid, AObject);
}

HRESULT TQZVCodeObject::GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds)
{
    // Upper-casing on both sides makes the lookup ignore case. With no names given there is
    // nothing to look up, and the call ends as an unknown name.
    const TQZVIdentifierItem* item = ACount ? FIdsByStrName.Find(upperCaseName(ANames[0])) : nullptr;
    if (!item) {
        std::fill(AIds, AIds + ACount, DISPID_UNKNOWN);
        return DISP_E_UNKNOWNNAME;
    }
    AIds[0] = DISPID(item->Data);
    // Names after the first would be named arguments. These are not resolved, yet the call still
    // succeeds if the member itself is known.
    std::fill(AIds + 1, AIds + ACount, DISPID_UNKNOWN);
    return S_OK;
}

DISPID TQZVCodeObject::DispIdOfName(int AName) const
{
    // INT32_MIN sorts before any real dispid, so the search lands on the first pair with this
    // name. With (7,3) and (7,9) in the list, name 7 gives 3.
    const auto it = std::lower_bound(FIdsByName.begin(), FIdsByName.end(),
                                     std::pair<int, DISPID>(AName, INT32_MIN));
    return it != FIdsByName.end() && it->first == AName ? it->second : -1;
}

TQZVVirtMachine& TQZVCodeObject::MachineOrFail() const
{
    // The host may hold this object longer than the machine is active. The registry is asked with
    // index, pointer and id together before FVM is dereferenced.
    if (!TVMIndexes::Instance().HoldsMachine(FIndex, FVM, FId))
        throw EQZVVirtMachine(QString::fromUtf16(vm_msg::NotActive));
    return *FVM;
}

HRESULT TQZVCodeObject::Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                               EXCEPINFO* AExcepInfo, unsigned*)
{
    try {
        TQZVVirtMachine& vm = MachineOrFail();
        TQZVThreadVM& thread = vm.Enter();
        EntryGuard guard{thread};
        // This check comes before the vector is indexed; 0 and negative ids, DISPID_UNKNOWN among
        // them, end here.
        if (AId < 1 || AId > FMaxDispId)
            return DISP_E_MEMBERNOTFOUND;
        TQZVDispIdObject& object = *vm.FScriptGlobalsByDispId[std::size_t(AId)];
        const unsigned argCount = AParams ? AParams->cArgs : 0;
        // A host may ask for a method call and a property read at once, flags 1 and 2. The mask
        // keeps what this global supports, so a global with just the read flag takes the read
        // branch.
        const WORD action = AFlags & object.InvokeFlags();
        if (AResult && object.ResMask() == 0)
            return DISP_E_TYPEMISMATCH;
        if (action & DISPATCH_METHOD) {
            auto& proc = static_cast<TQZVProcObject&>(object);
            if (int(argCount) != proc.ParamCount())
                return DISP_E_BADPARAMCOUNT;
            // Arguments in source order, in cells of the thread's own stack.
            TQZVStackPool& pool = thread.FThread.FStackPool;
            // One cell more than there are arguments: the last one receives the result.
            Variant* cells = pool.AsquireStack(int(argCount) + 1);
            // Declared after the entry guard and so destroyed before it: the cells go back to the
            // pool while the machine is still held.
            struct Release {
                TQZVStackPool& Pool;
                int Size;
                ~Release() { Pool.ReleaseStack(Size); }
            } release{pool, int(argCount) + 1};
            // DISPPARAMS holds arguments last to first. For f(a, b, c), rgvarg[2] is a and goes to
            // cells[0], rgvarg[0] is c and goes to cells[2].
            for (unsigned i = 0; i < argCount; ++i)
                cells[i] = AParams->rgvarg[argCount - 1 - i];
            Variant* result = &cells[argCount];
            result->clear(); // a function that never assigns its result returns Empty
            vm.CallProc(thread, proc, argCount ? cells : nullptr, result);
            if (AResult)
                *AResult = std::move(*result);
            return S_OK;
        }
        auto& valued = static_cast<TQZVGlobalValuedObject&>(object);
        if (action & DISPATCH_PROPERTYGET) {
            if (argCount != 0)
                return DISP_E_BADPARAMCOUNT;
            if (AResult)
                *AResult = valued.Value;
            return S_OK;
        }
        if (action & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (argCount != 1)
                return DISP_E_BADPARAMCOUNT;
            // A count of 1 proves that AParams is not null, because a null AParams counts as 0
            // arguments.
            valued.Value = AParams->rgvarg[0].deref();
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    } catch (const EVariantTypeCastError&) {
        // Handlers are tried in order, so a failed cast returns this plain code and leaves
        // AExcepInfo unfilled, unlike the two handlers below.
        return DISP_E_TYPEMISMATCH;
    } catch (const Exception& e) {
        return setExcepInfo(AExcepInfo, QString::fromUtf16(kCodeObjectSource), e.Message(), E_FAIL);
    } catch (const std::exception& e) {
        return setExcepInfo(AExcepInfo, QString::fromUtf16(kCodeObjectSource),
                            QString::fromUtf8(e.what()), E_FAIL);
    }
}

void TQZVCodeObject::InvokeMember(DISPID ADispId, const TQZVCall& ACall, Variant* AArgs,
                                  Variant* AResult)
{
    // The path for calls from another machine: arguments are already in source order, and errors
    // travel on as exceptions instead of HRESULTs.
    TQZVVirtMachine& vm = MachineOrFail();
    TQZVThreadVM& thread = vm.Enter();
    EntryGuard guard{thread};
    if (ADispId < 1 || ADispId > FMaxDispId)
        RaiseRuntimeError(retInvalidDispId);
    TQZVDispIdObject& object = *vm.FScriptGlobalsByDispId[std::size_t(ADispId)];
    if (object.GlobalObjType() == gtProcedure) {
        if (ACall.FBracketType == bkBlock)
            RaiseRuntimeError(retTypeMismatch);
        auto& proc = static_cast<TQZVProcObject&>(object);
        if (ACall.FArgCount != proc.ParamCount())
            RaiseRuntimeError(retInvalidParamCount);
        if (AResult && proc.ResMask() == 0)
            RaiseRuntimeError(retTypeMismatch);
        // A local receives the result, so AResult stays untouched if the procedure raises.
        Variant result;
        vm.CallProc(thread, proc, ACall.FArgCount ? AArgs : nullptr, &result);
        if (AResult)
            *AResult = std::move(result);
        return;
    }
    const Variant& value = static_cast<TQZVGlobalValuedObject&>(object).Value;
    // A plain name reads the whole value, round brackets would be a call and are refused for a
    // variable, and the remaining two kinds index into the value.
    switch (ACall.FBracketType) {
    case bkNon:
        if (AResult)
            *AResult = value;
        return;
    case bkRound:
        RaiseRuntimeError(retTypeMismatch);
    case bkVbRound:
    case bkBlock: {
        Variant element;
        VMSlow::UnnamedGet(value, AArgs, ACall.FArgCount, element);
        if (AResult)
            *AResult = std::move(element);
        return;
    }
    }
}

void TQZVCodeObject::InvokePropPut(DISPID ADispId, const TQZVCall& ACall, Variant* AArgs,
                                   Variant& AValue)
{
    TQZVVirtMachine& vm = MachineOrFail();
    TQZVThreadVM& thread = vm.Enter();
    EntryGuard guard{thread};
    if (ADispId < 1 || ADispId > FMaxDispId)
        RaiseRuntimeError(retInvalidDispId);
    TQZVDispIdObject& object = *vm.FScriptGlobalsByDispId[std::size_t(ADispId)];
    // Constants and procedures are refused here, as is an assignment to a name with call brackets.
    if (object.GlobalObjType() != gtVar || ACall.FBracketType == bkRound)
        RaiseRuntimeError(retCannotAssign);
    Variant& target = static_cast<TQZVGlobalValuedObject&>(object).Value;
    if (ACall.FBracketType == bkNon)
        target = AValue.deref();
    else
        VMSlow::UnnamedPut(target, AArgs, ACall.FArgCount, AValue);
}

ComPtr<IDispatch> TQZVVirtMachine::CodeObject() const
{
    // Held over the check and the read, so the state cannot change under this lock between the
    // two.
    std::lock_guard lock(FSection);
    CheckState({msInitialized, msActive}, vm_msg::NotInitialized);
    return ComPtr<IDispatch>(FCodeObject);
}

} // namespace qzv
