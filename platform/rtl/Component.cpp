// TPersistent and TComponent: ownership, names, free notification and component state.
#include "Component.h"

#include "Filer.h"
#include "RtlConsts.h"
#include "TypeInfo.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

// Keeps a tree of components in step: the owner's creation-ordered list, its name index, the
// QObject parent and the two-way free-notification lists. InsertComponent and detach are where a
// component enters and leaves an owner, and a rename runs from SetName through ValidateRename to
// ChangeName, so checks come before any change. Destruction marks the subtree, tells the
// listeners, destroys the owned components last first and then leaves the owner. Streaming goes
// through virtual hooks that hand the work to the reader or writer.
bool IsValidIdent(QStringView AIdent, bool AAllowDots)
{
    if (AIdent.isEmpty())
        return false;
    // True while the next character must open a part; starting true puts the first character under
    // the same rule as one after a dot.
    bool partStart = true;
    for (const QChar c : AIdent) {
        if (partStart) {
            if (!(c.isLetter() || c == u'_'))
                return false;
            partStart = false;
        } else if (c == u'.' && AAllowDots) {
            partStart = true;
        } else if (!(c.isLetterOrNumber() || c == u'_')) {
            return false;
        }
    }
    // Text that ends in a dot still waits for a part: "Form1." fails here, while "Form1..B"
    // already fails at its second dot.
    return !partStart;
}

// ---- TPersistent ----

TPersistent::TPersistent() = default;
TPersistent::~TPersistent() = default;

void TPersistent::Assign(TPersistent* ASource)
{
    if (ASource)
        ASource->AssignTo(this);
    else
        AssignTo(this);  // nobody assigns null unless the class says how
}

QString TPersistent::ClassName() const
{
    return BareClassName(metaObject());
}

const TClassTypeInfo& TPersistent::ClassTypeInfo() const
{
    return GetTypeData(metaObject());
}

void TPersistent::AssignTo(TPersistent* ADest)
{
    // Assign(nullptr) arrives here as an object assigning to itself, which is why that case names
    // the source nil.
    const QString source = ADest == this ? u"nil"_s : ClassName();
    throw EConvertError(message(RtlMessage::AssignError, source, ADest->ClassName()));
}

QString TPersistent::GetNamePath() const
{
    // Recurses through the owners: an owner path of "Form1" and the class name "TFont" give
    // "Form1.TFont". An unnamed owning component has an empty path, so the class name then stands
    // alone.
    const TPersistent* owner = GetOwner();
    const QString ownerPath = owner ? owner->GetNamePath() : QString();
    return ownerPath.isEmpty() ? ClassName() : ownerPath + u'.' + ClassName();
}

void TPersistent::DefineProperties(TFiler&) {}

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner)
{
    // The name is still empty, so this insert cannot clash. The owner announces opInsert before
    // any derived constructor has run, so listeners must not rely on the derived part.
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    // Free notifications go both ways; tell the listeners first, then forget them.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        // Popping before the call, and testing the list again on each pass, lets the listener's
        // Notification change this list without upsetting the loop.
        FFreeNotifies.pop_back();
        auto& back = other->FFreeNotifies;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    // FOwner is already null when the owner's DestroyComponents detached this component; its
    // siblings are then not told.
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ComponentCount())
        throw EComponentError(message(RtlMessage::ListIndexError, AIndex));
    return FComponents[size_t(AIndex)];
}

int TComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    const auto& list = FOwner->FComponents;
    const auto found = std::find(list.begin(), list.end(), this);
    return found == list.end() ? -1 : int(found - list.begin());
}

void TComponent::SetComponentIndex(int AIndex)
{
    if (!FOwner)
        return;
    auto& list = FOwner->FComponents;
    const int current = ComponentIndex();
    // An owned component is itself in the list, so the upper bound is at least 0, as std::clamp
    // requires.
    const int target = std::clamp(AIndex, 0, int(list.size()) - 1);
    if (current < 0 || current == target)
        return;
    // The target counts in the shortened list: moving A from 0 to 2 in A, B, C leaves B, C and
    // inserts at 2, giving B, C, A.
    list.erase(list.begin() + current);
    list.insert(list.begin() + target, this);
}

