// Writing wrapper units: type traits from C++ types to wrappers, invoke routines made from
// member pointers, and registration helpers that deduce counts and types. See
// docs/architecture.md, "Host binding", for the shape of a unit.
//
// The C++ signature is the one source of truth of a member: its parameter count, which
// parameters are var parameters (non-const lvalue references), the conversions of every argument
// and of the result, and the member's debug type are all read from it. Published properties are
// read from the class's type information (AddPublishedProperties). Only members the signature
// cannot describe (overloads, optional parameters, host behaviour of their own) need an invoke
// routine written by hand.
#pragma once

#include "QZVSctSysWrappers.h"
#include "QZVSctWrappers.h"

#include <platform/ole/VarConv.h>
#include <platform/rtl/Method.h>
#include <platform/rtl/TypeInfo.h>

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qzv {

// --- Type traits ------------------------------------------------------------------------------

// ToVar, FromVar and Type (the wrapper class members of this type report) of a C++ type. A
// type without traits fails to compile where it is used, which is the point: a wrapper cannot
// pass a value it does not know how to convert.
template <class T, class Enable = void> struct TQZVTypeTraits;

template <class W> struct TQZVPredTraits {
    static Variant ToVar(const typename W::Type& AValue) { return W::ToVar(AValue); }
    static typename W::Type FromVar(const Variant& AValue) { return W::FromVar(AValue); }
    static const TQZVTypeWrapperClass* Type() { return &W::Class(); }
};

template <> struct TQZVTypeTraits<bool> : TQZVPredTraits<Boolean_sw> {};
template <> struct TQZVTypeTraits<int32_t> : TQZVPredTraits<Integer_sw> {};
template <> struct TQZVTypeTraits<uint32_t> : TQZVPredTraits<Cardinal_sw> {};
template <> struct TQZVTypeTraits<int64_t> : TQZVPredTraits<Int64_sw> {};
template <> struct TQZVTypeTraits<uint64_t> : TQZVPredTraits<UInt64_sw> {};
template <> struct TQZVTypeTraits<uint8_t> : TQZVPredTraits<Byte_sw> {};
template <> struct TQZVTypeTraits<int16_t> : TQZVPredTraits<Smallint_sw> {};
template <> struct TQZVTypeTraits<int8_t> : TQZVPredTraits<Shortint_sw> {};
template <> struct TQZVTypeTraits<uint16_t> : TQZVPredTraits<Word_sw> {};
template <> struct TQZVTypeTraits<float> : TQZVPredTraits<Single_sw> {};
template <> struct TQZVTypeTraits<double> : TQZVPredTraits<Double_sw> {};
template <> struct TQZVTypeTraits<Currency> : TQZVPredTraits<Currency_sw> {};
template <> struct TQZVTypeTraits<TDateTime> : TQZVPredTraits<TDateTime_sw> {};
template <> struct TQZVTypeTraits<char16_t> : TQZVPredTraits<Char_sw> {};
template <> struct TQZVTypeTraits<char> : TQZVPredTraits<AnsiChar_sw> {};
template <> struct TQZVTypeTraits<QString> : TQZVPredTraits<String_sw> {};
template <> struct TQZVTypeTraits<QByteArray> : TQZVPredTraits<AnsiString_sw> {};
template <> struct TQZVTypeTraits<Variant> : TQZVPredTraits<Variant_sw> {};

// Objects: through the wrapper of their run-time class; arguments must be instances of T.
template <class T>
struct TQZVTypeTraits<T*, std::enable_if_t<std::is_base_of_v<QObject, T>>> {
    static Variant ToVar(T* AValue) { return ObjectToVar(AValue); }
    static T* FromVar(const Variant& AValue)
    {
        return static_cast<T*>(ObjectFromVar(AValue, &T::staticMetaObject));
    }
    static const TQZVTypeWrapperClass* Type() { return &FindClassWrapper(&T::staticMetaObject); }
};

// Enumerations travel as their ordinals. A unit that has an enumeration wrapper specializes the
// traits to report it; otherwise members of the type report Integer.
template <class E> struct TQZVTypeTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static Variant ToVar(E AValue) { return Variant(int32_t(AValue)); }
    static E FromVar(const Variant& AValue) { return E(varToI4(AValue)); }
    static const TQZVTypeWrapperClass* Type() { return &Integer_sw::Class(); }
};

