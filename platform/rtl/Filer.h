// TReader and TWriter: the binary component stream ("TPF0").
//
// Stream layout (all integers little-endian):
//   stream    = "TPF0" component
//   component = [prefix] short-string(class) short-string(name) property* 0 component* 0
//   prefix    = byte($F0 | flags) [integer child position when ffChildPos]
//   property  = short-string(name, "Font.Size" for a sub-object's property) value
//   value     = TValueType byte, then the payload the table below gives
// A short string is a length byte and that many UTF-8 bytes.
#pragma once

#include "Component.h"
#include "Fwd.h"
#include "Method.h"
#include "Stream.h"
#include "TypeInfo.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtEndian>

#include <functional>
#include <vector>

namespace qzv {

// grep ORDER VALUETYPE: the payload after each value type byte.
#define QZV_VALUE_TYPES(X)                                                                         \
    X(vaNull, 0)       /* nothing; ends a list */                                                  \
    X(vaList, 1)       /* values up to a vaNull */                                                 \
    X(vaInt8, 2)       /* 1 byte, signed */                                                        \
    X(vaInt16, 3)      /* 2 bytes */                                                               \
    X(vaInt32, 4)      /* 4 bytes */                                                               \
    X(vaExtended, 5)   /* 10 bytes, 80-bit floating point */                                       \
    X(vaString, 6)     /* length byte, 8-bit characters */                                         \
    X(vaIdent, 7)      /* length byte, UTF-8 */                                                    \
    X(vaFalse, 8)      /* nothing */                                                               \
    X(vaTrue, 9)       /* nothing */                                                               \
    X(vaBinary, 10)    /* 32-bit length, raw bytes */                                              \
    X(vaSet, 11)       /* short strings up to an empty one */                                      \
    X(vaLString, 12)   /* 32-bit length, 8-bit characters */                                       \
    X(vaNil, 13)       /* nothing */                                                               \
    X(vaCollection, 14) /* items: [integer order] vaList property* 0; then 0 */                    \
    X(vaSingle, 15)    /* 4 bytes */                                                               \
    X(vaCurrency, 16)  /* 8 bytes, integer scaled by 10000 */                                      \
    X(vaDate, 17)      /* 8 bytes, double days since 1899-12-30 */                                 \
    X(vaWString, 18)   /* 32-bit length in characters, UTF-16 */                                   \
    X(vaInt64, 19)     /* 8 bytes */                                                               \
    X(vaUTF8String, 20) /* 32-bit length, UTF-8 */                                                 \
    X(vaDouble, 21)    /* 8 bytes */

enum TValueType : quint8 {
#define QZV_VALUE_ENUM(Name, Code) Name = Code,
    QZV_VALUE_TYPES(QZV_VALUE_ENUM)
#undef QZV_VALUE_ENUM
};
inline constexpr int ValueTypeCount = 22;  // grep ORDER VALUETYPE
QString ValueTypeName(int AValueType);

enum TFilerFlag { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// The signature of a binary component stream.
inline constexpr char FilerSignature[4] = {'T', 'P', 'F', '0'};

// Reading and writing are nested this deep at most (components in components, lists in lists):
// deeper input is refused instead of exhausting the stack. Real forms nest a few dozen levels.
inline constexpr int MaxNesting = 256;

// One line mark: text line `Line` produced the binary bytes from `Offset` on.
struct TLineMark {
    qint64 Offset = 0;
    int Line = 0;
};
using TLineMap = std::vector<TLineMark>;

class TFiler {
public:
    using TReaderProc = std::function<void(TReader&)>;
    using TWriterProc = std::function<void(TWriter&)>;
    using TStreamProc = std::function<void(TStream&)>;

    explicit TFiler(TStream& AStream) : FStream(AStream) {}
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    virtual ~TFiler();

