// The designer's state: wiring, activation, the selection engine and its list, locks, the
// change reports and the history.
#include "QZVDsgDesigner.h"

#include "QZVDsgServices.h"
#include "QZVDsgViewConsts.h"

#include <platform/rtl/ServiceProvider.h>
#include <platform/vcl/Controls.h>
#include <platform/vcl/Forms.h>

#include <QApplication>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// Keeps a designer's wiring, selection and locks consistent while the form, the attached lists and
// the history change around it. Activation puts the module's root into design mode and filters the
// application's events; deactivation undoes both. Selection changes pass through setSelected and
// selectionChanged, which write them to the attached list, while edits of that list come back
// through Changed; two flags keep the directions from echoing each other. Finished changes go
// through modified, which repaints the overlay and broadcasts. Components held by pointer are
// registered for free notification, so that Notification can forget them when they are destroyed.
QString message(const char16_t* AText)
{
    return QString::fromUtf16(AText);
}

} // namespace

void TQZVDesignerGrid::SetXStep(int AValue)
{
    // A step of 1 is stored as 2 and one of 40 as 32, so a step can be divided by without a test
    // for zero.
    FXStep = std::clamp(AValue, MinStep, MaxStep);
}

void TQZVDesignerGrid::SetYStep(int AValue)
{
    FYStep = std::clamp(AValue, MinStep, MaxStep);
}

TQZVDesigner::TQZVDesigner(TComponent* AOwner)
    : TComponent(AOwner), FClipboardFormat(u"QZV-Mirrun Controls"_s)
{
    // Registered under this as the key, which the destructor uses to unregister; the lambda
    // captures the designer and must not outlive it.
    RegisterComponentChangeNotification(this, [this](TObject* ASender, const QList<TComponent*>& AComps) {
        componentsChanged(ASender, AComps);
    });
}

TQZVDesigner::~TQZVDesigner()
{
    UnregisterComponentChangeNotification(this);
    // Done while the module and the provider are still set, because deactivate takes the root out
    // of design mode and informs the provider's notifiers.
    if (FActive)
        deactivate();
    if (FModule)
        FModule->RemoveNotifier(this);
    if (FSelection)
        FSelection->RemoveNotifier(this);
    if (FServiceProvider)
        FServiceProvider->Members().UnregisterMember(this);
}

void TQZVDesigner::checkActive() const
{
    if (!FActive)
        throw EQZVDesigner(message(dsg_msg::DesignerMustBeActive));
}

void TQZVDesigner::checkInactive() const
{
    if (FActive)
        throw EQZVDesigner(message(dsg_msg::DesignerMustBeInactive));
}

void TQZVDesigner::SetServiceProvider(TQZVServiceProvider* AValue)
{
    // Setting the same provider again stops here, so the designer is not registered with it twice.
    if (FServiceProvider == AValue)
        return;
    if (FServiceProvider)
        FServiceProvider->Members().UnregisterMember(this);
    FServiceProvider = AValue;
    if (AValue) {
        AValue->FreeNotification(this);
        AValue->Members().RegisterMember(this);
    }
}

void TQZVDesigner::SetModule(TQZVModule* AValue)
{
    // The overlay, selection and locks of an active designer belong to the current root, so the
    // module can change only between activations.
    checkInactive();
    if (FModule == AValue)
        return;
    if (FModule)
        FModule->RemoveNotifier(this);
    FModule = AValue;
    // A history is built on one module. Without a module there is none, which is why Modified and
    // SetSavePoint test for it.
    FHistory.reset();
    if (AValue) {
        AValue->FreeNotification(this);
        AValue->AddNotifier(this);
        FHistory = std::make_unique<TQZVDesignHistory>(*AValue);
        FHistory->OnApplied = [this](const QList<TComponent*>& AComponents) {
            // Comes first because isDesignable rejects controls without the csDesigning flag;
            // components the step created anew would otherwise be dropped from the selection
            // below.
            makeDesigning();
            QList<TComponent*> selected;
            for (TComponent* component : AComponents)
                if (IsDesignComponent(component))
                    selected.append(component);
            // If none of the step's components can be selected, for example because they no longer
            // have an icon, the root is selected instead.
            if (selected.isEmpty() && Root())
                selected.append(Root());
            setSelected(selected);
            fillAllComponents();
            modified();
        };
    }
}

