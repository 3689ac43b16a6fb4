// The designed module's streams: form files in text and binary form (behind the resource
// header), the clipboard stream, and the reader and writer hooks that map handler ids to names.
#include "QZVDsgModule.h"

#include "QZVDsgConsts.h"

#include <platform/rtl/Filer.h>
#include <platform/rtl/RtlConsts.h>
#include <platform/rtl/Stream.h>

#include <QSaveFile>
#include <QtEndian>

#include <memory>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {
TQZVModuleStateFlag phaseFlag(bool AReading)
{
    return AReading ? TQZVModuleStateFlag::msReading : TQZVModuleStateFlag::msWriting;
}
} // namespace

// Nested reads and writes (a stream read inside another read) change the module's state bits
// only at the outermost level; the destructor ends the level on every exit path.
class ModuleLevel {
public:
    ModuleLevel(TQZVModule& AModule, bool AReading) : FModule(AModule), FReading(AReading)
    {
        int& level = AReading ? FModule.FReadLevel : FModule.FWriteLevel;
        if (level++ == 0)
            FModule.FState |= phaseFlag(AReading);
        if (AReading) {
            FSavedOwner = FModule.FReadingEventOwner;
            FModule.FReadingEventOwner = FModule.FRoot;
        }
    }
    ~ModuleLevel()
    {
        int& level = FReading ? FModule.FReadLevel : FModule.FWriteLevel;
        if (FReading)
            FModule.FReadingEventOwner = FSavedOwner;
        if (--level == 0)
            FModule.FState.setFlag(phaseFlag(FReading), false);
    }
    ModuleLevel(const ModuleLevel&) = delete;
    ModuleLevel& operator=(const ModuleLevel&) = delete;

private:
    TQZVModule& FModule;
    bool FReading;
    TComponent* FSavedOwner = nullptr;
};