    // A value that is not a published property (TStrings' "Strings"): the reader calls
    // AReadData when the stream holds it, the writer calls AWriteData when AHasData.
    virtual void DefineProperty(const QString& AName, const TReaderProc& AReadData,
                                const TWriterProc& AWriteData, bool AHasData) = 0;
    virtual void DefineBinaryProperty(const QString& AName, const TStreamProc& AReadData,
                                      const TStreamProc& AWriteData, bool AHasData) = 0;

    TStream& Stream() { return FStream; }
    // While writing against an ancestor: the ancestor's counterpart of the object whose
    // properties are being written (DefineProperties compares with it), else null.
    TPersistent* Ancestor() const { return FAncestor; }
    TComponent* Root() const { return FRoot; }
    // The root also becomes the lookup root: references and method names are relative to it.
    void SetRoot(TComponent* ARoot) { FRoot = FLookupRoot = ARoot; }
    TComponent* LookupRoot() const { return FLookupRoot; }

protected:
    TStream& FStream;
    TComponent* FRoot = nullptr;
    TComponent* FLookupRoot = nullptr;
    TPersistent* FAncestor = nullptr;
};

class TWriter : public TFiler {
public:
    explicit TWriter(TStream& AStream) : TFiler(AStream) {}

    // Asked for the name of a method value that is not a published method of the root (a
    // designed module's handler id); an empty answer leaves the event out.
    std::function<void(TWriter& AWriter, const TMethod& AMethod, QString& AName)> OnFindMethodName;
    // Asked for the class name written for a component (a designed root's module name).
    std::function<void(TWriter& AWriter, TComponent* AComponent, QString& AClassName)> OnGetClassName;
    // Asked for the ancestor of each component below the root. AAncestor is preset to the root
    // ancestor's component of the same name and class, ARootAncestor to the root ancestor; an
    // inline component (a frame) gets its frame module's root as both.
    std::function<void(TWriter& AWriter, TComponent* AComponent, TComponent*& AAncestor,
                       TComponent*& ARootAncestor)> OnFindAncestor;

    void WriteRootComponent(TComponent* ARoot);
    // Writes ARoot as a descendant of AAncestor (an instance of a base form or frame, or null):
    // only properties whose values differ from the ancestor's are written, and components the
    // ancestor has too are marked inherited. Without an ancestor, the declared defaults decide.
    void WriteDescendent(TComponent* ARoot, TComponent* AAncestor);
    void WriteComponent(TComponent* AComponent);
    // A component's record: prefix, names, properties, children (TComponent::WriteState).
    void WriteData(TComponent* AInstance);
    void WriteProperties(TPersistent* AInstance);
    void WriteCollection(TCollection* ACollection);

    void WriteSignature();
    void WriteValue(TValueType AValue);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WritePrefix(int AFlags, int AChildPos);
    // Prefix, class name and name of a component record. A class name of 240 bytes or more
    // gets a prefix byte even without flags: its length byte would be taken for one.
    void WriteComponentHeader(int AFlags, int AChildPos, const QString& AClassName, const QString& AName);
    void WriteInteger(qint64 AValue);
    void WriteBoolean(bool AValue) { WriteValue(AValue ? vaTrue : vaFalse); }
    void WriteString(const QString& AValue);
    void WriteUTF8String(const QString& AValue);
    void WriteIdent(const QString& AIdent);
    void WriteFloat(long double AValue);
    void WriteSingle(float AValue);
    void WriteDouble(double AValue);
    void WriteCurrency(Currency AValue);
    void WriteDate(TDateTime AValue);
    void WriteVariant(const QVariant& AValue);
    void WriteBinary(const QByteArray& AValue);
    // A short string: length byte and UTF-8; raises EWriteError beyond 255 bytes.
    void WriteStr(const QString& AValue);