void TQZVDesigner::SetSelection(TQZVDesignObjects* AValue)
{
    checkInactive();
    // The two lists are filled independently, one with the selection and one with everything, so a
    // shared list would have each overwrite the other. SetAllComponents makes the same test from
    // its side.
    if (AValue && AValue == FAllComponents)
        throw EQZVDesigner(message(dsg_msg::SameSelectionLists));
    if (FSelection)
        FSelection->RemoveNotifier(this);
    FSelection = AValue;
    if (AValue) {
        AValue->FreeNotification(this);
        // The selection list needs a notifier because others may edit it and the designer follows.
        // The list of all components is only written, so it gets free notification alone.
        AValue->AddNotifier(this);
    }
}

void TQZVDesigner::SetAllComponents(TQZVDesignObjects* AValue)
{
    checkInactive();
    if (AValue && AValue == FSelection)
        throw EQZVDesigner(message(dsg_msg::SameSelectionLists));
    FAllComponents = AValue;
    if (AValue)
        AValue->FreeNotification(this);
}

TWinControl* TQZVDesigner::Root() const
{
    // Also null when the module's root is not a windowed control; activate refuses to start in
    // that case.
    return FModule ? qobject_cast<TWinControl*>(FModule->Root()) : nullptr;
}

void TQZVDesigner::SetActive(bool AValue)
{
    if (AValue == FActive)
        return;
    if (AValue)
        activate();
    else
        deactivate();
}

void TQZVDesigner::activate()
{
    // Both conditions are tested before anything is changed, so a refused activation leaves the
    // designer and the root as they were.
    if (!Root())
        throw EQZVDesigner(message(dsg_msg::DesignControlNotSpecified));
    if (!FSelection)
        throw EQZVDesigner(message(dsg_msg::SelectionNotSpecified));
    TWinControl* root = Root();
    root->SetDesigning(true);
    QWidget* surface = root->Handle();
    FOverlay = nullptr;
    // Must be set before the calls below: fillAllComponents returns at once while the designer is
    // inactive.
    FActive = true;
    updateOverlay();  // makes the overlay
    qApp->installEventFilter(this);
    FLocks.clear();
    FSelected.clear();
    // Whatever designable components the attached list already holds become the first selection.
    // With none, the root is selected, and that choice is written to the list.
    syncFromSelectionList();
    if (FSelected.empty())
        setSelected({root});
    fillAllComponents();
    surface->update();
    if (FServiceProvider)
        for (IQZVDesignerNotifier* notifier : FServiceProvider->Notifiers().GetList<IQZVDesignerNotifier>())
            notifier->ActiveChanged(this);
}

void TQZVDesigner::deactivate()
{
    // Runs while the designer still counts as active and the selection and locks are intact.
    CancelMode();
    qApp->removeEventFilter(this);
    FActive = false;
    // Cleared directly and not through setSelected, so the attached list keeps its items and the
    // next activation can start from them.
    FSelected.clear();
    FLocks.clear();
    delete FOverlay;
    if (TWinControl* root = Root()) {
        // Deactivation can also be caused by the form's destruction; a root that is going away is
        // left alone.
        if (!(root->ComponentState() & TComponentStateFlag::csDestroying)) {
            root->SetDesigning(false);
            // The handle is touched only if it already exists, since a repaint is no reason to
            // make one.
            if (root->HandleAllocated())
                root->Handle()->update();
        }
    }
    if (FServiceProvider)
        for (IQZVDesignerNotifier* notifier : FServiceProvider->Notifiers().GetList<IQZVDesignerNotifier>())
            notifier->ActiveChanged(this);
}

void TQZVDesigner::makeDesigning()
{
    TWinControl* root = Root();
    if (!root)
        return;
    // Visits the components the root owns, including controls nested in other parents. Those
    // already in design mode are skipped.
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (!(root->Components(i)->ComponentState() & TComponentStateFlag::csDesigning))
            root->Components(i)->SetDesigning(true);
}

