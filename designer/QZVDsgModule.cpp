// The designed module: root, names, the handler table and event values, the change broadcast.
// Form files and the clipboard stream: QZVDsgModule_Stream.cpp.
#include "QZVDsgModule.h"

#include "QZVDsgConsts.h"

#include <platform/rtl/Collection.h>
#include <platform/rtl/Method.h>
#include <platform/rtl/TypeInfo.h>

#include <QSet>

#include <algorithm>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// Every live module, for FindModuleOfComponent.
std::vector<TQZVModule*>& moduleList()
{
    // A function-local static is built on first use, so a module created during static
    // initialization still finds a ready list.
    static std::vector<TQZVModule*> list;
    return list;
}

struct ChangeNotification {
    TObject* Key;
    TQZVComponentChangeNotification Proc;
};

std::vector<ChangeNotification>& changeNotifications()
{
    // The vector keeps registration order, which is also the order in which listeners are told.
    static std::vector<ChangeNotification> list;
    return list;
}

bool isOwnedBy(TPersistent* AItem, const TComponent* ARoot)
{
    // The climb starts at the item itself, so the root counts as owned by itself. A null item or a
    // null root gives false.
    for (TPersistent* item = AItem; item; item = item->GetOwner())
        if (item == ARoot)
            return true;
    return false;
}

} // namespace

IQZVModuleNotifier::~IQZVModuleNotifier() = default;

// ======================================================================================
// TNameReplaces

void TNameReplaces::Add(const QString& ASourceName, const QString& ADestName)
{
    FSourceNames.append(ASourceName);
    FDestNames.append(ADestName);
}

