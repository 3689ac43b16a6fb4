// TWriter and TReader: the binary component stream.
#include "Filer.h"

#include "Collection.h"
#include "RtlConsts.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

using namespace Qt::StringLiterals;

namespace qzv {

// vaExtended is the x87 80-bit format, which is long double here; a port to a platform without
// it needs a software conversion in WriteFloat and ReadFloat.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be 80-bit extended");

// Turns a component tree into tagged bytes and back. For each component the writer emits an
// optional prefix, class name, name, a property list and a child list, each list closed by a zero
// byte, and leaves out values equal to the ancestor's or the default. The reader recurses in the
// same order, holds component references back as fixups, and calls Loaded once they are resolved.
// Both keep their context (roots, ancestor or owner and parent, property path) in members that
// nested calls replace and put back. A failed read destroys the components it created.
QString ValueTypeName(int AValueType)
{
    // The code is used directly as the index, so the entries of QZV_VALUE_TYPES must stand in code
    // order without gaps.
    static const char16_t* const names[] = {  // grep ORDER VALUETYPE
#define QZV_VALUE_NAME(Name, Code) u## #Name,
        QZV_VALUE_TYPES(QZV_VALUE_NAME)
#undef QZV_VALUE_NAME
    };
    // A code outside the table is shown in hexadecimal with at least two digits, so 200 would read
    // "$c8".
    if (AValueType < 0 || AValueType >= ValueTypeCount)
        return u"$%1"_s.arg(AValueType, 2, 16, QChar(u'0'));
    return QString::fromUtf16(names[AValueType]);
}

TFiler::~TFiler() = default;

namespace {

bool isAscii(const QString& AText)
{
    // An empty text counts as ASCII, so WriteString stores it as a vaString of length 0.
    return std::all_of(AText.begin(), AText.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isIntegerType(TValueType AType)
{
    // Also used to spot the optional number that may stand before a collection item.
    return AType == vaInt8 || AType == vaInt16 || AType == vaInt32 || AType == vaInt64;
}

bool isFloatType(TValueType AType)
{
    // Integers count as floats because ReadFloat falls back to ReadInt64 for them.
    return AType == vaExtended || AType == vaDouble || AType == vaSingle || AType == vaCurrency
        || AType == vaDate || isIntegerType(AType);
}

bool isStringType(TValueType AType)
{
    return AType == vaString || AType == vaLString || AType == vaWString || AType == vaUTF8String;
}

// Keeps nesting depth balanced on every exit.
class DepthGuard {
public:
    // The counter belongs to the reader or writer, so components, lists, collections and skipped
    // values nested in one another all add up against the same limit. AOnTooDeep is expected to
    // throw.
    DepthGuard(int& ADepth, const std::function<void()>& AOnTooDeep) : m_depth(ADepth)
    {
        if (++m_depth > MaxNesting)
            AOnTooDeep();
    }
    ~DepthGuard() { --m_depth; }
    // A copy would lower the shared counter a second time when it is destroyed.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

// ======================================================================================
// TWriter

void TWriter::WriteSignature()
{
    writeBytes(FilerSignature, 4);
}

void TWriter::WriteValue(TValueType AValue)
{
    // The type code is one byte and comes before the data, which lets the reader choose the layout
    // by looking at that byte alone.
    const quint8 byte = AValue;
    writeBytes(&byte, 1);
}

void TWriter::WritePrefix(int AFlags, int AChildPos)
{
    // No flags means no prefix byte at all; the reader then finds the length byte of the class
    // name in its place.
    if (AFlags == 0)
        return;
    // The high half 0xF marks a prefix and the low half holds the flags, so flags of 2 give 0xF2.
    const quint8 prefix = quint8(0xF0 | (AFlags & 0x0F));
    writeBytes(&prefix, 1);
    if (AFlags & ffChildPos)
        WriteInteger(AChildPos);
}

void TWriter::WriteComponentHeader(int AFlags, int AChildPos, const QString& AClassName,
                                   const QString& AName)
{
    // The reader takes a byte of 0xF0 or more for a prefix. A class name of 241 bytes has the
    // length byte 0xF1 and would be misread, so an empty prefix goes in front. With flags set, a
    // prefix is there anyway.
    if (AFlags == 0 && AClassName.toUtf8().size() >= 0xF0) {
        const quint8 prefix = 0xF0;
        writeBytes(&prefix, 1);
    } else {
        WritePrefix(AFlags, AChildPos);
    }
    WriteStr(AClassName);
    WriteStr(AName);
}

void TWriter::WriteInteger(qint64 AValue)
{
    // Picks the narrowest type that holds the value: 127 goes as vaInt8, 128 as vaInt16 and 40000
    // as vaInt32. ReadInt64 accepts any of the four, so the width carries no meaning.
    if (AValue >= std::numeric_limits<qint8>::min() && AValue <= std::numeric_limits<qint8>::max()) {
        WriteValue(vaInt8);
        writeLittleEndian(qint8(AValue));
    } else if (AValue >= std::numeric_limits<qint16>::min() && AValue <= std::numeric_limits<qint16>::max()) {
        WriteValue(vaInt16);
        writeLittleEndian(qint16(AValue));
    } else if (AValue >= std::numeric_limits<qint32>::min() && AValue <= std::numeric_limits<qint32>::max()) {
        WriteValue(vaInt32);
        writeLittleEndian(qint32(AValue));
    } else {
        WriteValue(vaInt64);
        writeLittleEndian(AValue);
    }
}

void TWriter::WriteStr(const QString& AValue)
{
    const QByteArray bytes = AValue.toUtf8();
    // The length is a single byte and counts UTF-8 bytes, not characters: 128 letters of two bytes
    // each make 256 and are refused.
    if (bytes.size() > 255)
        throw EWriteError(message(RtlMessage::IdentTooLong, AValue));
    const quint8 length = quint8(bytes.size());
    // No type code goes in front, so this form is for places where the reader already expects a
    // name.
    writeBytes(&length, 1);
    writeBytes(bytes.constData(), bytes.size());
}

// Plain ASCII goes as 8-bit characters (vaString up to 255, vaLString beyond); anything else
// as UTF-16 (vaWString), so that no character is lost to a code page.
void TWriter::WriteString(const QString& AValue)
{
    if (isAscii(AValue)) {
        const QByteArray bytes = AValue.toLatin1();
        // The one-byte length of vaString ends at 255; a text of 256 characters takes the
        // four-byte length of vaLString.
        if (bytes.size() <= 255) {
            WriteValue(vaString);
            const quint8 length = quint8(bytes.size());
            writeBytes(&length, 1);
        } else {
            WriteValue(vaLString);
            const qint32 length = qToLittleEndian(qint32(bytes.size()));
            writeBytes(&length, 4);
        }
        writeBytes(bytes.constData(), bytes.size());
        return;
    }
    WriteValue(vaWString);
    // Counts UTF-16 units, not bytes, so a character outside the basic plane counts as two. The
    // reader doubles the number when it checks it against the bytes left.
    const qint32 length = qToLittleEndian(qint32(AValue.size()));
    writeBytes(&length, 4);
    for (const QChar c : AValue) {
        const quint16 unit = qToLittleEndian(c.unicode());
        writeBytes(&unit, 2);
    }
}

void TWriter::WriteUTF8String(const QString& AValue)
{
    const QByteArray bytes = AValue.toUtf8();
    WriteValue(vaUTF8String);
    // Here the length counts encoded bytes, unlike the units of vaWString.
    const qint32 length = qToLittleEndian(qint32(bytes.size()));
    writeBytes(&length, 4);
    writeBytes(bytes.constData(), bytes.size());
}

void TWriter::WriteIdent(const QString& AIdent)
{
    // These four words have type codes of their own and take one byte each. Case is lost: "TRUE"
    // comes back from ReadIdent as "True".
    if (AIdent.compare(u"False", Qt::CaseInsensitive) == 0)
        WriteValue(vaFalse);
    else if (AIdent.compare(u"True", Qt::CaseInsensitive) == 0)
        WriteValue(vaTrue);
    else if (AIdent.compare(u"nil", Qt::CaseInsensitive) == 0)
        WriteValue(vaNil);
    else if (AIdent.compare(u"Null", Qt::CaseInsensitive) == 0)
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(AIdent);
    }
}

void TWriter::WriteFloat(long double AValue)
{
    WriteValue(vaExtended);
    unsigned char bytes[16] = {};
    // The value occupies the first 10 bytes of a long double and the rest is padding. The copy
    // goes through a buffer large enough for the whole object, and only those 10 bytes are
    // written.
    std::memcpy(bytes, &AValue, sizeof AValue);
    writeBytes(bytes, 10);
}

void TWriter::WriteSingle(float AValue)
{
    WriteValue(vaSingle);
    // The bits are taken as an integer so that the byte order can be fixed without changing the
    // value.
    writeLittleEndian(std::bit_cast<quint32>(AValue));
}

void TWriter::WriteDouble(double AValue)
{
    WriteValue(vaDouble);
    writeLittleEndian(std::bit_cast<quint64>(AValue));
}

void TWriter::WriteCurrency(Currency AValue)
{
    WriteValue(vaCurrency);
    // Stores the scaled integer, ten thousand to one unit, so 1.5 goes out as 15000 with no
    // rounding.
    writeLittleEndian(AValue.Scaled);
}

void TWriter::WriteDate(TDateTime AValue)
{
    WriteValue(vaDate);
    // Holds the same bits as a double would, but under its own type code, so that ReadVariant can
    // give back a TDateTime.
    writeLittleEndian(std::bit_cast<quint64>(AValue.Value));
}

void TWriter::WriteBinary(const QByteArray& AValue)
{
    WriteValue(vaBinary);
    const qint32 length = qToLittleEndian(qint32(AValue.size()));
    writeBytes(&length, 4);
    writeBytes(AValue.constData(), AValue.size());
}

void TWriter::WriteVariant(const QVariant& AValue)
{
    const QMetaType type = AValue.metaType();
    switch (type.id()) {
    // An invalid variant becomes vaNil and a null pointer vaNull; ReadVariant keeps the two apart
    // in the same way.
    case QMetaType::UnknownType: WriteValue(vaNil); return;
    case QMetaType::Nullptr: WriteValue(vaNull); return;
    case QMetaType::Bool: WriteBoolean(AValue.toBool()); return;
    // The types listed here fit into a qint64. An unsigned 64-bit value is not among them and ends
    // in the error below.
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        WriteInteger(AValue.toLongLong()); return;
    // Goes out as an extended, which holds every double exactly, so narrowing it again on reading
    // gives the same value.
    case QMetaType::Double: WriteFloat(AValue.toDouble()); return;
    case QMetaType::Float: WriteSingle(AValue.toFloat()); return;
    case QMetaType::QString: WriteString(AValue.toString()); return;
    case QMetaType::QByteArray: WriteBinary(AValue.toByteArray()); return;
    case QMetaType::QVariantList: {
        // A list may contain lists, so each level counts towards the nesting limit.
        DepthGuard guard(FDepth, [] { throw EWriteError(message(RtlMessage::NestingTooDeep)); });
        WriteListBegin();
        for (const QVariant& item : AValue.toList())
            WriteVariant(item);
        WriteListEnd();
        return;
    }
    default: break;
    }
    // These two are not built-in meta types with a case label of their own, so they are recognised
    // by comparing the type. Any other type raises rather than being dropped silently.
    if (type == QMetaType::fromType<Currency>())
        WriteCurrency(AValue.value<Currency>());
    else if (type == QMetaType::fromType<TDateTime>())
        WriteDate(AValue.value<TDateTime>());
    else
        throw EWriteError(message(RtlMessage::InvalidPropertyType, QLatin1StringView(type.name())));
}

void TWriter::WriteRootComponent(TComponent* ARoot)
{
    WriteDescendent(ARoot, nullptr);
}

void TWriter::WriteDescendent(TComponent* ARoot, TComponent* AAncestor)
{
    // The root and the lookup root start out the same. Only writeChild moves them, when it enters
    // an inline component.
    FRoot = ARoot;
    FLookupRoot = ARoot;
    FRootAncestor = AAncestor;
    FAncestor = AAncestor;
    WriteSignature();
    WriteComponent(ARoot);
}

void TWriter::WriteComponent(TComponent* AComponent)
{
    // csWriting is set just while WriteState runs, and cleared on an exception too, so a failed
    // write does not leave the component marked.
    DepthGuard guard(FDepth, [] { throw EWriteError(message(RtlMessage::NestingTooDeep)); });
    AComponent->SetComponentState(TComponentStateFlag::csWriting);
    try {
        AComponent->WriteState(*this);
    } catch (...) {
        AComponent->SetComponentState({}, TComponentStateFlag::csWriting);
        throw;
    }
    AComponent->SetComponentState({}, TComponentStateFlag::csWriting);
}

namespace {

// The ancestor's counterpart is used only when it is of the same class or a base of it, so that
// every property compared exists on both.
bool isAncestorClass(const QObject* AAncestor, const QObject* AInstance)
{
    // A null ancestor gives false, and the instance is then written against its declared defaults.
    return AAncestor && AInstance->metaObject()->inherits(AAncestor->metaObject());
}

} // namespace

// A child of the component being written: its ancestor is the root ancestor's component of the
// same name, or what OnFindAncestor gives. An inline component (a frame) is the root of its own
// components while they are written: they are its children and its references are relative to it.
void TWriter::writeChild(TComponent* AChild)
{
    // An unnamed child finds no counterpart by name, so only the hook can give it an ancestor.
    TComponent* ancestor = nullptr;
    if (FRootAncestor && !AChild->Name().isEmpty())
        ancestor = FRootAncestor->FindComponent(AChild->Name());
    TComponent* rootAncestor = FRootAncestor;
    if (OnFindAncestor)
        OnFindAncestor(*this, AChild, ancestor, rootAncestor);
    // Comes after the hook so that a counterpart supplied by it must meet the class rule as well.
    if (!isAncestorClass(ancestor, AChild))
        ancestor = nullptr;
    // The tuple holds copies of the four pointers, so nested children may replace the members
    // freely before std::tie puts them back.
    const auto saved = std::tuple(FAncestor, FRootAncestor, FRoot, FLookupRoot);
    FAncestor = ancestor;
    // Making the child the root is what lets the base GetChildren list its components, since that
    // answers only for the root. The root ancestor left by the hook takes effect only in this
    // case.
    if (AChild->ComponentState().testFlag(TComponentStateFlag::csInline)) {
        FRoot = FLookupRoot = AChild;
        FRootAncestor = rootAncestor;
    }
    try {
        WriteComponent(AChild);
    } catch (...) {
        std::tie(FAncestor, FRootAncestor, FRoot, FLookupRoot) = saved;
        throw;
    }
    std::tie(FAncestor, FRootAncestor, FRoot, FLookupRoot) = saved;
}

void TWriter::WriteData(TComponent* AInstance)
{
    // An inline frame is "inline" even where its own ancestor is known; other components with
    // an ancestor are "inherited".
    int flags = 0;
    if (AInstance->ComponentState().testFlag(TComponentStateFlag::csInline))
        flags |= ffInline;
    else if (AInstance->ComponentState().testFlag(TComponentStateFlag::csAncestor) ||
             isAncestorClass(FAncestor, AInstance))
        flags |= ffInherited;
    QString className = AInstance->ClassName();
    // The hook may replace the name that goes into the header; the flags and the properties still
    // come from the real instance.
    if (OnGetClassName)
        OnGetClassName(*this, AInstance, className);
    WriteComponentHeader(flags, 0, className, AInstance->Name());
    WriteProperties(AInstance);
    // Closes the property list, and the second call below closes the child list. Both ends are
    // written even for empty lists, because the reader gets no counts.
    WriteListEnd();
    AInstance->GetChildren([this](TComponent* AChild) { writeChild(AChild); }, FRoot);
    WriteListEnd();
}

void TWriter::WriteProperties(TPersistent* AInstance)
{
    DepthGuard guard(FDepth, [] { throw EWriteError(message(RtlMessage::NestingTooDeep)); });
    // Published properties go first, then whatever the class adds through DefineProperties, which
    // calls back into DefineProperty or DefineBinaryProperty on this writer.
    for (const TPropInfo& property : AInstance->ClassTypeInfo().Properties)
        writeProperty(AInstance, property);
    AInstance->DefineProperties(*this);
}

void TWriter::WriteCollection(TCollection* ACollection)
{
    WriteValue(vaCollection);
    // Items are written whole: a collection that differs from its ancestor's replaces it.
    TPersistent* const savedAncestor = std::exchange(FAncestor, nullptr);
    // Names inside an item are relative to the item: a collection reached through the path "Grid."
    // still writes "Width" and not "Grid.Width".
    const QString savedPath = std::exchange(FPropPath, QString());
    for (int i = 0; i < ACollection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(ACollection->Items(i));
        WriteListEnd();
    }
    WriteListEnd();
    FPropPath = savedPath;
    FAncestor = savedAncestor;
}

void TWriter::writePropName(const QString& AName)
{
    // The prefix makes a sub-object's property one dotted name, such as "Font." and "Size" giving
    // "Font.Size". The 255-byte limit of WriteStr holds for the whole path.
    WriteStr(FPropPath + AName);
}

void TWriter::writeSet(const TPropInfo& AProp, qint64 AValue)
{
    // A set is stored as the names of its members. The empty name at the end is a single zero
    // byte, and an empty set consists of just that after the type code.
    WriteValue(vaSet);
    for (const QString& name : AProp.SetNames(AValue))
        WriteStr(name);
    WriteStr(QString());
}

namespace {

QString referenceNameIn(TComponent* AComponent, TComponent* ALookupRoot)
{
    // The root and what it owns go by their plain names. A component owned by something else, such
    // as a frame, is written with its owner, as "Frame1.Button1", the form findReference takes
    // apart. If either name is empty, only the component's own name is returned.
    if (AComponent == ALookupRoot)
        return AComponent->Name();
    if (AComponent->Owner() == ALookupRoot)
        return AComponent->Name();
    if (AComponent->Owner() && !AComponent->Owner()->Name().isEmpty() && !AComponent->Name().isEmpty())
        return AComponent->Owner()->Name() + u'.' + AComponent->Name();
    return AComponent->Name();
}

// Two collections are equal when they stream to the same bytes.
QByteArray collectionBytes(TCollection* ACollection)
{
    TMemoryStream stream;
    // A writer of its own leaves the path, ancestor and position of the outer writer untouched.
    TWriter writer(stream);
    writer.WriteCollection(ACollection);
    return stream.Bytes();
}

} // namespace

QString TWriter::referenceName(TComponent* AComponent) const
{
    // Names are relative to the lookup root, which is the inline component while its children are
    // being written.
    return referenceNameIn(AComponent, FLookupRoot);
}

bool TWriter::sameAsAncestor(TPersistent* AInstance, const TPropInfo& AProp, QObject* AAncestor,
                             const TPropInfo& AAncestorProp)
{
    switch (AProp.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: return AProp.GetOrd(AInstance) == AAncestorProp.GetOrd(AAncestor);
    case TTypeKind::tkMethod: {
        const TMethod mine = AProp.GetMethod(AInstance);
        const TMethod theirs = AAncestorProp.GetMethod(AAncestor);
        // Covers the case of no handler on either side as well.
        if (mine == theirs)
            return true;
        // Methods of the two roots, or handlers of two modules, still match by name.
        const QString name = methodName(mine);
        QString theirName;
        // The ancestor's handler belongs to the ancestor's root object, so its name is looked up
        // in that object's class. Handlers both called Button1Click then match although the
        // objects differ.
        if (FRootAncestor && theirs.Data == static_cast<QObject*>(FRootAncestor))
            theirName = FRootAncestor->ClassTypeInfo().MethodName(theirs);
        else
            theirName = methodName(theirs);
        // A handler without a name never counts as equal by this test, since two empty names say
        // nothing about the methods.
        return !name.isEmpty() && name == theirName;
    }
    case TTypeKind::tkClass: {
        auto* mine = qobject_cast<TComponent*>(AProp.GetObject(AInstance));
        auto* theirs = qobject_cast<TComponent*>(AAncestorProp.GetObject(AAncestor));
        // With no component on at least one side, they are the same only if both have none.
        if (!mine || !theirs)
            return !mine && !theirs;
        // A descendant refers to its own copy of a component, so pointers would differ. Each name
        // is taken relative to its own root and the names are compared.
        return referenceName(mine).compare(referenceNameIn(theirs, FRootAncestor), Qt::CaseInsensitive) == 0;
    }
    default: return AProp.GetValue(AInstance) == AAncestorProp.GetValue(AAncestor);
    }
}

void TWriter::writeSubObject(const TPropInfo& AProp, TPersistent* AObject, QObject* AAncestor)
{
    const QString savedPath = FPropPath;
    TPersistent* const savedAncestor = std::exchange(FAncestor, qobject_cast<TPersistent*>(AAncestor));
    // An unrelated counterpart is dropped, and the sub-object is then written against its declared
    // defaults.
    if (!isAncestorClass(FAncestor, AObject))
        FAncestor = nullptr;
    // A sub-object gets no header or end mark in the stream. Its properties are ordinary entries
    // of the outer list, told apart only by this prefix.
    FPropPath += AProp.Name + u'.';
    try {
        WriteProperties(AObject);
    } catch (...) {
        FPropPath = savedPath;
        FAncestor = savedAncestor;
        throw;
    }
    FPropPath = savedPath;
    FAncestor = savedAncestor;
}

QString TWriter::methodName(const TMethod& AMethod)
{
    QString name;
    // Type information can name only methods that belong to the lookup root. The hook below runs
    // in either case and may supply or replace the name; an empty result means the handler has no
    // name to stream.
    if (FLookupRoot && AMethod.Data == static_cast<QObject*>(FLookupRoot))
        name = FLookupRoot->ClassTypeInfo().MethodName(AMethod);
    if (OnFindMethodName)
        OnFindMethodName(*this, AMethod, name);
    return name;
}

void TWriter::writeProperty(TPersistent* AInstance, const TPropInfo& AProp)
{
    if (AProp.Kind == TTypeKind::tkUnknown || !AProp.IsStored(AInstance))
        return;
    // With an ancestor, its value takes the place of the declared default.
    const TPropInfo* ancestorProp = nullptr;
    // A property of the same name but another kind is not comparable, so the declared default is
    // used instead.
    if (FAncestor)
        if (const TPropInfo* found = FAncestor->ClassTypeInfo().FindProperty(AProp.Name); found && found->Kind == AProp.Kind)
            ancestorProp = found;
    if (AProp.Kind == TTypeKind::tkClass) {
        QObject* object = AProp.GetObject(AInstance);
        QObject* ancestorObject = ancestorProp ? ancestorProp->GetObject(FAncestor) : nullptr;
        // A null object is normally left out.
        if (!object) {
            // The ancestor refers to a component this one no longer does.
            if (qobject_cast<TComponent*>(ancestorObject) && AProp.IsWritable()) {
                writePropName(AProp.Name);
                WriteValue(vaNil);
            }
            return;
        }
        // Components and collections are tested before plain persistent objects, because both are
        // TPersistent as well and would otherwise be written as sub-objects.
        if (auto* component = qobject_cast<TComponent*>(object)) {
            // Only a sub-component owned by this very instance is written in place; any other
            // component is a reference and goes out by name.
            if (component->ComponentStyle().testFlag(TComponentStyleFlag::csSubComponent) &&
                component->Owner() == AInstance) {
                writeSubObject(AProp, component, ancestorObject);
            } else if (AProp.IsWritable()) {
                if (ancestorProp && sameAsAncestor(AInstance, AProp, FAncestor, *ancestorProp))
                    return;
                const QString name = referenceName(component);
                // A component without a name cannot be referred to, so the property is left out.
                if (!name.isEmpty()) {
                    writePropName(AProp.Name);
                    WriteIdent(name);
                }
            }
        } else if (auto* collection = qobject_cast<TCollection*>(object)) {
            // Without an ancestor's collection to compare with, the collection is written even
            // when it is empty.
            if (auto* theirs = qobject_cast<TCollection*>(ancestorObject);
                theirs && collectionBytes(collection) == collectionBytes(theirs))
                return;
            writePropName(AProp.Name);
            WriteCollection(collection);
        } else if (auto* persistent = qobject_cast<TPersistent*>(object)) {
            writeSubObject(AProp, persistent, ancestorObject);
        }
        return;
    }
    // Placed after the object case on purpose: a read-only property can still hold a sub-object or
    // collection whose contents need writing, while a plain value could not be set again.
    if (!AProp.IsWritable())
        return;
    // With an ancestor whose Tag is 5, an instance's Tag of 0 is written although 0 is the
    // declared default. Without the ancestor it would be left out.
    if (ancestorProp ? sameAsAncestor(AInstance, AProp, FAncestor, *ancestorProp) : AProp.IsDefaultValue(AInstance))
        return;
    switch (AProp.Kind) {
    case TTypeKind::tkInteger: {
        const qint64 value = AProp.GetOrd(AInstance);
        writePropName(AProp.Name);
        // A value that has a name for this type is written as that name, others as numbers.
        // readPropValue accepts both forms.
        if (QString ident; AProp.IntToIdent(value, ident))
            WriteIdent(ident);
        else
            WriteInteger(value);
        return;
    }
    case TTypeKind::tkEnumeration: {
        const qint64 value = AProp.GetOrd(AInstance);
        writePropName(AProp.Name);
        // Booleans have their own type codes, and readPropValue takes nothing else for them.
        if (AProp.IsBoolean)
            WriteBoolean(value != 0);
        else if (const QString name = AProp.EnumName(value); !name.isEmpty())
            WriteIdent(name);
        else
            WriteInteger(value);
        return;
    }
    case TTypeKind::tkSet:
        writePropName(AProp.Name);
        writeSet(AProp, AProp.GetOrd(AInstance));
        return;
    case TTypeKind::tkInt64:
        writePropName(AProp.Name);
        WriteInteger(AProp.GetValue(AInstance).toLongLong());
        return;
    case TTypeKind::tkFloat: {
        const QVariant value = AProp.GetValue(AInstance);
        writePropName(AProp.Name);
        switch (AProp.FloatType) {
        case TFloatType::ftSingle: WriteSingle(value.toFloat()); return;
        // Doubles are written in the extended form; the reader narrows the value again.
        case TFloatType::ftDouble: WriteFloat(value.toDouble()); return;
        case TFloatType::ftCurr: WriteCurrency(value.value<Currency>()); return;
        case TFloatType::ftDate: WriteDate(value.value<TDateTime>()); return;
        }
        return;
    }
    case TTypeKind::tkString:
        writePropName(AProp.Name);
        WriteString(AProp.GetValue(AInstance).toString());
        return;
    case TTypeKind::tkMethod: {
        const TMethod method = AProp.GetMethod(AInstance);
        const QString name = methodName(method);
        // A handler that cannot be named is skipped. Nil is written only where the method is
        // really unassigned and the ancestor has the property, so that reading clears the
        // inherited handler.
        if (!name.isEmpty()) {
            writePropName(AProp.Name);
            WriteIdent(name);
        } else if (ancestorProp && !method.Assigned()) {
            writePropName(AProp.Name);  // cleared where the ancestor has a handler
            WriteValue(vaNil);
        }
        return;
    }
    case TTypeKind::tkVariant:
        writePropName(AProp.Name);
        WriteVariant(AProp.GetValue(AInstance));
        return;
    case TTypeKind::tkClass:
    case TTypeKind::tkUnknown: return;
    }
}

void TWriter::DefineProperty(const QString& AName, const TReaderProc&, const TWriterProc& AWriteData,
                             bool AHasData)
{
    // The writer ignores the reading callback, as the reader ignores the writing one, so a class
    // describes both directions in one DefineProperties.
    if (AHasData && AWriteData) {
        writePropName(AName);
        AWriteData(*this);
    }
}

void TWriter::DefineBinaryProperty(const QString& AName, const TStreamProc&,
                                   const TStreamProc& AWriteData, bool AHasData)
{
    if (!AHasData || !AWriteData)
        return;
    // The data is collected in memory first because its length has to stand in front of it.
    TMemoryStream data;
    AWriteData(data);
    writePropName(AName);
    WriteBinary(data.Bytes());
}

// ======================================================================================
// TReader

TReader::~TReader() = default;

QString TReader::decorate(const QString& AMessage, int ALine, qint64 AOffset) const
{
    // A known line wins. The byte offset is used only when there is no line map, and otherwise the
    // message stays as it is.
    if (ALine > 0)
        return message(RtlMessage::LineInfo, AMessage, ALine);
    // A binary stream has no lines: its errors name the byte.
    if (FLineMap.empty() && AOffset >= 0)
        return message(RtlMessage::ByteInfo, AMessage, AOffset);
    return AMessage;
}

void TReader::readError(const QString& AMessage, qint64 AOffset)
{
    // Marks the error as already worded, so that failed passes it on unchanged instead of wrapping
    // it again.
    FReported = true;
    throw EReadError(decorate(AMessage, CurrentLine(), AOffset >= 0 ? AOffset : FStream.Position()));
}

void TReader::propertyError(const QString& AMessage, bool AValuePending)
{
    const QString dot = FErrorComponent.isEmpty() ? QString() : u"."_s;
    const QString text =
        decorate(message(RtlMessage::PropertyException, FErrorComponent, dot, FErrorPath, AMessage),
                 FErrorLine, FErrorOffset);
    bool handled = false;
    // The host may mark the error as handled, and reading then goes on with the next entry.
    // Without that it ends the read.
    if (OnError)
        OnError(*this, text, handled);
    if (!handled) {
        FReported = true;
        throw EReadError(text);
    }
    // When the value has not been read yet it must be stepped over, or its bytes would be taken
    // for the next property name. Callers pass false once they have consumed it.
    if (AValuePending)
        SkipValue();
}

int TReader::CurrentLine()
{
    if (FLineMap.empty())
        return 0;
    const qint64 position = FStream.Position();
    auto after = std::upper_bound(FLineMap.begin(), FLineMap.end(), position,
                                  [](qint64 p, const TLineMark& mark) { return p < mark.Offset; });
    return after == FLineMap.begin() ? FLineMap.front().Line : std::prev(after)->Line;
}

void TReader::readBytes(void* AData, qint64 ACount)
{
    FStream.ReadBuffer(AData, ACount);
}

qint64 TReader::readLength(qint64 AUnit)
{
    // Remembered so that the error names the place of the length itself.
    const qint64 at = FStream.Position();
    qint32 length;
    readBytes(&length, 4);
    // AUnit is the size of one element: a length of 1000 with a unit of 2 needs 2000 bytes still
    // to come. The product is formed in 64 bits and cannot overflow.
    length = qFromLittleEndian(length);
    // A length beyond the stream's end is a damaged stream, not a request to allocate.
    if (length < 0 || qint64(length) * AUnit > FStream.Size() - FStream.Position())
        readError(message(RtlMessage::ReadError), at);
    return length;
}

QString TReader::readAnsi(qint64 ALength)
{
    QByteArray bytes(ALength, Qt::Uninitialized);
    readBytes(bytes.data(), ALength);
    // Each byte becomes the character of the same number. WriteString puts only ASCII in this
    // form, but a stream may hold higher bytes too.
    return QString::fromLatin1(bytes);
}

void TReader::ReadSignature()
{
    char signature[4];
    // Compares the count that Read returns, so a stream shorter than four bytes gives the same
    // EInvalidImage as a wrong signature.
    if (FStream.Read(signature, 4) != 4 || std::memcmp(signature, FilerSignature, 4) != 0) {
        FReported = true;
        throw EInvalidImage(message(RtlMessage::InvalidImage));
    }
}

TValueType TReader::ReadValue()
{
    quint8 byte;
    readBytes(&byte, 1);
    // Checked before the cast, so the switches on the result see only known codes. The error
    // points one byte back, at the code itself.
    if (byte >= ValueTypeCount)
        readError(message(RtlMessage::InvalidImage), FStream.Position() - 1);
    return TValueType(byte);
}

TValueType TReader::NextValue()
{
    const TValueType value = ReadValue();
    // Steps back over the one byte just read, so the next ReadValue sees the same code.
    FStream.Seek(-1, soCurrent);
    return value;
}

bool TReader::atNameListEnd()
{
    quint8 next;
    // Reads a raw byte instead of calling NextValue, because a name length or a prefix such as
    // 0xF1 may stand here and need not be a valid type code.
    readBytes(&next, 1);
    FStream.Seek(-1, soCurrent);
    return next == 0;
}

void TReader::ReadListBegin()
{
    if (ReadValue() != vaList)
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position() - 1);
}

void TReader::ReadListEnd()
{
    if (ReadValue() != vaNull)
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position() - 1);
}

void TReader::ReadPrefix(int& AFlags, int& AChildPos)
{
    AFlags = 0;
    AChildPos = -1;
    quint8 byte;
    readBytes(&byte, 1);
    // A byte below 0xF0 is already the length of the class name, for instance 7, and is put back
    // for ReadStr. No flags and a position of -1 are the result.
    if ((byte & 0xF0) != 0xF0) {
        FStream.Seek(-1, soCurrent);
        return;
    }
    AFlags = byte & 0x0F;
    // The position follows only if its flag is set, as WritePrefix writes it.
    if (AFlags & ffChildPos)
        AChildPos = ReadInteger();
}

qint64 TReader::ReadInt64()
{
    // Takes any of the four widths and widens with the sign kept, so callers need not know which
    // one was written.
    switch (ReadValue()) {
    case vaInt8: return readLittleEndian<qint8>();
    case vaInt16: return readLittleEndian<qint16>();
    case vaInt32: return readLittleEndian<qint32>();
    case vaInt64: return readLittleEndian<qint64>();
    default:
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position() - 1);
    }
}

int TReader::ReadInteger()
{
    // The position before the type code, so that a number outside 32 bits is reported at its
    // start.
    const qint64 at = FStream.Position();
    const qint64 value = ReadInt64();
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        readError(message(RtlMessage::InvalidPropertyValue), at);
    return int(value);
}

bool TReader::ReadBoolean()
{
    const TValueType type = ReadValue();
    if (type != vaTrue && type != vaFalse)
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position() - 1);
    return type == vaTrue;
}