// ---- designable components ----

bool TQZVDesigner::DoGetTransparence(TControl* AControl) const
{
    // Controls are opaque to the designer unless the handler says otherwise. The cast is needed
    // because the handler takes a non-const sender.
    bool transparent = false;
    if (OnGetTransparence)
        OnGetTransparence(const_cast<TQZVDesigner*>(this), AControl, transparent);
    return transparent;
}

bool TQZVDesigner::isDesignable(TControl* AControl) const
{
    TWinControl* root = Root();
    if (!AControl || !root)
        return false;
    if (AControl == root)
        return true;
    const TComponentState state = AControl->ComponentState();
    // Ownership decides, not parentage: a control on a panel counts if the root owns it, while one
    // owned by another component does not, even if it lies inside the root.
    if (!(state & TComponentStateFlag::csDesigning) || (state & TComponentStateFlag::csDestroying) || AControl->Owner() != root)
        return false;
    // Asked last, so the handler sees only controls that passed the other tests and is never asked
    // about the root here.
    return !DoGetTransparence(AControl);
}

bool TQZVDesigner::isNonvisual(TComponent* AComponent) const
{
    return AComponent && !qobject_cast<TControl*>(AComponent);
}

bool TQZVDesigner::hasIcon(TComponent* AComponent) const
{
    if (!FShowNonvisualComponents || !isNonvisual(AComponent) || AComponent->Owner() != Root()
        || (AComponent->ComponentState() & TComponentStateFlag::csDestroying))
        return false;
    // Written inside another component (an action in its list): shown by that one's editor.
    if (AComponent->GetParentComponent())
        return false;
    // Shown by default; the handler can hide single components once the general setting and the
    // tests above allow an icon.
    bool show = true;
    if (OnShowNonvisualComponent)
        OnShowNonvisualComponent(const_cast<TQZVDesigner*>(this), AComponent, show);
    return show;
}

bool TQZVDesigner::IsDesignComponent(TComponent* AComponent) const
{
    if (auto* control = qobject_cast<TControl*>(AComponent))
        return isDesignable(control);
    return hasIcon(AComponent);
}

TControl* TQZVDesigner::resolve(TControl* AControl) const
{
    // Climbs to the nearest designable ancestor, so a hit on an inner part of a composite control
    // selects the composite. Gives null when the chain of parents ends first.
    while (AControl && !isDesignable(AControl))
        AControl = AControl->Parent();
    return AControl;
}

QPoint TQZVDesigner::originOf(const TControl* AControl) const
{
    QPoint origin;
    const TWinControl* root = Root();
    // Adds up offsets below the root, whose own position is left out: a button at (10, 5) on a
    // panel at (100, 50) gives (110, 55).
    for (const TControl* control = AControl; control && control != root; control = control->Parent())
        origin += QPoint(control->Left(), control->Top());
    return origin;
}

TWinControl* TQZVDesigner::parentOf(TComponent* AComponent) const
{
    if (auto* control = qobject_cast<TControl*>(AComponent))
        return control->Parent();
    // Icons lie directly on the root, so they count as siblings of the controls placed there.
    return Root();
}

QRect TQZVDesigner::ComponentRect(TComponent* AComponent) const
{
    if (auto* control = qobject_cast<TControl*>(AComponent)) {
        if (control == Root())
            return QRect(0, 0, control->Width(), control->Height());
        return QRect(originOf(control), QSize(control->Width(), control->Height()));
    }
    if (!AComponent)
        return {};
    const quint32 info = AComponent->DesignInfo();
    // An icon's position is packed into DesignInfo, left in the low 16 bits and top in the high
    // ones: 0x00400020 means left 32, top 64.
    return QRect(int(info & 0xFFFF), int(info >> 16), FIconWidth, FIconHeight);
}

QList<TComponent*> TQZVDesigner::rootComponents() const
{
    QList<TComponent*> result;
    if (TWinControl* root = Root())
        for (int i = 0; i < root->ComponentCount(); ++i)
            result.append(root->Components(i));
    return result;
}

