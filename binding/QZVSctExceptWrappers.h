// Exceptions for scripts: an exception as a dispatch object holding the very exception object,
// and exception classes as types scripts name, create, raise and test.
//
// Exceptions are not QObjects (docs/architecture.md, "Exceptions"), so they have a wrapper kind of
// their own. A TQZVExceptionWrapperClass describes one exception class: its class reference
// (ClassInfo), how to make a new exception of it, its members. A TQZVExceptionWrapper is one
// exception as a script holds it; it keeps the std::exception_ptr, so `raise E` raises the same
// object that was caught and a message written through E.Message is the one the host sees.
//
// Members of every exception class: the constructor Create(Message), the property Message (read
// and write), the class function ClassName (of an exception: its run-time class, even one that
// has no wrapper of its own) and the procedure Free (nothing to do: an exception lives as long
// as something holds it). Subclass wrappers inherit their parent's members and may add their own.
//
// The standard classes are the types of the unit wrapper SysUtils_sw, which the framework lists
// right after System (GetUnitWrappers), so a script control's AddAllUnits publishes them. A
// wrapper unit with exception classes of its own declares them with QZV_EXCEPTION_WRAPPER_CLASS,
// registers them (RegisterExceptionWrapper) and adds them to its unit with AddType.
//
// The machine's exception hooks (OnExceptionToVar, OnVarToException, OnExceptionIsTest) call
// ExceptionToVar, VarToException and ExceptionIsType.
#pragma once

#include "QZVSctWrappers.h"

#include <platform/base/ClassRef.h>
#include <platform/base/Exception.h>
#include <platform/ole/VarErrors.h>

#include <QString>

#include <exception>
#include <type_traits>

namespace qzv {

// The message of any exception: ours, what() of a standard one, else "unknown error".
QString ExceptionMessage(const std::exception_ptr& AError);

// What the class-level members of an exception class get as their target: the wrapper class the
// access went through (its factory makes new exceptions) and the class itself (for an exception,
// its run-time class, which may be a subclass nobody wrapped).
struct TQZVExceptionClassTarget {
    const TQZVExceptionWrapperClass* WrapperClass;
    const ClassInfo* Class;
};

// The wrapper class of an exception class. Members registered by ADoInit get as target a
// TQZVExceptionWrapper* (instance members) or a TQZVExceptionClassTarget* (class members).
class TQZVExceptionWrapperClass : public TQZVTypeWrapperClass {
public:
    using TFactory = std::exception_ptr (*)(const QString& AMessage);
    using TDoInit = void (*)(TQZVWrapperData& AData);
    TQZVExceptionWrapperClass(const TQZVExceptionWrapperClass* AParent,
                              const ClassInfo* AExceptionClass, TFactory AFactory,
                              TDoInit ADoInit = nullptr)
        : TQZVTypeWrapperClass(AParent, AExceptionClass->className()),
          FExceptionClass(AExceptionClass), FFactory(AFactory), FDoInit(ADoInit)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Exception; }
    VARTYPE GetVarType() const override { return VT_DISPATCH; }
    const ClassInfo* GetExceptionClass() const noexcept { return FExceptionClass; }
    // A new exception of this class that has not been raised yet.
    std::exception_ptr NewException(const QString& AMessage) const { return FFactory(AMessage); }
    Variant DoInvokeStatic(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                           bool IsGet) const override;

protected:
    // The parent's members first (same numbers), then the class's own.
    void InitWrapperData(TQZVWrapperData& AData) const override;

private:
    const ClassInfo* FExceptionClass;
    TFactory FFactory;
    TDoInit FDoInit;
};

// One exception as a script value.
class TQZVExceptionWrapper final : public TQZVDispWrapper {
public:
    TQZVExceptionWrapper(const TQZVExceptionWrapperClass& AClass, std::exception_ptr AError)
        : TQZVDispWrapper(AClass), FError(std::move(AError))
    {}
    const std::exception_ptr& Error() const noexcept { return FError; }
    // The exception object; null for a C++ exception that is not ours (std::bad_alloc, ...).
    Exception* Object() const noexcept { return exceptionObject(FError); }
    // The run-time class; a foreign C++ exception counts as an Exception.
    const ClassInfo* Class() const noexcept;
    // The message; what() of a foreign C++ exception.
    QString Message() const { return ExceptionMessage(FError); }
    const TQZVExceptionWrapperClass& ExceptionWrapperClass() const noexcept
    {
        return static_cast<const TQZVExceptionWrapperClass&>(FClass);
    }
    Variant DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                     bool IsGet) override;

private:
    std::exception_ptr FError;
};

// Registration: the first wrapper registered for an exception class wins. The standard classes
// (those of SysUtils_sw) are always registered.
void RegisterExceptionWrapper(const TQZVExceptionWrapperClass& AWrapperClass);
// The wrapper registered for AClass or its nearest registered ancestor (Exception_sw at worst).
const TQZVExceptionWrapperClass& FindExceptionWrapper(const ClassInfo* AClass);