template <class T> using TQZVTraitsOf = TQZVTypeTraits<std::remove_cvref_t<T>>;

// --- Event types ------------------------------------------------------------------------------

namespace bind {

template <class A> constexpr bool isVarParam =
    std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

template <class Sig> struct EventHandler;
// Calls a script procedure with the event's parameters in declaration order: values through
// their traits, var parameters as references to temporaries that are written back afterwards.
template <class... A> struct EventHandler<void(A...)> {
    static void Run(TQZVScriptControlLink& AControl, const QString& AProcName, void** AArgs)
    {
        Run(AControl, AProcName, AArgs, std::index_sequence_for<A...>());
    }
    template <std::size_t... I>
    static void Run(TQZVScriptControlLink& AControl, const QString& AProcName, void** AArgs,
                    std::index_sequence<I...>)
    {
        constexpr std::size_t n = sizeof...(A);
        Variant temps[n + 1];
        Variant args[n + 1];
        ((temps[I] = TQZVTraitsOf<A>::ToVar(
              *static_cast<std::remove_reference_t<A>*>(AArgs[I + 1])),
          args[I] = isVarParam<A> ? MakeVarRef(temps[I]) : temps[I]),
         ...);
        AControl.RunProc(AProcName, std::span<Variant>(args, n));
        (writeBack<A>(AArgs[I + 1], temps[I]), ...);
    }
    template <class P> static void writeBack(void* ATarget, const Variant& AValue)
    {
        if constexpr (isVarParam<P>)
            *static_cast<std::remove_reference_t<P>*>(ATarget) = TQZVTraitsOf<P>::FromVar(AValue);
    }
};

} // namespace bind

// The wrapper of an event type E (a TClosure gadget of Method.h). Its name is the gadget's.
template <class E> struct TQZVEventWrapperT {
    static const TQZVEventWrapperClass& Class()
    {
        static const TQZVEventWrapperClass info(eventTypeName(), &bind::EventHandler<typename E::Signature>::Run);
        return info;
    }
    static Variant ToVar(const E& AValue) { return EventToVar(Class(), AValue); }
    static E FromVar(const Variant& AValue) { return E(EventFromVar(Class(), AValue)); }

private:
    static QString eventTypeName()
    {
        const char* name = E::staticMetaObject.className();
        const char* bare = std::strrchr(name, ':');
        return QString::fromLatin1(bare ? bare + 1 : name);
    }
};

template <class E>
struct TQZVTypeTraits<E, std::enable_if_t<std::is_base_of_v<TMethod, E> && !std::is_same_v<E, TMethod>>> {
    static Variant ToVar(const E& AValue) { return TQZVEventWrapperT<E>::ToVar(AValue); }
    static E FromVar(const Variant& AValue) { return TQZVEventWrapperT<E>::FromVar(AValue); }
    static const TQZVTypeWrapperClass* Type() { return &TQZVEventWrapperT<E>::Class(); }
};

// --- Records ----------------------------------------------------------------------------------

template <class Rec> class TQZVRecordWrapperClassT final : public TQZVRecordWrapperClass {
public:
    using TQZVRecordWrapperClass::TQZVRecordWrapperClass;
    ComPtr<TQZVRecordWrapper> CreateRecord() const override
    {
        return makeCom<TQZVRecordWrapperT<Rec>>(*this, Rec{});
    }
};