QList<TComponent*> TQZVDesigner::NonvisualComponents() const
{
    QList<TComponent*> result;
    if (FShowNonvisualComponents)
        for (TComponent* component : rootComponents())
            if (hasIcon(component))
                result.append(component);
    return result;
}

TComponent* TQZVDesigner::ComponentAtPos(QPoint APos) const
{
    checkActive();
    // Icons are tested before controls, and from the last to the first, so where two overlap the
    // later one wins.
    const QList<TComponent*> icons = NonvisualComponents();
    for (auto it = icons.rbegin(); it != icons.rend(); ++it)
        if (ComponentRect(*it).contains(APos))
            return *it;
    // The topmost control there: later children lie above earlier ones.
    TWinControl* container = Root();
    // Kept relative to the current container while descending: position (110, 55) becomes (10, 5)
    // inside a panel at (100, 50).
    QPoint local = APos;
    TControl* hit = container;
    for (;;) {
        TControl* next = nullptr;
        for (int i = container->ControlCount() - 1; i >= 0; --i) {
            TControl* child = container->Controls(i);
            // A hidden control can still be hit while it is in design mode; otherwise it could not
            // be selected on the surface.
            if (!child->Visible() && !(child->ComponentState() & TComponentStateFlag::csDesigning))
                continue;
            if (QRect(child->Left(), child->Top(), child->Width(), child->Height()).contains(local)) {
                next = child;
                break;
            }
        }
        if (!next)
            break;
        hit = next;
        local -= QPoint(next->Left(), next->Top());
        auto* win = qobject_cast<TWinControl*>(next);
        // Only windowed controls have children, so the descent ends at any other kind.
        if (!win)
            break;
        container = win;
    }
    // If no child covers the position the hit is still the root, so the root is what an empty spot
    // gives.
    return resolve(hit);
}

void TQZVDesigner::GetComponentPosition(TComponent* AComponent, int& ALeft, int& ATop) const
{
    checkActive();
    // A control's position is relative to its parent, unlike that of ComponentRect, which is
    // relative to the root. Components without an icon give (0, 0).
    ALeft = ATop = 0;
    if (auto* control = qobject_cast<TControl*>(AComponent)) {
        ALeft = control->Left();
        ATop = control->Top();
    } else if (hasIcon(AComponent)) {
        ALeft = int(AComponent->DesignInfo() & 0xFFFF);
        ATop = int(AComponent->DesignInfo() >> 16);
    }
}

void TQZVDesigner::SetComponentPosition(TComponent* AComponent, int ALeft, int ATop)
{
    checkActive();
    if (!AComponent || AComponent == Root() || !IsDesignComponent(AComponent))
        return;
    int left = 0, top = 0;
    GetComponentPosition(AComponent, left, top);
    // The move is passed on as a distance: from (10, 10) to (24, 18) it is 14 and 8.
    moveBy({AComponent}, ALeft - left, ATop - top);
}

// ---- selection ----

QList<TComponent*> TQZVDesigner::SelectedComponents() const
{
    return QList<TComponent*>(FSelected.begin(), FSelected.end());
}

TComponent* TQZVDesigner::DefaultComponent() const
{
    // The last component selected is the default one, so the order of FSelected matters wherever
    // it is rebuilt.
    return FSelected.empty() ? nullptr : FSelected.back();
}

void TQZVDesigner::setSelected(const QList<TComponent*>& AComponents)
{
    // Sets, not searches: a selection of all 1,000 controls of a form is set on every press.
    const QSet<TComponent*> before(FSelected.begin(), FSelected.end());
    QSet<TComponent*> seen;
    std::vector<TComponent*> selected;
    // Keeps the given order, skips nulls and lets the first of several equal entries stand: A, B,
    // A becomes A, B with B as the default.
    for (TComponent* component : AComponents)
        if (component && !seen.contains(component)) {
            seen.insert(component);
            selected.push_back(component);
            // Components kept from the previous selection were registered when they entered it, so
            // only new ones are added.
            if (component != Root() && !before.contains(component))
                component->FreeNotification(this);
        }
    FSelected = std::move(selected);
    selectionChanged();
}

