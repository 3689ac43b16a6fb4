// The dispatch protocol of wrappers: name lookup, the access rules of Invoke, and what each kind
// of wrapper hands its members as target.
#include "QZVSctMemMgr.h"
#include "QZVSctWrappers.h"

#include <platform/ole/DispInvoke.h>
#include <platform/ole/VarErrors.h>

#include <QObject>

namespace qzv {

using enum TQZVInvokeItemAttr;

namespace {

// Whether an access of kind AKind (the allowed flags and the asked ones, masked) performs, needs
// the default member of the value, or has the wrong argument count.
enum class Arity { Perform, Forward, Bad };

Arity checkArgCount(const TQZVInvokeItem& AItem, unsigned AKind, int AArgc)
{
    if (AKind == DISPATCH_METHOD || AKind == DISPATCH_PROPERTYGET) {
        if (AArgc == AItem.ParamCount || AArgc >= AItem.MinParamCount)
            return Arity::Perform;
        // Lines(3) where Lines takes no index: the index belongs to the value's default member.
        if (AKind == DISPATCH_PROPERTYGET && AArgc > 0 && AItem.ParamCount == 0)
            return Arity::Forward;
        return Arity::Bad;
    }
    if (AArgc == AItem.ParamCount + 1)
        return Arity::Perform;
    if (AArgc > 1 && AItem.ParamCount == 0)
        return Arity::Forward;
    return Arity::Bad;
}

HRESULT reportException(EXCEPINFO* AExcepInfo) noexcept
{
    try {
        throw;
    } catch (const EVariantTypeCastError&) {
        return DISP_E_TYPEMISMATCH;
    } catch (const EOleSysError& e) {
        return setExcepInfo(AExcepInfo, message(BindingMessage::Source), e.Message(),
                            e.ErrorCode());
    } catch (const EOutOfMemory& e) { // the caller raises EOutOfMemory again for this code
        return setExcepInfo(AExcepInfo, message(BindingMessage::Source), e.Message(),
                            E_OUTOFMEMORY);
    } catch (const Exception& e) {
        return setExcepInfo(AExcepInfo, message(BindingMessage::Source), e.Message(), E_FAIL);
    } catch (...) {
        return reportInvokeError(AExcepInfo, message(BindingMessage::Source));
    }
}

} // namespace

TQZVDispWrapper::~TQZVDispWrapper() = default;

HRESULT TQZVDispWrapper::QueryInterface(const IID& AIid, void** AObject)
{
    if (!AObject)
        return E_POINTER;
    if (AIid == IID_IUnknown || AIid == IID_IDispatch)
        *AObject = static_cast<IDispatch*>(this);
    else if (AIid == IID_IQZVDispWrapper)
        *AObject = static_cast<IQZVDispWrapper*>(this);
    else if (AIid == IID_IDispatchTypeKey)
        *AObject = static_cast<IDispatchTypeKey*>(this);
    else {
        *AObject = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG TQZVDispWrapper::Release()
{
    const ULONG left = releaseImpl();
    if (left == 0)
        delete this;
    return left;
}

const void* TQZVDispWrapper::DispatchTypeKey()
{
    try {
        return &GetDispInfo();
    } catch (...) {
        return nullptr; // no table, no promise: every lookup fails on its own
    }
}

int TQZVDispWrapper::FindMember(QStringView AName) const
{
    return GetDispInfo().FindName(AName, false);
}

HRESULT TQZVDispWrapper::GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds)
{
    if (!ANames || !AIds || ACount == 0)
        return E_INVALIDARG;
    int found = -1;
    try {
        found = FindMember(ANames[0]);
    } catch (...) {
        found = -1; // a member table that cannot be built has no names
    }
    for (unsigned i = 0; i < ACount; ++i)
        AIds[i] = DISPID_UNKNOWN;
    if (found <= 0)
        return DISP_E_UNKNOWNNAME;
    AIds[0] = found;
    return S_OK;
}

HRESULT TQZVDispWrapper::Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                                EXCEPINFO* AExcepInfo, unsigned* AArgErr)
{
    try {
        const TQZVDispInfo& info = GetDispInfo();
        if (unsigned(AId) >= unsigned(info.GetCount()))
            return DISP_E_MEMBERNOTFOUND;
        const TQZVInvokeItem& item = info.GetItem(AId);
        const int argc = AParams ? int(AParams->cArgs) : 0;
        const unsigned kind = item.InvokeFlags & AFlags & 15u;
        switch (kind) {
        case DISPATCH_METHOD:
        case DISPATCH_PROPERTYGET:
        case DISPATCH_PROPERTYPUT:
        case DISPATCH_PROPERTYPUTREF:
        case DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF:
            if (AResult && item.Has(iiaNoResult))
                return DISP_E_TYPEMISMATCH;
            break;
        default:
            return AId == 0 ? DISP_E_MEMBERNOTFOUND : DISP_E_TYPEMISMATCH;
        }
        if (!IsAccessible(item))
            return DISP_E_MEMBERNOTFOUND;

        switch (checkArgCount(item, kind == DISPATCH_PROPERTYGET || kind == DISPATCH_METHOD
                                            ? kind
                                            : unsigned(DISPATCH_PROPERTYPUT),
                              argc)) {
        case Arity::Bad:
            return DISP_E_BADPARAMCOUNT;
        case Arity::Perform: {
            const TQZVDispArgs args = TQZVDispArgs::FromOle(AParams ? AParams->rgvarg : nullptr,
                                                            argc);
            Variant result = DoInvoke(item, args, (AFlags & 12) == 0);
            if (AResult)
                *AResult = std::move(result);
            return S_OK;
        }
        case Arity::Forward: {
            const Variant value = DoInvoke(item, TQZVDispArgs(), true);
            if (value.vt() != VT_DISPATCH || !value.dispatch())
                return DISP_E_TYPEMISMATCH;
            return value.dispatch()->Invoke(DISPID_VALUE, AFlags, AParams, AResult, AExcepInfo,
                                            AArgErr);
        }
        }
        return E_UNEXPECTED;
    } catch (...) {
        return reportException(AExcepInfo);
    }
}

bool TQZVDispWrapper::IsAccessible(const TQZVInvokeItem&) const
{
    return true;
}

Variant TQZVDispWrapper::DoInvoke(const TQZVInvokeItem&, const TQZVDispArgs&, bool)
{
    return {};
}

// --- Kinds ------------------------------------------------------------------------------------

TQZVClassWrapper::~TQZVClassWrapper() = default;

ULONG TQZVClassWrapper::Release()
{
    if (ULONG left = 0; releaseUnlessLast(left))
        return left;
    // The last reference: the live map must not hand this wrapper out while it goes.
    TQZVLiveWrappers* map = TQZVLiveWrappers::Current();
    const bool last = map ? map->ReleaseLast(this) : releaseImpl() == 0;
    if (!last)
        return 1;
    delete this;
    return 0;
}

Variant TQZVClassWrapper::DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                                   bool IsGet)
{
    QObject* object = Value();
    if (!object)
        throw EQZVWrapperError(message(BindingMessage::ObjectDestroyed), E_FAIL);
    if (!AItem.InvokeProc)
        return {};
    if (AItem.Has(iiaMetaMember))
        return AItem.InvokeProc(const_cast<QMetaObject*>(object->metaObject()), AItem, AArgs, IsGet);
    return AItem.InvokeProc(object, AItem, AArgs, IsGet);
}

