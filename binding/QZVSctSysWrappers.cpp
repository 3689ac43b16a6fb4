// The System unit's type wrappers: scalars, TObject, TClass, records, TTextLineBreakStyle.
// The unit wrapper and its routines: QZVSctSysWrappers_Routines.cpp.
#include "QZVSctSysWrappers.h"

#include "QZVSctWrapperBind.h"

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/rtl/Component.h>

#include <QMetaObject>
#include <QMetaType>
#include <QObject>

using namespace Qt::StringLiterals;

namespace qzv {

// --- Scalars ----------------------------------------------------------------------------------

#define QZV_DEFINE_PRED_TYPE(Name, TypeName, VarType, CppType, ToExpr, FromExpr)                   \
    const TQZVPredTypeWrapperClass& Name::Class()                                                  \
    {                                                                                              \
        static const TQZVPredTypeWrapperClass info(TypeName, VarType);                             \
        return info;                                                                               \
    }                                                                                              \
    Variant Name::ToVar(const CppType& v) { return ToExpr; }                                       \
    CppType Name::FromVar(const Variant& v) { return FromExpr; }
// Each entry of QZV_PRED_TYPES expands to a Class/ToVar/FromVar triple. The ToExpr and FromExpr of
// an entry are pasted into functions whose parameter is called v, so they have to be written in
// terms of v.
QZV_PRED_TYPES(QZV_DEFINE_PRED_TYPE)
#undef QZV_DEFINE_PRED_TYPE

// --- Objects ----------------------------------------------------------------------------------

QObject* ConstructObject(const QMetaObject* AClass)
{
    // The class's registered factory goes first, and CreatePersistent is preferred to
    // CreateComponent. A class registered with neither falls through to the generic ways below.
    if (const TMetaClass* registered = GetClassOf(AClass)) {
        if (registered->CreatePersistent)
            return registered->CreatePersistent();
        // The null argument means the component starts without an owner.
        if (registered->CreateComponent)
            return registered->CreateComponent(nullptr);
    }
    if (AClass == &QObject::staticMetaObject)
        return new QObject();
    // newInstance() works through Qt's meta-object system: it needs a constructor marked
    // Q_INVOKABLE that can be called without arguments and returns null when there is none.
    if (QObject* made = AClass->newInstance())
        return made;
    // Raising here keeps objCreate from passing a null object on as if construction had worked.
    throw EQZVWrapperError(message(BindingMessage::NoConstructor), E_FAIL);
}

namespace {

QString className(const QMetaObject* AClass)
{
    // Scripts know the root class by the platform's name.
    return AClass == &QObject::staticMetaObject ? u"TObject"_s : BareClassName(AClass);
}

// Constructors and class functions get the QMetaObject of the class as their target, whereas
// objClassType and objFree get the QObject itself. The cast from void* cannot detect a mix-up, so
// how a routine is registered in DoInit decides which of the two casts it may use.
const QMetaObject* metaOf(void* AObj)
{
    return static_cast<const QMetaObject*>(AObj);
}

void argCount(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, int ACount)
{
    // The count must match exactly. Routines that take an argument read AArgs[0] right after this
    // check, so the check has to stay their first step.
    if (AArgs.size() != ACount)
        RaiseWrongArgCount(AItem.Name);
}

Variant objClassType(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    // metaObject() is virtual, so the result is the object's run-time class, not the class its
    // wrapper was declared for.
    return ClassToVar(static_cast<QObject*>(AObj)->metaObject());
}

Variant objFree(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    // The script owns what it frees; destruction detaches the wrapper (QZVSctMemMgr.h).
    std::unique_ptr<QObject> owned(static_cast<QObject*>(AObj));
    // AObj dangles from here on. The QObject destructor runs the removal hook, which sets the
    // wrapper's object to null, so nothing after this line may use the target.
    owned.reset();
    return {};
}

Variant objCreate(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    return ObjectToVar(ConstructObject(metaOf(AObj)));
}

Variant objClassName(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    return Variant(className(metaOf(AObj)));
}

Variant objClassNameIs(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 1);
    // Compares the name scripts see, ignoring case: for the root class "tobject" gives True and
    // "QObject" gives False.
    return Variant(className(metaOf(AObj)).compare(varToStr(AArgs[0]), Qt::CaseInsensitive) == 0);
}

Variant objClassParent(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    // The root class has no superclass, so for TObject ClassToVar is handed a null class.
    return ClassToVar(metaOf(AObj)->superClass());
}

Variant objInstanceSize(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                        bool)
{
    argCount(AItem, AArgs, 0);
    // This is sizeof of the C++ class; memory the object allocates separately is not counted.
    return Variant(int32_t(metaOf(AObj)->metaType().sizeOf()));
}

Variant objInheritsFrom(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                        bool)
{
    argCount(AItem, AArgs, 1);
    const QMetaObject* other = ClassFromVar(AArgs[0], nullptr);
    // A class counts as inheriting from itself, so TObject.InheritsFrom(TObject) is True. An
    // argument that yields no class gives False.
    return Variant(other != nullptr && metaOf(AObj)->inherits(other));
}

struct TObject_Init {
    // The number that ends each registration repeats the count the routine passes to argCount, so
    // change both together. Free and Destroy share one routine and do the same thing.
    static void DoInit(TQZVClassWrapperData& D)
    {
        const TQZVTypeWrapperClass* string = &String_sw::Class();
        const TQZVTypeWrapperClass* boolean = &Boolean_sw::Class();
        D.AddFunction(u"ClassType"_s, &objClassType, &TClass_sw::Class(), 0);
        D.AddProcedure(u"Free"_s, &objFree, 0);
        D.AddProcedure(u"Destroy"_s, &objFree, 0);
        D.AddConstructor(u"Create"_s, &objCreate, 0);
        D.AddClassFunction(u"ClassName"_s, &objClassName, string, 0);
        D.AddClassFunction(u"ClassNameIs"_s, &objClassNameIs, boolean, 1);
        D.AddClassFunction(u"ClassParent"_s, &objClassParent, &TClass_sw::Class(), 0);
        D.AddClassFunction(u"InstanceSize"_s, &objInstanceSize, &Integer_sw::Class(), 0);
        D.AddClassFunction(u"InheritsFrom"_s, &objInheritsFrom, boolean, 1);
    }
};

} // namespace