namespace {

// Resource header of a binary form file: type 10 is raw data; $1030 are the memory flags
// (movable, pure, discardable) every form resource carries.
constexpr quint16 RawDataType = 10;
constexpr quint16 ResourceFlags = 0x1030;
constexpr int MaxResourceName = 64;  // bytes of the upper-cased class name the short header keeps

template <class T> void writeLE(TStream& AStream, T AValue)
{
    const T value = qToLittleEndian(AValue);
    AStream.WriteBuffer(&value, sizeof value);
}

template <class T> T readLE(TStream& AStream)
{
    T value;
    AStream.ReadBuffer(&value, sizeof value);
    return qFromLittleEndian(value);
}

[[noreturn]] void invalidImage()
{
    throw EInvalidImage(message(RtlMessage::InvalidImage));
}

bool isAscii(const QString& AText)
{
    for (QChar c : AText)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// Writes the header and returns the position of its size field, filled in after the stream.
qint64 writeResourceHeader(TStream& AStream, const QString& AClassName)
{
    const QString name = AClassName.toUpper();
    if (isAscii(name)) {
        writeLE<quint8>(AStream, 0xFF);
        writeLE<quint16>(AStream, RawDataType);
        AStream.WriteBuffer(name.toLatin1().left(MaxResourceName));
        writeLE<quint8>(AStream, 0);
        writeLE<quint16>(AStream, ResourceFlags);
        const qint64 sizeAt = AStream.Position();
        writeLE<quint32>(AStream, 0);
        return sizeAt;
    }
    // The 32-bit form: an empty entry, then one of type 10 named in UTF-16, padded to 4 bytes.
    const quint32 empty[8] = {0, qToLittleEndian<quint32>(32), qToLittleEndian<quint32>(0xFFFF),
                              qToLittleEndian<quint32>(0xFFFF), 0, 0, 0, 0};
    AStream.WriteBuffer(empty, sizeof empty);
    QByteArray entryName;
    for (QChar c : name) {
        const quint16 unit = qToLittleEndian<quint16>(c.unicode());
        entryName.append(reinterpret_cast<const char*>(&unit), 2);
    }
    entryName.append(2, '\0');
    while (entryName.size() % 4 != 0)
        entryName.append('\0');
    const quint32 headerSize = 8 + 4 + quint32(entryName.size()) + 16;
    const qint64 sizeAt = AStream.Position();
    writeLE<quint32>(AStream, 0);
    writeLE<quint32>(AStream, headerSize);
    writeLE<quint16>(AStream, 0xFFFF);
    writeLE<quint16>(AStream, RawDataType);
    AStream.WriteBuffer(entryName);
    writeLE<quint32>(AStream, 0);              // data version
    writeLE<quint16>(AStream, ResourceFlags);
    writeLE<quint16>(AStream, 0);              // language
    writeLE<quint32>(AStream, 0);              // version
    writeLE<quint32>(AStream, 0);              // characteristics
    return sizeAt;
}

} // namespace

// A bare component stream ("TPF0" first, as the conversions and the clipboard write it) has no
// header and is read as it stands.
void SkipFormResourceHeader(TStream& AStream)
{
    const qint64 start = AStream.Position();
    char head[4] = {};
    if (AStream.Read(head, 4) == 4 && std::equal(head, head + 4, FilerSignature)) {
        AStream.SetPosition(start);
        return;
    }
    AStream.SetPosition(start);
    try {
        const quint8 first = readLE<quint8>(AStream);
        if (first == 0xFF) {
            if (readLE<quint16>(AStream) != RawDataType)
                invalidImage();
            for (int i = 0; readLE<quint8>(AStream) != 0; ++i)
                if (i > 255)
                    invalidImage();
            readLE<quint16>(AStream);
            readLE<quint32>(AStream);
            return;
        }
        // The 32-bit form starts with an empty entry: no data, a 32-byte header.
        AStream.SetPosition(start);
        if (readLE<quint32>(AStream) != 0 || readLE<quint32>(AStream) != 32)
            invalidImage();
        AStream.SetPosition(start + 32);
        readLE<quint32>(AStream);
        const quint32 headerSize = readLE<quint32>(AStream);
        if (headerSize < 8 || headerSize > 4096)
            invalidImage();
        AStream.SetPosition(start + 32 + headerSize);
    } catch (const EStreamError&) {
        // A stream that ends inside the header is not a form file at all.
        invalidImage();
    }
}

// ======================================================================================
// Inline frames

QString TQZVModule::GetFrameModuleName(TComponent* AFrame) const
{
    for (const FrameMapItem& item : FFramesMap)
        if (item.Frame == AFrame)
            return item.ModuleName;
    return AFrame ? AFrame->ClassName() : QString();
}

void TQZVModule::SetFrameModuleName(TComponent* AFrame, const QString& AName)
{
    if (AName.isEmpty())
        throw EQZVModule(QString::fromUtf16(dsg_msg::EmptyFrameModuleName));
    std::erase_if(FFramesMap, [AFrame](const FrameMapItem& AItem) { return !AItem.Frame || AItem.Frame == AFrame; });
    FFramesMap.push_back({AFrame, AName});
}

TQZVModuleFrameContext TQZVModule::queryFrame(TQZVModuleFrameQueryKind AKind, const QString& AName,
                                              TComponent* AOwner)
{
    TQZVModuleFrameContext context;
    context.FOwnedModule = this;
    context.FQueryKind = AKind;
    context.FFrameModuleName = AName;
    context.FFrameOwner = AOwner;
    if (OnQueryFrameData)
        OnQueryFrameData(this, AName, AKind, context);
    return context;
}

TComponent* TQZVModule::InsertFrame(const QString& AFrameModuleName)
{
    checkRoot();
    if (AFrameModuleName.isEmpty())
        throw EQZVModule(QString::fromUtf16(dsg_msg::EmptyFrameModuleName));
    TComponent* frame = queryFrame(fqkLoadBase, AFrameModuleName, FRoot).FResultFrame;
    if (!frame)
        throw EQZVModule(QString::fromUtf16(dsg_msg::FrameModuleNotFound).arg(AFrameModuleName));
    frame->SetInline(true);
    SetFrameModuleName(frame, AFrameModuleName);
    return frame;
}

QString TQZVModule::fileMessage(const QString& AMessage) const
{
    return FLoadingFileName.isEmpty() ? AMessage
                                      : QString::fromUtf16(dsg_msg::FileError).arg(FLoadingFileName, AMessage);
}

// ======================================================================================
// Reader and writer hooks

void TQZVModule::installReaderHooks(TReader& AReader, bool ACreateHandlers)
{
    AReader.MaxComponents = FMaxLoadComponents;
    // A name the root's class publishes stays that method; any other names a handler of the
    // reading owner. The checking pass of a load only needs some id, not a table entry.
    AReader.OnFindMethod = [this, ACreateHandlers](TReader&, const QString& AName, TMethod& AMethod,
                                                   bool& AError) {
        if (!AError)
            return;
        if (!IsValidIdent(AName))
            return;
        AMethod = TMethod::FromHandlerId(ACreateHandlers ? handlerFor(FReadingEventOwner, AName) : 1);
        AError = false;
    };
    AReader.OnFindComponentInstance = [this](TReader&, const QString& AName, TComponent*& AInstance) {
        if (OnGetLoadingCompRef)
            OnGetLoadingCompRef(this, AName, AInstance);
    };
    AReader.OnError = [this](TReader&, const QString& AMessage, bool& AHandled) {
        if (OnLoadError)
            OnLoadError(this, fileMessage(AMessage), AHandled);
    };
    if (!OnQueryFrameData)
        return;
    // A class nobody registered may name a frame module: the host makes that frame from its
    // module, and the stream then holds only what differs from it.
    static const TMetaClass frameMarker{&TComponent::staticMetaObject,
                                        [](TComponent*) -> TComponent* { return nullptr; }};
    AReader.OnFindComponentClass = [this](TReader&, const QString& AClassName, const TMetaClass*& AClass) {
        FCreateCompClassName = AClassName;
        AClass = &frameMarker;
    };
    AReader.OnCreateComponent = [this, ACreateHandlers](TReader& ASender, const TMetaClass* AClass,
                                                        TComponent*& AComponent) {
        if (AClass != &frameMarker)
            return;
        const QString name = std::exchange(FCreateCompClassName, QString());
        AComponent = queryFrame(fqkLoadBase, name, ASender.Owner()).FResultFrame;
        if (!AComponent)
            throw EClassNotFound(message(RtlMessage::ClassNotFound, name));
        AComponent->SetInline(true);
        if (ACreateHandlers)
            SetFrameModuleName(AComponent, name);
    };
}

void TQZVModule::installWriterHooks(TWriter& AWriter)
{
    AWriter.OnFindMethodName = [this](TWriter&, const TMethod& AMethod, QString& AName) {
        if (!AName.isEmpty() || !AMethod.IsHandlerId())
            return;
        if (const TEventHandler* handler = findHandler(AMethod.HandlerId()))
            AName = handler->Name;
    };
    AWriter.OnGetClassName = [this](TWriter&, TComponent* AComponent, QString& AClassName) {
        if (AComponent == FRoot && !FModuleName.isEmpty())
            AClassName = FModuleName;
        else if (AComponent != FRoot &&
                 AComponent->ComponentState().testFlag(TComponentStateFlag::csInline))
            AClassName = GetFrameModuleName(AComponent);
    };
    // An inline frame is written against its module's root; without a module, against nothing
    // (its values are compared with the declared defaults).
    AWriter.OnFindAncestor = [this](TWriter&, TComponent* AComponent, TComponent*& AAncestor,
                                    TComponent*& ARootAncestor) {
        if (AComponent == FRoot ||
            !AComponent->ComponentState().testFlag(TComponentStateFlag::csInline))
            return;
        const QString name = GetFrameModuleName(AComponent);
        const TQZVModule* module = queryFrame(fqkGetModule, name, AComponent->Owner()).FResultFrameModule;
        TComponent* base = module ? module->Root() : nullptr;
        if (base && !AComponent->metaObject()->inherits(base->metaObject()))
            throw EQZVModule(QString::fromUtf16(dsg_msg::FrameNotInherited).arg(AComponent->Name(), name));
        AAncestor = ARootAncestor = base;
    };
}

// ======================================================================================
// Saving

void TQZVModule::writeBinary(TStream& AStream)
{
    ModuleLevel level(*this, false);
    TWriter writer(AStream);
    installWriterHooks(writer);
    writer.WriteDescendent(FRoot, nullptr);
}

void TQZVModule::SaveToStream(TStream& AStream, TStreamOriginalFormat AFormat)
{
    checkRoot();
    if (AFormat == sofBinary) {
        const qint64 sizeAt = writeResourceHeader(AStream, FRoot->ClassName());
        const qint64 start = AStream.Position();
        writeBinary(AStream);
        const qint64 end = AStream.Position();
        AStream.SetPosition(sizeAt);
        writeLE<quint32>(AStream, quint32(end - start));
        AStream.SetPosition(end);
        return;
    }
    // Text, UTF-8 text included: the text writer adds the byte order mark when a name needs it.
    TMemoryStream binary;
    writeBinary(binary);
    binary.SetPosition(0);
    ObjectBinaryToText(binary, AStream);
}

void TQZVModule::SaveToFile(const QString& AFileName, TStreamOriginalFormat AFormat)
{
    // Written in memory, then to a temporary file renamed into place: a failing save never
    // leaves a truncated form file behind.
    TMemoryStream data;
    SaveToStream(data, AFormat);
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data.Bytes()) != data.Size() || !file.commit())
        throw EFCreateError(message(RtlMessage::FCreateError, AFileName, file.errorString()));
}

