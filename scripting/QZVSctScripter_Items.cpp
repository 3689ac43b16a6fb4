// The script control's named items (objects and values), the named values holder and unit
// wrappers.
#include "QZVSctScripter.h"
#include "QZVSctScripter_p.h"

#include <binding/QZVSctWrappers.h>

#include <platform/ole/DispInvoke.h>
#include <platform/ole/VarErrors.h>

namespace qzv {

// --- TNamedValuesHolder -------------------------------------------------------------------------

void TNamedValuesHolder::Add(const QString& AName, Variant* AValue)
{
    // Names are keyed in upper case, so "Total" and "TOTAL" share one entry. GetIDsOfNames folds
    // its argument the same way and must stay in step.
    const QString key = AName.toUpper();
    if (auto it = FNameMap.constFind(key); it != FNameMap.cend()) {
        // A name added again keeps its id and only its pointer is replaced, so ids already handed
        // out by GetIDsOfNames keep meaning the same name.
        FDispIdIndex[*it].Value = AValue;
        return;
    }
    // The id is the index of the entry about to be pushed: with 3 entries in the table the new one
    // gets id 3. Invoke refuses ids of 0 and below, so a value can be reached only from index 1
    // on.
    const DISPID id = DISPID(FDispIdIndex.size());
    FDispIdIndex.push_back(Item{key, id, AValue});
    FNameMap.insert(key, id);
}

// The holder stores pointers to values it does not own. Detaching drops the pointers but keeps
// names and ids, so a late Invoke answers DISP_E_MEMBERNOTFOUND instead of touching a value that
// may be gone.
void TNamedValuesHolder::Detach()
{
    for (Item& item : FDispIdIndex)
        item.Value = nullptr;
}

HRESULT TNamedValuesHolder::GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds)
{
    if (ACount == 0)
        return DISP_E_UNKNOWNNAME;
    if (auto it = FNameMap.constFind(ANames[0].toUpper()); it != FNameMap.cend()) {
        AIds[0] = *it;
        return S_OK;
    }
    for (unsigned i = 0; i < ACount; ++i)
        AIds[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT TNamedValuesHolder::Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams,
                                   Variant* AResult, EXCEPINFO* AExcepInfo, unsigned*)
{
    // The range is tested before the table is indexed, and the pointer last, since Detach leaves
    // entries with a null value.
    if (AId <= 0 || AId >= DISPID(FDispIdIndex.size()) || !FDispIdIndex[AId].Value)
        return DISP_E_MEMBERNOTFOUND;
    Variant& value = *FDispIdIndex[AId].Value;
    const unsigned count = AParams ? AParams->cArgs : 0;
    return guardedInvoke(AExcepInfo, QString(), [&]() -> HRESULT {
        // Reading is tested first, so a call flagged as both method and property get is a read. A
        // call flagged as a method alone falls through to DISP_E_TYPEMISMATCH.
        if (AFlags & DISPATCH_PROPERTYGET) {
            if (count != 0)
                return DISP_E_BADPARAMCOUNT;
            if (AResult)
                *AResult = value;
            return S_OK;
        }
        if (AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (count != 1)
                return DISP_E_BADPARAMCOUNT;
            // The write goes through the reference into the item's own Value, which is how
            // TryReadValue later sees what a script assigned.
            value = AParams->rgvarg[0].deref();
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    });
}

// --- Named items --------------------------------------------------------------------------------

const TNamedItem* TQZVScriptControl::FindNamedItem(const QString& AName) const
{
    return FNamedItemIndex.value(AName.toUpper());
}

// Does not look for an existing name: callers must have done so, or the index would point to the
// new item while the old one stayed in the list. Items are held by unique_ptr so that their
// addresses survive growth of the vector; the index and the values holder keep raw pointers to
// them.
TNamedItem& TQZVScriptControl::AddItem(const QString& AName, TNamedItemKind AKind)
{
    auto item = std::make_unique<TNamedItem>();
    item->Kind = AKind;
    item->UppName = AName.toUpper();
    item->Name = AName;
    TNamedItem& result = *item;
    FNamedItemIndex.insert(result.UppName, &result);
    FNamedItems.push_back(std::move(item));
    return result;
}

void TQZVScriptControl::AddObject(const QString& AName, IUnknown* AObj, bool APublishMembers)
{
    ComPtr<IDispatch> object;
    // A null object passes and is stored as a nil dispatch value. Both checks come before AddItem,
    // so a refused object leaves no item behind.
    if (AObj && FAILED(AObj->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.put()))))
        throw EOleSysError(QStringLiteral("Interface not supported"), E_NOINTERFACE);
    // Objects and values share one set of names, so an object cannot take the name of a value
    // either.
    if (FindNamedItem(AName))
        throw EOleSysError(scripterMessage(ScripterMessage::NameExists, AName), E_FAIL);
    TNamedItem& item = AddItem(AName, nikObject);
    item.Value = Variant::fromDispatch(object.get());
    item.PubMembers = APublishMembers;
    // While inactive the item just waits in the list, and the runner collects it through
    // AddNamedObjectsToEngine. In other states that pass may be over, so the engine is told at
    // once.
    if (FState != ssInactive)
        FRunner->AddNamedObjectToEngine(item);
}