const TQZVClassWrapperClass& TObject_sw::Class()
{
    static const TQZVClassWrapperClass info(nullptr, &QObject::staticMetaObject, u"TObject",
                                            &TObject_Init::DoInit);
    return info;
}

const TQZVMetaclassWrapperClass& TClass_sw::Class()
{
    static const TQZVMetaclassWrapperClass info(u"TClass", &QObject::staticMetaObject);
    return info;
}

// --- Records ----------------------------------------------------------------------------------

namespace {

// The target here is the record's wrapper, not the bare record value, because the clone is made by
// the wrapper. The local holder goes away on return, so the variant must keep its own reference.
Variant recordCopy(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    auto copy = static_cast<TQZVRecordWrapper*>(AObj)->Clone();
    return Variant::fromDispatch(copy.get());
}

// A constructor's debug type is the record class it makes.
Variant recordCreate(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    // The target is unused and the class comes from the item, which lets TGUID and TMethod share
    // this routine. The cast is valid only for items registered as constructors of a record class.
    auto made = static_cast<const TQZVRecordWrapperClass*>(AItem.DebugType.Type)->CreateRecord();
    return Variant::fromDispatch(made.get());
}

void addRecordBasics(TQZVRecordWrapperData& D)
{
    // The result type is taken from D, so Copy is typed as whichever record is being set up.
    D.AddFunction(u"Copy"_s, &recordCopy, static_cast<const TQZVTypeWrapperClass*>(&D.WrapperClass()), 0);
}

using GUIDTraits = TQZVRecordTraits<GUID, TGUID_sw>;

Variant guidEmpty(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    return GUIDTraits::ToVar(GUID{});
}

void guidInit(TQZVRecordWrapperData& D)
{
    D.AddField(u"D1"_s, &bind::invokeField<&GUID::data1>, &Longword_sw::Class());
    D.AddField(u"D2"_s, &bind::invokeField<&GUID::data2>, &Word_sw::Class());
    D.AddField(u"D3"_s, &bind::invokeField<&GUID::data3>, &Word_sw::Class());
    addRecordBasics(D);
    D.AddConstructor(u"Create"_s, &recordCreate, 0);
    D.AddClassFunction(u"Empty"_s, &guidEmpty, &TGUID_sw::Class(), 0);
}

void methodInit(TQZVRecordWrapperData& D)
{
    // No fields are registered, so through these members a script can create and copy a TMethod
    // but not reach its parts.
    addRecordBasics(D);
    D.AddConstructor(u"Create"_s, &recordCreate, 0);
}

using PtrTraits = TQZVRecordTraits<TPtrWrapper, TPtrWrapper_sw>;

Variant ptrToInteger(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    return Variant(int32_t(bind::target<TPtrWrapper>(AObj).Value));
}

Variant ptrCreate(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    if (AArgs.size() > 1)
        RaiseWrongArgCount(AItem.Name);
    // Create without an argument gives 0, the same value as NilValue; Create(16) gives a pointer
    // value of 16.
    return PtrTraits::ToVar(TPtrWrapper{AArgs.size() ? intptr_t(varToI8(AArgs[0])) : 0});
}

Variant ptrNilValue(void*, const TQZVInvokeItem&, const TQZVDispArgs&, bool)
{
    return PtrTraits::ToVar(TPtrWrapper{});
}

void ptrInit(TQZVRecordWrapperData& D)
{
    D.AddFunction(u"ToInteger"_s, &ptrToInteger, &NativeInt_sw::Class(), 0);
    addRecordBasics(D);
    D.AddConstructor(u"Create"_s, &ptrCreate, 0, true);
    D.AddClassProperty(u"NilValue"_s, &ptrNilValue, &TPtrWrapper_sw::Class(), true, false);
}

// The array has static storage, so it stays valid as long as the enum wrapper class built from it.
constexpr TQZVEnumerator lineBreakStyles[] = {{u"tlbsLF", tlbsLF}, {u"tlbsCRLF", tlbsCRLF}};

} // namespace

const TQZVRecordWrapperClass& TGUID_sw::Class()
{
    // guidInit calls TGUID_sw::Class() itself, and re-entering the initializer of a local static
    // is undefined behaviour. It must therefore not run before info is fully constructed; the same
    // holds for ptrInit and TPtrWrapper_sw.
    static const TQZVRecordWrapperClassT<GUID> info(u"TGUID", &guidInit);
    return info;
}

const TQZVRecordWrapperClass& TMethod_sw::Class()
{
    static const TQZVRecordWrapperClassT<TMethod> info(u"TMethod", &methodInit);
    return info;
}

const TQZVRecordWrapperClass& TPtrWrapper_sw::Class()
{
    static const TQZVRecordWrapperClassT<TPtrWrapper> info(u"TPtrWrapper", &ptrInit);
    return info;
}

const TQZVEnumWrapperClass& TTextLineBreakStyle_sw::Class()
{
    static const TQZVEnumWrapperClass info(u"TTextLineBreakStyle", lineBreakStyles);
    return info;
}

} // namespace qzv
