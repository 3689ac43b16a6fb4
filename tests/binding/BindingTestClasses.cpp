// The test unit's wrappers and the stand-in script control.
#include "BindingTestClasses.h"

#include <platform/rtl/TypeInfo.h>

using namespace Qt::StringLiterals;

namespace qzv::test {

// An index that was never set reads as an empty string. Looking it up with find keeps the read
// from adding an entry to FItems.
QString TTestThing::Items(int32_t AIndex) const
{
    const auto it = FItems.find(AIndex);
    return it == FItems.end() ? QString() : it->second;
}

void TTestThing::SetItems(int32_t AIndex, const QString& AValue)
{
    FItems[AIndex] = AValue;
}

// --- The unit ---------------------------------------------------------------------------------

QZV_CLASS_WRAPPER_CLASS(TComponent_sw, TComponent, TObject_sw, u"TComponent")

namespace {

// Script-side constructor. AObj carries the QMetaObject of the class to build, not an instance, so
// this one function also serves descendants such as TTestThing, whose own DoInit registers no
// constructor.
Variant componentCreate(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    // Exactly one argument is accepted, so AArgs[0] below exists; a script that wants no owner
    // still has to pass one.
    if (AArgs.size() != 1)
        RaiseWrongArgCount(AItem.Name);
    auto* owner = TQZVTraitsOf<TComponent*>::FromVar(AArgs[0]);
    const auto* meta = static_cast<const QMetaObject*>(AObj);
    // newInstance needs a Q_INVOKABLE constructor taking a qzv::TComponent*, as TTestThing and
    // TTestChild declare. It returns null when there is none, and the fallback then builds from
    // the metaobject alone, without the owner.
    QObject* made = meta->newInstance(Q_ARG(qzv::TComponent*, owner));
    if (!made)
        made = ConstructObject(meta);
    return ObjectToVar(made);
}

} // namespace

void TComponent_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    D.AddConstructor(u"Create"_s, &componentCreate, 1);
    D.AddProperty(u"Owner"_s, &bind::invokeProperty<&TComponent::Owner, nullptr>,
                  &TComponent_sw::Class(), true, false);
}

QZV_CLASS_WRAPPER_CLASS(TTestThing_sw, TTestThing, TComponent_sw, u"TTestThing")

void TTestThing_sw::DoInit(TQZVClassWrapperData& D)
{
    // Covers the Q_PROPERTY members, from Count to OnCompute. Members that are plain C++ have to
    // be added one by one below, so a new public method stays unknown to scripts until it gets its
    // own line.
    AddPublishedProperties(D);
    AddMethod<&TTestThing::Add>(D, u"Add"_s);
    AddMethod<&TTestThing::Swap>(D, u"Swap"_s);
    AddMethod<&TTestThing::Fail>(D, u"Fail"_s);
    AddMethod<&TTestThing::Change>(D, u"Change"_s);
    AddMethod<&TTestThing::Compute>(D, u"Compute"_s);
    AddProperty<&TTestThing::Items, &TTestThing::SetItems>(D, u"Items"_s, true);
    // Secret is public in C++; only this registration hides it from scripts. The nullptr stands
    // where a setter would, so the property is read-only.
    D.AddProperty(u"Secret"_s, &bind::invokeProperty<&TTestThing::Secret, nullptr>,
                  &Integer_sw::Class(), true, false, 0, true);
    AddClassMethod<&TTestThing::Twice>(D, u"Twice"_s);
}

QZV_CLASS_WRAPPER_CLASS(TTestChild_sw, TTestChild, TTestThing_sw, u"TTestChild")

void TTestChild_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    // Only the name is given: the getter and type stay those registered by TTestThing_sw, so that
    // registration must keep the same spelling.
    D.AddPropertyRedecl(u"Secret"_s);
}

namespace {

using PointTraits = TQZVRecordTraits<TTestPoint, TTestPoint_sw>;

void pointInit(TQZVRecordWrapperData& D)
{
    AddField<&TTestPoint::X>(D, u"X"_s);
    AddField<&TTestPoint::Y>(D, u"Y"_s);
    AddMethod<&TTestPoint::Sum>(D, u"Sum"_s);
}

// Pairs each script name with its C++ constant: tcRed is 0, tcGreen 1, tcBlue 2. An enumerator
// added to TTestColor needs an entry here as well.
constexpr TQZVEnumerator testColors[] = {{u"tcRed", tcRed}, {u"tcGreen", tcGreen},
                                         {u"tcBlue", tcBlue}};

int32_t unitDouble(int32_t A)
{
    return 2 * A;
}

// Makes the types members of the unit. This is separate from RegisterTestUnit, which registers the
// class and event wrappers themselves, so a new class belongs in both places.
void testUnitInit(TQZVUnitWrapperData& D)
{
    D.AddType(TComponent_sw::Class());
    D.AddType(TTestThing_sw::Class());
    D.AddType(TTestChild_sw::Class());
    D.AddType(TTestPoint_sw::Class());
    D.AddType(TTestColor_sw::Class());
    AddMethod<&unitDouble>(D, u"Double"_s);
}

} // namespace

const TQZVRecordWrapperClass& TTestPoint_sw::Class()
{
    static const TQZVRecordWrapperClassT<TTestPoint> info(u"TTestPoint", &pointInit);
    return info;
}

