// TActionList and TAction.
#include "ActnList.h"

#include "Controls.h"

#include <algorithm>

namespace qzv {

// Links actions to their list in both directions and pushes an action's state to the controls
// attached to it. Membership goes through TAction::SetActionList, which edits the list's vector
// and fires the list's OnChange. The property setters compare, store and call changed(), which has
// the attached controls read the action again. Either side may be destroyed first: a list clears
// its actions' back pointers, while an action leaves its list and detaches its controls.
TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {}

TActionList::~TActionList()
{
    // Cleared directly, because SetActionList(nullptr) would call removeAction and erase from
    // FActions during this loop.
    for (TAction* action : FActions)
        action->FActionList = nullptr;
}

void TActionList::GetChildren(const TGetChildProc& AProc, TComponent* ARoot)
{
    for (TAction* action : std::vector<TAction*>(FActions))
        if (action->Owner() == ARoot)
            AProc(action);
}

void TActionList::SetChildOrder(TComponent* AChild, int AOrder)
{
    auto it = std::find(FActions.begin(), FActions.end(), AChild);
    if (it == FActions.end())
        return;
    TAction* action = *it;
    FActions.erase(it);
    // Clamped against the size after the erase: with three actions, an order of 9 becomes 2, the
    // end.
    FActions.insert(FActions.begin() + std::clamp(AOrder, 0, int(FActions.size())), action);
}

void TActionList::addAction(TAction* AAction)
{
    FActions.push_back(AAction);
    FOnChange(this);
}

void TActionList::removeAction(TAction* AAction)
{
    FActions.erase(std::remove(FActions.begin(), FActions.end(), AAction), FActions.end());
    FOnChange(this);
}

TAction::TAction(TComponent* AOwner) : TComponent(AOwner) {}

TAction::~TAction()
{
    SetActionList(nullptr);
    // Loops over a copy, as SetAction(nullptr) calls removeClient, which erases from FClients.
    for (TControl* client : std::vector<TControl*>(FClients))
        client->SetAction(nullptr);
}

void TAction::SetActionList(TActionList* AValue)
{
    if (FActionList == AValue)
        return;
    if (FActionList)
        FActionList->removeAction(this);
    FActionList = AValue;
    if (FActionList)
        FActionList->addAction(this);
}

int TAction::Index() const
{
    if (!FActionList)
        return -1;
    const auto& list = FActionList->FActions;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TAction::GetParentComponent() const
{
    return FActionList;
}

void TAction::SetParentComponent(TComponent* AParent)
{
    // A parent that is not an action list casts to null, which takes the action out of its list.
    SetActionList(qobject_cast<TActionList*>(AParent));
}

void TAction::SetCaption(const QString& AValue)
{
    if (FCaption != AValue) {
        FCaption = AValue;
        changed();
    }
}

void TAction::SetChecked(bool AValue)
{
    if (FChecked != AValue) {
        FChecked = AValue;
        changed();
    }
}

void TAction::SetEnabled(bool AValue)
{
    if (FEnabled != AValue) {
        FEnabled = AValue;
        changed();
    }
}

void TAction::SetHint(const QString& AValue)
{
    if (FHint != AValue) {
        FHint = AValue;
        changed();
    }
}

void TAction::SetVisible(bool AValue)
{
    if (FVisible != AValue) {
        FVisible = AValue;
        changed();
    }
}

bool TAction::Execute()
{
    // Runs before the test, so that OnUpdate can still enable or disable the action for this very
    // call.
    Update();
    if (!FEnabled || !FOnExecute.Assigned())
        return false;
    FOnExecute(this);
    return true;
}

bool TAction::Update()
{
    if (!FOnUpdate.Assigned())
        return false;
    FOnUpdate(this);
    return true;
}

void TAction::addClient(TControl* AClient)
{
    FClients.push_back(AClient);
}

void TAction::removeClient(TControl* AClient)
{
    FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
}

void TAction::changed()
{
    for (TControl* client : std::vector<TControl*>(FClients))
        client->ActionChange(this);
}

} // namespace qzv

#include "moc_ActnList.cpp"