Variant TQZVRecordWrapper::DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                                    bool IsGet)
{
    if (!AItem.InvokeProc)
        return {};
    return AItem.InvokeProc(AItem.Has(iiaMetaMember) ? nullptr : this, AItem, AArgs, IsGet);
}

TQZVMetatypeWrapper::TQZVMetatypeWrapper(const TQZVTypeWrapperClass& AType) noexcept
    : TQZVDispWrapper(AType), FType(AType)
{}

int TQZVMetatypeWrapper::FindMember(QStringView AName) const
{
    const int index = GetDispInfo().FindName(AName, false);
    if (index <= 0 || !GetDispInfo().GetItem(index).Has(iiaMetaMember))
        return -1;
    return index;
}

bool TQZVMetatypeWrapper::IsAccessible(const TQZVInvokeItem& AItem) const
{
    // A number the metatype's name lookup never hands out.
    return AItem.Has(iiaMetaMember);
}

Variant TQZVMetatypeWrapper::DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                                      bool IsGet)
{
    if (!AItem.InvokeProc)
        return {};
    return FType.DoInvokeStatic(AItem, AArgs, IsGet);
}

Variant TQZVUnitWrapper::DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                                  bool IsGet)
{
    const auto& data = static_cast<const TQZVUnitWrapperData&>(FClass.GetWrapperData());
    if (AItem.Index >= data.NonEnumCount())
        return Variant(data.EnumeratorValue(AItem.Index));
    if (!AItem.InvokeProc)
        return AItem.DebugType.Type ? AItem.DebugType.Type->MetatypeToVar() : Variant();
    return AItem.InvokeProc(this, AItem, AArgs, IsGet);
}

} // namespace qzv
