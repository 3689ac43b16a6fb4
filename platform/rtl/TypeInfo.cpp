// Run-time type information: reading Q_PROPERTY and the directive class infos into one table
// per class, event types from their gadgets, and the class registry.
#include "TypeInfo.h"

#include "Component.h"
#include "Font.h"
#include "RtlConsts.h"
#include "Stream.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace qzv {

// Turns Qt meta-objects into tables that describe a class's properties, events and methods, and
// keeps a registry of classes by name. GetTypeData builds a class's table once: it copies the
// parent's properties, adds the class's own, applies the directives, then sorts the properties and
// collects the methods. Event types and class tables are cached behind one recursive mutex, while
// the integer identifiers and the class registry each have a mutex of their own. The property
// accessors work on a described property and a live object, and take no lock of their own.
// Published methods are identified by the address of their record, so finished tables stay in
// place.
QString BareClassName(const QMetaObject* AClass)
{
    const QByteArray name(AClass->className());
    // In "qzv::TButton" the last colon is at index 4, so the name from index 5 on is "TButton". A
    // name without a namespace gives -1 and is taken whole.
    const qsizetype colon = name.lastIndexOf(':');
    return QString::fromLatin1(colon < 0 ? name : name.mid(colon + 1));
}

// ---- event types ----

