// The exception base class and the exceptions of the run-time library's core.
//
// Exceptions are thrown by value of their most derived class (`throw EConvertError(...)`) and
// keep their identity through std::exception_ptr: the runtime allocates one object per throw,
// std::current_exception() refers to that object, and std::rethrow_exception() throws the same
// object again. Scripts catch, test, re-raise and free exceptions; the engine holds each one as
// an exception_ptr, so "freeing" an exception is releasing its last exception_ptr. See
// docs/architecture.md, "Exceptions".
#pragma once

#include "ClassRef.h"

#include <QString>

#include <exception>
#include <string>
#include <utility>

namespace qzv {

// Inside a class derived from Exception: its class reference and the virtual accessor.
#define QZV_EXCEPTION_CLASS(Class, Parent)                                                         \
public:                                                                                            \
    static const ::qzv::ClassInfo* staticClass() noexcept                                          \
    {                                                                                              \
        static const ::qzv::ClassInfo info{u## #Class, Parent::staticClass()};                     \
        return &info;                                                                              \
    }                                                                                              \
    const ::qzv::ClassInfo* classType() const noexcept override { return staticClass(); }          \
    std::exception_ptr clone() const override { return std::make_exception_ptr(*this); }           \
    [[noreturn]] void raise() const override { throw *this; }

// Declares an exception class that adds nothing but its name.
#define QZV_DECLARE_EXCEPTION(Class, Parent)                                                       \
    class Class : public Parent {                                                                  \
    public:                                                                                        \
        using Parent::Parent;                                                                      \
        QZV_EXCEPTION_CLASS(Class, Parent)                                                         \
    };

class Exception : public std::exception {
public:
    explicit Exception(QString AMessage);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    static const ClassInfo* staticClass() noexcept;
    virtual const ClassInfo* classType() const noexcept { return staticClass(); }
    QString ClassName() const { return classType()->className(); }
    bool InheritsFrom(const ClassInfo* AClass) const noexcept
    {
        return classType()->inheritsFrom(AClass);
    }

    const QString& Message() const noexcept { return FMessage; }
    void SetMessage(QString AMessage);

    // A new exception object of the same class and contents, with an identity of its own.
    virtual std::exception_ptr clone() const { return std::make_exception_ptr(*this); }
    // Throws a copy of this object as its most derived class.
    [[noreturn]] virtual void raise() const { throw *this; }

    const char* what() const noexcept override { return FWhat.c_str(); }

private:
    QString FMessage;
    std::string FWhat; // UTF-8 copy of FMessage for std::exception::what()
};

// The exception object an exception_ptr holds, or null when it holds no Exception (a foreign C++
// exception) or nothing. The pointer stays valid while any exception_ptr to the object lives.
Exception* exceptionObject(const std::exception_ptr& AException) noexcept;

// Creates an exception object that has not been thrown yet (a script's `Exception.Create`),
// already owned by an exception_ptr so that it has the same identity rules as a caught one.
template <class E, class... Args> std::exception_ptr newException(Args&&... AArgs)
{
    return std::make_exception_ptr(E(std::forward<Args>(AArgs)...));
}

// Messages of the core exceptions, as the run-time library spells them.
namespace core_msg {
inline constexpr char16_t OutOfMemory[] = u"Out of memory";
inline constexpr char16_t DivByZero[] = u"Division by zero";
inline constexpr char16_t RangeError[] = u"Range check error";
inline constexpr char16_t IntOverflow[] = u"Integer overflow";
inline constexpr char16_t InvalidOp[] = u"Invalid floating point operation";
inline constexpr char16_t ZeroDivide[] = u"Floating point division by zero";
inline constexpr char16_t Overflow[] = u"Floating point overflow";
inline constexpr char16_t Underflow[] = u"Floating point underflow";
inline constexpr char16_t InvalidCast[] = u"Invalid class typecast";
inline constexpr char16_t StackOverflow[] = u"Stack overflow";
} // namespace core_msg

QZV_DECLARE_EXCEPTION(EAbort, Exception)
QZV_DECLARE_EXCEPTION(EOutOfMemory, Exception)
QZV_DECLARE_EXCEPTION(EConvertError, Exception)
QZV_DECLARE_EXCEPTION(EInvalidCast, Exception)
QZV_DECLARE_EXCEPTION(EInvalidPointer, Exception)
QZV_DECLARE_EXCEPTION(EStackOverflow, Exception)
QZV_DECLARE_EXCEPTION(EIntError, Exception)
QZV_DECLARE_EXCEPTION(EDivByZero, EIntError)
QZV_DECLARE_EXCEPTION(ERangeError, EIntError)
QZV_DECLARE_EXCEPTION(EIntOverflow, EIntError)
QZV_DECLARE_EXCEPTION(EMathError, Exception)
QZV_DECLARE_EXCEPTION(EInvalidOp, EMathError)
QZV_DECLARE_EXCEPTION(EZeroDivide, EMathError)
QZV_DECLARE_EXCEPTION(EOverflow, EMathError)
QZV_DECLARE_EXCEPTION(EUnderflow, EMathError)

} // namespace qzv
