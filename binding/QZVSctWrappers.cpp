// The wrapper framework: member tables, wrapper data, wrapper classes and the registries.
// Dispatch: QZVSctWrappers_Dispatch.cpp. Conversions and events: QZVSctWrappers_Conv.cpp.
#include "QZVSctWrappers.h"

#include "QZVSctExceptWrappers.h"
#include "QZVSctMemMgr.h"
#include "QZVSctSysWrappers.h"

#include <platform/ole/VarErrors.h>

#include <QMetaObject>
#include <QObject>

#include <mutex>

namespace qzv {

using enum TQZVInvokeItemAttr;

namespace {

// Builds of member tables. One lock for all classes: a class's build builds its parent's first
// on the same thread (hence recursive), and builds happen once per class.
std::recursive_mutex& buildLock()
{
    // A function-local static is built on first use, so a wrapper class used while other statics
    // are still being initialised finds the mutex ready.
    static std::recursive_mutex lock;
    return lock;
}

constexpr uint32_t kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;

// Writable members of object type also accept a put-by-reference ("Set x.Obj = y").
uint32_t writeFlags(const TQZVTypeWrapperClass* AType)
{
    // A null type, or one whose variant type is not VT_DISPATCH, gets the plain put only.
    uint32_t flags = DISPATCH_PROPERTYPUT;
    if (AType && AType->GetVarType() == VT_DISPATCH)
        flags |= DISPATCH_PROPERTYPUTREF;
    return flags;
}

TQZVInvokeItemAttrs optParams(bool AHasOptionalParams)
{
    return AHasOptionalParams ? TQZVInvokeItemAttrs(iiaOptParams) : TQZVInvokeItemAttrs();
}

} // namespace

// --- Members ----------------------------------------------------------------------------------

VARTYPE TQZVDebugType::Get() const
{
    // A wrapper type takes precedence over a bare variant type. A negative VarType means none was
    // given and reads as 0.
    if (Type)
        return Type->GetVarType();
    return VarType >= 0 ? VARTYPE(VarType) : VARTYPE(0);
}

void TQZVInvokeItem::Assign(const TQZVInvokeItem& AItem)
{
    // The copy would bring the source's number along. An entry must keep the number of its own
    // position, above all entry 0, which takes over default properties through this method.
    const int index = Index;
    *this = AItem;
    Index = index;
}

int TQZVDispInfo::FindName(QStringView AName, bool AIncludeHidden) const
{
    // Names are stored in upper case, so the lookup ignores case.
    const auto it = m_nameIndex.constFind(AName.toString().toUpper());
    if (it == m_nameIndex.cend())
        return -1;
    const TQZVInvokeItem& item = m_items[size_t(*it)];
    // A hidden member counts as not found. The search does not go on to an older entry of the same
    // name, because the name index holds one number per name.
    if (item.Has(iiaHidden) && !AIncludeHidden)
        return -1;
    return item.Index;
}

const TQZVInvokeItem& TQZVDispInfo::Add(TQZVInvokeItem AItem)
{
    // Position 0 is reserved for the default member, so the first named member gets number 1.
    if (m_items.empty())
        m_items.emplace_back(); // the default member: nothing until a default property comes
    // Taken before the item is appended, the size is the position the item will have, so numbers
    // and positions stay equal.
    AItem.Index = int(m_items.size());
    // Inserting an existing name replaces its number, so the last member added under a name is the
    // one FindName sees. The earlier entry stays in the table under its old number.
    if (!AItem.UppName.isEmpty())
        m_nameIndex.insert(AItem.UppName, AItem.Index);
    m_items.push_back(std::move(AItem));
    // The parameter has been moved from by now, so the flags are read from the stored item.
    const TQZVInvokeItem& added = m_items.back();
    // The latest visible default property wins entry 0. A hidden one stays out until a
    // redeclaration adds an unhidden copy.
    if (added.Has(iiaDefaultProp) && !added.Has(iiaHidden))
        m_items.front().Assign(added);
    return m_items.back();
}

// --- Wrapper data -----------------------------------------------------------------------------

TQZVWrapperData::~TQZVWrapperData() = default;

Variant TQZVWrapperData::MetatypeVar()
{
    // The metatype wrapper is created on the first request and shared afterwards. The lock keeps
    // two threads from creating two of them.
    std::lock_guard lock(FMetatypeLock);
    if (FMetatypeWrapper.isEmpty()) {
        // The static_cast below is valid only for data that belongs to a type wrapper. The
        // assertion checks this in debug builds only.
        Q_ASSERT(dynamic_cast<const TQZVTypeWrapperClass*>(&FWrapperClass));
        auto metatype = makeCom<TQZVMetatypeWrapper>(
            static_cast<const TQZVTypeWrapperClass&>(FWrapperClass));
        FMetatypeWrapper = Variant::fromDispatch(metatype.get());
    }
    return FMetatypeWrapper;
}

const TQZVInvokeItem& TQZVWrapperData::AddItem(const QString& AName, TQZVInvokeProc AProc,
                                               TQZVDebugType AType, TQZVInvokeItemAttrs AAttrs,
                                               uint32_t AFlags, int AParamsCount)
{
    TQZVInvokeItem item;
    item.Name = AName;
    item.UppName = AName.toUpper();
    item.InvokeProc = AProc;
    item.DebugType = AType;
    // A member without a debug type is marked as giving no result, even if the caller did not ask
    // for it.
    if (!AType.Assigned())
        AAttrs |= iiaNoResult;
    item.Attrs = AAttrs;
    item.ParamCount = AParamsCount;
    // With optional parameters the given count also becomes the minimum: a count of 2 sets
    // ParamCount and MinParamCount both to 2. Otherwise MinParamCount holds the kNoMinParamCount
    // marker.
    item.MinParamCount = (AAttrs & iiaOptParams) ? AParamsCount : kNoMinParamCount;
    item.InvokeFlags = AFlags;
    // All bits set when there is a result, zero when there is none. This must follow the step
    // above that may add iiaNoResult.
    item.ResMask = (AAttrs & iiaNoResult) ? 0 : ~uintptr_t(0);
    return FDispInfo.Add(std::move(item));
}

void TQZVWrapperData::AddCopy(const TQZVInvokeItem& AItem, bool AUnhide, bool AMakeDefault)
{
    // Works on a copy, since the item usually belongs to the parent's table, which must not
    // change. The copy gets a new number here while the inherited entry keeps its own.
    TQZVInvokeItem item = AItem;
    // Both flags must be settled before Add, which reads them to decide whether the item also
    // fills entry 0.
    if (AUnhide)
        item.Attrs.setFlag(iiaHidden, false);
    if (AMakeDefault)
        item.Attrs |= iiaDefaultProp;
    FDispInfo.Add(std::move(item));
}

void TQZVWrapperData::AddField(const QString& AName, TQZVInvokeProc AProc,
                               const TQZVTypeWrapperClass* AType)
{
    // A field can be both read and written; one of object type ends up with get, put and
    // put-by-reference.
    AddItem(AName, AProc, TQZVDebugType::Of(AType), {}, DISPATCH_PROPERTYGET | writeFlags(AType),
            0);
}

void TQZVWrapperData::AddClassField(const QString& AName, TQZVInvokeProc AProc,
                                    const TQZVTypeWrapperClass* AType)
{
    AddItem(AName, AProc, TQZVDebugType::Of(AType), iiaMetaMember,
            DISPATCH_PROPERTYGET | writeFlags(AType), 0);
}

void TQZVWrapperData::AddConstant(const QString& AName, TQZVInvokeProc AProc,
                                  const TQZVTypeWrapperClass* AType, VARTYPE AVarType)
{
    // Without a wrapper type the plain variant type is all that describes the constant.
    const TQZVDebugType type = AType ? TQZVDebugType::Of(AType) : TQZVDebugType::Var(AVarType);
    // In a unit a constant is an ordinary member, elsewhere it belongs to the type and not to an
    // instance. It has the get flag only, so it cannot be assigned.
    AddItem(AName, AProc, type, IsUnitData() ? TQZVInvokeItemAttrs() : iiaMetaMember,
            DISPATCH_PROPERTYGET, 0);
}

void TQZVWrapperData::AddProperty(const QString& AName, TQZVInvokeProc AProc,
                                  const TQZVTypeWrapperClass* AType, bool AIsReadable,
                                  bool AIsWritable, int AParamsCount, bool AIsProtected,
                                  bool AIsDefault, const void* AData)
{
    TQZVInvokeItemAttrs attrs;
    attrs.setFlag(iiaDefaultProp, AIsDefault);
    // Protected properties are hidden until a descendant redeclares them; in record data the
    // protected flag has no effect.
    if (AIsProtected && !IsRecordData())
        attrs |= iiaHidden;
    // The access flags come from the two booleans: a readable, read-only property gets
    // DISPATCH_PROPERTYGET alone, whatever its type.
    const uint32_t flags =
        (AIsReadable ? DISPATCH_PROPERTYGET : 0) | (AIsWritable ? writeFlags(AType) : 0);
    const TQZVInvokeItem& item =
        AddItem(AName, AProc, TQZVDebugType::Of(AType), attrs, flags, AParamsCount);
    // AddItem has no parameter for Data, so it is filled in on the stored item, before another Add
    // can follow.
    const_cast<TQZVInvokeItem&>(item).Data = AData;
    // A visible default property was copied to entry 0 inside AddItem, when Data was not set yet,
    // so entry 0 has to receive it separately.
    if (attrs & iiaDefaultProp)
        const_cast<TQZVInvokeItem&>(FDispInfo.GetItem(0)).Data = AData;
}

void TQZVWrapperData::AddClassProperty(const QString& AName, TQZVInvokeProc AProc,
                                       const TQZVTypeWrapperClass* AType, bool AIsReadable,
                                       bool AIsWritable, int AParamsCount, bool AIsProtected)
{
    TQZVInvokeItemAttrs attrs = iiaMetaMember;
    if (AIsProtected && !IsRecordData())
        attrs |= iiaHidden;
    const uint32_t flags =
        (AIsReadable ? DISPATCH_PROPERTYGET : 0) | (AIsWritable ? writeFlags(AType) : 0);
    AddItem(AName, AProc, TQZVDebugType::Of(AType), attrs, flags, AParamsCount);
}

void TQZVWrapperData::AddProcedure(const QString& AName, TQZVInvokeProc AProc, int AParamsCount,
                                   bool AHasOptionalParams)
{
    AddItem(AName, AProc, {}, iiaNoResult | optParams(AHasOptionalParams), DISPATCH_METHOD,
            AParamsCount);
}

void TQZVWrapperData::AddFunction(const QString& AName, TQZVInvokeProc AProc,
                                  const TQZVTypeWrapperClass* AResultType, int AParamsCount,
                                  bool AHasOptionalParams)
{
    // A function without a known result type is reported as a variant. Left unassigned, the type
    // would make AddItem mark the function as having no result.
    const TQZVDebugType type =
        AResultType ? TQZVDebugType::Of(AResultType) : TQZVDebugType::Var(VT_VARIANT);
    AddItem(AName, AProc, type, optParams(AHasOptionalParams), DISPATCH_METHOD, AParamsCount);
}

void TQZVWrapperData::AddClassProcedure(const QString& AName, TQZVInvokeProc AProc,
                                        int AParamsCount, bool AHasOptionalParams)
{
    AddItem(AName, AProc, {}, iiaNoResult | iiaMetaMember | optParams(AHasOptionalParams),
            DISPATCH_METHOD, AParamsCount);
}

void TQZVWrapperData::AddClassFunction(const QString& AName, TQZVInvokeProc AProc,
                                       const TQZVTypeWrapperClass* AResultType, int AParamsCount,
                                       bool AHasOptionalParams)
{
    const TQZVDebugType type =
        AResultType ? TQZVDebugType::Of(AResultType) : TQZVDebugType::Var(VT_VARIANT);
    AddItem(AName, AProc, type, iiaMetaMember | optParams(AHasOptionalParams), DISPATCH_METHOD,
            AParamsCount);
}

void TQZVWrapperData::AddConstructor(const QString& AName, TQZVInvokeProc AProc,
                                     int AParamsCount, bool AHasOptionalParams)
{
    Q_ASSERT(dynamic_cast<const TQZVTypeWrapperClass*>(&FWrapperClass));
    // The wrapped type itself is the result type of its constructors, so the data must belong to a
    // type wrapper.
    const auto* self = static_cast<const TQZVTypeWrapperClass*>(&FWrapperClass);
    // On a record a constructor is a class function returning a new record.
    const TQZVInvokeItemAttrs kind = IsRecordData()
                                         ? TQZVInvokeItemAttrs(iiaMetaMember)
                                         : TQZVInvokeItemAttrs(iiaMetaMember | iiaConstructor);
    AddItem(AName, AProc, TQZVDebugType::Of(self), kind | optParams(AHasOptionalParams),
            DISPATCH_METHOD, AParamsCount);
}

void TQZVClassWrapperData::AddPropertyRedecl(const QString& AName, bool AIsDefault)
{
    // Only noted here. InitWrapperData looks the name up in the parent's table once the
    // registration routine has finished.
    FRedecls.push_back({AName, AIsDefault});
}

void TQZVUnitWrapperData::AddVariable(const QString& AName, TQZVInvokeProc AProc,
                                      const TQZVTypeWrapperClass* AType)
{
    AddItem(AName, AProc, TQZVDebugType::Of(AType), {}, DISPATCH_PROPERTYGET | writeFlags(AType),
            0);
}

void TQZVUnitWrapperData::AddType(const TQZVTypeWrapperClass& AWrapperClass)
{
    // No routine: the unit answers type members with the type's metatype (TQZVUnitWrapper).
    AddItem(AWrapperClass.GetTypeName(), nullptr, TQZVDebugType::Of(&AWrapperClass), {},
            DISPATCH_PROPERTYGET, 0);
    // The enumerators are not added yet, because they must come after the last ordinary member;
    // ExpandEnums does that.
    if (AWrapperClass.Kind() == TQZVWrapperKind::Enum)
        FFoundEnums.push_back(static_cast<const TQZVEnumWrapperClass*>(&AWrapperClass));
}

void TQZVUnitWrapperData::ExpandEnums()
{
    // Items from this number on are enumerators, and item n has its value at FEnumerators[n -
    // FNonEnumCount]. If the count is 6, item 6 pairs with value 0 of the list and item 7 with
    // value 1.
    FNonEnumCount = DispInfo().GetCount();
    for (const TQZVEnumWrapperClass* type : FFoundEnums)
        for (const TQZVEnumerator& e : type->GetEnumerators()) {
            AddItem(QString::fromUtf16(e.Name), nullptr, TQZVDebugType::Of(type), {},
                    DISPATCH_PROPERTYGET, 0);
            // One value is pushed for each item added, in the same order; the pairing by number
            // depends on it.
            FEnumerators.push_back(e.Value);
        }
    FFoundEnums.clear();
    FFoundEnums.shrink_to_fit();
}

// --- Wrapper classes --------------------------------------------------------------------------

TQZVWrapperClass::~TQZVWrapperClass() = default;

bool TQZVWrapperClass::InheritsFrom(const TQZVWrapperClass* AClass) const noexcept
{
    // A class counts as inheriting from itself. A null argument gives false, since the loop ends
    // before null is compared.
    for (const TQZVWrapperClass* c = this; c; c = c->FParent)
        if (c == AClass)
            return true;
    return false;
}

TQZVWrapperData& TQZVWrapperClass::GetWrapperData() const
{
    // The usual path takes no lock. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the finished tables.
    if (TQZVWrapperData* data = FData.load(std::memory_order_acquire))
        return *data;
    std::lock_guard lock(buildLock());
    // Another thread may have finished the build while this one waited. A relaxed load is enough,
    // as the mutex already orders the two.
    if (TQZVWrapperData* data = FData.load(std::memory_order_relaxed))
        return *data;
    // A failing build leaves no data behind, so the next access tries again.
    std::unique_ptr<TQZVWrapperData> data = NewWrapperData();
    // The data is not published yet, so a registration routine must not ask for its own class's
    // data: the recursive lock would let it in and a second build would start.
    InitWrapperData(*data);
    FOwnedData = std::move(data);
    // Published last, after the tables are complete and owned by this object.
    FData.store(FOwnedData.get(), std::memory_order_release);
    return *FOwnedData;
}

std::unique_ptr<TQZVWrapperData> TQZVWrapperClass::NewWrapperData() const
{
    return std::make_unique<TQZVWrapperData>(*this);
}

void TQZVWrapperClass::InitWrapperData(TQZVWrapperData&) const {}

Variant TQZVTypeWrapperClass::MetatypeToVar() const
{
    return GetWrapperData().MetatypeVar();
}

Variant TQZVTypeWrapperClass::DoInvokeStatic(const TQZVInvokeItem&, const TQZVDispArgs&,
                                             bool) const
{
    return {};
}

Variant TQZVClassWrapperClass::DoInvokeStatic(const TQZVInvokeItem& AItem,
                                              const TQZVDispArgs& AArgs, bool IsGet) const
{
    // Class members receive the class's meta-object in place of an instance. The const_cast is
    // needed only because invoke routines take a plain void pointer.
    return AItem.InvokeProc(const_cast<QMetaObject*>(FWrappedClass), AItem, AArgs, IsGet);
}

std::unique_ptr<TQZVWrapperData> TQZVClassWrapperClass::NewWrapperData() const
{
    return std::make_unique<TQZVClassWrapperData>(*this);
}

void TQZVClassWrapperClass::InitWrapperData(TQZVWrapperData& AData) const
{
    // The cast relies on NewWrapperData of this class having created the object.
    auto& data = static_cast<TQZVClassWrapperData&>(AData);
    const TQZVDispInfo* parentInfo = ClassParent() ? &ClassParent()->GetDispInfo() : nullptr;
    // Inherited members first, so they keep their numbers; a default property of the parent
    // becomes entry 0 again through its iiaDefaultProp.
    if (parentInfo)
        for (int i = 1; i < parentInfo->GetCount(); ++i) {
            // Copied in order, so each member gets the number it has in the parent: with parent
            // members 1 to 4, the first member of this class becomes 5.
            TQZVInvokeItem item = parentInfo->GetItem(i);
            data.DispInfo().Add(std::move(item));
        }
    // Own members come after the inherited ones, so on equal names the class's own member wins the
    // name index.
    if (FDoInit)
        FDoInit(data);
    if (parentInfo)
        for (const auto& redecl : data.FRedecls) {
            // Hidden members are included, because making a protected property visible is one use
            // of a redeclaration.
            const int index = parentInfo->FindName(redecl.Name, true);
            // A name the parent does not know gives -1 and is skipped without an error.
            if (index > 0)
                data.AddCopy(parentInfo->GetItem(index), true, redecl.IsDefault);
        }
    data.FRedecls.clear();
}

Variant TQZVMetaclassWrapperClass::MetatypeToVar() const
{
    return ClassToVar(FWrappedClass);
}

Variant TQZVRecordWrapperClass::DoInvokeStatic(const TQZVInvokeItem& AItem,
                                               const TQZVDispArgs& AArgs, bool IsGet) const
{
    // There is no instance behind a static record member, so the routine gets a null object and
    // must not use it.
    return AItem.InvokeProc(nullptr, AItem, AArgs, IsGet);
}

std::unique_ptr<TQZVWrapperData> TQZVRecordWrapperClass::NewWrapperData() const
{
    return std::make_unique<TQZVRecordWrapperData>(*this);
}

void TQZVRecordWrapperClass::InitWrapperData(TQZVWrapperData& AData) const
{
    if (FDoInit)
        FDoInit(static_cast<TQZVRecordWrapperData&>(AData));
}

ComPtr<TQZVUnitWrapper> TQZVUnitWrapperClass::Create(TQZVScriptControlLink* AScriptControl) const
{
    return makeCom<TQZVUnitWrapper>(*this, AScriptControl);
}

std::unique_ptr<TQZVWrapperData> TQZVUnitWrapperClass::NewWrapperData() const
{
    return std::make_unique<TQZVUnitWrapperData>(*this);
}

void TQZVUnitWrapperClass::InitWrapperData(TQZVWrapperData& AData) const
{
    auto& data = static_cast<TQZVUnitWrapperData&>(AData);
    if (FDoInit)
        FDoInit(data);
    // Has to be the last step: a member added later would get a number in the enumerator range.
    data.ExpandEnums();
}

// --- Registries -------------------------------------------------------------------------------

namespace {

// Holds plain pointers and owns nothing, so registered wrapper classes must stay alive as long as
// lookups are made. The one lock guards all three containers.
struct Registries {
    std::mutex lock;
    std::vector<const TQZVUnitWrapperClass*> units;
    QHash<const QMetaObject*, const TQZVClassWrapperClass*> classes;
    QHash<QString, const TQZVEventWrapperClass*> events; // upper-case type name
};

Registries& registries()
{
    static Registries instance;
    return instance;
}

// The System unit's wrappers come first and are always there, whoever registers or asks first;
// SysUtils (the exception classes) follows, so every script control can publish them.
Registries& initializedRegistries()
{
    static std::once_flag once;
    // The body uses registries() directly, since calling initializedRegistries() here would wait
    // on the same flag forever. It needs no lock, as other callers get the registries only after
    // this has finished.
    std::call_once(once, [] {
        Registries& r = registries();
        r.units.push_back(&System_sw::Class());
        r.units.push_back(&SysUtils_sw::Class()); // the exception classes
        const TQZVClassWrapperClass& root = TObject_sw::Class();
        r.classes.insert(root.GetWrappedClass(), &root);
    });
    return registries();
}

} // namespace

void RegisterSystemWrappers()
{
    initializedRegistries();
}

void RegisterUnitWrapper(const TQZVUnitWrapperClass& AWrapperClass)
{
    Registries& r = initializedRegistries();
    std::lock_guard lock(r.lock);
    // Compared by address, so registering the same unit again changes nothing and the order of
    // first registration is kept.
    if (std::find(r.units.begin(), r.units.end(), &AWrapperClass) == r.units.end())
        r.units.push_back(&AWrapperClass);
}

std::vector<const TQZVUnitWrapperClass*> GetUnitWrappers()
{
    Registries& r = initializedRegistries();
    std::lock_guard lock(r.lock);
    // Returns a copy made under the lock, so the caller can walk it while other units register.
    return r.units;
}

void RegisterClassWrapper(const TQZVClassWrapperClass& AWrapperClass)
{
    Registries& r = initializedRegistries();
    std::lock_guard lock(r.lock);
    // The first wrapper registered for a class stays; later ones are ignored.
    if (!r.classes.contains(AWrapperClass.GetWrappedClass()))
        r.classes.insert(AWrapperClass.GetWrappedClass(), &AWrapperClass);
}

void RegisterEventWrapper(const TQZVEventWrapperClass& AWrapperClass)
{
    Registries& r = initializedRegistries();
    std::lock_guard lock(r.lock);
    // Stored in upper case to match FindEventWrapper, which converts the requested name the same
    // way.
    const QString key = AWrapperClass.GetTypeName().toUpper();
    if (!r.events.contains(key))
        r.events.insert(key, &AWrapperClass);
}

const TQZVEventWrapperClass& FindEventWrapper(const QString& AEventType)
{
    Registries& r = initializedRegistries();
    {
        std::lock_guard lock(r.lock);
        // A missing key yields a null pointer, which falls through to the exception below.
        if (const TQZVEventWrapperClass* found = r.events.value(AEventType.toUpper()))
            return *found;
    }
    throw EQZVWrapperError(message(BindingMessage::EventNotRegistered, AEventType), E_FAIL);
}

const TQZVClassWrapperClass& FindClassWrapper(const QMetaObject* AObjectClass)
{
    Registries& r = initializedRegistries();
    std::lock_guard lock(r.lock);
    // Walks up from the run-time class to the nearest registered ancestor. If C derives from B and
    // only B and QObject are registered, an object of class C gets B's wrapper.
    for (const QMetaObject* c = AObjectClass; c; c = c->superClass())
        if (const TQZVClassWrapperClass* found = r.classes.value(c))
            return *found;
    // QObject is registered (TObject_sw), so only a null class gets here.
    raiseVarError(VarErrorId::InvalidOp);
}

} // namespace qzv
