// TQZVModule: one designed form — its root, component names, the event-handler table and the
// form file (text or binary, with the resource header), the clipboard stream and the
// system-wide component change broadcast.
//
// Event properties of designed components do not point at code: they hold a handler id (code
// part 1..65535, data part null) that indexes this module's handler table, where each handler
// is an owner component and a method name living in the script source. Everything that needs
// the source is asked of the module's owner through the On… hooks.
#pragma once

#include "Fwd.h"

#include <platform/base/Exception.h>
#include <platform/rtl/Component.h>
#include <platform/rtl/Fwd.h>
#include <platform/rtl/ObjectText.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVModule, Exception)

enum class TQZVModuleStateFlag { msReading = 0x1, msWriting = 0x2, msEvtHdrRenaming = 0x4 };
Q_DECLARE_FLAGS(TQZVModuleState, TQZVModuleStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVModuleState)

// One distinct handler. Owner is the component whose script holds the method (the root in the
// application); Id is what event properties store.
struct TEventHandler {
    TComponent* Owner = nullptr;
    QString Name;
    quint16 Id = 0;
    bool MarkFlag = false;
};

// An event property's value as callers see it; an empty Name means "no handler".
struct TQZVEventValue {
    TComponent* Owner = nullptr;
    QString Name;
};

// Old-name → new-name pairs recorded while pasting.
class TNameReplaces {
public:
    void Add(const QString& ASourceName, const QString& ADestName);
    int IndexOf(const QString& ASourceName) const;  // case-insensitive; -1 when absent
    QString DestName(int AI) const { return FDestNames.at(AI); }
    void Clear();

private:
    QStringList FSourceNames;
    QStringList FDestNames;
};

class IQZVModuleNotifier {
public:
    virtual ~IQZVModuleNotifier();
    virtual void RootChange(TQZVModule* AModule) = 0;
    virtual void RootReloaded(TQZVModule* AModule) = 0;
};

// What OnQueryFrameData is asked: the module of a frame (its root is the ancestor an inline
// frame is written against), or a new frame made from its module (its base), owned by
// FFrameOwner. A frame is any component in the inline state; it owns its components.
enum TQZVModuleFrameQueryKind { fqkGetModule, fqkLoadBase };

struct TQZVModuleFrameContext {
    TQZVModule* FOwnedModule = nullptr;
    TQZVModuleFrameQueryKind FQueryKind = fqkGetModule;
    QString FFrameModuleName;
    TComponent* FFrameOwner = nullptr;
    // Answers.
    bool FHandled = false;
    TQZVModule* FResultFrameModule = nullptr;
    TComponent* FResultFrame = nullptr;
};

// Components of a broadcast change; callers pass owning components (OwningComponent).
using TQZVComponentChangeNotification =
    std::function<void(TObject* Sender, const QList<TComponent*>& AChangedComps)>;

class TQZVModule : public TComponent {
    Q_OBJECT
public:
    explicit TQZVModule(TComponent* AOwner);
    ~TQZVModule() override;

