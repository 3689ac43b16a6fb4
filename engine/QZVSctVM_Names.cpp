// Names at run time: the global namespace, the per-thread name caches, published host objects,
// and the instructions that call, read or assign a name (icGlobCall, icGlobCallRef,
// icAssignGlobCall) or a member of a dispatch object.
#include "QZVSctVM_p.h"

#include <platform/ole/DispatchTypeKey.h>
#include <platform/ole/VarErrors.h>

namespace qzv {

// --- Published host objects ---------------------------------------------------------------------

TQZVExternObjects::TQZVExternObjects() = default;
TQZVExternObjects::~TQZVExternObjects() = default;

bool TQZVExternObjects::Add(std::unique_ptr<TQZVExternObject> AObject)
{
    std::lock_guard lock(FSection);
    TQZVExternObject* raw = AObject.get();
    if (!FObjects.Add(std::move(AObject)))
        return false;
    if (raw->PublishMembers())
        FPubMrsObjs.push_back(raw);
    FChangeNumber.fetch_add(1, std::memory_order_release);
    return true;
}

void TQZVExternObjects::Close()
{
    std::lock_guard lock(FSection);
    FPubMrsObjs.clear();
    FObjects.Clear();
    // Counted on, never reset: call sites key what they found by this number, and code prepared
    // before a Close may run against the next module.
    FChangeNumber.fetch_add(1, std::memory_order_release);
}

// --- Per-thread name cache ----------------------------------------------------------------------

TQZVThreadGlobals::TQZVThreadGlobals() = default;
TQZVThreadGlobals::~TQZVThreadGlobals() = default;

void TQZVThreadGlobals::Clear()
{
    FItems.Clear();
    FProcsCache.Clear();
    FValObjCache.Clear();
    FPubMrsExterns.clear();
    FChangeNumber = -1;
}

void TQZVThreadGlobals::Rebuild(TQZVVirtMachine& AVM)
{
    TQZVExternObjects& externs = *AVM.FExternObjects;
    std::lock_guard lock(externs.FSection);
    FItems.Clear();
    FProcsCache.Clear();
    FValObjCache.Clear();
    auto add = [this](TQZVNamedItem* AItem, TQZVNameSearchResKind AKind, bool ATryPubs) {
        // An earlier entry wins over a later one with the same name: Add refuses the later.
        auto item = std::make_unique<TThreadGlobalsItem>(
            AItem->Name(), TQZVNameSearchRes::ForObject(AKind, AItem), ATryPubs);
        (void)FItems.Add(std::move(item));
    };
    auto kindOf = [](const TQZVGlobalObject* AObject) {
        switch (AObject->GlobalObjType()) {
        case gtVar:
            return srGlobalVar;
        case gtConst:
            return srGlobalConst;
        case gtProcedure:
            return srProcedure;
        case gtExit:
            return srExit;
        case gtBreak:
            return srBreak;
        case gtContinue:
            return srContinue;
        case gtIntrinsic:
            return srIntrinsic;
        case gtExtern:
            return srExternal;
        }
        return srNotFound;
    };
    std::vector<TQZVNamedItem*> items;
    if (AVM.FScriptGlobals) {
        AVM.FScriptGlobals->GetAll(items);
        for (TQZVNamedItem* item : items)
            add(item, kindOf(static_cast<TQZVGlobalObject*>(item)), false);
    }
    items.clear();
    externs.FObjects.GetAll(items);
    for (TQZVNamedItem* item : items)
        add(item, srExternal, false);
    items.clear();
    if (AVM.FIntrinsicObjects) {
        AVM.FIntrinsicObjects->GetAll(items);
        for (TQZVNamedItem* item : items)
            add(item, kindOf(static_cast<TQZVGlobalObject*>(item)), true);
    }
    FPubMrsExterns = externs.FPubMrsObjs;
    FChangeNumber = externs.FChangeNumber.load(std::memory_order_acquire);
}

bool TQZVThreadGlobals::SearchInPubs(int AName, const QString& AStrName, TQZVNameSearchRes& ARes)
{
    for (TQZVExternObject* object : FPubMrsExterns) {
        DISPID id = DISPID_UNKNOWN;
        if (SUCCEEDED(object->Obj()->GetIDsOfNames(&AStrName, 1, &id))) {
            ARes = TQZVNameSearchRes::ForObject(srExternalMember, object, id);
            (void)AName;
            return true;
        }
    }
    return false;
}

void TQZVThreadGlobals::EnsureCurrent(TQZVVirtMachine& AVM)
{
    if (FChangeNumber != AVM.FExternObjects->FChangeNumber.load(std::memory_order_acquire))
        Rebuild(AVM);
}

TQZVNameSearchRes TQZVThreadGlobals::Search(TQZVVirtMachine& AVM, int AName,
                                            const QString& AStrName)
{
    EnsureCurrent(AVM);
    if (auto* item = static_cast<TThreadGlobalsItem*>(FItems.Find(AName))) {
        if (item->TrySearchInPubs) {
            // A member of a published object hides an intrinsic of the same name, never a
            // script global or a published object.
            item->TrySearchInPubs = false;
            TQZVNameSearchRes member;
            if (SearchInPubs(AName, AStrName, member))
                item->SearchRes = member;
        }
        return item->SearchRes;
    }
    TQZVNameSearchRes member;
    if (SearchInPubs(AName, AStrName, member)) {
        (void)FItems.Add(std::make_unique<TThreadGlobalsItem>(AName, member, false));
        return member;
    }
    return {}; // not cached: the objects are asked again next time
}

// --- The global namespace -----------------------------------------------------------------------

TQZVNameSearchRes TGlobalObjectsNamespace::Find(TQZVThread& AThread, int AName,
                                                const QString& AStrName)
{
    return AThread.ForSlot(FVM.FIndex).FGlobals.Search(FVM, AName, AStrName);
}

void TGlobalObjectsNamespace::EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc)
{
    if (ALocalsOnly)
        return;
    for (TQZVConstObject* c : FVM.FGlobalConsts)
        AProc(c->StrName(), TQZVNameSearchRes::ForObject(srGlobalConst, c));
    for (TQZVVarObject* v : FVM.FGlobalVars)
        AProc(v->StrName(), TQZVNameSearchRes::ForObject(srGlobalVar, v));
}