void TQZVScriptControl::AddObject(const QString& AName, QObject* AObj, bool APublishMembers)
{
    const Variant value = ObjectToVar(AObj);
    AddObject(AName, static_cast<IUnknown*>(value.dispatch()), APublishMembers);
}

void TQZVScriptControl::AddOrSetValue(const QString& AName, const Variant& AValue)
{
    TNamedItem* item = FNamedItemIndex.value(AName.toUpper());
    // A value never replaces an object, while an existing value is overwritten in place and keeps
    // its address.
    if (item && item->Kind == nikObject)
        throw EOleSysError(scripterMessage(ScripterMessage::ValueRequired, AName), E_FAIL);
    if (!item)
        item = &AddItem(AName, nikValue);
    item->Value = AValue.deref();
    // The holder gets the address of the stored value, not a copy, so host and script work on the
    // same variable. Calling this for a known name also restores a pointer that Detach cleared.
    if (FNamedValuesHolder)
        FNamedValuesHolder->Add(item->Name, &item->Value);
}

bool TQZVScriptControl::TryReadValue(const QString& AName, Variant& AResult) const
{
    // Cleared first, so a false return leaves an empty result, whether the name is unknown or
    // belongs to an object.
    AResult.clear();
    const TNamedItem* item = FindNamedItem(AName);
    if (!item || item->Kind != nikValue)
        return false;
    AResult = item->Value;
    return true;
}

void TQZVScriptControl::AddChildren(TComponent* AOwner, bool APublishMembers)
{
    for (int i = 0; i < AOwner->ComponentCount(); ++i) {
        TComponent* child = AOwner->Components(i);
        // Components without a name are skipped, as scripts could not refer to them. A name
        // already taken throws and ends the loop, with the earlier children left added.
        if (!child->Name().isEmpty())
            AddObject(child->Name(), static_cast<QObject*>(child), APublishMembers);
    }
}

void TQZVScriptControl::RemoveObject(const QString& AName)
{
    CheckState({ssInactive});
    // The index entry goes first, then the owning list entry, whose removal destroys the item. An
    // unknown name is silently ignored.
    TNamedItem* item = FNamedItemIndex.take(AName.toUpper());
    if (!item)
        return;
    std::erase_if(FNamedItems, [item](const auto& AEntry) { return AEntry.get() == item; });
}

void TQZVScriptControl::ClearObjects()
{
    CheckState({ssInactive});
    FNamedItemIndex.clear();
    FNamedItems.clear();
}

// --- Unit wrappers ------------------------------------------------------------------------------

Variant TQZVScriptControl::GetUnitInstance(const TQZVUnitWrapperClass& AWrapperClass)
{
    ComPtr<TQZVUnitWrapper> unit = AWrapperClass.Create(this);
    return WrapperToVar(unit.get());
}

void TQZVScriptControl::AddUnit(const TQZVUnitWrapperClass& AWrapperClass, bool APublishMembers)
{
    // The local variant holds the wrapper until AddObject has stored its own value.
    const Variant unit = GetUnitInstance(AWrapperClass);
    AddObject(AWrapperClass.GetUnitName(), static_cast<IUnknown*>(unit.dispatch()),
              APublishMembers);
}

void TQZVScriptControl::AddUnits(std::span<const TQZVUnitWrapperClass* const> AWrapperClasses,
                                 bool APublishMembers)
{
    for (const TQZVUnitWrapperClass* unit : AWrapperClasses)
        AddUnit(*unit, APublishMembers);
}

void TQZVScriptControl::AddAllUnits(bool APublishMembers)
{
    // Kept in a local because AddUnits takes a span, which only refers to the vector's elements.
    const std::vector<const TQZVUnitWrapperClass*> units = GetUnitWrappers();
    AddUnits(units, APublishMembers);
}

// --- Runner side --------------------------------------------------------------------------------

void TRunnerBase::AddNamedObjectsToEngine(TQZVScriptControl& ACtrl)
{
    for (const auto& item : ACtrl.FNamedItems)
        if (item->Kind == nikObject)
            AddNamedObjectToEngine(*item);
}

} // namespace qzv