// The index is shared by both lists: Add appends to the two together and Clear empties both, so a
// position found here is valid for DestName. With duplicate source names the first pair wins.
int TNameReplaces::IndexOf(const QString& ASourceName) const
{
    for (int i = 0; i < FSourceNames.size(); ++i)
        if (FSourceNames[i].compare(ASourceName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TNameReplaces::Clear()
{
    FSourceNames.clear();
    FDestNames.clear();
}

// ======================================================================================
// Life and root

TQZVModule::TQZVModule(TComponent* AOwner) : TComponent(AOwner)
{
    // Two global lists now hold this module, keyed by its address. The destructor has to leave
    // both, or later lookups and broadcasts would reach a dead object.
    moduleList().push_back(this);
    RegisterComponentChangeNotification(
        this, [this](TObject* ASender, const QList<TComponent*>& AComps) { componentsChanged(ASender, AComps); });
}

TQZVModule::~TQZVModule()
{
    std::erase(moduleList(), this);
    UnregisterComponentChangeNotification(this);
    // Destroying() precedes SetRoot so that DoRootChange sees csDestroying and stays silent;
    // notifiers are not called with a module that is going away.
    Destroying();
    SetRoot(nullptr);
    // SetRoot returns at once when there was no root, so the table is emptied here for that case
    // too.
    clearEventHandlers(false);
}

void TQZVModule::checkRoot() const
{
    // Callers must set a root first; reaching here without one is our own fault, not the user's.
    Q_ASSERT_X(FRoot, "TQZVModule", "Root is not assigned.");
    // Where asserts are compiled out, this exception is what still stops the caller.
    if (!FRoot)
        throw EQZVModule(QString::fromUtf16(dsg_msg::RootNotAssigned));
}

// The order matters. The old root's handlers are cleared while FRoot still points to it, because
// iterateEvents walks from FRoot and releaseOwner leaves the root's notification to this method.
// Only then is the pointer switched, and the listeners are told last, when Root() already gives
// the new value. Setting the same root again does nothing.
void TQZVModule::SetRoot(TComponent* AValue)
{
    if (AValue == FRoot)
        return;
    FFramesMap.clear();
    if (FRoot) {
        // A dying root's event properties are gone already; a live one keeps no stale ids.
        clearEventHandlers(!FRoot->ComponentState().testFlag(TComponentStateFlag::csDestroying));
        if (!FRoot->ComponentState().testFlag(TComponentStateFlag::csDestroying))
            RemoveFreeNotification(FRoot);
    }
    FRoot = AValue;
    if (FRoot)
        FreeNotification(FRoot);
    DoRootChange();
}

void TQZVModule::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    if (AOperation != opRemove)
        return;
    // AComponent may be half-destroyed: it is compared, never used.
    if (AComponent == FRoot) {
        FRoot = nullptr;
        clearEventHandlers(false);
        DoRootChange();
        return;
    }
    // Rows are erased directly, not through deleteHandler, which would end by calling
    // RemoveFreeNotification on the dying component. Going from the end keeps the indexes still to
    // be checked valid.
    for (std::size_t i = FEventHandlers.size(); i-- > 0;)
        if (FEventHandlers[i].Owner == AComponent)
            FEventHandlers.erase(FEventHandlers.begin() + std::ptrdiff_t(i));
}

void TQZVModule::AddNotifier(IQZVModuleNotifier* ANotifier)
{
    // Null and repeated notifiers are ignored, so one RemoveNotifier call undoes however many
    // AddNotifier calls.
    if (ANotifier && std::find(FNotifiers.begin(), FNotifiers.end(), ANotifier) == FNotifiers.end())
        FNotifiers.push_back(ANotifier);
}

void TQZVModule::RemoveNotifier(IQZVModuleNotifier* ANotifier)
{
    std::erase(FNotifiers, ANotifier);
}

void TQZVModule::DoRootChange()
{
    if (ComponentState().testFlag(TComponentStateFlag::csDestroying))
        return;
    // The loop walks a copy, so a notifier may add or remove entries while it is being told.
    // Changes to the list take effect from the next round.
    for (IQZVModuleNotifier* notifier : std::vector(FNotifiers))
        notifier->RootChange(this);
}

void TQZVModule::DoRootReloaded()
{
    if (ComponentState().testFlag(TComponentStateFlag::csDestroying))
        return;
    for (IQZVModuleNotifier* notifier : std::vector(FNotifiers))
        notifier->RootReloaded(this);
}

void TQZVModule::DoCompsModified()
{
    if (!ComponentState().testFlag(TComponentStateFlag::csDestroying) && OnCompsModified)
        OnCompsModified(this);
}

void TQZVModule::componentsChanged(TObject* ASender, const QList<TComponent*>& AComps)
{
    // Broadcasts sent by this module itself are ignored, as are those arriving while there is no
    // form.
    if (ASender == this || !FRoot)
        return;
    // One broadcast causes at most one DoCompsModified, however many of its components belong to
    // this form. Null entries are possible, since NotifyComponentChanged passes on whatever
    // OwningComponent returned.
    for (TComponent* component : AComps)
        if (component && isOwnedBy(component, FRoot)) {
            DoCompsModified();
            return;
        }
}

// ======================================================================================
// Names

bool TQZVModule::IsUniqueCompName(const QString& AName) const
{
    // Without a root nothing can clash, so every name counts as unique.
    return !FRoot || !FRoot->FindComponent(AName);
}

bool TQZVModule::IsValidCompName(TComponent* AComponent, const QString& AName, QString& AErrorMsg)
{
    // A malformed identifier fails before the hook is asked and leaves AErrorMsg untouched, which
    // makes CheckCompName use its standard text. The hook can therefore reject a well-formed name
    // but not rescue a malformed one.
    if (!IsValidIdent(AName))
        return false;
    bool valid = true;
    if (OnValidateCompName)
        OnValidateCompName(this, AComponent, AName, valid, AErrorMsg);
    return valid;
}

void TQZVModule::CheckCompName(TComponent* AComponent, const QString& AName)
{
    // An empty name passes: a component may be unnamed.
    if (AName.isEmpty())
        return;
    QString message;
    if (!IsValidCompName(AComponent, AName, message))
        throw EQZVModule(message.isEmpty() ? QString::fromUtf16(dsg_msg::InvalidCompName).arg(AName)
                                           : message);
}

QString TQZVModule::GetUniqueCompName(const QString& ABaseName)
{
    QString answer;
    if (OnGetUniqueCompName)
        OnGetUniqueCompName(this, ABaseName, answer);
    // A name supplied by the hook is final; it is not tested for uniqueness here.
    if (!answer.isEmpty())
        return answer;
    // The class prefix goes: TButton gives the base Button, and with Button1 taken the result is
    // Button2. A lone T is kept, so the base never becomes empty by this step.
    const bool dropT = ABaseName.size() >= 2 && (ABaseName[0] == u'T' || ABaseName[0] == u't');
    const QString base = dropT ? ABaseName.mid(1) : ABaseName;
    for (int n = 1;; ++n) {
        QString candidate = base + QString::number(n);
        if (IsUniqueCompName(candidate))
            return candidate;
    }
}

TComponent* TQZVModule::GetCompRef(const QString& ACompName)
{
    TComponent* result = FRoot ? FRoot->FindComponent(ACompName) : nullptr;
    // The hook runs after the lookup and also without a root. It receives what was found and may
    // replace it or set it to null.
    if (OnGetCompRef)
        OnGetCompRef(this, ACompName, result);
    return result;
}

QString TQZVModule::GetCompRefName(TComponent* AComponent)
{
    QString name = AComponent ? AComponent->Name() : QString();
    if (OnGetCompRefName)
        OnGetCompRefName(this, AComponent, name);
    return name;
}

void TQZVModule::GetCompRefList(const QMetaObject* AClass, QList<TComponent*>& AResult)
{
    // Matches are appended, so entries already in AResult stay. The class itself and its
    // descendants both match, and the hook then sees the whole list and may change it.
    if (FRoot)
        for (int i = 0; i < FRoot->ComponentCount(); ++i) {
            TComponent* component = FRoot->Components(i);
            if (component->metaObject()->inherits(AClass))
                AResult.append(component);
        }
    if (OnGetCompRefList)
        OnGetCompRefList(this, AClass, AResult);
}

// ======================================================================================
// Event values and the handler table

QString TQZVModule::GetEventHandlerName(TPersistent* AInstance, const QString& AEventName,
                                        const TEventTypeInfo* AEventTypeInfo)
{
    // The name is the prefix followed by the event without its "On". For a root of class TForm1,
    // OnCreate gives Form1Create. For a sub-object with the path Grid1.Columns[0], OnClick gives
    // Grid1Columns0Click, as the path's punctuation cannot stand in an identifier. A null instance
    // has no prefix, so OnClick gives Click.
    QString prefix;
    if (AInstance == FRoot && FRoot) {
        prefix = FRoot->ClassName();
        if (prefix.startsWith(u'T'))
            prefix.remove(0, 1);
    } else if (AInstance) {
        prefix = AInstance->GetNamePath();
        prefix.removeIf([](QChar c) {
            return c == u'-' || c == u'.' || c == u'>' || c == u'[' || c == u']';
        });
    }
    QString event = AEventName;
    if (event.size() > 1 && event.startsWith(u"on"_s, Qt::CaseInsensitive))
        event.remove(0, 2);
    QString name = prefix + event;
    if (OnGetEventHandlerName)
        OnGetEventHandlerName(this, AInstance, AEventName, AEventTypeInfo, name);
    return name;
}

bool TQZVModule::IsValidEventHandlerName(const QString& AName)
{
    if (!IsValidIdent(AName))
        return false;
    // A published method of the root's class already owns that name in the form file.
    if (FRoot && FRoot->ClassTypeInfo().FindMethod(AName))
        return false;
    bool valid = true;
    if (OnValidateEventHandlerName)
        OnValidateEventHandlerName(this, AName, valid);
    return valid;
}

// An inline frame whose owner chain reaches the root: its script may hold handlers too.
bool TQZVModule::isFrameOfRoot(TComponent* AComponent) const
{
    if (!AComponent || !FRoot ||
        !AComponent->ComponentState().testFlag(TComponentStateFlag::csInline))
        return false;
    for (TComponent* owner = AComponent->Owner(); owner; owner = owner->Owner())
        if (owner == FRoot)
            return true;
    return false;
}

void TQZVModule::CheckEventHandler(TQZVEventValue& AValue)
{
    // A null owner is accepted because SetEventProp later reads it as the root. An empty name is
    // accepted too, since it means "no handler".
    if (AValue.Owner && AValue.Owner != FRoot && !isFrameOfRoot(AValue.Owner))
        throw EQZVModule(QString::fromUtf16(dsg_msg::InvalidEventOwner).arg(AValue.Name));
    if (!AValue.Name.isEmpty() && !IsValidEventHandlerName(AValue.Name))
        throw EQZVModule(QString::fromUtf16(dsg_msg::InvalidEventName).arg(AValue.Name));
}

TEventHandler* TQZVModule::findHandler(quint16 AId)
{
    for (TEventHandler& handler : FEventHandlers)
        if (handler.Id == AId)
            return &handler;
    return nullptr;
}

const TEventHandler* TQZVModule::findHandler(quint16 AId) const
{
    return const_cast<TQZVModule*>(this)->findHandler(AId);
}

// Owner and name together identify a handler, so the root and a frame can each have one with the
// same name.
TEventHandler* TQZVModule::findHandler(TComponent* AOwner, const QString& AName, Qt::CaseSensitivity ACase)
{
    for (TEventHandler& handler : FEventHandlers)
        if (handler.Owner == AOwner && handler.Name.compare(AName, ACase) == 0)
            return &handler;
    return nullptr;
}

// Properties with the same owner and name share one row and one id. That is what lets a rename
// change a single row and have every user follow.
quint16 TQZVModule::handlerFor(TComponent* AOwner, const QString& AName)
{
    if (TEventHandler* handler = findHandler(AOwner, AName, Qt::CaseSensitive))
        return handler->Id;
    // Sweeping every 32 new handlers keeps the table near the number of handlers in use
    // without walking the form on every assignment.
    if (FEventHandlers.size() % 32 == 0)
        sweepEventHandlers();
    const quint16 id = FNextEventHandlerId++;
    FEventHandlers.push_back({AOwner, AName, id, false});
    // The module has to hear of the owner's destruction, so that Notification can drop the rows
    // pointing to it.
    if (AOwner && AOwner != this)
        FreeNotification(AOwner);
    return id;
}

void TQZVModule::releaseOwner(TComponent* AOwner)
{
    // The root's notification belongs to SetRoot and must outlive its handlers. For other owners
    // it is given up only when no row names them any longer.
    if (!AOwner || AOwner == FRoot || AOwner == this)
        return;
    for (const TEventHandler& handler : FEventHandlers)
        if (handler.Owner == AOwner)
            return;
    RemoveFreeNotification(AOwner);
}

void TQZVModule::deleteHandler(std::size_t AIndex)
{
    // The owner is read before the row disappears, and the row is erased before releaseOwner scans
    // the table; otherwise the scan would find this very row and keep the notification.
    TComponent* owner = FEventHandlers[AIndex].Owner;
    FEventHandlers.erase(FEventHandlers.begin() + std::ptrdiff_t(AIndex));
    releaseOwner(owner);
}

void TQZVModule::clearEventHandlers(bool AResetProperties)
{
    // Properties are reset while the table is still full, because findHandler is what tells this
    // module's ids from others. With AResetProperties false the designed objects are not touched
    // at all.
    if (AResetProperties && FRoot && !FEventHandlers.empty())
        iterateEvents([this](TPersistent* AInstance, const TPropInfo& AProp) {
            const TMethod method = AProp.GetMethod(AInstance);
            if (method.IsHandlerId() && findHandler(method.HandlerId()))
                AProp.SetMethod(AInstance, {});
            return true;
        });
    while (!FEventHandlers.empty())
        deleteHandler(FEventHandlers.size() - 1);
}

void TQZVModule::sweepEventHandlers()
{
    // With no root the walk would mark nothing and the whole table would be deleted. During a
    // rename, FRenamingOld and FRenamingNew hold ids whose rows must stay.
    if ((FState & (TQZVModuleStateFlag::msReading | TQZVModuleStateFlag::msEvtHdrRenaming)) ||
        !FRoot)
        return;
    for (TEventHandler& handler : FEventHandlers)
        handler.MarkFlag = false;
    // This is mark and sweep: each handler whose id is still stored in a reachable event property
    // is marked, and the loop below deletes the rest.
    iterateEvents([this](TPersistent* AInstance, const TPropInfo& AProp) {
        const TMethod method = AProp.GetMethod(AInstance);
        if (method.IsHandlerId())
            if (TEventHandler* handler = findHandler(method.HandlerId()))
                handler->MarkFlag = true;
        return true;
    });
    // Running backwards lets deleteHandler erase row i without shifting the rows still to be
    // looked at.
    for (std::size_t i = FEventHandlers.size(); i-- > 0;) {
        if (FEventHandlers[i].MarkFlag)
            FEventHandlers[i].MarkFlag = false;
        else
            deleteHandler(i);
    }
}

void TQZVModule::iterateEvents(const EventVisitor& AVisitor)
{
    if (!FRoot)
        return;
    // Properties may refer back to objects already walked, and the visited set keeps such cycles
    // from recursing forever and each object from being reported twice.
    QSet<const QObject*> visited;
    bool going = true;
    // The lambda calls itself through this variable, hence std::function and not auto.
    std::function<void(TPersistent*)> visit = [&](TPersistent* AObject) {
        if (!going || !AObject || visited.contains(AObject))
            return;
        visited.insert(AObject);
        for (const TPropInfo* prop : AObject->ClassTypeInfo().Sorted) {
            if (!going)
                return;
            if (prop->Kind == TTypeKind::tkMethod) {
                // Events without a handler are passed to the visitor as well, so visitors have to
                // test the value themselves. A false result ends the walk at every level through
                // the shared flag.
                going = AVisitor(AObject, *prop);
            } else if (prop->Kind == TTypeKind::tkClass) {
                auto* value = qobject_cast<TPersistent*>(prop->GetObject(AObject));
                auto* component = qobject_cast<TComponent*>(value);
                // A reference to a component of another form is not ours to walk: its ids
                // belong to that form's module.
                if (value && (!component || isOwnedBy(component, FRoot)))
                    visit(value);
            }
        }
        // Collection items and owned components are reached by index, not through properties. The
        // counts are read live, so a visitor should not add or remove any during the walk.
        if (auto* collection = qobject_cast<TCollection*>(AObject))
            for (int i = 0; i < collection->Count(); ++i)
                visit(collection->Items(i));
        if (auto* component = qobject_cast<TComponent*>(AObject))
            for (int i = 0; i < component->ComponentCount(); ++i)
                visit(component->Components(i));
    };
    visit(FRoot);
    for (int i = 0; going && i < FRoot->ComponentCount(); ++i)
        visit(FRoot->Components(i));
}

// An empty value comes back in three cases: there is no root, the property holds no handler id, or
// the id has no row in the table.
TQZVEventValue TQZVModule::GetEventProp(TPersistent* AInstance, const TPropInfo& APropInfo) const
{
    if (!FRoot)
        return {};
    const TMethod method = APropInfo.GetMethod(AInstance);
    if (!method.IsHandlerId())
        return {};
    const TEventHandler* handler = findHandler(method.HandlerId());
    return handler ? TQZVEventValue{handler->Owner, handler->Name} : TQZVEventValue{};
}

void TQZVModule::SetEventProp(TPersistent* AInstance, const TPropInfo& APropInfo,
                              const TQZVEventValue& AValue)
{
    checkRoot();
    TQZVEventValue value = AValue;
    // Checks run before anything is written, so a rejected value leaves the property as it was.
    // The copy keeps the caller's value unchanged when the owner is filled in.
    CheckEventHandler(value);
    if (!value.Owner)
        value.Owner = FRoot;
    if (value.Name.isEmpty()) {
        // Only the property is cleared. The handler's row stays, since other properties may use
        // it, until a sweep finds it unused.
        APropInfo.SetMethod(AInstance, {});
        return;
    }
    APropInfo.SetMethod(AInstance, TMethod::FromHandlerId(handlerFor(value.Owner, value.Name)));
}

void TQZVModule::GetEventHandlerList(const TEventTypeInfo* AEventTypeInfo, QStringList& AResult)
{
    if (OnGetEventHandlerList)
        OnGetEventHandlerList(this, AEventTypeInfo, AResult);
}

void TQZVModule::EnsureEventHandlerSource(const QString& AName, const QString& AOldName,
                                          const TEventTypeInfo* AEventTypeInfo, bool AShowSource)
{
    if (!OnEnsureEventHandlerSource)
        return;
    bool renamed = false;
    // The host changes the source first and reports through renamed whether it really did. Only
    // then may the table follow, or properties would name a method that the script lacks.
    OnEnsureEventHandlerSource(this, AName, AOldName, AEventTypeInfo, AShowSource, renamed);
    if (!renamed || AName.isEmpty() || AOldName.isEmpty() || AName == AOldName || !FRoot)
        return;
    // The guard resets the flag and both ids on every way out, including the early returns below
    // and an exception from a property write.
    struct RenameGuard {
        TQZVModule& Module;
        ~RenameGuard()
        {
            Module.FState.setFlag(TQZVModuleStateFlag::msEvtHdrRenaming, false);
            Module.FRenamingOld = Module.FRenamingNew = 0;
        }
    } guard{*this};
    FState |= TQZVModuleStateFlag::msEvtHdrRenaming;
    // Only handlers owned by the root are renamed; one of the same name in a frame is left alone.
    // Matching is case-sensitive, so changing okClick to OkClick counts as a rename.
    TEventHandler* oldHandler = findHandler(FRoot, AOldName, Qt::CaseSensitive);
    TEventHandler* newHandler = findHandler(FRoot, AName, Qt::CaseSensitive);
    FRenamingOld = oldHandler ? oldHandler->Id : 0;
    FRenamingNew = newHandler ? newHandler->Id : 0;
    // Without a row for the old name no property can hold its id, so there is nothing to redirect.
    if (!oldHandler || oldHandler == newHandler)
        return;
    if (!newHandler) {
        // Changing the name in place keeps the id. If Button1Click becomes OkClick, every property
        // holding that id now reads OkClick without a walk over the form.
        oldHandler->Name = AName;
        return;
    }
    // Both exist: every use of the old one now names the existing handler.
    const TMethod from = TMethod::FromHandlerId(FRenamingOld);
    const TMethod to = TMethod::FromHandlerId(FRenamingNew);
    iterateEvents([&](TPersistent* AInstance, const TPropInfo& AProp) {
        if (AProp.GetMethod(AInstance) == from)
            AProp.SetMethod(AInstance, to);
        return true;
    });
}

bool TQZVModule::ValidateEventHandlers()
{
    checkRoot();
    bool cancelled = false;
    iterateEvents([&](TPersistent* AInstance, const TPropInfo& AProp) {
        const TQZVEventValue value = GetEventProp(AInstance, AProp);
        // Only handlers in the root's own script are checked; those owned by frames are passed
        // over. Without a hook the result is true.
        if (value.Owner == FRoot && !value.Name.isEmpty() && OnValidateEventHandler)
            OnValidateEventHandler(this, AInstance, AProp, value.Name, cancelled);
        return !cancelled;
    });
    return !cancelled;
}

void TQZVModule::HookEvents()
{
    checkRoot();
    iterateEvents([this](TPersistent* AInstance, const TPropInfo& AProp) {
        const TQZVEventValue value = GetEventProp(AInstance, AProp);
        // Unlike validation, this also reports handlers owned by frames, and the hook can tell
        // them apart by the value's Owner.
        if (!value.Name.isEmpty() && OnHookEvent)
            OnHookEvent(this, AInstance, AProp, value);
        return true;
    });
}

// ======================================================================================
// Unit-level operations

void RegisterComponentChangeNotification(TObject* AKey, TQZVComponentChangeNotification AProc)
{
    for (ChangeNotification& item : changeNotifications())
        if (item.Key == AKey) {
            // Replacing the procedure in place keeps the key's position in the calling order.
            item.Proc = std::move(AProc);
            return;
        }
    changeNotifications().push_back({AKey, std::move(AProc)});
}

void UnregisterComponentChangeNotification(TObject* AKey)
{
    std::erase_if(changeNotifications(), [AKey](const ChangeNotification& AItem) { return AItem.Key == AKey; });
}

void NotifyComponentsChanged(TObject* Sender, const QList<TComponent*>& AComps)
{
    // A listener may unregister itself or another one while being told: walk a copy of the
    // keys and ask for each one's current procedure.
    std::vector<TObject*> keys;
    for (const ChangeNotification& item : changeNotifications())
        keys.push_back(item.Key);
    // A listener removed during the broadcast is skipped, and one added during it waits for the
    // next.
    for (TObject* key : keys) {
        auto& list = changeNotifications();
        auto it = std::find_if(list.begin(), list.end(), [key](const ChangeNotification& AItem) {
            return AItem.Key == key;
        });
        if (it != list.end() && it->Proc) {
            // The procedure is copied because it may unregister its own key, which would destroy
            // the stored function while it runs.
            const TQZVComponentChangeNotification proc = it->Proc;
            proc(Sender, AComps);
        }
    }
}

TComponent* OwningComponent(TPersistent* AItem)
{
    for (TPersistent* item = AItem; item; item = item->GetOwner())
        if (auto* component = qobject_cast<TComponent*>(item))
            return component;
    return nullptr;
}

void NotifyComponentChanged(TObject* Sender, TPersistent* AItem)
{
    NotifyComponentsChanged(Sender, {OwningComponent(AItem)});
}

TQZVModule* FindModuleOfComponent(TPersistent* AInstance)
{
    // The outer loop climbs the owners, so the nearest root wins when one module's root lies
    // inside another's.
    for (TPersistent* item = AInstance; item; item = item->GetOwner())
        for (TQZVModule* module : moduleList())
            if (module->Root() && module->Root() == item)
                return module;
    return nullptr;
}

void EditDefaultEvent(TPersistent* AInstance, bool ANotify)
{
    TQZVModule* module = FindModuleOfComponent(AInstance);
    if (!module)
        return;
    // The first event, beaten by a later word of this list (OnCreate beats OnClick).
    static const QString preferred[] = {u"onclick"_s, u"onchanged"_s, u"onchange"_s, u"oncreate"_s};
    const TPropInfo* chosen = nullptr;
    int chosenRank = -1;
    for (const TPropInfo* prop : AInstance->ClassTypeInfo().Sorted) {
        if (prop->Kind != TTypeKind::tkMethod)
            continue;
        // The first event in sorted order is the fallback, with rank -1 so that any listed name
        // beats it. With OnChange and OnClick present, OnChange (rank 2) wins over OnClick (rank
        // 0).
        if (!chosen)
            chosen = prop;
        for (int rank = 0; rank < int(std::size(preferred)); ++rank)
            if (rank > chosenRank && prop->Name.compare(preferred[rank], Qt::CaseInsensitive) == 0) {
                chosen = prop;
                chosenRank = rank;
            }
    }
    if (!chosen)
        return;
    TQZVEventValue value = module->GetEventProp(AInstance, *chosen);
    // A handler living in a frame's script is not opened from here; the event gets a handler of
    // the root in its place.
    if (value.Owner != module->Root())
        value.Name.clear();
    if (value.Name.isEmpty()) {
        value.Owner = module->Root();
        value.Name = module->GetEventHandlerName(AInstance, chosen->Name, chosen->EventType);
    }
    // The property is set before the source is requested, so a name refused by CheckEventHandler
    // throws before the host is asked for any source.
    module->SetEventProp(AInstance, *chosen, value);
    // The empty old name means this is no rename, so the handler table is left as it is after the
    // host has been asked.
    module->EnsureEventHandlerSource(value.Name, QString(), chosen->EventType, true);
    if (ANotify)
        NotifyComponentChanged(nullptr, AInstance);
}

} // namespace qzv

#include "moc_QZVDsgModule.cpp"