TQZVNameSearchRes TGlobalObjectsNamespace::CompileTimeFind(int)
{
    return {};
}

// --- Calls of names -------------------------------------------------------------------------------

namespace {

Variant& valueOf(TQZVNamedItem* AObject)
{
    return static_cast<TQZVGlobalValuedObject*>(AObject)->Value;
}

// Finds the name again in the namespaces outside those where it is the function result.
TQZVNameSearchRes findOutsideResult(TQZVThread& AThread, TQZVAbstractNamespace* ANamespace,
                                    const TQZVCall& ACall)
{
    for (TQZVAbstractNamespace* ns = ANamespace; ns; ns = ns->Parent()) {
        if (!ns->Parent())
            return ns->Find(AThread, ACall.FName, ACall.FStrName);
        TQZVNameSearchRes res = ns->Find(AThread, ACall.FName, ACall.FStrName);
        if (res.ObjKind != srResult)
            return res;
    }
    return {};
}

// Whether a call site may keep a search result: everything but what a debugger frame answers.
bool keepable(TQZVNameSearchResKind AKind)
{
    switch (AKind) {
    case srExternal:
    case srExternalMember:
    case srGlobalVar:
    case srGlobalConst:
    case srProcedure:
    case srLocalVar:
    case srParam:
    case srResult:
    case srExit:
    case srBreak:
    case srContinue:
    case srIntrinsic:
        return true;
    default:
        return false;
    }
}

// Whether an indexed read of AValue can look at the variable itself: an array and Integer
// indexes, so that no default member or conversion runs script code while it is read.
bool readsInPlace(const Variant& AValue, TQZVBracketType ABracket, const Variant* AArgs,
                  int AArgCount)
{
    if (ABracket == bkNon)
        return true;
    if (!AValue.isArray())
        return false;
    for (int i = 0; i < AArgCount; ++i)
        if (AArgs[i].deref().vt() != VT_I4)
            return false;
    return true;
}

TQZVNameSearchRes fromSite(const TQZVSiteCache& AEntry)
{
    const auto kind = TQZVNameSearchResKind(AEntry.Kind);
    switch (kind) {
    case srLocalVar:
        return TQZVNameSearchRes::ForLocalVar(AEntry.DispId);
    case srParam:
        return TQZVNameSearchRes::ForParam(TQZVParamInfo::unpack(AEntry.DispId));
    case srResult:
        return TQZVNameSearchRes::ForResult();
    default:
        return TQZVNameSearchRes::ForObject(kind, static_cast<TQZVNamedItem*>(AEntry.Object),
                                            AEntry.DispId);
    }
}

} // namespace

