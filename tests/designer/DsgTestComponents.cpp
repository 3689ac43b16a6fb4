// Small designed-form classes for the designer module's tests.
#include "DsgTestComponents.h"

#include <platform/rtl/TypeInfo.h>

namespace qzv::dsgtest {

TDsgButton::TDsgButton(TComponent* AOwner)
    : TComponent(AOwner), FLines(std::make_unique<TStringList>()),
      FColumns(std::make_unique<TCollection>(ClassOf<TDsgItem>(), this))
{
}

TDsgButton::~TDsgButton() = default;

void TDsgButton::SetBuddy(TComponent* AValue)
{
    // Setting the same value again, null to null included, ends here, so each reference holds one
    // registration.
    if (FBuddy == AValue)
        return;
    // The old component is released first; once FBuddy is overwritten, nothing else here knows
    // whom to unregister from.
    if (FBuddy)
        FBuddy->RemoveFreeNotification(this);
    FBuddy = AValue;
    if (FBuddy)
        FBuddy->FreeNotification(this);
}

void TDsgButton::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    // Clears the raw pointer when the referenced component goes, so Buddy() never returns a
    // destroyed one.
    if (AOperation == opRemove && AComponent == FBuddy)
        FBuddy = nullptr;
}

void RegisterDsgTestClasses()
{
    RegisterClasses<TDsgForm, TDsgButton, TDsgItem, TDsgTimer>();
}

} // namespace qzv::dsgtest

#include "moc_DsgTestComponents.cpp"
