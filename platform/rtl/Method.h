// Method pointers: the typed closures that event properties hold (TNotifyEvent and friends).
//
// A method value has a code part and a data part, as in the platform: two values are the same
// method when both parts are equal, a cleared value has no code, and the value can live in a
// published property and be streamed by name. The code part is one of:
//   - null: no handler;
//   - a handler id in 1..65535 (a designed module's handler table; calling it does nothing);
//   - a pointer to a TMethodCode, which knows how to call the method with an argument vector.
// The argument vector follows Qt's meta-call convention: argv[0] is the result slot (events
// return nothing, so it is null), argv[1..n] point at the arguments. A `var` parameter is a C++
// reference, so the callee writes through its pointer and the caller sees the change.
//
// Declaring an event type: derive a Q_GADGET from TClosure with the C++ signature and give its
// parameter list in the platform's notation as the class info "Params":
//
//   class TKeyEvent : public TClosure<void(TObject* Sender, quint16& Key, TShiftState Shift)> {
//       Q_GADGET
//       Q_CLASSINFO("Params", "Sender: TObject; var Key: Word; Shift: TShiftState")
//   public:
//       using TClosure::TClosure;
//   };
//
// The type information (TypeInfo.h) recognises every gadget derived from TMethod as an event
// type; nothing has to be registered.
#pragma once

#include "Fwd.h"

#include <QMetaType>
#include <QObject>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace qzv {

// How a method is called. One static instance per bound member function, per published meta
// method and one for all handler objects, so that comparing code parts compares methods.
struct TMethodCode {
    void (*Invoke)(const TMethodCode* ACode, void* AData, void** AArgs);
};

// An object that receives calls for any event type (the script binding's event sinks).
class TMethodHandler {
public:
    virtual ~TMethodHandler();
    virtual void InvokeMethod(void** AArgs) = 0;
};

// Handler ids occupy the code values below this bound; see the file comment.
inline constexpr quintptr MaxHandlerId = 0xFFFF;

struct TMethod {
    Q_GADGET
public:
    const void* Code = nullptr;
    void* Data = nullptr;

    static TMethod FromHandlerId(quint16 AId)
    {
        return {reinterpret_cast<const void*>(quintptr(AId)), nullptr};
    }
    static TMethod FromHandler(TMethodHandler* AHandler);

    bool Assigned() const noexcept { return Code != nullptr; }
    bool IsHandlerId() const noexcept
    {
        const quintptr code = reinterpret_cast<quintptr>(Code);
        return code != 0 && code <= MaxHandlerId;
    }
    quint16 HandlerId() const noexcept
    {
        return IsHandlerId() ? quint16(reinterpret_cast<quintptr>(Code)) : 0;
    }
    const TMethodCode* MethodCode() const noexcept
    {
        return Assigned() && !IsHandlerId() ? static_cast<const TMethodCode*>(Code) : nullptr;
    }
    void Clear() noexcept { *this = TMethod(); }

    // Calls the method with a meta-call argument vector; handler ids and empty values do nothing.
    void Invoke(void** AArgs) const
    {
        if (const TMethodCode* code = MethodCode())
            code->Invoke(code, Data, AArgs);
    }

    friend bool operator==(const TMethod& A, const TMethod& B) noexcept
    {
        return A.Code == B.Code && A.Data == B.Data;
    }
    friend bool operator!=(const TMethod& A, const TMethod& B) noexcept { return !(A == B); }
};

namespace detail {

template <class T> void* argumentPointer(T& AValue) noexcept
{
    return const_cast<void*>(static_cast<const void*>(std::addressof(AValue)));
}

template <class Sig> struct MemberTraits;
template <class C, class... A> struct MemberTraits<void (C::*)(A...)> {
    using Class = C;
    using Signature = void(A...);
};

template <class... A, class F, std::size_t... I>
void callUnpacked(F&& AFunction, void** AArgs, std::index_sequence<I...>)
{
    AFunction(*static_cast<std::remove_reference_t<A>*>(AArgs[I + 1])...);
}

// One code record per bound member function.
template <auto M, class... A> struct MemberCode {
    using Class = typename MemberTraits<decltype(M)>::Class;
    static void invoke(const TMethodCode*, void* AData, void** AArgs)
    {
        auto* object = static_cast<Class*>(AData);
        callUnpacked<A...>([object](auto&&... AValues) { (object->*M)(AValues...); }, AArgs,
                           std::index_sequence_for<A...>());
    }
    static constexpr TMethodCode code{&invoke};
};

} // namespace detail

template <class Sig> class TClosure;

// What Bind returns: a method value of one signature that any event type of that signature
// accepts, and no other.
template <class Sig> struct TBoundMethod {
    TMethod Method;
};

// A method value of one signature. Calling an unassigned closure does nothing.
template <class... A> class TClosure<void(A...)> : public TMethod {
public:
    using Signature = void(A...);

    TClosure() = default;
    explicit TClosure(const TMethod& AMethod) : TMethod(AMethod) {}
    TClosure(TBoundMethod<Signature> ABound) : TMethod(ABound.Method) {}

    // The method value that calls AObject->*M; M must have exactly this signature.
    template <auto M>
    static TBoundMethod<Signature> Bind(typename detail::MemberTraits<decltype(M)>::Class* AObject)
    {
        static_assert(std::is_same_v<typename detail::MemberTraits<decltype(M)>::Signature, Signature>,
                      "the method's parameters differ from the event type's");
        return {TMethod{&detail::MemberCode<M, A...>::code, AObject}};
    }

    void operator()(A... AArgs) const
    {
        if (const TMethodCode* code = MethodCode()) {
            void* argv[] = {nullptr, detail::argumentPointer(AArgs)...};
            code->Invoke(code, Data, argv);
        }
    }
};

// The event type of most events: a notification with its sender.
class TNotifyEvent : public TClosure<void(TObject* Sender)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject")
public:
    using TClosure::TClosure;
};
static_assert(sizeof(TNotifyEvent) == sizeof(TMethod), "event types add no data to TMethod");

} // namespace qzv