TQZVNameSearchRes VMSlow::FindName(TQZVActivation& A, const TQZVCall& ACall, bool APastResult)
{
    TQZVAbstractNamespace* ns = A.Frame.CurNS;
    // Read before the search: an entry may then be stored under an older number than the state
    // it saw, never under a newer one.
    const int version = A.VM.FExternObjects->FChangeNumber.load(std::memory_order_acquire);
    if (const TQZVSiteCache* entry = TQZVSiteCaches::Find(ACall, ns, version))
        return fromSite(*entry);
    TQZVNameSearchRes res = ns->Find(A.ThreadVM.FThread, ACall.FName, ACall.FStrName);
    // Resolved once per site rather than on every call: a recursive VB function called itself
    // through the general call path (fib took twice as long as in Pascal).
    if (APastResult && res.ObjKind == srResult)
        res = findOutsideResult(A.ThreadVM.FThread, ns, ACall);
    if (keepable(res.ObjKind) && ns->KeepsAnswers()) {
        TQZVSiteCache entry;
        entry.Key = ns;
        entry.Version = version;
        entry.Kind = res.ObjKind;
        entry.DispId = res.ObjKind == srLocalVar ? res.LocalVarIndex
                       : res.ObjKind == srParam  ? std::int32_t(res.ParamInfo.pack())
                                                 : res.DispId;
        entry.Object = res.NamedObject;
        TQZVSiteCaches::Remember(ACall, entry);
    }
    return res;
}

void VMSlow::CallProcedure(TQZVActivation& A, TQZVProcObject& AProc, const TQZVCall& ACall,
                           Variant* ATop)
{
    if (ACall.FBracketType == bkBlock)
        RaiseRuntimeError(retTypeMismatch);
    if (ACall.FArgCount != AProc.ParamCount())
        RaiseRuntimeError(retInvalidParamCount);
    if (ACall.FResMask && AProc.ResMask() == 0)
        RaiseRuntimeError(retTypeMismatch);
    Variant* res = ATop - ACall.FResOffset;
    // The callee works on the caller's argument cells; nothing is copied.
    const TQZVVMInterpretContext ctx{&AProc.ByteCode(),
                                     ACall.FArgCount ? ATop - ACall.FArgsOffset : nullptr, res,
                                     nullptr};
    A.VM.Interpret(A.ThreadVM, ctx);
}