// Conversions of a record type whose wrapper is W (W::Class() a TQZVRecordWrapperClassT<Rec>).
template <class Rec, class W> struct TQZVRecordTraits {
    static Variant ToVar(const Rec& AValue)
    {
        auto wrapper = makeCom<TQZVRecordWrapperT<Rec>>(W::Class(), AValue);
        return Variant::fromDispatch(wrapper.get());
    }
    static Rec FromVar(const Variant& AValue)
    {
        return static_cast<TQZVRecordWrapperT<Rec>&>(RecordFromVar(W::Class(), AValue)).FValue;
    }
    static const TQZVTypeWrapperClass* Type() { return &W::Class(); }
};

// --- Invoke routines from member pointers -----------------------------------------------------

namespace bind {

template <class F> struct FunctionType;
template <class C, class R, class... A> struct FunctionType<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool IsMember = true;
};
template <class C, class R, class... A>
struct FunctionType<R (C::*)(A...) const> : FunctionType<R (C::*)(A...)> {};
template <class R, class... A> struct FunctionType<R (*)(A...)> {
    using Class = void;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool IsMember = false;
};

template <auto M> struct Signature : FunctionType<decltype(M)> {};

template <auto M> constexpr int arity = int(std::tuple_size_v<typename Signature<M>::Args>);

// One converted argument; a var parameter is written back through its cell after the call.
template <class A> struct Slot {
    using T = std::remove_cvref_t<A>;
    explicit Slot(const Variant& AArg) : Arg(AArg), Value(TQZVTraitsOf<A>::FromVar(AArg)) {}
    void WriteBack() const
    {
        if constexpr (isVarParam<A>)
            SetVarRef(Arg, TQZVTraitsOf<A>::ToVar(Value));
    }
    const Variant& Arg;
    T Value;
};

// The object an instance member works on: a host object, or a record wrapper's record.
template <class C> C& target(void* AObj)
{
    if constexpr (std::is_base_of_v<QObject, C>)
        return *static_cast<C*>(static_cast<QObject*>(AObj));
    else
        return static_cast<TQZVRecordWrapperT<C>*>(static_cast<TQZVRecordWrapper*>(AObj))->FValue;
}

template <class R> Variant resultToVar(R&& AResult)
{
    return TQZVTraitsOf<R>::ToVar(std::forward<R>(AResult));
}

// Calls M with AArgs[AFirst ...] converted, plus AExtra (a property's new value).
template <auto M, class... Extra, std::size_t... I>
Variant callWith(void* AObj, const TQZVDispArgs& AArgs, std::index_sequence<I...>,
                 Extra&&... AExtra)
{
    using S = Signature<M>;
    // Braces: arguments convert left to right, so the first bad one is the one reported.
    std::tuple<Slot<std::tuple_element_t<I, typename S::Args>>...> converted{
        Slot<std::tuple_element_t<I, typename S::Args>>(AArgs[int(I)])...};
    auto call = [&]() -> decltype(auto) {
        if constexpr (S::IsMember)
            return (target<typename S::Class>(AObj).*M)(std::get<I>(converted).Value...,
                                                         std::forward<Extra>(AExtra)...);
        else
            return M(std::get<I>(converted).Value..., std::forward<Extra>(AExtra)...);
    };
    if constexpr (std::is_void_v<typename S::Result>) {
        call();
        (std::get<I>(converted).WriteBack(), ...);
        return {};
    } else {
        Variant result = resultToVar(call());
        (std::get<I>(converted).WriteBack(), ...);
        return result;
    }
}

// A method, class method or unit routine: the arguments must match the parameter list.
template <auto M>
Variant invokeMethod(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    if (AArgs.size() != arity<M>)
        RaiseWrongArgCount(AItem.Name);
    return callWith<M>(AObj, AArgs, std::make_index_sequence<std::size_t(arity<M>)>());
}