// ======================================================================================
// Loading

void TQZVModule::readRoot(TMemoryStream& ABinary, TLineMap ALineMap)
{
    const qint64 start = ABinary.Position();
    // First a checking read into a scratch instance of the root's class: an unknown class or
    // property, or a damaged stream, fails there and leaves the designed root as it was.
    // Errors the host handled there are handled again, silently, in the real read.
    bool checked = false;
    if (const TMetaClass* rootClass = GetClassOf(FRoot->metaObject()); rootClass && rootClass->CreateComponent) {
        std::unique_ptr<TComponent> scratch(rootClass->CreateComponent(nullptr));
        TReader reader(ABinary);
        reader.SetLineMap(ALineMap);
        installReaderHooks(reader, false);
        reader.ReadRootComponent(scratch.get());
        checked = true;
        ABinary.SetPosition(start);
    }
    FRoot->DestroyComponents();
    clearEventHandlers(true);
    ModuleLevel level(*this, true);
    TReader reader(ABinary);
    reader.SetLineMap(std::move(ALineMap));
    installReaderHooks(reader, true);
    if (checked)
        reader.OnError = [](TReader&, const QString&, bool& AHandled) { AHandled = true; };
    try {
        reader.ReadRootComponent(FRoot);
    } catch (...) {
        // The reader took back the components it made; the handlers they named go too.
        FRoot->DestroyComponents();
        clearEventHandlers(true);
        throw;
    }
}

