// Exceptions for scripts: the exception wrapper kind, the standard classes, the SysUtils unit and
// the machine's exception hooks.
#include "QZVSctExceptWrappers.h"

#include "QZVSctSysWrappers.h"

#include <platform/ole/VarConv.h>
#include <platform/rtl/Component.h>

#include <QHash>

#include <mutex>

using namespace Qt::StringLiterals;

namespace qzv {

// --- Members ----------------------------------------------------------------------------------

namespace {

// Carries exceptions between C++ and scripts in both directions. ExceptionToVar puts a caught
// exception_ptr into the wrapper of the nearest registered class; VarToException takes the pointer
// out again or makes a new Exception from a string. The members that scripts call are free
// functions of one signature that get their object as a void pointer: the wrapper itself for
// instance members, a TQZVExceptionClassTarget for constructors and class functions. Reading one
// as the other is undefined, so a member's registration and its cast must agree. The class
// registry is shared between threads and guarded by its lock.
void argCount(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, int ACount)
{
    if (AArgs.size() != ACount)
        RaiseWrongArgCount(AItem.Name);
}

// Valid only for members registered as properties or procedures, for which DoInvoke passes the
// wrapper's own address.
TQZVExceptionWrapper& self(void* AObj)
{
    return *static_cast<TQZVExceptionWrapper*>(AObj);
}

// The target is a local of the invoking method, so the reference must not be kept after the call.
const TQZVExceptionClassTarget& classTarget(void* AObj)
{
    return *static_cast<const TQZVExceptionClassTarget*>(AObj);
}

// Makes the exception without raising it. Derived classes inherit this same function, and the
// target's WrapperClass decides which exception is created, so each class makes its own kind.
Variant excCreate(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 1);
    const TQZVExceptionWrapperClass& type = *classTarget(AObj).WrapperClass;
    auto made = makeCom<TQZVExceptionWrapper>(type, type.NewException(varToStr(AArgs[0])));
    return Variant::fromDispatch(made.get());
}

// Serves both reading and writing; on a write the new text is the single argument.
Variant excMessage(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool IsGet)
{
    TQZVExceptionWrapper& wrapper = self(AObj);
    if (IsGet) {
        argCount(AItem, AArgs, 0);
        return Variant(wrapper.Message());
    }
    argCount(AItem, AArgs, 1);
    Exception* object = wrapper.Object();
    if (!object) // a foreign C++ exception's text cannot be changed
        raiseVarError(VarErrorId::InvalidOp);
    object->SetMessage(varToStr(AArgs.last()));
    return {};
}

// Works on a class and on an instance, since both arrive as a target. For a foreign C++ exception
// the target holds Exception, so that name is returned.
Variant excClassName(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    return Variant(classTarget(AObj).Class->className());
}

// The exception goes when the last holder lets go of it; Free has nothing to do.
Variant excFree(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    return {};
}

void ExceptionMembers(TQZVWrapperData& D)
{
    const TQZVTypeWrapperClass* string = &String_sw::Class();
    D.AddConstructor(u"Create"_s, &excCreate, 1);
    D.AddProperty(u"Message"_s, &excMessage, string, true, true);
    D.AddClassFunction(u"ClassName"_s, &excClassName, string, 0);
    D.AddProcedure(u"Free"_s, &excFree, 0);
}

// Null when the wrapper holds a foreign C++ exception or one that is not an E; callers must supply
// a fallback value.
template <class E> const E* objectAs(void* AObj)
{
    return dynamic_cast<const E*>(self(AObj).Object());
}

Variant oleErrorCode(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    const auto* error = objectAs<EOleSysError>(AObj);
    // E_FAIL stands in when there is no such object, so a script never reads a success code here.
    return Variant(int32_t(error ? error->ErrorCode() : E_FAIL));
}

void OleSysErrorMembers(TQZVWrapperData& D)
{
    D.AddProperty(u"ErrorCode"_s, &oleErrorCode, &Integer_sw::Class(), true, false);
}

Variant oleSource(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    argCount(AItem, AArgs, 0);
    const auto* error = objectAs<EOleException>(AObj);
    return Variant(error ? error->Source() : QString());
}

void OleExceptionMembers(TQZVWrapperData& D)
{
    D.AddProperty(u"Source"_s, &oleSource, &String_sw::Class(), true, false);
}

} // namespace