void TQZVDesigner::selectionChanged()
{
    // Skipped while the change itself comes from the list, which would otherwise be rewritten in
    // the middle of its own notification.
    if (!FUpdatingEngine && FSelection) {
        // Makes Changed ignore the notification this write causes.
        FUpdatingList = true;
        QList<TPersistent*> items;
        for (TComponent* component : FSelected)
            if (!(FExcludeRoot && component == Root()))
                items.append(component);
        try {
            FSelection->SetItems(items);
        } catch (...) {
            // The flag must be reset on failure too, or later edits of the list would be ignored
            // for good.
            FUpdatingList = false;
            throw;
        }
        FUpdatingList = false;
    }
    updateOverlay();
}

void TQZVDesigner::syncFromSelectionList()
{
    if (!FSelection)
        return;
    // Components that cannot be designed are dropped from the selection but stay in the list,
    // because this flag stops selectionChanged from writing back.
    FUpdatingEngine = true;
    QList<TComponent*> wanted;
    QList<TComponent*> components;
    FSelection->GetComps(components);
    for (TComponent* component : components)
        if (IsDesignComponent(component))
            wanted.append(component);
    setSelected(wanted);
    FUpdatingEngine = false;
}

void TQZVDesigner::Changed(TQZVDesignObjects* ASender)
{
    if (ASender == FSelection && FActive && !FUpdatingList)
        syncFromSelectionList();
}

void TQZVDesigner::Select(TComponent* AComponent, bool AAdd)
{
    checkActive();
    if (!IsDesignComponent(AComponent))
        throw EQZVDesigner(message(dsg_msg::CannotSelect).arg(AComponent ? AComponent->Name() : QString()));
    QList<TComponent*> selected = AAdd ? SelectedComponents() : QList<TComponent*>();
    // Removed and appended again so that it becomes the default: adding A to A, B gives B, A.
    selected.removeAll(AComponent);
    // The root is not combined with an added component: when it alone is selected, the added one
    // replaces it.
    if (AAdd && selected.size() == 1 && selected.first() == Root())
        selected.clear();
    selected.append(AComponent);
    setSelected(selected);
}

void TQZVDesigner::SelectAll()
{
    checkActive();
    QList<TComponent*> selected;
    for (TComponent* component : rootComponents()) {
        auto* control = qobject_cast<TControl*>(component);
        // Controls held by other controls are not taken: a selection is of siblings.
        if (control && control->Parent() != Root())
            continue;
        if (IsDesignComponent(component))
            selected.append(component);
    }
    // A form with nothing to select still gets a selection, the root.
    if (selected.isEmpty())
        selected.append(Root());
    setSelected(selected);
}

void TQZVDesigner::ClearSelection()
{
    checkActive();
    // Leaves even the root unselected, so DefaultComponent is null afterwards.
    setSelected({});
}

void TQZVDesigner::UpdateSelected()
{
    checkActive();
    updateOverlay();
}

QList<TComponent*> TQZVDesigner::siblingsOfDefault() const
{
    QList<TComponent*> result;
    TComponent* defaultComponent = DefaultComponent();
    // The root has no siblings to work on, so with it as the default the result is empty.
    if (!defaultComponent || defaultComponent == Root())
        return result;
    TWinControl* parent = parentOf(defaultComponent);
    for (TComponent* component : FSelected)
        if (component != Root() && parentOf(component) == parent)
            result.append(component);
    return result;
}

void TQZVDesigner::fillAllComponents()
{
    if (!FAllComponents || !FActive)
        return;
    QList<TPersistent*> items;
    if (!FExcludeRoot)
        items.append(Root());
    // Takes what the root owns, nested controls and non-visual components without icons included,
    // so this list is wider than what SelectAll takes.
    for (TComponent* component : rootComponents()) {
        if (component->ComponentState() & TComponentStateFlag::csDestroying)
            continue;
        if (auto* control = qobject_cast<TControl*>(component); control && DoGetTransparence(control))
            continue;
        items.append(component);
    }
    FAllComponents->SetItems(items);
}

