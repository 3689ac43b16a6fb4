// Design-object lists and their change reports.
#include "QZVDsgObjects.h"

#include <QSet>

#include <algorithm>

namespace qzv {

// Keeps an ordered list of object pointers it does not own and reports when that list changes.
// Mutating calls edit the list first, then go through one reporting function, which tells the
// listeners at once or, between BeginUpdate and EndUpdate, leaves a flag for the outermost
// EndUpdate. Components are also registered for free notification, so their destruction arrives as
// a removal and takes the same path.
IQZVDsgObjsNotifier::~IQZVDsgObjsNotifier() = default;

TQZVDesignObjects::TQZVDesignObjects(TComponent* AOwner) : TComponent(AOwner) {}

TQZVDesignObjects::~TQZVDesignObjects()
{
    FDestroying = true;
}

void TQZVDesignObjects::watch(TPersistent* AItem)
{
    if (auto* component = qobject_cast<TComponent*>(AItem))
        component->FreeNotification(this);
}

void TQZVDesignObjects::Add(TPersistent* AItem)
{
    FItems.push_back(AItem);
    watch(AItem);
    changed();
}

// AIndex must lie in 0..Count() - 1, as erase does not check it.
void TQZVDesignObjects::Delete(int AIndex)
{
    FItems.erase(FItems.begin() + AIndex);
    changed();
}

void TQZVDesignObjects::Remove(TPersistent* AItem)
{
    // Drops the first match only: removing A from [A, B, A] leaves [B, A]. An absent item causes
    // no report.
    const int index = IndexOf(AItem);
    if (index >= 0)
        Delete(index);
}

int TQZVDesignObjects::IndexOf(TPersistent* AItem) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), AItem);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TQZVDesignObjects::Clear()
{
    if (FItems.empty())
        return;
    FItems.clear();
    changed();
}

void TQZVDesignObjects::SetItems(const QList<TPersistent*>& AItems)
{
    const std::vector<TPersistent*> items(AItems.begin(), AItems.end());
    // Order and duplicates count in this comparison; an equal list ends here without a report.
    if (items == FItems)
        return;
    // Items already listed were watched when they entered: going from [A, B] to [B, C] watches
    // only C.
    const QSet<TPersistent*> watched(FItems.begin(), FItems.end());
    FItems = items;
    for (TPersistent* item : FItems)
        if (!watched.contains(item))
            watch(item);
    changed();
}

void TQZVDesignObjects::SetOne(TPersistent* AItem)
{
    SetItems({AItem});
}

void TQZVDesignObjects::CopyFrom(const TQZVDesignObjects& AObjects)
{
    if (AObjects.FItems.empty())
        return;
    // Looping over a copy keeps the iteration valid when AObjects is this very list, since
    // push_back may reallocate FItems.
    for (TPersistent* item : std::vector<TPersistent*>(AObjects.FItems)) {
        FItems.push_back(item);
        watch(item);
    }
    changed();
}

void TQZVDesignObjects::GetItems(QList<TPersistent*>& AResult) const
{
    for (TPersistent* item : FItems)
        AResult.append(item);
}

void TQZVDesignObjects::GetComps(QList<TComponent*>& AResult) const
{
    for (TPersistent* item : FItems)
        if (auto* component = qobject_cast<TComponent*>(item))
            AResult.append(component);
}

QList<TPersistent*> TQZVDesignObjects::ToList() const
{
    return QList<TPersistent*>(FItems.begin(), FItems.end());
}

void TQZVDesignObjects::BeginUpdate()
{
    ++FUpdateCount;
}

void TQZVDesignObjects::EndUpdate()
{
    Q_ASSERT(FUpdateCount > 0);
    // Begin, Begin, Add, End, End brings the count from 2 to 0 and reports once, at the last End.
    // The flag is cleared first, so an update opened by a listener starts afresh.
    if (--FUpdateCount == 0 && FChangedInUpdate) {
        FChangedInUpdate = false;
        changed();
    }
}

void TQZVDesignObjects::AddNotifier(IQZVDsgObjsNotifier* ANotifier)
{
    if (std::find(FNotifiers.begin(), FNotifiers.end(), ANotifier) == FNotifiers.end())
        FNotifiers.push_back(ANotifier);
}

void TQZVDesignObjects::RemoveNotifier(IQZVDsgObjsNotifier* ANotifier)
{
    FNotifiers.erase(std::remove(FNotifiers.begin(), FNotifiers.end(), ANotifier), FNotifiers.end());
}

void TQZVDesignObjects::changed()
{
    if (FDestroying || (ComponentState() & TComponentStateFlag::csDestroying))
        return;
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    // A listener may remove itself while being told.
    for (IQZVDsgObjsNotifier* notifier : std::vector<IQZVDsgObjsNotifier*>(FNotifiers))
        if (std::find(FNotifiers.begin(), FNotifiers.end(), notifier) != FNotifiers.end())
            notifier->Changed(this);
    if (OnChange)
        OnChange(this);
}

void TQZVDesignObjects::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    if (AOperation != opRemove)
        return;
    // Takes out every occurrence, so a component listed twice leaves no dangling entry, still with
    // one report.
    const auto it = std::remove(FItems.begin(), FItems.end(), static_cast<TPersistent*>(AComponent));
    if (it == FItems.end())
        return;
    FItems.erase(it, FItems.end());
    changed();
}

} // namespace qzv

#include "moc_QZVDsgObjects.cpp"