// The machine's hooks.
// A new script object holding AError (wrapped by the class registered nearest to its run-time
// class).
Variant ExceptionToVar(const std::exception_ptr& AError);
// The exception a raised value stands for: the one an exception object holds, or a new Exception
// with the text of a string. False for anything else (the machine then raises "Cannot raise nil
// exception").
bool VarToException(const Variant& AValue, std::exception_ptr& AResult);
// `on E: T do`: whether AError's class is T or derives from it. T is an exception class (its
// metatype) or, as a name, a string; anything else does not match.
bool ExceptionIsType(const std::exception_ptr& AError, const Variant& AType);
// `E is T` for an exception class T (VarIsType's case for exception types): no object is False,
// a value that is not a wrapper raises "Invalid variant operation", an object that is not an
// exception is False.
bool ExceptionVarIsType(const Variant& AValue, const TQZVExceptionWrapperClass& AType);

// A new exception of class E with AMessage, for an exception wrapper's factory. Classes that
// carry a status code get E_FAIL (EOleSysError and its family).
template <class E> std::exception_ptr NewExceptionOf(const QString& AMessage)
{
    if constexpr (std::is_constructible_v<E, QString>)
        return newException<E>(AMessage);
    else if constexpr (std::is_constructible_v<E, QString, HRESULT>)
        return newException<E>(AMessage, E_FAIL);
    else
        return newException<E>(AMessage, E_FAIL, QString());
}

// The parent wrapper class of an exception wrapper declared with parent wrapper P (void: none).
template <class P> const TQZVExceptionWrapperClass* ExceptionWrapperParent()
{
    if constexpr (std::is_void_v<P>)
        return nullptr;
    else
        return &P::Class();
}

// Defines W::Class() for the exception wrapper W of exception class E, with parent wrapper P
// (void for the root) and registration routine DoInit (nullptr when the class adds no members).
#define QZV_EXCEPTION_WRAPPER_CLASS(W, E, P, DoInit)                                               \
    const ::qzv::TQZVExceptionWrapperClass& W::Class()                                             \
    {                                                                                              \
        static const ::qzv::TQZVExceptionWrapperClass info(                                        \
            ::qzv::ExceptionWrapperParent<P>(), E::staticClass(), &::qzv::NewExceptionOf<E>,      \
            DoInit);                                                                               \
        return info;                                                                               \
    }

// The standard exception classes: wrapper, C++ class, parent wrapper (none for the root), own
// members. grep ORDER EXCEPTWRAPPERS.
#define QZV_STD_EXCEPTIONS(X)                                                                      \
    X(Exception_sw, Exception, void, &ExceptionMembers)                                            \
    X(EAbort_sw, EAbort, Exception_sw, nullptr)                                                    \
    X(EOutOfMemory_sw, EOutOfMemory, Exception_sw, nullptr)                                        \
    X(EConvertError_sw, EConvertError, Exception_sw, nullptr)                                      \
    X(EInvalidCast_sw, EInvalidCast, Exception_sw, nullptr)                                        \
    X(EInvalidPointer_sw, EInvalidPointer, Exception_sw, nullptr)                                  \
    X(EStackOverflow_sw, EStackOverflow, Exception_sw, nullptr)                                    \
    X(EIntError_sw, EIntError, Exception_sw, nullptr)                                              \
    X(EDivByZero_sw, EDivByZero, EIntError_sw, nullptr)                                            \
    X(ERangeError_sw, ERangeError, EIntError_sw, nullptr)                                          \
    X(EIntOverflow_sw, EIntOverflow, EIntError_sw, nullptr)                                        \
    X(EMathError_sw, EMathError, Exception_sw, nullptr)                                            \
    X(EInvalidOp_sw, EInvalidOp, EMathError_sw, nullptr)                                           \
    X(EZeroDivide_sw, EZeroDivide, EMathError_sw, nullptr)                                         \
    X(EOverflow_sw, EOverflow, EMathError_sw, nullptr)                                             \
    X(EUnderflow_sw, EUnderflow, EMathError_sw, nullptr)                                           \
    X(EVariantError_sw, EVariantError, Exception_sw, nullptr)                                      \
    X(EOleSysError_sw, EOleSysError, Exception_sw, &OleSysErrorMembers)                            \
    X(EOleException_sw, EOleException, EOleSysError_sw, &OleExceptionMembers)                      \
    X(EAssertionFailed_sw, EAssertionFailed, Exception_sw, nullptr)                                \
    X(EInOutError_sw, EInOutError, Exception_sw, nullptr)                                          \
    X(EListError_sw, EListError, Exception_sw, nullptr)                                            \
    X(EComponentError_sw, EComponentError, Exception_sw, nullptr)

#define QZV_DECLARE_EXCEPTION_WRAPPER(W, E, P, Init)                                               \
    struct W {                                                                                     \
        static const TQZVExceptionWrapperClass& Class();                                           \
    };
QZV_STD_EXCEPTIONS(QZV_DECLARE_EXCEPTION_WRAPPER)
#undef QZV_DECLARE_EXCEPTION_WRAPPER

// The unit whose types are the standard exception classes.
struct SysUtils_sw {
    static const TQZVUnitWrapperClass& Class();
};

} // namespace qzv