// --- The wrapper kind -------------------------------------------------------------------------

Variant TQZVExceptionWrapperClass::DoInvokeStatic(const TQZVInvokeItem& AItem,
                                                  const TQZVDispArgs& AArgs, bool IsGet) const
{
    // Called on the type itself, so the target names exactly this wrapper's exception class.
    TQZVExceptionClassTarget target{this, FExceptionClass};
    return AItem.InvokeProc(&target, AItem, AArgs, IsGet);
}

void TQZVExceptionWrapperClass::InitWrapperData(TQZVWrapperData& AData) const
{
    if (const auto* parent = static_cast<const TQZVExceptionWrapperClass*>(ClassParent())) {
        // The parent's members go in first and the class's own follow. The parent's table already
        // includes what it inherited, so copying one level brings in the whole chain. Copying
        // starts at item 1; item 0 is not inherited.
        const TQZVDispInfo& inherited = parent->GetDispInfo();
        for (int i = 1; i < inherited.GetCount(); ++i)
            AData.AddCopy(inherited.GetItem(i), false, false);
    }
    if (FDoInit)
        FDoInit(AData);
}

const ClassInfo* TQZVExceptionWrapper::Class() const noexcept
{
    // Object() is null for a foreign C++ exception; it then counts as a plain Exception, so
    // callers get a class in either case.
    const Exception* object = Object();
    return object ? object->classType() : Exception::staticClass();
}

Variant TQZVExceptionWrapper::DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                                       bool IsGet)
{
    // A constructor or class function called through an instance still expects a class target, so
    // one is built from the exception's actual class.
    if (AItem.Has(TQZVInvokeItemAttr::iiaMetaMember)) {
        TQZVExceptionClassTarget target{&ExceptionWrapperClass(), Class()};
        return AItem.InvokeProc(&target, AItem, AArgs, IsGet);
    }
    return AItem.InvokeProc(this, AItem, AArgs, IsGet);
}

// --- Standard classes and the unit ----------------------------------------------------------

#define QZV_DEFINE_EXCEPTION_WRAPPER(W, E, P, Init) QZV_EXCEPTION_WRAPPER_CLASS(W, E, P, Init)
// The same list also feeds the unit's types and the registry below, so an entry added to it takes
// effect in all three places.
QZV_STD_EXCEPTIONS(QZV_DEFINE_EXCEPTION_WRAPPER)
#undef QZV_DEFINE_EXCEPTION_WRAPPER