TComponent* TComponent::FindComponent(QStringView AName) const
{
    if (AName.isEmpty())
        return nullptr;
    return FNameIndex.value(AName.toString().toCaseFolded());
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    Q_ASSERT(AComponent && !AComponent->FOwner);
    // Runs before anything is changed, so a duplicate name throws with both components as they
    // were.
    ValidateRename(AComponent, QString(), AComponent->FName);
    FComponents.push_back(AComponent);
    if (!AComponent->FName.isEmpty())
        FNameIndex.insert(AComponent->FName.toCaseFolded(), AComponent);
    AComponent->FOwner = this;
    AComponent->setParent(this);
    // Comes last so that listeners find the component owned and indexed. It is in the list by now,
    // so it hears of its own insertion too.
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    Q_ASSERT(AComponent && AComponent->FOwner == this);
    // Must precede detach, which takes the component out of the list that Notification walks and
    // clears its owner.
    Notification(AComponent, opRemove);
    detach(AComponent);
}

void TComponent::detach(TComponent* AComponent)
{
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent),
                      FComponents.end());
    if (!AComponent->FName.isEmpty()) {
        const QString key = AComponent->FName.toCaseFolded();
        // Removes the entry only if it is this component's, so another one under the same folded
        // name stays findable.
        if (FNameIndex.value(key) == AComponent)
            FNameIndex.remove(key);
    }
    AComponent->FOwner = nullptr;
    AComponent->setParent(nullptr);
}

void TComponent::DestroyComponents()
{
    // The list is read afresh on each pass because a destructor may take further components off
    // it.
    while (!FComponents.empty()) {
        std::unique_ptr<TComponent> last(FComponents.back());
        // Only a component that asked for free notification is announced while its owner
        // dies: telling every sibling about every removal would cost the square of the count.
        if (!last->FComponentState.testFlag(TComponentStateFlag::csFreeNotification))
            detach(last.get());
        last.reset();  // ~TComponent removes it from this list when it is still there
    }
}

void TComponent::Destroying()
{
    // An earlier call has marked the owned components too, so the repeated calls from their own
    // destructors stop here instead of walking the subtree again.
    if (FComponentState.testFlag(TComponentStateFlag::csDestroying))
        return;
    FComponentState |= TComponentStateFlag::csDestroying;
    for (TComponent* component : FComponents)
        component->Destroying();
}

void TComponent::SetDesigning(bool AValue, bool ASetChildren)
{
    FComponentState.setFlag(TComponentStateFlag::csDesigning, AValue);
    if (ASetChildren)
        for (TComponent* component : FComponents)
            component->SetDesigning(AValue, true);
}

void TComponent::SetInline(bool AValue)
{
    FComponentState.setFlag(TComponentStateFlag::csInline, AValue);
}

void TComponent::SetSubComponent(bool AValue)
{
    FComponentStyle.setFlag(TComponentStyleFlag::csSubComponent, AValue);
}

void TComponent::SetComponentState(TComponentState AAdd, TComponentState ARemove)
{
    // Removal comes first, so a flag named in both sets ends up set.
    FComponentState = (FComponentState & ~ARemove) | AAdd;
}

void TComponent::SetName(const QString& ANewName)
{
    if (FName == ANewName)
        return;
    if (!ANewName.isEmpty() && !IsValidIdent(ANewName))
        throw EComponentError(message(RtlMessage::InvalidName, ANewName));
    // The owner checks the name against its index. Without an owner the null component makes the
    // base check pass, and only an override can object.
    if (FOwner)
        FOwner->ValidateRename(this, FName, ANewName);
    else
        ValidateRename(nullptr, FName, ANewName);
    ChangeName(ANewName);
}

void TComponent::ChangeName(const QString& ANewName)
{
    if (FOwner) {
        if (!FName.isEmpty()) {
            const QString key = FName.toCaseFolded();
            // The old key goes before the new one is added: for "button1" to "Button1" both fold
            // to the same key, and the other order would delete the new entry.
            if (FOwner->FNameIndex.value(key) == this)
                FOwner->FNameIndex.remove(key);
        }
        if (!ANewName.isEmpty())
            FOwner->FNameIndex.insert(ANewName.toCaseFolded(), this);
    }
    FName = ANewName;
    setObjectName(ANewName);
}