    void DefineProperty(const QString& AName, const TReaderProc& AReadData,
                        const TWriterProc& AWriteData, bool AHasData) override;
    void DefineBinaryProperty(const QString& AName, const TStreamProc& AReadData,
                              const TStreamProc& AWriteData, bool AHasData) override;

private:
    void writeChild(TComponent* AChild);
    void writeProperty(TPersistent* AInstance, const TPropInfo& AProp);
    // True when the ancestor holds the same value for AProp (the caller writes nothing then).
    bool sameAsAncestor(TPersistent* AInstance, const TPropInfo& AProp, QObject* AAncestor,
                        const TPropInfo& AAncestorProp);
    void writeSubObject(const TPropInfo& AProp, TPersistent* AObject, QObject* AAncestor);
    void writePropName(const QString& AName);
    void writeSet(const TPropInfo& AProp, qint64 AValue);
    QString referenceName(TComponent* AComponent) const;
    QString methodName(const TMethod& AMethod);
    void writeBytes(const void* AData, qint64 ACount) { FStream.WriteBuffer(AData, ACount); }
    template <class T> void writeLittleEndian(T AValue)
    {
        const T value = qToLittleEndian(AValue);
        writeBytes(&value, sizeof value);
    }

    QString FPropPath;  // "Font." while writing a sub-object's properties
    int FDepth = 0;
    TComponent* FRootAncestor = nullptr;  // where the ancestors of children are looked up
};

class TReader : public TFiler {
public:
    explicit TReader(TStream& AStream) : TFiler(AStream) {}
    ~TReader() override;

    // A property could not be read. With AHandled set, the reader skips the property and goes
    // on; otherwise the read fails with this message.
    std::function<void(TReader& AReader, const QString& AMessage, bool& AHandled)> OnError;
    // Resolves an event's method name. Preset to the root's published method (AError false)
    // or to nothing (AError true).
    std::function<void(TReader& AReader, const QString& AMethodName, TMethod& AMethod, bool& AError)> OnFindMethod;
    // Resolves a class name the registry does not know (AClass preset to null).
    std::function<void(TReader& AReader, const QString& AClassName, const TMetaClass*& AClass)> OnFindComponentClass;
    // May create the component itself (AComponent preset to null).
    std::function<void(TReader& AReader, const TMetaClass* AClass, TComponent*& AComponent)> OnCreateComponent;
    // May change the name a component is given.
    std::function<void(TReader& AReader, TComponent* AComponent, QString& AName)> OnSetName;
    // May change a referenced component's name before it is looked up.
    std::function<void(TReader& AReader, QString& AName)> OnReferenceName;
    // Resolves a reference to a component outside the stream.
    std::function<void(TReader& AReader, const QString& AName, TComponent*& AInstance)> OnFindComponentInstance;

    // A stream with more component records than this (0: any number) is refused before the one
    // too many is made: a caller that shows what it reads bounds its work by the stream's size.
    int MaxComponents = 0;

    // Text line marks from ObjectTextToBinary, so that errors name the text line.
    void SetLineMap(TLineMap AMap) { FLineMap = std::move(AMap); }

    // Reads a whole stream ("TPF0" first; bytes after the root's record are an error). With ARoot, into that component (its name and
    // properties come from the stream); without, a new component of the stream's class is
    // created and returned (owned by the caller). On failure every component the read created
    // is destroyed again and the exception propagates.
    TComponent* ReadRootComponent(TComponent* ARoot);
    // Reads "TPF0" component records up to a zero byte, owned by AOwner and parented by
    // AParent (the clipboard form); AProc is called for each top-level component read.
    void ReadComponents(TComponent* AOwner, TComponent* AParent,
                        const std::function<void(TComponent*)>& AProc);
    // One component record, created and owned as its parent in the stream says. Null when its
    // class is unknown and OnError handled that: the record is skipped.
    TComponent* ReadComponent(TComponent* AComponent);
    // Properties and children of a component (TComponent::ReadState).
    void ReadData(TComponent* AInstance);
    void ReadCollection(TCollection* ACollection);