QString TReader::ReadStr()
{
    quint8 length;
    readBytes(&length, 1);
    // One length byte means at most 255 bytes, so no check against the rest of the stream is made
    // before allocating.
    QByteArray bytes(length, Qt::Uninitialized);
    readBytes(bytes.data(), length);
    return QString::fromUtf8(bytes);
}

QString TReader::ReadString()
{
    switch (ReadValue()) {
    case vaString: {
        quint8 length;
        readBytes(&length, 1);
        return readAnsi(length);
    }
    case vaLString: return readAnsi(readLength());
    case vaWString: {
        // The unit of 2 makes readLength check twice this number in bytes, since the length counts
        // UTF-16 units.
        const qint64 length = readLength(2);
        QString text(length, Qt::Uninitialized);
        for (qint64 i = 0; i < length; ++i) {
            quint16 unit;
            readBytes(&unit, 2);
            text[i] = QChar(qFromLittleEndian(unit));
        }
        return text;
    }
    case vaUTF8String: {
        const qint64 length = readLength();
        QByteArray bytes(length, Qt::Uninitialized);
        readBytes(bytes.data(), length);
        return QString::fromUtf8(bytes);
    }
    default:
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position() - 1);
    }
}

QString TReader::ReadIdent()
{
    // The one-byte forms come back as their usual spelling, so a caller gets a plain name
    // whichever way WriteIdent stored it.
    switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return u"False"_s;
    case vaTrue: return u"True"_s;
    case vaNil: return u"nil"_s;
    case vaNull: return u"Null"_s;
    default:
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position() - 1);
    }
}