TQZVFlow VMSlow::GlobCall(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop)
{
    const TQZVCall& call = *AInstr.as<const TQZVCall>();
    const bool wantRef = AInstr.Code == icGlobCallRef;
    TQZVThread& thread = A.ThreadVM.FThread;
    Variant* res = ATop - call.FResOffset;
    Variant* args = ATop - call.FArgsOffset;
    Variant v;
    // A variable read in place rather than copied into v: only while nothing can run script code
    // that changes it meanwhile (a plain value, or an array indexed by Integers).
    const Variant* source = nullptr;
    TQZVNameSearchRes found = FindName(A, call, call.FBracketType == bkVbRound);
    for (bool again = true; again;) {
        again = false;
        switch (found.ObjKind) {
        case srNotFound:
            RaiseRuntimeError(retUndeclaredId, call.FStrName);
        case srExternal:
            v = Variant::fromDispatch(static_cast<TQZVExternObject*>(found.NamedObject)->Obj());
            break;
        case srExternalMember: {
            auto* object = static_cast<TQZVExternObject*>(found.NamedObject);
            Variant value;
            Invoke(object->Obj(), found.DispId, FlagsOf(call.FBracketType), args,
                   call.FArgCount, nullptr, call.FResMask ? &value : nullptr);
            *res = std::move(value);
            return {res};
        }
        case srGlobalVar:
            if (wantRef)
                v = Variant::byRef(&valueOf(found.NamedObject));
            else
                source = &valueOf(found.NamedObject);
            break;
        case srGlobalConst:
            source = &valueOf(found.NamedObject);
            break;
        case srProcedure:
            CallProcedure(A, *static_cast<TQZVProcObject*>(found.NamedObject), call, ATop);
            return {res};
        case srLocalVar:
            v = wantRef ? Variant::byRef(&A.Base[found.LocalVarIndex]) : A.Base[found.LocalVarIndex];
            break;
        case srLocalConst:
            v = *found.LocalConst;
            break;
        case srParam:
            if (wantRef)
                PushArgRef(A, found.ParamInfo, v);
            else
                v = A.Args[found.ParamInfo.Index].valueCopy();
            break;
        case srResult:
            if (call.FBracketType == bkVbRound) {
                // Inside a VB function its own name with an argument list calls the function.
                found = findOutsideResult(thread, A.Frame.CurNS, call);
                again = true;
                continue;
            }
            v = wantRef ? Variant::byRef(A.Result) : *A.Result;
            break;
        case srExit:
        case srBreak:
        case srContinue: {
            if (wantRef || call.FBracketType != bkNon || call.FResMask)
                RaiseRuntimeError(retTypeMismatch);
            const TQZVLabel* label = found.ObjKind == srExit    ? call.FExitLabel
                                     : found.ObjKind == srBreak ? call.FBreakLabel
                                                                : call.FContinueLabel;
            if (!label) {
                if (found.ObjKind == srExit)
                    return {A.StackBottom, nullptr, true};
                RaiseRuntimeError(retOutsideOfLoop);
            }
            return {A.StackBottom, label->FTarget};
        }
        case srIntrinsic:
            static_cast<TIntrinsic*>(found.NamedObject)->Execute(A.VM, call, args, *res);
            return {res};
        case srDebugVar:
            v = found.DebugVar->valueCopy();
            break;
        default:
            RaiseRuntimeError(retIEInvalidObjKind);
        }
    }
    if (source && !readsInPlace(*source, call.FBracketType, args, call.FArgCount)) {
        v = *source;
        source = nullptr;
    }
    switch (call.FBracketType) {
    case bkNon:
        if (source)
            *res = *source;
        else
            *res = std::move(v);
        break;
    case bkRound:
        RaiseRuntimeError(retTypeMismatch);
    case bkBlock:
    case bkVbRound: {
        Variant value;
        UnnamedGet(source ? *source : v.deref(), args, call.FArgCount, value);
        *res = std::move(value);
        break;
    }
    }
    return {res};
}

TQZVFlow VMSlow::AssignGlobCall(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop)
{
    const TQZVCall& call = *AInstr.as<const TQZVCall>();
    Variant* args = ATop - call.FArgsOffset;
    Variant& value = *ATop;
    const TQZVNameSearchRes found = FindName(A, call);
    Variant* cell = nullptr;
    switch (found.ObjKind) {
    case srNotFound:
        RaiseRuntimeError(retUndeclaredId, call.FStrName);
    case srExternalMember:
        Invoke(static_cast<TQZVExternObject*>(found.NamedObject)->Obj(), found.DispId,
               DISPATCH_PROPERTYPUT, args, call.FArgCount, &value, nullptr);
        return {ATop - (call.FArgsOffset + 1)};
    case srGlobalVar:
        cell = &valueOf(found.NamedObject);
        break;
    case srLocalVar:
        cell = &A.Base[found.LocalVarIndex];
        break;
    case srParam:
        cell = &A.Args[found.ParamInfo.Index];
        break;
    case srResult:
        cell = A.Result;
        break;
    default:
        RaiseRuntimeError(retCannotAssign);
    }
    switch (call.FBracketType) {
    case bkNon:
        if (found.ObjKind == srParam) {
            AssignArg(A, found.ParamInfo, value);
        } else if (cell->vt() == (VT_BYREF | VT_VARIANT) || cell->isByRef()) {
            Variant ref = *cell;
            AssignLValue(ref, value);
        } else {
            *cell = std::move(value);
        }
        break;
    case bkRound:
        RaiseRuntimeError(retCannotAssign);
    case bkVbRound:
    case bkBlock:
        // An array in a const parameter may be the caller's own; an object's members stay
        // writable.
        if (found.ObjKind == srParam && found.ParamInfo.Kind == pkConst
            && (cell->deref().vt() & VT_ARRAY))
            RaiseRuntimeError(retCannotAssign);
        UnnamedPut(*cell, args, call.FArgCount, value);
        break;
    }
    return {ATop - (call.FArgsOffset + 1)};
}

