// Run-time type information of published properties, events and classes, and class
// registration by name.
//
// One source of truth: a class publishes a property with Q_PROPERTY; what Qt does not carry
// (declared default, stored rule, category) is written beside it as a Q_CLASSINFO whose key is
// the property name and whose value lists the platform's property directives:
//
//   Q_PROPERTY(int Width READ Width WRITE SetWidth)
//   Q_CLASSINFO("Width", "default 75; category Layout")
//   Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
//   Q_CLASSINFO("Caption", "stored IsCaptionStored")   // a Q_INVOKABLE bool IsCaptionStored() const
//
// A subclass may give directives for an inherited property (a new default, say) the same way.
// GetTypeData() reads both once per class and caches the result; the streaming classes, the
// inspector and the script wrappers all read it. Event types are the gadgets of Method.h.
// Mistakes in the directives (an unknown property, a default of the wrong kind, a stored
// function that does not exist) are programming errors: they are logged when the class is
// first described, the directive is ignored, and CheckTypeData() reports them for tests.
#pragma once

#include "Fwd.h"
#include "Method.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace qzv {

// Date and time as days since 1899-12-30 with the time as the fraction; streamed as vaDate.
struct TDateTime {
    double Value = 0;
    friend bool operator==(const TDateTime& A, const TDateTime& B) { return A.Value == B.Value; }
};

// Fixed-point money scaled by 10000; streamed as vaCurrency.
struct Currency {
    qint64 Scaled = 0;
    friend bool operator==(const Currency& A, const Currency& B) { return A.Scaled == B.Scaled; }
};

enum class TTypeKind {
    tkUnknown,
    tkInteger,
    tkInt64,
    tkFloat,
    tkString,
    tkEnumeration, // Boolean included
    tkSet,
    tkClass,
    tkMethod,
    tkVariant,
};

enum class TFloatType { ftSingle, ftDouble, ftCurr, ftDate };

enum TParamFlag { pfVar = 1, pfConst = 2, pfOut = 4 };

struct TParamInfo {
    int Flags = 0;  // TParamFlag bits
    QString Name;
    QString TypeName;
};

// An event type: its bare name ("TNotifyEvent"), its C++ value type and its parameter list.
struct TEventTypeInfo {
    QString Name;
    QMetaType Type;
    std::vector<TParamInfo> Params;
    QString ParamText;  // as declared: "Sender: TObject; var Key: Word"

    // The method a property value of this type holds, and the reverse.
    TMethod MethodOf(const QVariant& AValue) const;
    QVariant ValueOf(const TMethod& AMethod) const;
};

// The event type of a C++ type, or null when it is not an event type.
const TEventTypeInfo* GetEventTypeInfo(QMetaType AType);

struct TPropInfo {
    enum class StoredRule { Always, Never, Function };

    QString Name;
    QMetaProperty Property;
    TTypeKind Kind = TTypeKind::tkUnknown;
    TFloatType FloatType = TFloatType::ftDouble;  // tkFloat only
    bool IsBoolean = false;                       // tkEnumeration only
    QMetaEnum Enum;                                // tkEnumeration (not Boolean) and tkSet
    const QMetaObject* ClassType = nullptr;        // tkClass
    const TEventTypeInfo* EventType = nullptr;     // tkMethod
    std::optional<qint64> Default;                 // declared default of an ordinal property
    StoredRule Stored = StoredRule::Always;
    QMetaMethod StoredFunction;
    QString Category;
    QString IntegerType;  // an integer type with identifiers ("TColor"), from "type TColor"

    bool IsWritable() const { return Property.isWritable(); }
    bool IsOrdinal() const
    {
        return Kind == TTypeKind::tkInteger || Kind == TTypeKind::tkEnumeration
            || Kind == TTypeKind::tkSet;
    }
    // The stored rule, evaluated for one instance.
    bool IsStored(const QObject* AInstance) const;
    // True when the value equals what the instance would have without being loaded: the
    // declared default, or for kinds without a default directive the empty value.
    bool IsDefaultValue(const QObject* AInstance) const;

    QVariant GetValue(const QObject* AInstance) const { return Property.read(AInstance); }
    bool SetValue(QObject* AInstance, const QVariant& AValue) const;
    qint64 GetOrd(const QObject* AInstance) const;
    void SetOrd(QObject* AInstance, qint64 AValue) const;
    TMethod GetMethod(const QObject* AInstance) const;
    void SetMethod(QObject* AInstance, const TMethod& AValue) const;
    QObject* GetObject(const QObject* AInstance) const;
    void SetObject(QObject* AInstance, QObject* AValue) const;