long double TReader::ReadFloat()
{
    // Only peeks, so that the branches calling another Read method leave the type code for that
    // method to consume. Integers end in the default branch, and a type that is no number is
    // refused there by ReadInt64.
    switch (NextValue()) {
    case vaExtended: {
        ReadValue();
        // Zeroed because the copy below takes the whole long double, including the padding the
        // stream does not hold.
        unsigned char bytes[16] = {};
        readBytes(bytes, 10);
        long double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    case vaDouble:
        ReadValue();
        return std::bit_cast<double>(readLittleEndian<quint64>());
    case vaSingle: return ReadSingle();
    // A stored 15000 gives 1.5.
    case vaCurrency: return ReadCurrency().Scaled / 10000.0L;
    case vaDate: return ReadDate().Value;
    default: return ReadInt64();
    }
}

float TReader::ReadSingle()
{
    // ReadFloat sends vaSingle back to this method, and the two do not loop because that code
    // fails this test.
    if (NextValue() != vaSingle)
        return float(ReadFloat());
    ReadValue();
    return std::bit_cast<float>(readLittleEndian<quint32>());
}

double TReader::ReadDouble()
{
    return double(ReadFloat());
}

Currency TReader::ReadCurrency()
{
    if (NextValue() != vaCurrency) {
        const qint64 at = FStream.Position();
        // Other numbers are scaled and rounded to four decimals: 1.23456 becomes 12345.6 and then
        // 12346.
        const long double value = std::round(ReadFloat() * 10000.0L);
        // Written as a negated comparison so that a NaN, which compares false, is refused too. The
        // bound lies just under the largest qint64, which keeps the cast below within range.
        if (!(std::fabs(value) < 9.2e18L))
            readError(message(RtlMessage::InvalidPropertyValue), at);
        return {qint64(value)};
    }
    ReadValue();
    return {readLittleEndian<qint64>()};
}

TDateTime TReader::ReadDate()
{
    // Any other number is taken as the date's value, so a date stored as an integer or float can
    // be read as well.
    if (NextValue() != vaDate)
        return {double(ReadFloat())};
    ReadValue();
    return {std::bit_cast<double>(readLittleEndian<quint64>())};
}

QByteArray TReader::ReadBinary()
{
    if (ReadValue() != vaBinary)
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position() - 1);
    // The length has been checked against the bytes left, so a damaged one cannot cause a huge
    // allocation.
    const qint64 length = readLength();
    QByteArray bytes(length, Qt::Uninitialized);
    readBytes(bytes.data(), length);
    return bytes;
}