    // ---- hooks answered by the module's owner (the editor frame, the runner) ----
    std::function<void(TObject* Sender)> OnCompsModified;
    std::function<void(TObject* Sender, const QString& ABaseName, QString& AUniqueName)> OnGetUniqueCompName;
    std::function<void(TObject* Sender, TComponent* AComponent, const QString& AName,
                       bool& AIsValidName, QString& AErrorMsg)> OnValidateCompName;
    std::function<void(TObject* Sender, const QString& ACompName, TComponent*& AComponent)> OnGetCompRef;
    std::function<void(TObject* Sender, const QString& Name, TComponent*& Instance)> OnGetLoadingCompRef;
    std::function<void(TObject* Sender, TComponent* AComponent, QString& AName)> OnGetCompRefName;
    std::function<void(TObject* Sender, const QMetaObject* AClass, QList<TComponent*>& AResult)> OnGetCompRefList;
    std::function<void(TObject* Sender, const QString& AName, bool& AIsValidName)> OnValidateEventHandlerName;
    std::function<void(TObject* Sender, TPersistent* AInstance, const QString& AEventName,
                       const TEventTypeInfo* AEventTypeInfo, QString& AName)> OnGetEventHandlerName;
    std::function<void(TObject* Sender, const TEventTypeInfo* AEventTypeInfo, QStringList& AResult)> OnGetEventHandlerList;
    std::function<void(TObject* Sender, const QString& AName, const QString& AOldName,
                       const TEventTypeInfo* AEventTypeInfo, bool AShowSource, bool& AIsRenamed)> OnEnsureEventHandlerSource;
    std::function<void(TObject* Sender, TPersistent* AInstance, const TPropInfo& APropInfo,
                       const QString& AHandlerName, bool& ACancel)> OnValidateEventHandler;
    std::function<void(TObject* Sender, TPersistent* AInstance, const TPropInfo& APropInfo,
                       const TQZVEventValue& AEventHandler)> OnHookEvent;
    std::function<void(TObject* Sender, const QString& AMessage, bool& AHandled)> OnLoadError;
    std::function<void(TObject* Sender, const QString& AFrameModuleName, TQZVModuleFrameQueryKind AQueryKind,
                       TQZVModuleFrameContext& AContext)> OnQueryFrameData;

    TComponent* Root() const { return FRoot; }
    void SetRoot(TComponent* AValue);
    const QString& ModuleName() const { return FModuleName; }
    void SetModuleName(const QString& AValue) { FModuleName = AValue; }
    TQZVModuleState State() const { return FState; }

    void AddNotifier(IQZVModuleNotifier* ANotifier);
    void RemoveNotifier(IQZVModuleNotifier* ANotifier);

    // ---- component names and references ----
    bool IsUniqueCompName(const QString& AName) const;
    bool IsValidCompName(TComponent* AComponent, const QString& AName, QString& AErrorMsg);
    void CheckCompName(TComponent* AComponent, const QString& AName);
    QString GetUniqueCompName(const QString& ABaseName);
    TComponent* GetCompRef(const QString& ACompName);
    QString GetCompRefName(TComponent* AComponent);
    void GetCompRefList(const QMetaObject* AClass, QList<TComponent*>& AResult);

    // ---- event values and the handler table ----
    QString GetEventHandlerName(TPersistent* AInstance, const QString& AEventName,
                                const TEventTypeInfo* AEventTypeInfo);
    bool IsValidEventHandlerName(const QString& AName);
    void CheckEventHandler(TQZVEventValue& AValue);
    TQZVEventValue GetEventProp(TPersistent* AInstance, const TPropInfo& APropInfo) const;
    void SetEventProp(TPersistent* AInstance, const TPropInfo& APropInfo, const TQZVEventValue& AValue);
    void GetEventHandlerList(const TEventTypeInfo* AEventTypeInfo, QStringList& AResult);
    void EnsureEventHandlerSource(const QString& AName, const QString& AOldName,
                                  const TEventTypeInfo* AEventTypeInfo, bool AShowSource);
    // False when the host cancelled the walk.
    bool ValidateEventHandlers();
    void HookEvents();
    // The handler table, in creation order (for the inspector and tests).
    const std::vector<TEventHandler>& EventHandlers() const { return FEventHandlers; }

    // ---- inline frames ----
    // The frame-module name recorded for AFrame, else its class name.
    QString GetFrameModuleName(TComponent* AFrame) const;
    void SetFrameModuleName(TComponent* AFrame, const QString& AName);
    // A new frame of that module on the root (OnQueryFrameData, fqkLoadBase).
    TComponent* InsertFrame(const QString& AFrameModuleName);

    // ---- streams ----
    void ClipboardSave(TStream& AStream, const QList<TComponent*>& AComponents);
    void ClipboardLoad(TStream& AStream, TComponent* AParent,
                       const std::function<void(TComponent*)>& AProc);
    void SaveToStream(TStream& AStream, TStreamOriginalFormat AFormat);
    void LoadFromStream(TStream& AStream);
    void SaveToFile(const QString& AFileName, TStreamOriginalFormat AFormat);
    void LoadFromFile(const QString& AFileName);
    // Loads refuse a form file with more components than this (0, the default: any number).
    void SetMaxLoadComponents(int AValue) { FMaxLoadComponents = AValue; }