    // Enumeration and set values by name (case-insensitive), and back.
    std::optional<qint64> EnumValue(QStringView AName) const;
    QString EnumName(qint64 AValue) const;
    QStringList SetNames(qint64 AValue) const;
    // Identifiers of an integer property whose type has them (clBtnFace for a TColor).
    bool IntToIdent(qint64 AValue, QString& AIdent) const;
    bool IdentToInt(QStringView AIdent, qint64& AValue) const;
};

// Identifiers for values of an integer type, named by the "type" directive. TColor's are built
// in; the visual layer adds its own (cursors, say) before the first class that uses them is
// described.
struct TIntegerIdents {
    std::function<bool(qint64 AValue, QString& AIdent)> ToIdent;
    std::function<bool(QStringView AIdent, qint64& AValue)> ToInt;
};
void RegisterIntegerConsts(const QString& ATypeName, TIntegerIdents AIdents);
const TIntegerIdents* FindIntegerConsts(QStringView ATypeName);

// A published method (a public slot or Q_INVOKABLE returning nothing) that event properties
// can name: its code record makes TMethod values that call it through the meta-object.
struct TPublishedMethod : TMethodCode {  // the code record's address is the method's identity
    QString Name;
    QMetaMethod Method;
};

struct TClassTypeInfo {
    const QMetaObject* Meta = nullptr;
    QString ClassName;                          // bare: "TButton"
    const TClassTypeInfo* Parent = nullptr;     // null above TPersistent
    std::vector<TPropInfo> Properties;          // declaration order, inherited ones first
    std::vector<const TPropInfo*> Sorted;       // by name, case-insensitive
    std::vector<std::unique_ptr<TPublishedMethod>> Methods;  // this class's own
    QStringList Errors;                         // mistakes found in the directives

    const TPropInfo* FindProperty(QStringView AName) const;
    // The published method of this class or a parent, by name (case-insensitive).
    const TPublishedMethod* FindMethod(QStringView AName) const;
    // The name of a method value's code when it is one of this class's published methods.
    QString MethodName(const TMethod& AMethod) const;
    // The method value that calls the published method AName on AInstance; empty when none.
    TMethod MethodAddress(QStringView AName, QObject* AInstance) const;
    bool InheritsFrom(const QMetaObject* AClass) const;
};

// The type information of a class derived from TPersistent (built on first use, then shared).
const TClassTypeInfo& GetTypeData(const QMetaObject* AClass);
// The directive mistakes of a class, empty when there are none; for tests of declarations.
QStringList CheckTypeData(const QMetaObject* AClass);
// "qzv::TButton" → "TButton".
QString BareClassName(const QMetaObject* AClass);

// A class reference with a virtual constructor: components are made with an owner,
// collection items with their collection, other persistents with neither.
struct TMetaClass {
    const QMetaObject* Meta = nullptr;
    TComponent* (*CreateComponent)(TComponent* AOwner) = nullptr;
    TCollectionItem* (*CreateItem)(TCollection* ACollection) = nullptr;
    TPersistent* (*CreatePersistent)() = nullptr;

    QString ClassName() const { return BareClassName(Meta); }
    bool InheritsFrom(const QMetaObject* AClass) const { return Meta->inherits(AClass); }
    bool InheritsFrom(const TMetaClass* AClass) const { return AClass && InheritsFrom(AClass->Meta); }
};

// The class reference of T (one static instance per class).
template <class T> const TMetaClass* ClassOf()
{
    static const TMetaClass info = [] {
        TMetaClass m;
        m.Meta = &T::staticMetaObject;
        if constexpr (std::is_base_of_v<TComponent, T>)
            m.CreateComponent = [](TComponent* AOwner) -> TComponent* { return new T(AOwner); };
        else if constexpr (std::is_base_of_v<TCollectionItem, T>)
            m.CreateItem = [](TCollection* ACollection) -> TCollectionItem* {
                return new T(ACollection);
            };
        else if constexpr (std::is_default_constructible_v<T>)
            m.CreatePersistent = []() -> TPersistent* { return new T(); };
        return m;
    }();
    return &info;
}

// Class registration by bare name, for the reader and for scripts. Registering a second class
// under a taken name raises EFilerError "A class named %1 already exists"; registering the same
// class again does nothing.
void RegisterClass(const TMetaClass* AClass);
template <class... T> void RegisterClasses()
{
    (RegisterClass(ClassOf<T>()), ...);
}
void UnRegisterClass(const TMetaClass* AClass);
// The registered class of that name (case-insensitive), or null.
const TMetaClass* GetClass(QStringView AClassName);
// As GetClass, but raises EClassNotFound "Class %1 not found".
const TMetaClass* FindClass(QStringView AClassName);
// The registered class with that meta-object, or null.
const TMetaClass* GetClassOf(const QMetaObject* AClass);

} // namespace qzv

Q_DECLARE_METATYPE(qzv::TDateTime)
Q_DECLARE_METATYPE(qzv::Currency)
