// The designed form's edit history: steps of component snapshots and bounds.
#include "QZVDsgUndo.h"

#include <designer/QZVDsgModule.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/Controls.h>

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace qzv {

namespace {

// Whether AComponent is written inside AAncestor's record (a control in its parent, an action
// in its list).
bool isAncestorControl(const TComponent* AAncestor, const TComponent* AComponent)
{
    if (!AAncestor || !AComponent)
        return false;
    // The walk starts at the parent, so a component is not its own ancestor; callers that care
    // about equality test it themselves.
    for (const TComponent* parent = AComponent->GetParentComponent(); parent; parent = parent->GetParentComponent())
        if (parent == AAncestor)
            return true;
    return false;
}

// The component and what its record holds, parents before children.
void collectSubtree(TComponent* AComponent, TComponent* ARoot, std::vector<TComponent*>& AResult)
{
    AResult.push_back(AComponent);
    // Children are gathered first and descended into once GetChildren() has returned. A panel with
    // a button and an edit gives panel, button, edit; apply() relies on this order when it deletes
    // from the back.
    std::vector<TComponent*> children;
    AComponent->GetChildren([&](TComponent* AChild) { children.push_back(AChild); }, ARoot);
    for (TComponent* child : children)
        collectSubtree(child, ARoot, AResult);
}

} // namespace

std::vector<TComponent*> TQZVDesignHistory::RecordOf(TComponent* AComponent, TComponent* ARoot)
{
    std::vector<TComponent*> result;
    collectSubtree(AComponent, ARoot, result);
    return result;
}

TQZVDesignHistory::TQZVDesignHistory(TQZVModule& AModule) : FModule(AModule) {}

TQZVDesignHistory::~TQZVDesignHistory() = default;

// The empty name stands for the root, matching what capture() stores for a parent and
// referencesInto() for a holder. Null means there is no root or it owns nothing of that name.
TComponent* TQZVDesignHistory::findByName(const QString& AName) const
{
    TComponent* root = FModule.Root();
    if (!root)
        return nullptr;
    return AName.isEmpty() ? root : root->FindComponent(AName);
}

// Finds the properties outside the targets' own records that point at a target, and notes them by
// name, since the objects may be deleted and rebuilt before the link is needed again. Only the
// root and the components it owns are looked at as holders.
void TQZVDesignHistory::referencesInto(const std::vector<TComponent*>& ATargets, std::vector<Reference>& AResult) const
{
    TComponent* root = FModule.Root();
    if (!root || ATargets.empty())
        return;
    const QSet<TComponent*> targets(ATargets.begin(), ATargets.end());
    std::vector<TComponent*> holders{root};
    for (int i = 0; i < root->ComponentCount(); ++i)
        holders.push_back(root->Components(i));
    for (TComponent* holder : holders) {
        if (targets.contains(holder))
            continue;  // its own record holds its references
        for (const TPropInfo& property : holder->ClassTypeInfo().Properties) {
            // A link that cannot be written could not be put back by apply(), so it is not noted.
            if (property.Kind != TTypeKind::tkClass || !property.IsWritable())
                continue;
            auto* target = qobject_cast<TComponent*>(property.GetObject(holder));
            // If Button1's PopupMenu property points at the target Menu1, the result gains
            // Button1, PopupMenu, Menu1.
            if (target && targets.contains(target))
                AResult.push_back({holder == root ? QString() : holder->Name(), property.Name, target->Name()});
        }
    }
}

// Takes one side of an entry. With ABoundsOnly it holds just name, design info and bounds;
// otherwise also the position among owner and parent and the component's streamed record. Both
// sides of a step must be taken at the same depth, or EndChange() would see a difference that is
// no edit.
TQZVDesignHistory::State TQZVDesignHistory::capture(TComponent* AComponent, bool ABoundsOnly) const
{
    State state;
    state.Exists = true;
    state.Name = AComponent->Name();
    state.DesignInfo = AComponent->DesignInfo();
    auto* control = qobject_cast<TControl*>(AComponent);
    if (control)
        state.Bounds = QRect(control->Left(), control->Top(), control->Width(), control->Height());
    // A move or size keeps the places: finding them costs a search of the owner's and the
    // parent's lists, which made moving all 1,000 controls of a form quadratic.
    if (ABoundsOnly)
        return state;
    state.Where.ComponentIndex = AComponent->ComponentIndex();
    if (control) {
        if (TWinControl* parent = control->Parent()) {
            // For a control directly on the form the name stays empty, which findByName() turns
            // back into the root.
            if (parent != FModule.Root())
                state.Where.ParentName = parent->Name();
            for (int i = 0; i < parent->ControlCount(); ++i)
                if (parent->Controls(i) == control)
                    state.Where.ChildIndex = i;
        }
    }
    if (!ABoundsOnly) {
        TMemoryStream stream;
        if (AComponent == FModule.Root())
            FModule.SaveToStream(stream, sofBinary);
        else
            FModule.ClipboardSave(stream, {AComponent});
        state.Stream = stream.Bytes();
    }
    return state;
}

// Opens a step, or joins the one already open: only the outermost call sets the label, and each
// call needs its own EndChange(). While a step is being applied, calls here and in EndChange() do
// nothing, so changes caused by undo are not recorded.
void TQZVDesignHistory::BeginChange(const QString& ALabel, const QList<TComponent*>& AComponents, bool ABoundsOnly)
{
    if (FApplying)
        return;
    if (FOpenLevel++ == 0) {
        FOpen = std::make_unique<Step>();
        FOpen->Label = ALabel;
        FOpen->BoundsOnly = ABoundsOnly;
    } else if (!ABoundsOnly) {
        // A nested edit that does more than move: the whole step keeps streams.
        if (FOpen->BoundsOnly) {
            for (Entry& entry : FOpen->Entries)
                if (entry.Live)
                    entry.Before = capture(entry.Live, false);
            FOpen->BoundsOnly = false;
        }
    }
    AddComponents(AComponents);
}

// Must run before the components are edited, since Before is captured here. Null, already listed
// components and, in a bounds-only step, the root are passed over.
void TQZVDesignHistory::AddComponents(const QList<TComponent*>& AComponents)
{
    if (!FOpen || FApplying)
        return;
    // Moves of many controls add them all at once: known ones are looked up, not searched.
    QSet<TComponent*> known;
    for (const Entry& entry : FOpen->Entries)
        known.insert(entry.Live);
    for (TComponent* component : AComponents) {
        if (!component || (FOpen->BoundsOnly && component == FModule.Root()) || known.contains(component))
            continue;
        bool covered = false;
        // A component inside a listed holder is already in that holder's stream; an entry of its
        // own would have apply() delete and load it twice. Bounds-only steps stream nothing, so
        // there each control needs its own entry.
        if (!FOpen->BoundsOnly)
            for (const Entry& entry : FOpen->Entries)
                if (isAncestorControl(entry.Live, component))
                    covered = true;
        if (covered)
            continue;
        known.insert(component);
        if (!FOpen->BoundsOnly)
            // A holder's record holds its children: the children need no entries of their own.
            std::erase_if(FOpen->Entries, [&](const Entry& AEntry) {
                return AEntry.Live && isAncestorControl(component, AEntry.Live);
            });
        Entry entry;
        entry.Live = component;
        entry.IsRoot = component == FModule.Root();
        entry.Before = capture(component, FOpen->BoundsOnly);
        // Links from outside are noted now, because deleting the component during the edit would
        // lose them.
        if (!FOpen->BoundsOnly && !entry.IsRoot)
            referencesInto(RecordOf(component, FModule.Root()), FOpen->ReferencesBefore);
        FOpen->Entries.push_back(std::move(entry));
    }
}

void TQZVDesignHistory::AddCreated(const QList<TComponent*>& AComponents)
{
    if (!FOpen || FApplying)
        return;
    if (FOpen->BoundsOnly) {
        for (Entry& entry : FOpen->Entries)
            if (entry.Live)
                entry.Before = capture(entry.Live, false);
        FOpen->BoundsOnly = false;
    }
    for (TComponent* component : AComponents) {
        if (!component || component == FModule.Root())
            continue;
        // A button dropped on a panel that is already listed needs no entry: the panel's After
        // stream will hold it.
        bool covered = false;
        for (const Entry& entry : FOpen->Entries)
            if (entry.Live == component || isAncestorControl(entry.Live, component))
                covered = true;
        if (covered)
            continue;
        Entry entry;
        entry.Live = component;  // Before stays: it did not exist
        FOpen->Entries.push_back(std::move(entry));
    }
}

// Closes one level; the outermost call captures the After side and keeps the step if anything
// differs. Without an open step it does nothing, so calls left over after CancelChange() do no
// harm.
void TQZVDesignHistory::EndChange()
{
    if (FApplying || !FOpen)
        return;
    if (--FOpenLevel > 0)
        return;
    std::unique_ptr<Step> step = std::move(FOpen);
    // This has to come before the loop below, which clears the Live pointers that lead to the
    // targets.
    if (!step->BoundsOnly) {
        std::vector<TComponent*> targets;
        for (const Entry& entry : step->Entries)
            if (entry.Live && !entry.IsRoot)
                for (TComponent* component : RecordOf(entry.Live, FModule.Root()))
                    targets.push_back(component);
        referencesInto(targets, step->ReferencesAfter);
    }
    bool changed = false;
    for (Entry& entry : step->Entries) {
        TComponent* live = entry.Live;
        // A component that is gone by now gets an empty state, which marks the step as a deletion
        // for this entry.
        entry.After = live ? capture(live, step->BoundsOnly) : State();
        // Stored steps find components by name, because apply() replaces the objects and a kept
        // pointer would go stale.
        entry.Live = nullptr;
        const State& a = entry.Before;
        const State& b = entry.After;
        // Places are compared on their own: swapping two siblings can leave both streams equal and
        // still change ChildIndex.
        if (a.Exists != b.Exists || a.Stream != b.Stream || a.Bounds != b.Bounds || a.DesignInfo != b.DesignInfo
            || a.Name != b.Name || a.Where.ParentName != b.Where.ParentName || a.Where.ChildIndex != b.Where.ChildIndex
            || a.Where.ComponentIndex != b.Where.ComponentIndex)
            changed = true;
    }
    if (!changed)
        return;
    // A new edit drops the steps that could be redone. With five steps and FIndex at 3, steps 3
    // and 4 go, the new one becomes step 3 and FIndex ends at 4; a save point of 5 is lost, one of
    // 3 stays valid.
    FSteps.resize(size_t(FIndex));
    if (FSavePoint > FIndex)
        FSavePoint = -1;  // the saved state can no longer be reached
    FSteps.push_back(std::move(step));
    ++FIndex;
}

void TQZVDesignHistory::AbandonChange()
{
    if (FApplying || !FOpen)
        return;
    // Forcing the level to 1 makes EndChange() close the step even from inside a nested change.
    FOpenLevel = 1;
    const int index = FIndex;
    const auto count = FSteps.size();
    const int savePoint = FSavePoint;
    EndChange();
    if (FSteps.size() == count)
        return;  // nothing had changed
    std::unique_ptr<Step> step = std::move(FSteps.back());
    FSteps.pop_back();
    FIndex = index;
    FSavePoint = savePoint;
    apply(*step, false);
}

// Forgets the open step without touching the form: edits already made stay and cannot be undone
// through the history.
void TQZVDesignHistory::CancelChange()
{
    if (FApplying || !FOpen)
        return;
    FOpenLevel = 0;
    FOpen.reset();
}

// FIndex counts the steps now in effect, so the step to undo is at FIndex - 1 and the step to redo
// at FIndex.
QString TQZVDesignHistory::UndoLabel() const
{
    return CanUndo() ? FSteps[size_t(FIndex - 1)]->Label : QString();
}

QString TQZVDesignHistory::RedoLabel() const
{
    return CanRedo() ? FSteps[size_t(FIndex)]->Label : QString();
}

void TQZVDesignHistory::Clear()
{
    FSteps.clear();
    FIndex = 0;
    FSavePoint = 0;
    FOpen.reset();
    FOpenLevel = 0;
}

void TQZVDesignHistory::Undo()
{
    if (!CanUndo() || FOpen)
        return;
    // FIndex moves only after apply() returns, so OnApplied still runs with the old index.
    apply(*FSteps[size_t(FIndex - 1)], false);
    --FIndex;
}

void TQZVDesignHistory::Redo()
{
    if (!CanRedo() || FOpen)
        return;
    apply(*FSteps[size_t(FIndex)], true);
    ++FIndex;
}

void TQZVDesignHistory::applyBounds(const Step& AStep, bool AForward, QList<TComponent*>& APut)
{
    for (const Entry& entry : AStep.Entries) {
        const State& to = AForward ? entry.After : entry.Before;
        TComponent* component = findByName(to.Name);
        if (!component)
            continue;
        // Controls go back by their bounds; non-visual components keep their place on the surface
        // in DesignInfo.
        if (auto* control = qobject_cast<TControl*>(component))
            control->SetBounds(to.Bounds.x(), to.Bounds.y(), to.Bounds.width(), to.Bounds.height());
        else
            component->SetDesignInfo(to.DesignInfo);
        APut.append(component);
    }
}

void TQZVDesignHistory::apply(const Step& AStep, bool AForward)
{
    TComponent* root = FModule.Root();
    if (!root)
        return;
    // Clears the flag on every way out of apply(). It outlives the OnApplied calls, so changes a
    // handler begins are not recorded either.
    struct ApplyingGuard {
        bool& Flag;
        ~ApplyingGuard() { Flag = false; }
    } guard{FApplying};
    FApplying = true;
    QList<TComponent*> put;
    if (AStep.BoundsOnly) {
        applyBounds(AStep, AForward, put);
        if (OnApplied)
            OnApplied(put);
        return;
    }

    // The root's own properties changed: the whole form comes back from its file.
    for (const Entry& entry : AStep.Entries) {
        const State& to = AForward ? entry.After : entry.Before;
        if (entry.IsRoot && to.Exists) {
            TMemoryStream stream(to.Stream);
            FModule.LoadFromStream(stream);
            put.append(root);
            if (OnApplied)
                OnApplied(put);
            return;
        }
    }

    // What goes: the components of the side we leave, with the controls they hold.
    std::vector<TComponent*> leaving;
    for (const Entry& entry : AStep.Entries) {
        // Undoing an insertion leaves the After side, where the component exists, and goes to a
        // Before side where it does not: it is deleted here and nothing is loaded for it below.
        // Undoing a deletion runs the other way round.
        const State& from = AForward ? entry.Before : entry.After;
        if (!from.Exists)
            continue;
        if (TComponent* component = findByName(from.Name); component && component != root)
            collectSubtree(component, root, leaving);
    }
    // Children before their holders, the last made first.
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
        delete *it;

    // What comes, read from the stream into its parent, in creation order.
    std::vector<const State*> coming;
    for (const Entry& entry : AStep.Entries) {
        const State& to = AForward ? entry.After : entry.Before;
        if (to.Exists)
            coming.push_back(&to);
    }
    std::stable_sort(coming.begin(), coming.end(), [](const State* a, const State* b) {
        return a->Where.ComponentIndex < b->Where.ComponentIndex;
    });
    std::vector<std::pair<const State*, TComponent*>> made;
    for (const State* state : coming) {
        TComponent* parent = findByName(state->Where.ParentName);
        // A parent that is missing or cannot hold controls is replaced by the form, so the
        // component still comes back.
        if (!qobject_cast<TWinControl*>(parent))
            parent = root;
        TMemoryStream stream(state->Stream);
        TComponent* component = nullptr;
        FModule.ClipboardLoad(stream, parent, [&](TComponent* AComponent) { component = AComponent; });
        // A stream that yields no component drops out here and takes no part in the ordering
        // below.
        if (component)
            made.emplace_back(state, component);
    }
    // Ascending order matters, since each placement shifts those behind it. With C, D in place and
    // A, B loaded after them, A to 0 and then B to 1 gives A, B, C, D; B first would end as A, C,
    // B, D.
    for (const auto& [state, component] : made)
        component->SetComponentIndex(state->Where.ComponentIndex);
    std::vector<std::pair<const State*, TComponent*>> byChild = made;
    // Child positions need the same lowest-first order, and it can differ from the creation order
    // used above.
    std::stable_sort(byChild.begin(), byChild.end(), [](const auto& a, const auto& b) {
        return a.first->Where.ChildIndex < b.first->Where.ChildIndex;
    });
    for (const auto& [state, component] : byChild) {
        auto* control = qobject_cast<TControl*>(component);
        if (control && control->Parent() && state->Where.ChildIndex >= 0)
            control->Parent()->SetChildOrder(control, state->Where.ChildIndex);
    }
    // On a form being designed, loaded components that lack the design state are given it here.
    const bool designing = root->ComponentState() & TComponentStateFlag::csDesigning;
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (designing && !(root->Components(i)->ComponentState() & TComponentStateFlag::csDesigning))
            root->Components(i)->SetDesigning(true);

    // Runs after all loading because the targets are new objects, found again by name. A link
    // whose holder, target or property is not found is skipped.
    for (const Reference& reference : AForward ? AStep.ReferencesAfter : AStep.ReferencesBefore) {
        TComponent* holder = findByName(reference.Holder);
        TComponent* target = findByName(reference.Target);
        if (!holder || !target)
            continue;
        if (const TPropInfo* property = holder->ClassTypeInfo().FindProperty(reference.Property))
            property->SetObject(holder, target);
    }
    for (const auto& [state, component] : made)
        put.append(component);
    if (OnApplied)
        OnApplied(put);
}

} // namespace qzv