namespace {

// The dispatch id of the call's member on AObject. Objects that tell their type's key are asked
// once per type and call site; the site then keeps the id (TQZVSiteCache), so that a site
// meeting objects of a few types in turn still finds each one's id.
DISPID memberId(IDispatch* AObject, const TQZVCall& ACall)
{
    const void* key = nullptr;
    if (ComPtr<IDispatchTypeKey> typed =
            ComPtr<IDispatch>::retain(AObject).query<IDispatchTypeKey>(IID_IDispatchTypeKey))
        key = typed->DispatchTypeKey();
    if (key)
        if (const TQZVSiteCache* entry = TQZVSiteCaches::Find(ACall, key, 0))
            return entry->DispId;
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(AObject->GetIDsOfNames(&ACall.FStrName, 1, &id)))
        RaiseRuntimeError(retUndeclaredId, ACall.FStrName);
    if (key) {
        TQZVSiteCache entry;
        entry.Key = key;
        entry.DispId = id;
        TQZVSiteCaches::Remember(ACall, entry);
    }
    return id;
}

} // namespace

void VMSlow::MemberInvoke(TQZVActivation&, IDispatch* AObject, const TQZVCall& ACall,
                          const Variant* AArgs, Variant* AResult)
{
    ComPtr<IDispatch> object = ComPtr<IDispatch>::retain(AObject);
    if (ComPtr<TQZVCodeObject> code = object.query<TQZVCodeObject>(IID_IQZVCodeObject)) {
        const DISPID id = code->DispIdOfName(ACall.FName);
        if (id < 0)
            RaiseRuntimeError(retUndeclaredId, ACall.FStrName);
        code->InvokeMember(id, ACall, const_cast<Variant*>(AArgs), AResult);
        return;
    }
    Invoke(AObject, memberId(AObject, ACall), FlagsOf(ACall.FBracketType), AArgs, ACall.FArgCount,
           nullptr, AResult);
}

void VMSlow::MemberPut(TQZVActivation&, IDispatch* AObject, const TQZVCall& ACall,
                       const Variant* AArgs, Variant& AValue)
{
    ComPtr<IDispatch> object = ComPtr<IDispatch>::retain(AObject);
    if (ComPtr<TQZVCodeObject> code = object.query<TQZVCodeObject>(IID_IQZVCodeObject)) {
        const DISPID id = code->DispIdOfName(ACall.FName);
        if (id < 0)
            RaiseRuntimeError(retUndeclaredId, ACall.FStrName);
        code->InvokePropPut(id, ACall, const_cast<Variant*>(AArgs), AValue);
        return;
    }
    Invoke(AObject, memberId(AObject, ACall), DISPATCH_PROPERTYPUT, AArgs, ACall.FArgCount,
           &AValue, nullptr);
}

Variant& VMSlow::GlobalValueOf(const TQZVInstr& AInstr)
{
    if (AInstr.Code == icAssignGlobalVar)
        return AInstr.as<TQZVVarObject>()->Value;
    return AInstr.as<TQZVConstObject>()->Value;
}

} // namespace qzv