    void Notification(TComponent* AComponent, TOperation AOperation) override;

protected:
    virtual void DoRootChange();
    virtual void DoRootReloaded();
    virtual void DoCompsModified();

private:
    friend class ModuleLevel;
    using EventVisitor = std::function<bool(TPersistent* AInstance, const TPropInfo& AProp)>;

    void checkRoot() const;
    TEventHandler* findHandler(quint16 AId);
    const TEventHandler* findHandler(quint16 AId) const;
    TEventHandler* findHandler(TComponent* AOwner, const QString& AName, Qt::CaseSensitivity ACase);
    quint16 handlerFor(TComponent* AOwner, const QString& AName);
    void deleteHandler(std::size_t AIndex);
    void releaseOwner(TComponent* AOwner);
    void clearEventHandlers(bool AResetProperties);
    void sweepEventHandlers();
    // Visits every event property of the root, its components and their sub-objects, each
    // object once; the visitor returns false to stop the walk.
    void iterateEvents(const EventVisitor& AVisitor);
    void componentsChanged(TObject* ASender, const QList<TComponent*>& AComps);

    // Stream internals (QZVDsgModule_Stream.cpp).
    void installReaderHooks(TReader& AReader, bool ACreateHandlers);
    void installWriterHooks(TWriter& AWriter);
    void writeBinary(TStream& AStream);
    void readRoot(TMemoryStream& ABinary, TLineMap ALineMap);
    QString fileMessage(const QString& AMessage) const;
    TQZVModuleFrameContext queryFrame(TQZVModuleFrameQueryKind AKind, const QString& AName, TComponent* AOwner);
    bool isFrameOfRoot(TComponent* AComponent) const;

    TQZVModuleState FState;
    TComponent* FRoot = nullptr;
    int FReadLevel = 0;
    int FWriteLevel = 0;
    TComponent* FReadingEventOwner = nullptr;
    QString FModuleName;
    std::vector<TEventHandler> FEventHandlers;
    quint16 FRenamingOld = 0;  // ids of the two handlers of a rename in progress
    quint16 FRenamingNew = 0;
    quint16 FNextEventHandlerId = 1;
    TNameReplaces* FReaderNameReplaces = nullptr;  // present only while pasting
    std::vector<IQZVModuleNotifier*> FNotifiers;
    QString FLoadingFileName;  // names the file in load errors while LoadFromFile runs
    int FMaxLoadComponents = 0;
    QString FCreateCompClassName;  // a class the reader did not know: perhaps a frame module
    struct FrameMapItem {
        QPointer<TComponent> Frame;  // a destroyed frame leaves the map by itself
        QString ModuleName;
    };
    std::vector<FrameMapItem> FFramesMap;
};

// ---- the component change broadcast ----

// Adds (key, proc); a key already present gets its procedure replaced.
void RegisterComponentChangeNotification(TObject* AKey, TQZVComponentChangeNotification AProc);
void UnregisterComponentChangeNotification(TObject* AKey);
// Calls every registered procedure in registration order.
void NotifyComponentsChanged(TObject* Sender, const QList<TComponent*>& AComps);
// Broadcasts the owning component of one persistent.
void NotifyComponentChanged(TObject* Sender, TPersistent* AItem);
// A component itself, otherwise the first component up the GetOwner chain; null when none.
TComponent* OwningComponent(TPersistent* AItem);

// Positions AStream after the resource header of a binary form file, or leaves it where it is
// when the stream starts with "TPF0". Raises EInvalidImage "Invalid stream format" otherwise.
void SkipFormResourceHeader(TStream& AStream);

// The module whose root is AInstance or owns it (through GetOwner), or null.
TQZVModule* FindModuleOfComponent(TPersistent* AInstance);
// Double-click on a designed component: names (or creates) the handler of its default event
// and asks the host to show its source.
void EditDefaultEvent(TPersistent* AInstance, bool ANotify);

} // namespace qzv