namespace {

void sysUtilsInit(TQZVUnitWrapperData& D)
{
#define QZV_ADD_EXCEPTION_TYPE(W, E, P, Init) D.AddType(W::Class());
    QZV_STD_EXCEPTIONS(QZV_ADD_EXCEPTION_TYPE)
#undef QZV_ADD_EXCEPTION_TYPE
}

struct ExceptionRegistry {
    std::mutex lock;
    QHash<const ClassInfo*, const TQZVExceptionWrapperClass*> classes;
};

ExceptionRegistry& registry()
{
    // Filled once, under the thread-safe initialisation of a local static, so these inserts need
    // no lock. The object is never deleted and thus stays usable while other statics are being
    // destroyed.
    static ExceptionRegistry* instance = [] {
        auto* r = new ExceptionRegistry;
#define QZV_REGISTER_EXCEPTION(W, E, P, Init) r->classes.insert(E::staticClass(), &W::Class());
        QZV_STD_EXCEPTIONS(QZV_REGISTER_EXCEPTION)
#undef QZV_REGISTER_EXCEPTION
        return r;
    }();
    return *instance;
}

// The wrapper behind a dispatch value; null for anything else (no error: the callers decide).
TQZVDispWrapper* wrapperOf(const Variant& AValue)
{
    const Variant& value = AValue.deref();
    if (value.vt() != VT_DISPATCH || !value.dispatch())
        return nullptr;
    IQZVDispWrapper* wrapper = nullptr;
    // Tells the binding's own wrappers from other dispatch objects, which do not know this
    // interface.
    if (FAILED(value.dispatch()->QueryInterface(IID_IQZVDispWrapper,
                                                reinterpret_cast<void**>(&wrapper))))
        return nullptr;
    TQZVDispWrapper* result = wrapper->GetWrapper();
    wrapper->Release(); // the value keeps it alive
    return result;
}

const ClassInfo* classOf(const std::exception_ptr& AError)
{
    const Exception* object = exceptionObject(AError);
    return object ? object->classType() : Exception::staticClass();
}

bool inheritsFromName(const ClassInfo* AClass, QStringView AName)
{
    // Base classes match as well: the name "exception", in any letter case, fits every class that
    // has Exception among its parents.
    for (const ClassInfo* c = AClass; c; c = c->parent)
        if (AName.compare(QStringView(c->name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

const TQZVUnitWrapperClass& SysUtils_sw::Class()
{
    static const TQZVUnitWrapperClass info(u"SysUtils", &sysUtilsInit);
    return info;
}

void RegisterExceptionWrapper(const TQZVExceptionWrapperClass& AWrapperClass)
{
    ExceptionRegistry& r = registry();
    std::lock_guard lock(r.lock);
    // The first registration of a class wins and later ones are ignored. Only the address is
    // stored, so the wrapper class must outlive its use in the registry.
    if (!r.classes.contains(AWrapperClass.GetExceptionClass()))
        r.classes.insert(AWrapperClass.GetExceptionClass(), &AWrapperClass);
}

const TQZVExceptionWrapperClass& FindExceptionWrapper(const ClassInfo* AClass)
{
    ExceptionRegistry& r = registry();
    std::lock_guard lock(r.lock);
    // Walks from the class towards the root, so an unregistered class derived from EOleSysError
    // gets the EOleSysError wrapper. If nothing matches, or AClass is null, the plain Exception
    // wrapper is used.
    for (const ClassInfo* c = AClass; c; c = c->parent)
        if (const TQZVExceptionWrapperClass* found = r.classes.value(c))
            return *found;
    return Exception_sw::Class();
}

// --- The machine's hooks ----------------------------------------------------------------------

QString ExceptionMessage(const std::exception_ptr& AError)
{
    if (const Exception* object = exceptionObject(AError))
        return object->Message();
    try {
        // Rethrowing is the way to reach the type of a foreign exception. AError must not be null
        // here, as rethrowing a null pointer is undefined.
        std::rethrow_exception(AError);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

Variant ExceptionToVar(const std::exception_ptr& AError)
{
    // No exception becomes a nil object, which a script can test for.
    if (!AError)
        return NilObjectVar();
    auto wrapper = makeCom<TQZVExceptionWrapper>(FindExceptionWrapper(classOf(AError)), AError);
    return Variant::fromDispatch(wrapper.get());
}

bool VarToException(const Variant& AValue, std::exception_ptr& AResult)
{
    // Hands back the stored pointer, so an exception that a script raises again keeps its type and
    // identity.
    if (const auto* wrapper = dynamic_cast<const TQZVExceptionWrapper*>(wrapperOf(AValue))) {
        AResult = wrapper->Error();
        return true;
    }
    const Variant& value = AValue.deref();
    // A bare string becomes an Exception with that text. For other values the result is false and
    // AResult is left untouched.
    if (value.vt() == VT_BSTR) {
        AResult = newException<Exception>(value.bstr());
        return true;
    }
    return false;
}

bool ExceptionIsType(const std::exception_ptr& AError, const Variant& AType)
{
    if (!AError)
        return false;
    const Variant& type = AType.deref();
    // The type may be given by name, compared as text along the parents, or as a type value,
    // compared by class below.
    if (type.vt() == VT_BSTR)
        return inheritsFromName(classOf(AError), type.bstr());
    const auto* metatype = dynamic_cast<const TQZVMetatypeWrapper*>(wrapperOf(type));
    // The kind check is what makes the static_cast below valid; type values of other kinds simply
    // do not match.
    if (!metatype || metatype->Type().Kind() != TQZVWrapperKind::Exception)
        return false;
    const auto& exceptionType = static_cast<const TQZVExceptionWrapperClass&>(metatype->Type());
    return classOf(AError)->inheritsFrom(exceptionType.GetExceptionClass());
}

bool ExceptionVarIsType(const Variant& AValue, const TQZVExceptionWrapperClass& AType)
{
    TQZVDispWrapper* wrapper = VarToWrapper(AValue, true);
    // The cast gives null for a null wrapper or one of another kind, and the answer is then false.
    const auto* exception = dynamic_cast<const TQZVExceptionWrapper*>(wrapper);
    return exception && exception->Class()->inheritsFrom(AType.GetExceptionClass());
}

} // namespace qzv