    void ReadSignature();
    TValueType ReadValue();
    TValueType NextValue();
    bool EndOfList() { return NextValue() == vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    void ReadPrefix(int& AFlags, int& AChildPos);
    qint64 ReadInt64();
    int ReadInteger();
    bool ReadBoolean();
    QString ReadString();
    QString ReadIdent();
    long double ReadFloat();
    float ReadSingle();
    double ReadDouble();
    Currency ReadCurrency();
    TDateTime ReadDate();
    QVariant ReadVariant();
    QByteArray ReadBinary();
    QString ReadStr();
    void SkipValue();

    void DefineProperty(const QString& AName, const TReaderProc& AReadData,
                        const TWriterProc& AWriteData, bool AHasData) override;
    void DefineBinaryProperty(const QString& AName, const TStreamProc& AReadData,
                              const TStreamProc& AWriteData, bool AHasData) override;

    // The text line of the current position, 0 without a line map.
    int CurrentLine();
    TComponent* Owner() const { return FOwner; }
    TComponent* Parent() const { return FParent; }

private:
    struct Fixup {
        QPointer<QObject> Instance;
        const TPropInfo* Prop;
        QString Name;
        QString Component;  // for the error message
        QString Path;
        int Line;
        qint64 Offset;
        QPointer<TComponent> Root;  // names are looked up here (an inline frame or the root)
    };

    // Lists of properties and of components hold names (and prefixes), not values: only their
    // zero end byte is tested, so that a name of 22 characters or more is not taken for a value.
    bool atNameListEnd();
    void readProperty(TPersistent* AInstance);
    void readPropValue(QObject* AInstance, const TPropInfo& AProp);
    qint64 readSet(const TPropInfo& AProp);
    // Reports through OnError; when handled, skips the value if it is still unread.
    void propertyError(const QString& AMessage, bool AValuePending);
    // AOffset: where the bad item starts; -1 for the current position.
    [[noreturn]] void readError(const QString& AMessage, qint64 AOffset = -1);
    // " on line N" with a line map (text converted), else " at byte N" when AOffset is known.
    QString decorate(const QString& AMessage, int ALine, qint64 AOffset) const;
    void setName(TComponent* AComponent, QString AName, qint64 AOffset);
    // An unknown class raises EClassNotFound; with AMaySkip, OnError may handle it instead and
    // the answer is null.
    const TMetaClass* findComponentClass(const QString& AClassName, int ALine, qint64 AOffset, bool AMaySkip);
    // Skips a component record, its header already read when AHeaderRead.
    void skipComponent(bool AHeaderRead);
    TComponent* findReference(const QString& AName, TComponent* ARoot) const;
    void resolveFixups();
    void finishLoading();
    void abandon();
    [[noreturn]] void failed(const Exception& AError);
    void readBytes(void* AData, qint64 ACount);
    template <class T> T readLittleEndian()
    {
        T value;
        readBytes(&value, sizeof value);
        return qFromLittleEndian(value);
    }
    // A 32-bit length of items of AUnit bytes, refused when they would pass the stream's end.
    qint64 readLength(qint64 AUnit = 1);
    QString readAnsi(qint64 ALength);

    TComponent* FOwner = nullptr;
    TComponent* FParent = nullptr;
    QString FPropName;        // the property being read, for DefineProperty
    bool FPropHandled = false;
    bool FReported = false;   // the exception in flight already names line and property
    QString FErrorComponent;  // the component, property and line errors name
    QString FErrorPath;
    QString FPathPrefix;      // "Columns[2]." inside a collection item
    int FErrorLine = 0;
    qint64 FErrorOffset = -1;
    int FDepth = 0;
    int FComponentCount = 0;  // records read, against MaxComponents
    TLineMap FLineMap;
    std::vector<Fixup> FFixups;
    std::vector<QPointer<TComponent>> FLoaded;   // in reading order, for Loaded
    std::vector<QPointer<TComponent>> FCreated;  // destroyed again when the read fails
};

} // namespace qzv