QVariant TReader::ReadVariant()
{
    // The type code stays in the stream because each method called below reads it itself.
    const TValueType type = NextValue();
    switch (type) {
    case vaNil: ReadValue(); return {};
    case vaNull: ReadValue(); return QVariant::fromValue(nullptr);
    case vaFalse: case vaTrue: return ReadBoolean();
    // The result type follows the stored width, not the original type: a 64-bit 5 is written as
    // vaInt8 and comes back as an int.
    case vaInt8: case vaInt16: case vaInt32: return ReadInteger();
    case vaInt64: return qlonglong(ReadInt64());
    case vaExtended: case vaDouble: return double(ReadFloat());
    case vaSingle: return ReadSingle();
    case vaCurrency: return QVariant::fromValue(ReadCurrency());
    case vaDate: return QVariant::fromValue(ReadDate());
    case vaString: case vaLString: case vaWString: case vaUTF8String: return ReadString();
    case vaBinary: return ReadBinary();
    case vaList: {
        // Taken before the list is opened, so lists within lists are bounded on reading as they
        // are on writing.
        DepthGuard guard(FDepth, [this] { readError(message(RtlMessage::NestingTooDeep)); });
        ReadValue();
        QVariantList list;
        while (!EndOfList())
            list.append(ReadVariant());
        ReadListEnd();
        return list;
    }
    default:
        readError(message(RtlMessage::InvalidPropertyValue), FStream.Position());
    }
}