bool TQZVDesigner::Focused() const
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* surface = SurfaceWidget();
    return focus && surface && (focus == surface || surface->isAncestorOf(focus));
}

QWidget* TQZVDesigner::SurfaceWidget() const
{
    TWinControl* root = Root();
    // Tests for the handle first, so a mere query does not create the window.
    return root && root->HandleAllocated() ? root->Handle() : nullptr;
}

QPoint TQZVDesigner::ClientToScreen(QPoint APoint) const
{
    QWidget* surface = SurfaceWidget();
    return surface ? surface->mapToGlobal(APoint) : APoint;
}

QPoint TQZVDesigner::ScreenToClient(QPoint APoint) const
{
    QWidget* surface = SurfaceWidget();
    return surface ? surface->mapFromGlobal(APoint) : APoint;
}

void TQZVDesigner::SetShowNonvisualComponents(bool AValue)
{
    FShowNonvisualComponents = AValue;
    if (FActive) {
        // Turning icons off must also remove them from the selection, as they are no longer
        // designable. Removing entries needs no new free notifications.
        std::erase_if(FSelected, [this](TComponent* AComponent) { return !IsDesignComponent(AComponent); });
        selectionChanged();
    }
}

void TQZVDesigner::SetShowComponentCaptions(bool AValue)
{
    FShowComponentCaptions = AValue;
    updateOverlay();
}

void TQZVDesigner::SetNonvisualComponentSize(int AWidth, int AHeight)
{
    // At least 1 by 1, so an icon's rectangle is not empty and can be hit.
    FIconWidth = std::max(AWidth, 1);
    FIconHeight = std::max(AHeight, 1);
    updateOverlay();
}

// ---- locks ----

void TQZVDesigner::LockComponent(TComponent* AComponent, TQZVDesignerLockMode ALockMode)
{
    checkActive();
    if (!AComponent || AComponent == Root())
        return;
    // A non-visual component without an icon raises an error, while other components that cannot
    // be designed are passed over silently.
    if (isNonvisual(AComponent) && !hasIcon(AComponent))
        throw EQZVDesigner(message(dsg_msg::NoVisualRepresentation).arg(AComponent->Name()));
    if (!IsDesignComponent(AComponent))
        return;
    // An empty mode removes the entry instead of storing it; lockOf gives the empty mode for
    // components not in the table.
    if (ALockMode)
        FLocks.insert(AComponent, ALockMode);
    else
        FLocks.remove(AComponent);
    AComponent->FreeNotification(this);
    updateOverlay();
}

void TQZVDesigner::LockAll(TQZVDesignerLockMode ALockMode)
{
    checkActive();
    for (TComponent* component : rootComponents())
        if (IsDesignComponent(component))
            LockComponent(component, ALockMode);
}

void TQZVDesigner::LockSelected(TQZVDesignerLockMode ALockMode)
{
    checkActive();
    for (TComponent* component : SelectedComponents())
        LockComponent(component, ALockMode);
}

TQZVDesignerLockMode TQZVDesigner::GetLockMode(TComponent* AComponent) const
{
    // Locks exist only while active, as activate and deactivate both clear them.
    return FActive ? lockOf(AComponent) : TQZVDesignerLockMode();
}

bool TQZVDesigner::TryGetLockMode(TComponent* AComponent, TQZVDesignerLockMode& ALockMode) const
{
    ALockMode = {};
    // False means the component can have no lock mode now; true with an empty mode means it is
    // simply not locked.
    if (!FActive || !AComponent || (isNonvisual(AComponent) && !hasIcon(AComponent)))
        return false;
    ALockMode = lockOf(AComponent);
    return true;
}

void TQZVDesigner::ClearAllLocks()
{
    checkActive();
    FLocks.clear();
    updateOverlay();
}

// ---- reports ----

void TQZVDesigner::modified()
{
    updateOverlay();
    DoChange();
}