void TComponent::ValidateRename(TComponent* AComponent, const QString& ACurName,
                                const QString& ANewName)
{
    if (!AComponent || ANewName.isEmpty()
        || ACurName.compare(ANewName, Qt::CaseInsensitive) == 0)
        return;
    // Looks only among the components this one owns, so two owners may each have a Button1.
    if (TComponent* other = FindComponent(ANewName); other && other != AComponent)
        throw EComponentError(message(RtlMessage::DuplicateName, ANewName));
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        AComponent->FFreeNotifies.push_back(this);
    }
    // Makes the owner's DestroyComponents leave this component in the list, so that its destructor
    // announces the removal to the siblings.
    FComponentState |= TComponentStateFlag::csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    removeNotification(AComponent);
    if (AComponent)
        AComponent->removeNotification(this);
}

void TComponent::removeNotification(TComponent* AComponent)
{
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                        FFreeNotifies.end());
    if (FFreeNotifies.empty())
        FComponentState.setFlag(TComponentStateFlag::csFreeNotification, false);
}

void TComponent::Loaded()
{
    FComponentState.setFlag(TComponentStateFlag::csLoading, false);
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation)
{
    // Cuts the link on both sides, so neither list keeps a pointer to a component that is going
    // away.
    if (AOperation == opRemove && AComponent && !FFreeNotifies.empty())
        RemoveFreeNotification(AComponent);
    // Siblings refer to each other without free notification: everybody owned hears it too.
    for (size_t i = 0; i < FComponents.size(); ++i)
        FComponents[i]->Notification(AComponent, AOperation);
}

void TComponent::GetChildren(const TGetChildProc& AProc, TComponent* ARoot)
{
    // Only the root lists children, so a component owned by the root is not written again deeper
    // down. Those with a parent are left to that parent, and sub-components are written as
    // properties.
    if (ARoot != this)
        return;
    for (TComponent* component : FComponents)
        if (!component->HasParent() &&
            !component->FComponentStyle.testFlag(TComponentStyleFlag::csSubComponent))
            AProc(component);
}

void TComponent::SetChildOrder(TComponent* AChild, int AOrder)
{
    if (AChild && AChild->FOwner == this)
        AChild->SetComponentIndex(AOrder);
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::ReadState(TReader& AReader)
{
    AReader.ReadData(this);
}

void TComponent::WriteState(TWriter& AWriter)
{
    AWriter.WriteData(this);
}

void TComponent::Updating()
{
    FComponentState |= TComponentStateFlag::csUpdating;
}

void TComponent::Updated()
{
    FComponentState.setFlag(TComponentStateFlag::csUpdating, false);
}

void TComponent::DefineProperties(TFiler& AFiler)
{
    TPersistent::DefineProperties(AFiler);
    const TClassTypeInfo& info = ClassTypeInfo();
    quint32 ancestorInfo = 0;
    // The position is streamed only where it differs from the ancestor's, or from 0 when there is
    // none.
    if (const auto* ancestor = qobject_cast<const TComponent*>(AFiler.Ancestor()))
        ancestorInfo = ancestor->FDesignInfo;
    // Each half is 0..65535; a stream may hold any integer, which is clamped into it.
    const auto half = [](int AValue) { return quint32(std::clamp(AValue, 0, 0xFFFF)); };
    if (!info.FindProperty(u"Left"_s))
        AFiler.DefineProperty(
            u"Left"_s,
            [this, half](TReader& AReader) {
                // Replaces the low half and keeps Top: with 0x00200010 stored, reading 70000
                // clamps to 0xFFFF and gives 0x0020FFFF.
                FDesignInfo = (FDesignInfo & 0xFFFF0000u) | half(AReader.ReadInteger());
            },
            [this](TWriter& AWriter) { AWriter.WriteInteger(FDesignInfo & 0xFFFF); },
            (FDesignInfo & 0xFFFF) != (ancestorInfo & 0xFFFF));
    if (!info.FindProperty(u"Top"_s))
        AFiler.DefineProperty(
            u"Top"_s,
            [this, half](TReader& AReader) {
                // Keeps Left in the low half; a Top of 32 becomes 0x00200000, and a negative one
                // is clamped to 0.
                FDesignInfo = (FDesignInfo & 0xFFFF) | (half(AReader.ReadInteger()) << 16);
            },
            [this](TWriter& AWriter) { AWriter.WriteInteger(FDesignInfo >> 16); },
            (FDesignInfo >> 16) != (ancestorInfo >> 16));
}

} // namespace qzv

#include "moc_Component.cpp"