void TQZVModule::LoadFromStream(TStream& AStream)
{
    checkRoot();
    TMemoryStream binary;
    TLineMap lineMap;
    const TStreamOriginalFormat format = TestStreamFormat(AStream);
    if (format == sofText || format == sofUTF8Text) {
        ObjectTextToBinary(AStream, binary, &lineMap);
        binary.SetPosition(0);
    } else {
        // The header is copied too, so that the reader's errors name the byte of the stream.
        const qint64 origin = AStream.Position();
        SkipFormResourceHeader(AStream);
        const qint64 header = AStream.Position() - origin;
        AStream.SetPosition(origin);
        binary.CopyFrom(AStream, AStream.Size() - origin);
        binary.SetPosition(header);
    }
    readRoot(binary, std::move(lineMap));
    DoRootReloaded();
}

void TQZVModule::LoadFromFile(const QString& AFileName)
{
    struct FileNameGuard {
        QString& Name;
        ~FileNameGuard() { Name.clear(); }
    } guard{FLoadingFileName};
    FLoadingFileName = AFileName;
    try {
        TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
        LoadFromStream(file);
    } catch (const EFileStreamError&) {
        throw;  // already names the file
    } catch (const Exception& e) {
        // Same class, message naming the file (messages from the reader give line and property).
        std::exception_ptr error = e.clone();
        if (Exception* object = exceptionObject(error); object && !object->Message().startsWith(AFileName + u':'))
            object->SetMessage(fileMessage(e.Message()));
        std::rethrow_exception(error);
    }
}

// ======================================================================================
// Clipboard

void TQZVModule::ClipboardSave(TStream& AStream, const QList<TComponent*>& AComponents)
{
    checkRoot();
    ModuleLevel level(*this, false);
    TWriter writer(AStream);
    writer.SetRoot(FRoot);
    installWriterHooks(writer);
    for (TComponent* component : AComponents) {
        writer.WriteSignature();
        writer.WriteComponent(component);
    }
    writer.WriteListEnd();
}

void TQZVModule::ClipboardLoad(TStream& AStream, TComponent* AParent,
                               const std::function<void(TComponent*)>& AProc)
{
    checkRoot();
    TNameReplaces replaces;
    struct ReplacesGuard {
        TNameReplaces*& Slot;
        ~ReplacesGuard() { Slot = nullptr; }
    } guard{FReaderNameReplaces};
    FReaderNameReplaces = &replaces;
    ModuleLevel level(*this, true);
    TReader reader(AStream);
    installReaderHooks(reader, true);
    reader.OnSetName = [this](TReader&, TComponent* AComponent, QString& AName) {
        if (!FReaderNameReplaces || AName.isEmpty() || IsUniqueCompName(AName))
            return;
        const QString newName = GetUniqueCompName(AComponent->ClassName());
        FReaderNameReplaces->Add(AName, newName);
        AName = newName;
    };
    reader.OnReferenceName = [this](TReader&, QString& AName) {
        if (!FReaderNameReplaces)
            return;
        if (const int i = FReaderNameReplaces->IndexOf(AName); i >= 0)
            AName = FReaderNameReplaces->DestName(i);
    };
    reader.ReadComponents(FRoot, AParent, AProc);
}

} // namespace qzv