void TQZVDesigner::DoChange()
{
    if (FActive) {
        QList<TComponent*> all{Root()};
        all += rootComponents();
        // Sends the root and everything it owns, not just what changed. The designer names itself
        // as sender so that componentsChanged can ignore its own broadcast.
        NotifyComponentsChanged(this, all);
    }
    if (OnChange)
        OnChange(this);
}

void TQZVDesigner::componentsChanged(TObject* ASender, const QList<TComponent*>& AComps)
{
    if (ASender == this || !FActive)
        return;
    TWinControl* root = Root();
    for (TComponent* component : AComps)
        for (TComponent* owner = component; owner; owner = owner->Owner())
            if (owner == root) {
                updateOverlay();
                return;
            }
}

void TQZVDesigner::reportError(const QString& AMessage)
{
    if (OnError)
        OnError(this, AMessage);
    else
        Application().ShowException(AMessage);
}

void TQZVDesigner::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    if (AOperation != opRemove)
        return;
    // Erasing a component that is not selected changes nothing, so comparing sizes tells below
    // whether the overlay must be redrawn.
    const auto before = FSelected.size();
    std::erase(FSelected, AComponent);
    FLocks.remove(AComponent);
    FDragItems.removeAll(AComponent);
    if (AComponent == FModule || AComponent == FSelection || AComponent == FAllComponents) {
        // Must come before the pointers are cleared, since deactivate still needs the module to
        // find the root.
        if (FActive)
            deactivate();
        if (AComponent == FModule) {
            FModule = nullptr;
            FHistory.reset();
        }
        if (AComponent == FSelection)
            FSelection = nullptr;
        if (AComponent == FAllComponents)
            FAllComponents = nullptr;
        return;
    }
    // The provider is optional, so losing it does not end the designing.
    if (AComponent == FServiceProvider)
        FServiceProvider = nullptr;
    if (FActive && FSelected.size() != before)
        updateOverlay();
}

void TQZVDesigner::RootChange(TQZVModule*)
{
    // The selection and locks point to components of the current root and cannot be carried over
    // to another.
    if (FActive)
        deactivate();
    if (FHistory)
        FHistory->Clear();
}

void TQZVDesigner::RootReloaded(TQZVModule*)
{
    // A load from outside starts a new history; the history's own reload of the form (undoing
    // a change of the root's properties) keeps it.
    if (FHistory && !FHistory->Applying())
        FHistory->Clear();
    if (!FActive)
        return;
    // Components read in by the reload may lack design mode, and without it they could not be
    // selected.
    makeDesigning();
    FSelected.clear();
    // Earlier selected components may have been replaced by the reload, so the selection restarts
    // at the root.
    setSelected({Root()});
    fillAllComponents();
}

// ---- history ----

void TQZVDesigner::Undo()
{
    checkActive();
    // A step can remove or recreate components, so CancelMode runs before it is applied. An active
    // designer has a module and therefore a history, so FHistory needs no test here.
    CancelMode();
    FHistory->Undo();
}

void TQZVDesigner::Redo()
{
    checkActive();
    CancelMode();
    FHistory->Redo();
}

bool TQZVDesigner::Modified() const
{
    return FHistory && FHistory->Modified();
}

void TQZVDesigner::SetSavePoint()
{
    if (FHistory)
        FHistory->SetSavePoint();
}

void TQZVDesigner::ChangeProperties(const QString& APropertyName, const QList<TPersistent*>& AInstances,
                                    const std::function<void()>& AChange)
{
    checkActive();
    QList<TComponent*> components;
    for (TPersistent* instance : AInstances)
        if (TComponent* component = OwningComponent(instance); component && !components.contains(component))
            components.append(component);
    // Must precede AChange, so that the history knows the components before they are altered.
    FHistory->BeginChange(message(dsg_msg::StepProperty).arg(APropertyName), components);
    try {
        AChange();
    } catch (...) {
        // The error leaves before modified is reached, so a failed change is not broadcast.
        FHistory->AbandonChange();
        throw;
    }
    // The step is closed before the broadcast, so handlers that look at the history find it
    // complete.
    FHistory->EndChange();
    modified();
}

} // namespace qzv

#include "moc_QZVDsgDesigner.cpp"