const TQZVEnumWrapperClass& TTestColor_sw::Class()
{
    static const TQZVEnumWrapperClass info(u"TTestColor", testColors);
    return info;
}

const TQZVUnitWrapperClass& TestUnit_sw::Class()
{
    // Built on the first call and the same object ever after. Its address is the unit's identity:
    // GetUnitInstance uses it as the map key.
    static const TQZVUnitWrapperClass info(u"TestUnit", &testUnitInit);
    return info;
}

void RegisterTestUnit()
{
    RegisterUnitWrapper(TestUnit_sw::Class());
    RegisterClassWrapper(TComponent_sw::Class());
    RegisterClassWrapper(TTestThing_sw::Class());
    RegisterClassWrapper(TTestChild_sw::Class());
    RegisterEventWrapper(TQZVEventWrapperT<TNotifyEvent>::Class());
    RegisterEventWrapper(TQZVEventWrapperT<TComputeEvent>::Class());
}

// --- Script control -----------------------------------------------------------------------

Variant TFakeScriptControl::RunProc(const QString& AProcName, std::span<Variant> AArgs)
{
    // Logged before the lookup, in the caller's spelling, so Calls also shows names that turn out
    // to be unknown.
    Calls.push_back(AProcName);
    // Only the name asked for is upper-cased: "onChange" looks for "ONCHANGE", and a key stored in
    // mixed case is not found.
    const auto it = Procs.find(AProcName.toUpper());
    if (it == Procs.end())
        throw ETestError(u"Unknown procedure "_s + AProcName);
    return it->second(AArgs);
}

TMethod TFakeScriptControl::GetEventHandler(const QString& AProcName,
                                            const TQZVEventWrapperClass& AEventType)
{
    return Handlers.Get(*this, AProcName, AEventType);
}

Variant TFakeScriptControl::GetUnitInstance(const TQZVUnitWrapperClass& AUnit)
{
    // The first request inserts an empty Variant, which is filled below; later requests return the
    // same instance. Map references stay valid if creating the unit adds other entries.
    Variant& unit = m_units[&AUnit];
    if (unit.isEmpty()) {
        auto instance = AUnit.Create(this);
        unit = Variant::fromDispatch(instance.get());
    }
    return unit;
}

// --- Calls ----------------------------------------------------------------------------------

TInvokeResult RawInvoke(const Variant& AObject, DISPID AId, WORD AFlags,
                        std::vector<Variant> AArgs, bool AWantResult)
{
    std::vector<Variant> reversed(AArgs.rbegin(), AArgs.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = unsigned(reversed.size());
    // Put passes {index, value}, which reverses to {value, index}; the single named argument
    // describes rgvarg[0], so the value has to be last in AArgs. putId and reversed must live
    // until Invoke returns, as params only points to them.
    if ((AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !reversed.empty()) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    TInvokeResult result;
    unsigned argErr = 0;
    result.Status = AObject.deref().dispatch()->Invoke(
        AId, AFlags, &params, AWantResult ? &result.Value : nullptr, &result.Info, &argErr);
    return result;
}

DISPID IdOf(const Variant& AObject, const QString& AName)
{
    DISPID id = DISPID_UNKNOWN;
    AObject.deref().dispatch()->GetIDsOfNames(&AName, 1, &id);
    return id;
}

namespace {
// Success codes other than S_OK pass as well, since only FAILED statuses raise.
Variant checked(TInvokeResult AResult)
{
    if (FAILED(AResult.Status))
        raiseHResult(AResult.Status, &AResult.Info);
    return std::move(AResult.Value);
}

DISPID knownId(const Variant& AObject, const QString& AName)
{
    const DISPID id = IdOf(AObject, AName);
    // Rejects DISPID_UNKNOWN (-1) and every other negative id, so the name fails here and not
    // inside Invoke.
    if (id < 0)
        raiseHResult(DISP_E_UNKNOWNNAME);
    return id;
}
} // namespace

Variant Call(const Variant& AObject, const QString& AName, std::vector<Variant> AArgs,
             WORD AFlags)
{
    return checked(RawInvoke(AObject, knownId(AObject, AName), AFlags, std::move(AArgs)));
}

void CallProc(const Variant& AObject, const QString& AName, std::vector<Variant> AArgs)
{
    // Passing false gives Invoke a null result pointer. Members without a result can refuse a
    // caller that asks for one.
    checked(RawInvoke(AObject, knownId(AObject, AName), DISPATCH_METHOD, std::move(AArgs), false));
}

Variant Get(const Variant& AObject, const QString& AName, std::vector<Variant> AArgs)
{
    return Call(AObject, AName, std::move(AArgs), DISPATCH_PROPERTYGET);
}

void Put(const Variant& AObject, const QString& AName, const Variant& AValue,
         std::vector<Variant> AIndexes)
{
    // The value goes behind the indexes: writing v to Items at 3 sends {3, v}, which RawInvoke
    // turns into {v, 3}.
    AIndexes.push_back(AValue);
    checked(RawInvoke(AObject, knownId(AObject, AName), DISPATCH_PROPERTYPUT, std::move(AIndexes),
                      false));
}

} // namespace qzv::test

#include "moc_BindingTestClasses.cpp"