// A property read through getter G (index parameters first) and written through setter S.
template <auto G, auto S>
Variant invokeProperty(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                       bool IsGet)
{
    constexpr int indexes = arity<G>;
    if (IsGet) {
        if (AArgs.size() != indexes)
            RaiseWrongArgCount(AItem.Name);
        return callWith<G>(AObj, AArgs, std::make_index_sequence<std::size_t(indexes)>());
    }
    if constexpr (std::is_null_pointer_v<decltype(S)>) {
        RaiseWrongArgCount(AItem.Name); // Invoke never writes a read-only member
    } else {
        if (AArgs.size() != indexes + 1)
            RaiseWrongArgCount(AItem.Name);
        using Value = std::tuple_element_t<std::size_t(indexes), typename Signature<S>::Args>;
        return callWith<S>(AObj, AArgs, std::make_index_sequence<std::size_t(indexes)>(),
                           TQZVTraitsOf<Value>::FromVar(AArgs.last()));
    }
}

template <class> struct FieldOf;
template <class C, class T> struct FieldOf<T C::*> {
    using Class = C;
    using Type = T;
};

// A field of a record or an object.
template <auto F>
Variant invokeField(void* AObj, const TQZVInvokeItem&, const TQZVDispArgs& AArgs, bool IsGet)
{
    using Info = FieldOf<decltype(F)>;
    auto& self = target<typename Info::Class>(AObj);
    if (IsGet)
        return TQZVTypeTraits<typename Info::Type>::ToVar(self.*F);
    self.*F = TQZVTypeTraits<typename Info::Type>::FromVar(AArgs.last());
    return {};
}

template <auto G> const TQZVTypeWrapperClass* resultType()
{
    return TQZVTraitsOf<typename Signature<G>::Result>::Type();
}

} // namespace bind

// --- Registration helpers -------------------------------------------------------------------

// A method (or unit routine): a procedure when it returns nothing, else a function.
template <auto M> void AddMethod(TQZVWrapperData& AData, const QString& AName)
{
    if constexpr (std::is_void_v<typename bind::Signature<M>::Result>)
        AData.AddProcedure(AName, &bind::invokeMethod<M>, bind::arity<M>);
    else
        AData.AddFunction(AName, &bind::invokeMethod<M>, bind::resultType<M>(), bind::arity<M>);
}

// A static member function registered as a class procedure or class function.
template <auto M> void AddClassMethod(TQZVWrapperData& AData, const QString& AName)
{
    if constexpr (std::is_void_v<typename bind::Signature<M>::Result>)
        AData.AddClassProcedure(AName, &bind::invokeMethod<M>, bind::arity<M>);
    else
        AData.AddClassFunction(AName, &bind::invokeMethod<M>, bind::resultType<M>(),
                               bind::arity<M>);
}

// A property with getter G and optional setter S; the getter's parameters are its indexes.
template <auto G, auto S = nullptr>
void AddProperty(TQZVWrapperData& AData, const QString& AName, bool AIsDefault = false)
{
    AData.AddProperty(AName, &bind::invokeProperty<G, S>, bind::resultType<G>(), true,
                      !std::is_null_pointer_v<decltype(S)>, bind::arity<G>, false, AIsDefault);
}

template <auto F> void AddField(TQZVWrapperData& AData, const QString& AName)
{
    using Type = typename bind::FieldOf<decltype(F)>::Type;
    AData.AddField(AName, &bind::invokeField<F>, TQZVTypeTraits<Type>::Type());
}

// The published properties the class itself declares (Q_PROPERTY, read through its type
// information: the same declarations the form reader and the inspector use). Inherited ones come
// from the parent wrapper.
void AddPublishedProperties(TQZVClassWrapperData& AData);

// Declares the class function Class() of a class wrapper W for host class T with parent wrapper
// P and registration routine W::DoInit.
#define QZV_CLASS_WRAPPER_CLASS(W, T, P, TypeName)                                                 \
    const ::qzv::TQZVClassWrapperClass& W::Class()                                                 \
    {                                                                                              \
        static const ::qzv::TQZVClassWrapperClass info(&P::Class(), &T::staticMetaObject,          \
                                                       TypeName, &W::DoInit);                      \
        return info;                                                                               \
    }

} // namespace qzv