void TReader::SkipValue()
{
    // Lists and collections recurse, so skipping an unknown value obeys the same depth limit as
    // reading it.
    DepthGuard guard(FDepth, [this] { readError(message(RtlMessage::NestingTooDeep)); });
    const qint64 at = FStream.Position();
    // Skipped bytes are never read, so their presence must be checked before moving on.
    const auto skip = [this, at](qint64 ACount) {
        if (ACount > FStream.Size() - FStream.Position())
            readError(message(RtlMessage::ReadError), at);
        FStream.Seek(ACount, soCurrent);
    };
    switch (ReadValue()) {
    case vaNull: case vaFalse: case vaTrue: case vaNil: return;
    case vaList:
        while (!EndOfList())
            SkipValue();
        ReadListEnd();
        return;
    case vaInt8: skip(1); return;
    case vaInt16: skip(2); return;
    case vaInt32: case vaSingle: skip(4); return;
    case vaExtended: skip(10); return;
    case vaInt64: case vaDouble: case vaCurrency: case vaDate: skip(8); return;
    // Both have a one-byte length followed by that many bytes, so ReadStr steps over either; the
    // text is thrown away.
    case vaString: case vaIdent: ReadStr(); return;
    case vaBinary: case vaLString: case vaUTF8String: skip(readLength()); return;
    // The length counts units of two bytes, hence the doubling.
    case vaWString: skip(readLength(2) * 2); return;
    case vaSet:
        // The names are read up to the empty one that ends the set.
        while (!ReadStr().isEmpty()) {
        }
        return;
    case vaCollection:
        while (!EndOfList()) {
            // Follows the layout ReadCollection reads: an optional number, then a list of names
            // with values for each item. The two must stay alike, or skipping would lose its
            // place.
            if (isIntegerType(NextValue()))
                ReadInt64();
            ReadListBegin();
            while (!atNameListEnd()) {
                ReadStr();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        return;
    }
}

// ---- components ----

void TReader::setName(TComponent* AComponent, QString AName, qint64 AOffset)
{
    // AName is a copy, so the hook can change the name before it is applied.
    if (OnSetName)
        OnSetName(*this, AComponent, AName);
    // A name that is invalid or already taken raises inside SetName; it is turned into a read
    // error that carries the position.
    try {
        AComponent->SetName(AName);
    } catch (const Exception& e) {
        readError(e.Message(), AOffset);
    }
}

const TMetaClass* TReader::findComponentClass(const QString& AClassName, int ALine, qint64 AOffset,
                                              bool AMaySkip)
{
    // Registered classes come first, and the hook is asked only about a name not found there.
    const TMetaClass* found = GetClass(AClassName);
    if (!found && OnFindComponentClass)
        OnFindComponentClass(*this, AClassName, found);
    // A class that has no CreateComponent cannot be built from a stream and is treated like an
    // unknown one.
    if (!found || !found->CreateComponent) {
        const QString text =
            decorate(message(RtlMessage::ClassNotFound, AClassName), ALine, AOffset);
        bool handled = false;
        // The root is looked up with AMaySkip false, since there is nothing to go on with when it
        // is missing. For a child, a handled error returns null and the caller must step over the
        // record.
        if (AMaySkip && OnError)
            OnError(*this, text, handled);
        if (handled)
            return nullptr;
        FReported = true;
        throw EClassNotFound(text);
    }
    return found;
}

void TReader::skipComponent(bool AHeaderRead)
{
    DepthGuard guard(FDepth, [this] { readError(message(RtlMessage::NestingTooDeep)); });
    // ReadComponent has already consumed the header of the component it gives up. The children met
    // below have not been touched, so theirs is read here.
    if (!AHeaderRead) {
        int flags = 0;
        int childPos = -1;
        ReadPrefix(flags, childPos);
        ReadStr();
        ReadStr();
    }
    // Steps over the properties and then over the children, each up to its zero byte, which leaves
    // the stream at the next sibling.
    while (!atNameListEnd()) {
        ReadStr();
        SkipValue();
    }
    ReadListEnd();
    while (!atNameListEnd())
        skipComponent(false);
    ReadListEnd();
}

TComponent* TReader::ReadRootComponent(TComponent* ARoot)
{
    // Clears what an earlier read may have left, so one reader can be used again.
    FReported = false;
    FComponentCount = 0;
    FCreated.clear();
    FLoaded.clear();
    FFixups.clear();
    try {
        ReadSignature();
        const qint64 at = FStream.Position();
        int flags = 0;
        int childPos = -1;
        // The root's flags and position are read just to get past them.
        ReadPrefix(flags, childPos);
        const int line = CurrentLine();
        const QString className = ReadStr();
        const QString name = ReadStr();
        // Only a root created here goes into FCreated. One passed in by the caller survives a
        // failed read and merely loses its reading state.
        if (!ARoot) {
            ARoot = findComponentClass(className, line, at, false)->CreateComponent(nullptr);
            FCreated.emplace_back(ARoot);
        }
        FRoot = FLookupRoot = FOwner = ARoot;
        FParent = nullptr;
        ARoot->SetComponentState(TComponentStateFlag::csLoading | TComponentStateFlag::csReading);
        FLoaded.emplace_back(ARoot);
        FErrorComponent = name;
        setName(ARoot, name, at);
        // Reads the whole tree: ReadState leads to ReadData, which calls ReadComponent for each
        // child.
        ARoot->ReadState(*this);
        // The stream is the root's record, as the text form is the root's block.
        if (const qint64 end = FStream.Position(); end < FStream.Size())
            readError(message(RtlMessage::DataAfterEnd), end);
        // References are set before finishLoading, so that Loaded can rely on them.
        resolveFixups();
        finishLoading();
    } catch (const Exception& e) {
        failed(e);
    } catch (...) {
        // An exception outside the Exception family gets the same cleanup and passes on unchanged.
        abandon();
        throw;
    }
    // Forgets the components without destroying them; from here the caller is responsible for the
    // root.
    FCreated.clear();
    return ARoot;
}

void TReader::ReadComponents(TComponent* AOwner, TComponent* AParent,
                             const std::function<void(TComponent*)>& AProc)
{
    FReported = false;
    FComponentCount = 0;
    FCreated.clear();
    FLoaded.clear();
    FFixups.clear();
    FRoot = FLookupRoot = FOwner = AOwner;
    FParent = AParent;
    // Guarded pointers, so a component destroyed before the end, or one the host skipped, shows up
    // as null and is not handed to AProc.
    std::vector<QPointer<TComponent>> read;
    try {
        // Each record starts with the signature; a zero byte ends the list.
        while (!atNameListEnd()) {
            ReadSignature();
            read.emplace_back(ReadComponent(nullptr));
        }
        ReadListEnd();
        resolveFixups();
        finishLoading();
    } catch (const Exception& e) {
        failed(e);
    } catch (...) {
        abandon();
        throw;
    }
    FCreated.clear();
    // Runs outside the try block and after loading, so AProc sees finished components and an
    // exception from it does not destroy them.
    if (AProc)
        for (const auto& component : read)
            if (component)
                AProc(component);
}

TComponent* TReader::ReadComponent(TComponent* AComponent)
{
    DepthGuard guard(FDepth, [this] { readError(message(RtlMessage::NestingTooDeep)); });
    const qint64 at = FStream.Position();
    // A limit of 0 or less turns the check off. With a limit of 1000 the 1001st child raises
    // before it is created; the root that ReadRootComponent reads is not counted.
    if (MaxComponents > 0 && ++FComponentCount > MaxComponents)
        readError(message(RtlMessage::TooManyComponents, MaxComponents), at);
    int flags = 0;
    int childPos = -1;
    ReadPrefix(flags, childPos);
    const int line = CurrentLine();
    const QString className = ReadStr();
    const QString name = ReadStr();
    TComponent* result = AComponent;
    // An inherited component is looked up by name in its owner instead of being created. As it is
    // not put into FCreated, a failed read does not destroy it.
    if (!result && (flags & ffInherited) && FOwner) {
        // Already made by the ancestor: the stream only adds to it.
        result = FOwner->FindComponent(name);
        if (!result)
            readError(message(RtlMessage::AncestorNotFound, name), at);
    }
    if (!result) {
        const TMetaClass* metaClass = findComponentClass(className, line, at, true);
        if (!metaClass) {
            // The host chose to go on without this component: its record and children go.
            skipComponent(true);
            return nullptr;
        }
        // The hook may build the instance itself; otherwise the class creates it for the current
        // owner.
        if (OnCreateComponent)
            OnCreateComponent(*this, metaClass, result);
        if (!result)
            result = metaClass->CreateComponent(FOwner);
        // Recorded at once, so that an error in anything that follows still destroys it.
        FCreated.emplace_back(result);
    }
    result->SetComponentState(TComponentStateFlag::csLoading | TComponentStateFlag::csReading);
    // Must be set before ReadState, because ReadData tests it to decide who owns the children.
    if (flags & ffInline)
        result->SetInline(true);
    FErrorComponent = name;
    FErrorLine = line;
    FErrorOffset = at;
    setName(result, name, at);
    if (FParent)
        result->SetParentComponent(FParent);
    // The order is set after the parent, since the position counts among that parent's children.
    if ((flags & ffChildPos) && FParent)
        FParent->SetChildOrder(result, childPos);
    // Entered before its children are read, so Loaded runs for a parent ahead of them.
    FLoaded.emplace_back(result);
    result->ReadState(*this);
    return result;
}

void TReader::ReadData(TComponent* AInstance)
{
    // Kept because reading the children overwrites FErrorComponent; it is put back at the end for
    // errors that come later.
    const QString componentName = AInstance->Name();
    FErrorComponent = componentName;
    while (!atNameListEnd())
        readProperty(AInstance);
    ReadListEnd();
    TComponent* const savedOwner = FOwner;
    TComponent* const savedParent = FParent;
    TComponent* const savedLookupRoot = FLookupRoot;
    TComponent* childOwner = AInstance->GetChildOwner();
    // Unless the instance names another owner, the root owns the component, however deep it is
    // nested. FRoot itself does not change inside a frame, so handler names are still looked up in
    // the outer root.
    FOwner = childOwner ? childOwner : FRoot;
    // An inline frame owns its components, and references inside it name them.
    if (AInstance != FRoot && AInstance->ComponentState().testFlag(TComponentStateFlag::csInline))
        FOwner = FLookupRoot = AInstance;
    // ReadComponent passes this to SetParentComponent for each child, which keeps the parent
    // separate from the owner.
    FParent = AInstance->GetChildParent();
    while (!atNameListEnd())
        ReadComponent(nullptr);
    ReadListEnd();
    FOwner = savedOwner;
    FParent = savedParent;
    FLookupRoot = savedLookupRoot;
    FErrorComponent = componentName;
}

void TReader::ReadCollection(TCollection* ACollection)
{
    DepthGuard guard(FDepth, [this] { readError(message(RtlMessage::NestingTooDeep)); });
    // Ends the update when the method is left by an exception too. It is created after BeginUpdate
    // so that the two calls always pair.
    struct UpdateBracket {
        TCollection* collection;
        ~UpdateBracket() { collection->EndUpdate(); }
    };
    ACollection->BeginUpdate();
    UpdateBracket bracket{ACollection};
    // The stream replaces the contents, matching the writer, which stores the items whole.
    ACollection->Clear();
    const QString savedPrefix = FPathPrefix;
    // Copied because readProperty overwrites FErrorPath with each property of an item.
    const QString collectionPath = FErrorPath;
    if (ReadValue() != vaCollection)
        readError(message(RtlMessage::InvalidPropertyValue));
    while (!EndOfList()) {
        if (isIntegerType(NextValue()))
            ReadInt64();  // the item's order value; items are read in stream order
        ReadListBegin();
        TCollectionItem* item = ACollection->Add();
        // For the third item of "Columns" the prefix is "Columns[2].", so an error reads
        // "Columns[2].Width". It serves messages only; lookup starts at the item itself.
        FPathPrefix = u"%1[%2]."_s.arg(collectionPath).arg(item->Index());
        while (!atNameListEnd())
            readProperty(item);
        ReadListEnd();
    }
    ReadListEnd();
    FPathPrefix = savedPrefix;
}

// ---- properties ----

void TReader::readProperty(TPersistent* AInstance)
{
    // The place is noted before the name is read, so errors point to the start of the entry.
    FErrorLine = CurrentLine();
    FErrorOffset = FStream.Position();
    const QString path = ReadStr();
    FErrorPath = FPathPrefix + path;
    const QStringList parts = path.split(u'.');
    QObject* target = AInstance;
    bool found = true;
    // Walks every part but the last: "Font.Size" steps into the object held by Font and leaves
    // Size to be looked up there. A component may be entered only if it is a sub-component, since
    // another one is merely referred to and its properties belong to its own record.
    for (qsizetype i = 0; i + 1 < parts.size() && found; ++i) {
        const TPropInfo* property = GetTypeData(target->metaObject()).FindProperty(parts[i]);
        QObject* object = property && property->Kind == TTypeKind::tkClass ? property->GetObject(target) : nullptr;
        auto* component = qobject_cast<TComponent*>(object);
        if (!qobject_cast<TPersistent*>(object) ||
            (component &&
             !component->ComponentStyle().testFlag(TComponentStyleFlag::csSubComponent)))
            found = false;
        else
            target = object;
    }
    if (found) {
        const TPropInfo* property = GetTypeData(target->metaObject()).FindProperty(parts.last());
        if (property && property->Kind != TTypeKind::tkUnknown) {
            try {
                readPropValue(target, *property);
            } catch (const EStreamError&) {
                throw;  // the stream itself is damaged: no way to go on
            } catch (const Exception& e) {
                // A setter refused the value (it was read already): report it as the property's.
                if (FReported)
                    throw;
                // An exception already worded by the reader is passed on above; only a setter's
                // own complaint is put in the property's terms here.
                propertyError(e.Message(), false);
            }
            return;
        }
        // The name is not published, so the object is asked to define its extra properties. Each
        // definition comes back to this reader's DefineProperty, which runs the callback whose
        // name equals FPropName.
        if (auto* persistent = qobject_cast<TPersistent*>(target)) {
            FPropName = parts.last();
            FPropHandled = false;
            persistent->DefineProperties(*this);
            FPropName.clear();
            if (FPropHandled)
                return;
        }
    }
    // Nothing has read the value, so it has to be skipped if the host handles the error.
    propertyError(message(RtlMessage::UnknownProperty, path), true);
}

qint64 TReader::readSet(const TPropInfo& AProp)
{
    if (ReadValue() != vaSet)
        readError(message(RtlMessage::InvalidPropertyValue));
    qint64 value = 0;
    QString unknown;
    // Reads on to the empty name even after an unknown one, which leaves the stream behind the
    // set. If the host handles the error, the members that were known are still applied.
    for (QString name = ReadStr(); !name.isEmpty(); name = ReadStr()) {
        if (const auto bit = AProp.EnumValue(name))
            value |= *bit;
        else if (unknown.isEmpty())
            unknown = name;
    }
    if (!unknown.isEmpty())
        propertyError(message(RtlMessage::InvalidPropertyValue), false);
    return value;
}

void TReader::readPropValue(QObject* AInstance, const TPropInfo& AProp)
{
    const QString invalid = message(RtlMessage::InvalidPropertyValue);
    // Object properties are let through because a read-only collection is filled in place rather
    // than assigned.
    if (!AProp.IsWritable() && AProp.Kind != TTypeKind::tkClass) {
        propertyError(message(RtlMessage::ReadOnlyProperty, AProp.Name), true);
        return;
    }
    // Only a look ahead: a branch that refuses the type leaves the value unread and passes true,
    // while one that refuses after reading passes false.
    const TValueType type = NextValue();
    switch (AProp.Kind) {
    case TTypeKind::tkInteger:
        if (isIntegerType(type)) {
            const qint64 value = ReadInt64();
            // Allows for both signed and unsigned 32-bit properties: from -2147483648 up to
            // 4294967295.
            if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<quint32>::max())
                propertyError(invalid, false);
            else
                AProp.SetOrd(AInstance, value);
        } else if (type == vaIdent && !AProp.IntegerType.isEmpty()) {
            qint64 value = 0;
            if (AProp.IdentToInt(ReadIdent(), value))
                AProp.SetOrd(AInstance, value);
            else
                propertyError(invalid, false);
        } else {
            propertyError(invalid, true);
        }
        return;
    case TTypeKind::tkEnumeration:
        // Booleans take only the true and false codes, and other enumerations only a name.
        if (AProp.IsBoolean && (type == vaTrue || type == vaFalse)) {
            AProp.SetOrd(AInstance, ReadBoolean() ? 1 : 0);
        } else if (!AProp.IsBoolean && type == vaIdent) {
            if (const auto value = AProp.EnumValue(ReadIdent()))
                AProp.SetOrd(AInstance, *value);
            else
                propertyError(invalid, false);
        } else {
            propertyError(invalid, true);
        }
        return;
    case TTypeKind::tkSet:
        if (type == vaSet)
            AProp.SetOrd(AInstance, readSet(AProp));
        else
            propertyError(invalid, true);
        return;
    case TTypeKind::tkInt64:
        if (isIntegerType(type))
            AProp.SetValue(AInstance, qlonglong(ReadInt64()));
        else
            propertyError(invalid, true);
        return;
    case TTypeKind::tkFloat:
        // Checked first, so the Read methods below meet only types they can convert.
        if (!isFloatType(type)) {
            propertyError(invalid, true);
            return;
        }
        switch (AProp.FloatType) {
        case TFloatType::ftSingle: AProp.SetValue(AInstance, ReadSingle()); return;
        case TFloatType::ftDouble: AProp.SetValue(AInstance, double(ReadFloat())); return;
        case TFloatType::ftCurr: AProp.SetValue(AInstance, QVariant::fromValue(ReadCurrency())); return;
        case TFloatType::ftDate: AProp.SetValue(AInstance, QVariant::fromValue(ReadDate())); return;
        }
        return;
    case TTypeKind::tkString:
        if (isStringType(type))
            AProp.SetValue(AInstance, ReadString());
        else
            propertyError(invalid, true);
        return;
    case TTypeKind::tkMethod: {
        // Nil clears the handler, the counterpart of what writeProperty stores for a cleared one.
        if (type == vaNil) {
            ReadValue();
            AProp.SetMethod(AInstance, {});
            return;
        }
        if (type != vaIdent) {
            propertyError(invalid, true);
            return;
        }
        const QString name = ReadIdent();
        // The name is looked up in the root's class. The hook runs even when it was found and may
        // replace the method or decide whether it counts as an error.
        TMethod method = FRoot ? FRoot->ClassTypeInfo().MethodAddress(name, FRoot) : TMethod();
        bool error = !method.Assigned();
        if (OnFindMethod)
            OnFindMethod(*this, name, method, error);
        if (error)
            propertyError(message(RtlMessage::MethodNotFound, name), false);
        else
            AProp.SetMethod(AInstance, method);
        return;
    }
    case TTypeKind::tkVariant:
        AProp.SetValue(AInstance, ReadVariant());
        return;
    case TTypeKind::tkClass: {
        QObject* object = AProp.GetObject(AInstance);
        // The collection must already exist in the instance, as none is created here. Its type
        // code is still unread and is consumed by ReadCollection.
        if (type == vaCollection && qobject_cast<TCollection*>(object)) {
            ReadCollection(static_cast<TCollection*>(object));
        } else if (type == vaNil && AProp.IsWritable()) {
            // Consumes the one-byte value before the reference is cleared.
            ReadValue();
            AProp.SetObject(AInstance, nullptr);
        } else if (type == vaIdent && AProp.IsWritable()
                   && AProp.ClassType->inherits(&TComponent::staticMetaObject)) {
            // Resolved once everything is read: the component may come later in the stream.
            FFixups.push_back({AInstance, &AProp, ReadIdent(), FErrorComponent, FErrorPath, FErrorLine,
                               FErrorOffset, FLookupRoot});
        } else {
            propertyError(invalid, true);
        }
        return;
    }
    case TTypeKind::tkUnknown: return;
    }
}

TComponent* TReader::findReference(const QString& AName, TComponent* ARoot) const
{
    if (!ARoot)
        return nullptr;
    // The word "Owner" refers to the root itself and is tested before any component name.
    if (AName.compare(u"Owner", Qt::CaseInsensitive) == 0)
        return ARoot;
    const QStringList parts = AName.split(u'.');
    if (parts.size() == 1) {
        // An owned component takes precedence over the root when both have the name.
        if (TComponent* found = ARoot->FindComponent(AName))
            return found;
        return !AName.isEmpty() && AName.compare(ARoot->Name(), Qt::CaseInsensitive) == 0 ? ARoot : nullptr;
    }
    // "Form1.Button1" on a root called Form1 is the same as plain "Button1".
    if (parts.size() == 2 && parts[0].compare(ARoot->Name(), Qt::CaseInsensitive) == 0)
        return ARoot->FindComponent(parts[1]);
    // A component of an inline frame on the root: Frame1.Button1.
    if (parts.size() == 2)
        if (TComponent* frame = ARoot->FindComponent(parts[0]);
            frame && frame->ComponentState().testFlag(TComponentStateFlag::csInline))
            return frame->FindComponent(parts[1]);
    // Names of more than two parts, or with an unknown first part, are left to
    // OnFindComponentInstance.
    return nullptr;
}

void TReader::resolveFixups()
{
    // Moved out first, so the loop does not depend on the member while hooks and setters run.
    std::vector<Fixup> fixups = std::move(FFixups);
    FFixups.clear();
    for (const Fixup& fixup : fixups) {
        // The object that held the property may have been destroyed since it was read.
        if (!fixup.Instance)
            continue;
        QString name = fixup.Name;
        if (OnReferenceName)
            OnReferenceName(*this, name);
        // Uses the lookup root in force when the reference was read, so a name inside a frame is
        // searched in that frame; the main root serves if that one is gone.
        TComponent* found = findReference(name, fixup.Root ? fixup.Root.data() : FRoot);
        if (!found && OnFindComponentInstance)
            OnFindComponentInstance(*this, name, found);
        // Brings back the place of the reference, so an error names the property and not the end
        // of the stream.
        FErrorComponent = fixup.Component;
        FErrorPath = fixup.Path;
        FErrorLine = fixup.Line;
        FErrorOffset = fixup.Offset;
        // The name was consumed long ago, so there is nothing to skip. A handled error leaves the
        // property as it was.
        if (!found)
            propertyError(message(RtlMessage::UnresolvedReference, name), false);
        else if (!found->metaObject()->inherits(fixup.Prop->ClassType))
            propertyError(message(RtlMessage::InvalidPropertyValue), false);
        else
            fixup.Prop->SetObject(fixup.Instance, found);
    }
}

void TReader::finishLoading()
{
    // Two passes: csReading is cleared everywhere before the first Loaded runs, so no component
    // sees another one still reading. The pointers are guarded because a Loaded may destroy other
    // components.
    std::vector<QPointer<TComponent>> loaded = std::move(FLoaded);
    FLoaded.clear();
    for (const auto& component : loaded)
        if (component)
            component->SetComponentState({}, TComponentStateFlag::csReading);
    for (const auto& component : loaded)
        if (component)
            component->Loaded();
}

void TReader::failed(const Exception& AError)
{
    // Both ways out of this method throw, so the code after a caller's try block runs only on
    // success. It must be called from within a catch block, because the bare throw below passes on
    // the exception being handled.
    abandon();
    if (FReported)
        throw;
    // A damaged stream (one that ends early, say): say where it happened.
    FReported = true;
    throw EReadError(decorate(AError.Message(), CurrentLine(), -1));
}

// FCreated does not own its entries; a component that went together with its owner reads as null
// and is not destroyed twice.
void TReader::abandon()
{
    // Nothing half-read stays behind: every component this read created goes again, newest
    // first; components read in place lose their reading state.
    for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
        if (*it)
            std::unique_ptr<TComponent>(it->data()).reset();
    for (const auto& component : FLoaded)
        if (component)
            component->SetComponentState({}, TComponentStateFlag::csLoading |
                                                 TComponentStateFlag::csReading);
    FCreated.clear();
    FLoaded.clear();
    FFixups.clear();
}

void TReader::DefineProperty(const QString& AName, const TReaderProc& AReadData, const TWriterProc&,
                             bool)
{
    // Called back from readProperty by way of the object's DefineProperties. The first definition
    // with the wanted name wins and later ones are ignored, so its value is read only once.
    if (!FPropHandled && AReadData && AName.compare(FPropName, Qt::CaseInsensitive) == 0) {
        FPropHandled = true;
        AReadData(*this);
    }
}

void TReader::DefineBinaryProperty(const QString& AName, const TStreamProc& AReadData,
                                   const TStreamProc&, bool)
{
    if (!FPropHandled && AReadData && AName.compare(FPropName, Qt::CaseInsensitive) == 0) {
        FPropHandled = true;
        // The block is read whole before the callback sees it, so a callback that reads too little
        // cannot leave the main stream out of step.
        TMemoryStream data(ReadBinary());
        AReadData(data);
    }
}

// ---- TStream's component helpers ----

void TStream::WriteComponent(TComponent* AInstance)
{
    TWriter writer(*this);
    writer.WriteRootComponent(AInstance);
}

TComponent* TStream::ReadComponent(TComponent* AInstance)
{
    TReader reader(*this);
    // With a null AInstance the root is created from the class name in the stream, and the caller
    // has to destroy it.
    return reader.ReadRootComponent(AInstance);
}

} // namespace qzv