namespace {

// "Sender: TObject; var Key: Word; X, Y: Integer"
std::vector<TParamInfo> parseParams(const QString& AText)
{
    // One group may declare several names: "X, Y: Integer" becomes two entries that share the
    // flags and the type name.
    std::vector<TParamInfo> params;
    for (const QString& group : AText.split(u';', Qt::SkipEmptyParts)) {
        QString text = group.trimmed();
        int flags = 0;
        // The trailing space is part of each prefix, so a parameter whose name merely begins with
        // "var" keeps its full name.
        const struct { QString word; TParamFlag flag; } prefixes[] = {
            {u"var "_s, pfVar}, {u"const "_s, pfConst}, {u"out "_s, pfOut}};
        for (const auto& prefix : prefixes)
            if (text.startsWith(prefix.word, Qt::CaseInsensitive)) {
                flags = prefix.flag;
                text = text.mid(prefix.word.size()).trimmed();
            }
        // A group without a colon is an untyped parameter: all of its text is names and the type
        // name stays empty.
        const qsizetype colon = text.indexOf(u':');
        const QString typeName = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
        for (const QString& name : text.left(colon < 0 ? text.size() : colon).split(u','))
            params.push_back({flags, name.trimmed(), typeName});
    }
    return params;
}

// Recursive because building a class locks again on the same thread: buildTypeData calls
// GetTypeData for the parent and, through describeKind, GetEventTypeInfo. A plain mutex would
// deadlock there.
std::recursive_mutex& typeInfoMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

// A value of another type gives an empty method. The exact type check must come before the cast,
// which reads the stored gadget as its TMethod base and so needs that base at the start of the
// object.
TMethod TEventTypeInfo::MethodOf(const QVariant& AValue) const
{
    if (AValue.metaType() != Type)
        return {};
    return *static_cast<const TMethod*>(AValue.constData());
}

QVariant TEventTypeInfo::ValueOf(const TMethod& AMethod) const
{
    // The variant is first default-constructed as the event's own type, and only its TMethod part
    // is then overwritten. The result therefore has the type that MethodOf and the property's
    // setter expect.
    QVariant value(Type);
    *static_cast<TMethod*>(value.data()) = AMethod;
    return value;
}

const TEventTypeInfo* GetEventTypeInfo(QMetaType AType)
{
    const QMetaObject* gadget = AType.metaObject();
    // Inherits is also true for the class itself, so plain TMethod is excluded separately: it is
    // the base of event types and not one of them.
    if (!gadget || !(AType.flags() & QMetaType::IsGadget)
        || !gadget->inherits(&TMethod::staticMetaObject) || gadget == &TMethod::staticMetaObject)
        return nullptr;
    std::lock_guard lock(typeInfoMutex());
    static std::unordered_map<int, std::unique_ptr<TEventTypeInfo>> cache;
    // The slot is a reference into the map, so nothing called while it is being filled may add to
    // this cache. Entries are not removed, which lets TPropInfo::EventType keep the returned
    // pointer.
    auto& slot = cache[AType.id()];
    if (!slot) {
        slot = std::make_unique<TEventTypeInfo>();
        slot->Name = BareClassName(gadget);
        slot->Type = AType;
        // The "Params" class info is optional. Without it the event type is still valid, with
        // empty text and no parameters.
        const int index = gadget->indexOfClassInfo("Params");
        if (index >= 0)
            slot->ParamText = QString::fromUtf8(gadget->classInfo(index).value());
        slot->Params = parseParams(slot->ParamText);
    }
    return slot.get();
}

// ---- properties ----

bool TPropInfo::IsStored(const QObject* AInstance) const
{
    switch (Stored) {
    case StoredRule::Always: return true;
    case StoredRule::Never: return false;
    case StoredRule::Function: {
        // This value stands if the call fails, so a property whose stored function can't be run
        // counts as stored.
        bool result = true;
        // The const_cast is needed because invoke takes a non-const object. A direct connection
        // runs the function on the calling thread, so the result is filled in before the next line
        // reads it.
        StoredFunction.invoke(const_cast<QObject*>(AInstance), Qt::DirectConnection,
                              Q_RETURN_ARG(bool, result));
        return result;
    }
    }
    return true;
}

// With "default 75", a Width of 75 is the default and 80 is not. An ordinal property without a
// declared default is never at its default, not even at 0, whereas the other kinds compare with
// zero, empty, null or unassigned.
bool TPropInfo::IsDefaultValue(const QObject* AInstance) const
{
    switch (Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: return Default && GetOrd(AInstance) == *Default;
    case TTypeKind::tkInt64: return GetValue(AInstance).toLongLong() == 0;
    case TTypeKind::tkFloat: {
        const QVariant value = GetValue(AInstance);
        if (FloatType == TFloatType::ftCurr)
            return value.value<Currency>().Scaled == 0;
        if (FloatType == TFloatType::ftDate)
            return value.value<TDateTime>().Value == 0;
        return value.toDouble() == 0;
    }
    case TTypeKind::tkString: return GetValue(AInstance).toString().isEmpty();
    case TTypeKind::tkMethod: return !GetMethod(AInstance).Assigned();
    case TTypeKind::tkClass: return GetObject(AInstance) == nullptr;
    case TTypeKind::tkVariant: return !GetValue(AInstance).value<QVariant>().isValid();
    // There is no way to compare a kind that describeKind did not recognise, so it counts as
    // unchanged.
    case TTypeKind::tkUnknown: return true;
    }
    return true;
}

bool TPropInfo::SetValue(QObject* AInstance, const QVariant& AValue) const
{
    return Property.write(AInstance, AValue);
}

// Gives any ordinal as a 64-bit number. Enumerations and sets are copied byte for byte, so no
// conversion has to be registered for their types: 1- and 2-byte values are read as unsigned, 4-
// and 8-byte ones as signed.
qint64 TPropInfo::GetOrd(const QObject* AInstance) const
{
    const QVariant value = GetValue(AInstance);
    if (Kind == TTypeKind::tkInteger || IsBoolean)
        return value.toLongLong();
    // Enumerations and sets: the raw value in its own width.
    switch (value.metaType().sizeOf()) {
    case 1: { quint8 v; std::memcpy(&v, value.constData(), 1); return v; }
    case 2: { quint16 v; std::memcpy(&v, value.constData(), 2); return v; }
    case 4: { qint32 v; std::memcpy(&v, value.constData(), 4); return v; }
    case 8: { qint64 v; std::memcpy(&v, value.constData(), 8); return v; }
    // Also reached when the property could not be read: an invalid variant has size 0.
    default: return 0;
    }
}

// The reverse of GetOrd. The variant must have the property's exact type before the write, so
// integers and Booleans are converted to it, while enumerations and sets get their raw bytes in
// the type's own width.
void TPropInfo::SetOrd(QObject* AInstance, qint64 AValue) const
{
    const QMetaType type = Property.metaType();
    QVariant value;
    if (Kind == TTypeKind::tkInteger || IsBoolean) {
        value = QVariant(qlonglong(AValue));
        value.convert(type);
    } else {
        value = QVariant(type);
        switch (type.sizeOf()) {
        case 1: { const quint8 v = quint8(AValue); std::memcpy(value.data(), &v, 1); break; }
        case 2: { const quint16 v = quint16(AValue); std::memcpy(value.data(), &v, 2); break; }
        case 4: { const qint32 v = qint32(AValue); std::memcpy(value.data(), &v, 4); break; }
        case 8: std::memcpy(value.data(), &AValue, 8); break;
        default: break;
        }
    }
    Property.write(AInstance, value);
}

TMethod TPropInfo::GetMethod(const QObject* AInstance) const
{
    return EventType ? EventType->MethodOf(GetValue(AInstance)) : TMethod();
}

// Does nothing for a property that is not an event.
void TPropInfo::SetMethod(QObject* AInstance, const TMethod& AValue) const
{
    if (EventType)
        Property.write(AInstance, EventType->ValueOf(AValue));
}

QObject* TPropInfo::GetObject(const QObject* AInstance) const
{
    const QVariant value = GetValue(AInstance);
    QObject* object = nullptr;
    // The flag shows that the variant holds a QObject pointer. Without this check the copy would
    // take the bytes of some other value for an address.
    if (value.metaType().flags() & QMetaType::PointerToQObject)
        std::memcpy(&object, value.constData(), sizeof object);
    return object;
}

// Null is accepted for any class and clears the reference. An object of the wrong class raises
// EReadError before anything is written.
void TPropInfo::SetObject(QObject* AInstance, QObject* AValue) const
{
    // QObject is the first base of every QObject class, so the pointer is the same for the
    // property's own class; the class is checked because the caller's object may be any QObject.
    if (AValue && ClassType && !AValue->metaObject()->inherits(ClassType))
        throw EReadError(message(RtlMessage::InvalidPropertyValue));
    QVariant value(Property.metaType());
    std::memcpy(value.data(), &AValue, sizeof AValue);
    Property.write(AInstance, value);
}

std::optional<qint64> TPropInfo::EnumValue(QStringView AName) const
{
    if (IsBoolean) {
        if (AName.compare(u"True", Qt::CaseInsensitive) == 0)
            return 1;
        if (AName.compare(u"False", Qt::CaseInsensitive) == 0)
            return 0;
        return std::nullopt;
    }
    // Key names are compared without regard to case, and the first match in declaration order
    // wins.
    for (int i = 0; i < Enum.keyCount(); ++i)
        if (AName.compare(QLatin1StringView(Enum.key(i)), Qt::CaseInsensitive) == 0)
            return Enum.value(i);
    return std::nullopt;
}

QString TPropInfo::EnumName(qint64 AValue) const
{
    if (IsBoolean)
        return AValue ? u"True"_s : u"False"_s;
    const char* key = Enum.valueToKey(int(AValue));
    return key ? QString::fromLatin1(key) : QString();
}

// Lists each key whose bits are all present. With keys A=1, B=2 and AB=3, the value 3 gives A, B
// and AB, and the value 1 gives only A. Bits that no key covers are left out.
QStringList TPropInfo::SetNames(qint64 AValue) const
{
    QStringList names;
    for (int i = 0; i < Enum.keyCount(); ++i) {
        const qint64 bit = Enum.value(i);
        // A key with the value 0 is skipped, because its test would succeed for every set.
        if (bit != 0 && (AValue & bit) == bit)
            names.append(QString::fromLatin1(Enum.key(i)));
    }
    return names;
}

// False when the property has no "type" directive, when that type has no registered identifiers,
// or when the value has no name. The caller then has to write the number itself.
bool TPropInfo::IntToIdent(qint64 AValue, QString& AIdent) const
{
    const TIntegerIdents* idents = IntegerType.isEmpty() ? nullptr : FindIntegerConsts(IntegerType);
    return idents && idents->ToIdent(AValue, AIdent);
}

bool TPropInfo::IdentToInt(QStringView AIdent, qint64& AValue) const
{
    const TIntegerIdents* idents = IntegerType.isEmpty() ? nullptr : FindIntegerConsts(IntegerType);
    return idents && idents->ToInt(AIdent, AValue);
}

namespace {
// Tables are held by pointer, so adding other names does not move the ones already handed out.
struct IntegerConstsRegistry {
    std::mutex mutex;
    std::unordered_map<QString, std::unique_ptr<TIntegerIdents>> byName;  // lower-case
};
IntegerConstsRegistry& integerConsts()
{
    static IntegerConstsRegistry instance;
    // A second static makes the built-in entry appear exactly once, before the first caller gets
    // the registry. No lock is needed here, since other threads wait for the initialisation to
    // finish.
    static const bool builtIn = [] {
        instance.byName[u"tcolor"_s] = std::make_unique<TIntegerIdents>(TIntegerIdents{
            [](qint64 AValue, QString& AIdent) {
                AIdent = ColorToIdent(TColor(AValue));
                return !AIdent.isEmpty();
            },
            [](QStringView AIdent, qint64& AValue) {
                TColor color = 0;
                const bool found = IdentToColor(AIdent, color);
                // The output is assigned even when the name is unknown, so callers must look at
                // the result before using the value.
                AValue = color;
                return found;
            }});
        return true;
    }();
    Q_UNUSED(builtIn);
    return instance;
}
} // namespace

// Registering a name again replaces and destroys its earlier table, so a pointer from
// FindIntegerConsts must not be kept across such a call.
void RegisterIntegerConsts(const QString& ATypeName, TIntegerIdents AIdents)
{
    IntegerConstsRegistry& r = integerConsts();
    std::lock_guard lock(r.mutex);
    r.byName[ATypeName.toLower()] = std::make_unique<TIntegerIdents>(std::move(AIdents));
}

const TIntegerIdents* FindIntegerConsts(QStringView ATypeName)
{
    IntegerConstsRegistry& r = integerConsts();
    std::lock_guard lock(r.mutex);
    const auto found = r.byName.find(ATypeName.toString().toLower());
    return found == r.byName.end() ? nullptr : found->second.get();
}

// ---- classes ----

namespace {

// Chooses the kind from the property's C++ type and fills the one detail that belongs to it, such
// as Enum, ClassType or EventType. A type that matches nothing keeps tkUnknown.
void describeKind(TPropInfo& AInfo)
{
    const QMetaProperty& property = AInfo.Property;
    const QMetaType type = property.metaType();
    // Tested before the type id because enumerations and flags have ids assigned at run time,
    // which the switch below can't name. Bool is not an enumeration to Qt and is handled there.
    if (property.isEnumType()) {
        AInfo.Enum = property.enumerator();
        AInfo.Kind = property.isFlagType() ? TTypeKind::tkSet : TTypeKind::tkEnumeration;
        return;
    }
    switch (type.id()) {
    case QMetaType::Bool: AInfo.Kind = TTypeKind::tkEnumeration; AInfo.IsBoolean = true; return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        AInfo.Kind = TTypeKind::tkInteger; return;
    case QMetaType::LongLong: case QMetaType::ULongLong: AInfo.Kind = TTypeKind::tkInt64; return;
    case QMetaType::Double: AInfo.Kind = TTypeKind::tkFloat; AInfo.FloatType = TFloatType::ftDouble; return;
    case QMetaType::Float: AInfo.Kind = TTypeKind::tkFloat; AInfo.FloatType = TFloatType::ftSingle; return;
    case QMetaType::QString: AInfo.Kind = TTypeKind::tkString; return;
    case QMetaType::QVariant: AInfo.Kind = TTypeKind::tkVariant; return;
    default: break;
    }
    // These types also get their ids at run time, so they are compared as QMetaType values instead
    // of being switch cases.
    if (type == QMetaType::fromType<TDateTime>()) {
        AInfo.Kind = TTypeKind::tkFloat;
        AInfo.FloatType = TFloatType::ftDate;
    } else if (type == QMetaType::fromType<Currency>()) {
        AInfo.Kind = TTypeKind::tkFloat;
        AInfo.FloatType = TFloatType::ftCurr;
    } else if ((type.flags() & QMetaType::PointerToQObject) && type.metaObject()) {
        AInfo.Kind = TTypeKind::tkClass;
        AInfo.ClassType = type.metaObject();
    } else if (const TEventTypeInfo* event = GetEventTypeInfo(type)) {
        AInfo.Kind = TTypeKind::tkMethod;
        AInfo.EventType = event;
    }
}

// Reads the text of a default directive according to the property's kind, so describeKind must
// have run first. Kinds other than integer, enumeration and set give nothing, and applyDirectives
// then reports a default on them as a mistake.
std::optional<qint64> parseDefault(const TPropInfo& AInfo, const QString& AText)
{
    if (AInfo.Kind == TTypeKind::tkInteger) {
        // Identifiers come before numbers. Otherwise "$FF" is read as hexadecimal 255 and "75" as
        // decimal.
        if (qint64 value = 0; AInfo.IdentToInt(AText, value))
            return value;
        bool ok = false;
        const qint64 value = AText.startsWith(u'$') ? AText.mid(1).toLongLong(&ok, 16)
                                                    : AText.toLongLong(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }
    if (AInfo.Kind == TTypeKind::tkEnumeration)
        return AInfo.EnumValue(AText);
    if (AInfo.Kind == TTypeKind::tkSet) {
        if (!AText.startsWith(u'[') || !AText.endsWith(u']'))
            return std::nullopt;
        // With members of value 1 and 2, a list of both gives 3. The empty set "[]" leaves no
        // parts and gives 0, which is a valid default and differs from having none.
        qint64 value = 0;
        for (const QString& name : AText.mid(1, AText.size() - 2).split(u',', Qt::SkipEmptyParts)) {
            const auto bit = AInfo.EnumValue(name.trimmed());
            if (!bit)
                return std::nullopt;
            value |= *bit;
        }
        return value;
    }
    return std::nullopt;
}

// "default 75; stored IsCaptionStored; category Layout; nodefault"
void applyDirectives(const QMetaObject* AClass, TPropInfo& AInfo, const QString& AText,
                     QStringList& AErrors)
{
    const auto fail = [&](const QString& AWhat) {
        AErrors.append(u"%1.%2: %3"_s.arg(BareClassName(AClass), AInfo.Name, AWhat));
    };
    // "type" first: a default may be one of the type's identifiers.
    QStringList items = AText.split(u';', Qt::SkipEmptyParts);
    // In "default clBtnFace; type TColor" the type moves to the front, so IntegerType is set when
    // parseDefault looks up clBtnFace. The partition is stable: the remaining directives keep
    // their order, and a later one overrides an earlier one.
    std::stable_partition(items.begin(), items.end(),
                          [](const QString& item) { return item.trimmed().startsWith(u"type "); });
    for (const QString& item : items) {
        const QString directive = item.trimmed();
        const qsizetype space = directive.indexOf(u' ');
        const QString word = directive.left(space < 0 ? directive.size() : space).toLower();
        const QString value = space < 0 ? QString() : directive.mid(space + 1).trimmed();
        if (word == u"default") {
            AInfo.Default = parseDefault(AInfo, value);
            if (!AInfo.Default)
                fail(u"invalid default '%1'"_s.arg(value));
        } else if (word == u"nodefault") {
            AInfo.Default.reset();
        } else if (word == u"stored") {
            if (value.compare(u"True", Qt::CaseInsensitive) == 0) {
                AInfo.Stored = TPropInfo::StoredRule::Always;
            } else if (value.compare(u"False", Qt::CaseInsensitive) == 0) {
                AInfo.Stored = TPropInfo::StoredRule::Never;
            } else {
                // Qt looks methods up by full signature, so "IsCaptionStored" becomes
                // "IsCaptionStored()". The search includes base classes, so a subclass may name an
                // inherited function.
                const int index = AClass->indexOfMethod((value + u"()"_s).toLatin1().constData());
                if (index < 0 || AClass->method(index).returnMetaType() != QMetaType::fromType<bool>()) {
                    fail(u"no Q_INVOKABLE bool %1() const"_s.arg(value));
                    // Leaves the stored rule as it was, so the property keeps its inherited or
                    // declared rule.
                    continue;
                }
                AInfo.Stored = TPropInfo::StoredRule::Function;
                AInfo.StoredFunction = AClass->method(index);
            }
        } else if (word == u"type") {
            AInfo.IntegerType = value;
            if (AInfo.Kind != TTypeKind::tkInteger || !FindIntegerConsts(value))
                fail(u"no integer identifiers of type '%1'"_s.arg(value));
        } else if (word == u"category") {
            AInfo.Category = value;
        } else {
            fail(u"unknown directive '%1'"_s.arg(word));
        }
    }
}

// The Invoke function of every published method record. The downcast holds because buildTypeData
// installs this function only in TPublishedMethod records, and AData must be the QObject that
// MethodAddress put into the method value. AArgs follows qt_metacall's layout, where element 0 is
// reserved for the return value.
void invokePublished(const TMethodCode* ACode, void* AData, void** AArgs)
{
    const auto* method = static_cast<const TPublishedMethod*>(ACode);
    auto* object = static_cast<QObject*>(AData);
    object->qt_metacall(QMetaObject::InvokeMetaMethod, method->Method.methodIndex(), AArgs);
}

// Builds the table of one class. GetTypeData calls it with the type mutex held, and the order of
// the steps matters: inherited properties, own properties, directives, then the sorted view.
std::unique_ptr<TClassTypeInfo> buildTypeData(const QMetaObject* AClass)
{
    auto info = std::make_unique<TClassTypeInfo>();
    info->Meta = AClass;
    info->ClassName = BareClassName(AClass);
    const QMetaObject* super = AClass->superClass();
    // The chain of parents ends at TPersistent, so properties of the classes above it are not
    // collected.
    if (AClass != &TPersistent::staticMetaObject && super
        && super->inherits(&TPersistent::staticMetaObject)) {
        info->Parent = &GetTypeData(super);
        // A copy, so that directives given by this class for an inherited property leave the
        // parent's table unchanged.
        info->Properties = info->Parent->Properties;
    }
    for (int i = AClass->propertyOffset(); i < AClass->propertyCount(); ++i) {
        TPropInfo property;
        property.Property = AClass->property(i);
        property.Name = QString::fromLatin1(property.Property.name());
        // The STORED false of Q_PROPERTY is only the starting value. A "stored" directive applied
        // further down replaces it.
        if (!property.Property.isStored())
            property.Stored = TPropInfo::StoredRule::Never;
        describeKind(property);
        auto same = std::find_if(info->Properties.begin(), info->Properties.end(),
                                 [&](const TPropInfo& p) {
                                     return p.Name.compare(property.Name, Qt::CaseInsensitive) == 0;
                                 });
        // A redeclared property takes the place of the inherited one, so the declaration order
        // stays the same and the name occurs once. The new entry starts afresh: an inherited
        // default or category must be stated again.
        if (same != info->Properties.end())
            *same = std::move(property);
        else
            info->Properties.push_back(std::move(property));
    }
    // Only the class's own class infos are read, as the parent's have already taken effect in the
    // copied properties.
    for (int i = AClass->classInfoOffset(); i < AClass->classInfoCount(); ++i) {
        const QMetaClassInfo classInfo = AClass->classInfo(i);
        const QString key = QString::fromLatin1(classInfo.name());
        // Keys must match the property name exactly, including case, unlike the look-up in
        // FindProperty.
        auto property = std::find_if(info->Properties.begin(), info->Properties.end(),
                                     [&](const TPropInfo& p) { return p.Name == key; });
        if (property == info->Properties.end()) {
            info->Errors.append(u"%1: class info '%2' names no published property"_s.arg(
                info->ClassName, key));
            continue;
        }
        applyDirectives(AClass, *property, QString::fromUtf8(classInfo.value()), info->Errors);
    }
    // Sorted points into the Properties vector, so it may be filled only after the last push_back.
    // Adding a property later could move the elements and leave these pointers dangling.
    for (const TPropInfo& property : info->Properties)
        info->Sorted.push_back(&property);
    std::stable_sort(info->Sorted.begin(), info->Sorted.end(), [](const TPropInfo* a, const TPropInfo* b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
    // Only the class's own methods are recorded. Inherited ones are reached through Parent, so
    // each method has a single record and a single identity in all subclasses.
    for (int i = AClass->methodOffset(); i < AClass->methodCount(); ++i) {
        const QMetaMethod method = AClass->method(i);
        if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal
            || method.methodType() == QMetaMethod::Constructor
            || method.returnMetaType() != QMetaType::fromType<void>())
            continue;
        // Each record is allocated separately, so its address stays the same while the vector
        // grows. Method values hold that address as their code.
        auto published = std::make_unique<TPublishedMethod>();
        published->Invoke = &invokePublished;
        published->Name = QString::fromLatin1(method.name());
        published->Method = method;
        info->Methods.push_back(std::move(published));
    }
    // A mistake in a declaration must not stop a running studio; tests call CheckTypeData.
    for (const QString& error : std::as_const(info->Errors))
        qWarning("qzv type information: %s", qPrintable(error));
    return info;
}

} // namespace

const TClassTypeInfo& GetTypeData(const QMetaObject* AClass)
{
    std::lock_guard lock(typeInfoMutex());
    static std::unordered_map<const QMetaObject*, std::unique_ptr<TClassTypeInfo>> cache;
    auto found = cache.find(AClass);
    if (found != cache.end())
        return *found->second;
    // Building may add the parent classes to this same cache and rehash it, so the iterator found
    // above is not used again. The entry is inserted only once it is complete.
    auto info = buildTypeData(AClass);
    return *cache.emplace(AClass, std::move(info)).first->second;
}

// Lists only mistakes in the class's own declarations. Those of a parent are reported when the
// parent is checked.
QStringList CheckTypeData(const QMetaObject* AClass)
{
    return GetTypeData(AClass).Errors;
}

const TPropInfo* TClassTypeInfo::FindProperty(QStringView AName) const
{
    for (const TPropInfo& property : Properties)
        if (AName.compare(property.Name, Qt::CaseInsensitive) == 0)
            return &property;
    return nullptr;
}

// Searches from the class up to its parents, so a method redeclared in a subclass hides the
// parent's. Among overloads in one class the first declared is returned.
const TPublishedMethod* TClassTypeInfo::FindMethod(QStringView AName) const
{
    for (const TClassTypeInfo* c = this; c; c = c->Parent)
        for (const auto& method : c->Methods)
            if (AName.compare(method->Name, Qt::CaseInsensitive) == 0)
                return method.get();
    return nullptr;
}

// The reverse of MethodAddress. It compares code addresses and not names, and gives an empty
// string for code that is not a published method of this class or a parent.
QString TClassTypeInfo::MethodName(const TMethod& AMethod) const
{
    for (const TClassTypeInfo* c = this; c; c = c->Parent)
        for (const auto& method : c->Methods)
            if (AMethod.Code == static_cast<const TMethodCode*>(method.get()))
                return method->Name;
    return {};
}

// AInstance must be an object of this class or a subclass, because invokePublished later passes
// the method's index to that object's own qt_metacall. An unknown name or a null instance gives an
// empty method.
TMethod TClassTypeInfo::MethodAddress(QStringView AName, QObject* AInstance) const
{
    const TPublishedMethod* method = FindMethod(AName);
    if (!method || !AInstance)
        return {};
    return {static_cast<const TMethodCode*>(method), AInstance};
}

// True for the class itself as well as for its ancestors.
bool TClassTypeInfo::InheritsFrom(const QMetaObject* AClass) const
{
    return Meta->inherits(AClass);
}

// ---- class registry ----

namespace {
// Two indexes over the same entries, which must be changed together under the mutex. The registry
// stores the pointers it is given, so a registered TMetaClass must outlive its entry, as the
// static ones from ClassOf do.
struct ClassRegistry {
    std::mutex mutex;
    QHash<QString, const TMetaClass*> byName;  // key: lower-case bare name
    QHash<const QMetaObject*, const TMetaClass*> byMeta;
};
ClassRegistry& registry()
{
    static ClassRegistry instance;
    return instance;
}
} // namespace

void RegisterClass(const TMetaClass* AClass)
{
    ClassRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    const QString key = AClass->ClassName().toLower();
    const TMetaClass* present = r.byName.value(key);
    // Identity is decided by the meta-object and not by the TMetaClass address, so a second
    // descriptor of the same class is accepted and the first one stays registered.
    if (present && present->Meta == AClass->Meta)
        return;
    // Names are compared bare and in lower case, so classes of the same name in two namespaces
    // also collide. The exception leaves both indexes unchanged.
    if (present)
        throw EFilerError(message(RtlMessage::DuplicateClass, AClass->ClassName()));
    r.byName.insert(key, AClass);
    r.byMeta.insert(AClass->Meta, AClass);
}

void UnRegisterClass(const TMetaClass* AClass)
{
    ClassRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    const QString key = AClass->ClassName().toLower();
    // The meta-object is checked too, so a class that merely shares the name can't remove the
    // registered one. Unregistering an absent class does nothing.
    if (const TMetaClass* present = r.byName.value(key); present && present->Meta == AClass->Meta) {
        r.byName.remove(key);
        r.byMeta.remove(AClass->Meta);
    }
}

const TMetaClass* GetClass(QStringView AClassName)
{
    ClassRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.byName.value(AClassName.toString().toLower());
}

const TMetaClass* FindClass(QStringView AClassName)
{
    if (const TMetaClass* found = GetClass(AClassName))
        return found;
    throw EClassNotFound(message(RtlMessage::ClassNotFound, AClassName));
}

// Matches exactly this meta-object. A subclass of a registered class gives null unless it is
// registered itself.
const TMetaClass* GetClassOf(const QMetaObject* AClass)
{
    ClassRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.byMeta.value(AClass);
}

} // namespace qzv
