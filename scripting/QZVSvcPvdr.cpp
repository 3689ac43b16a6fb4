// The service provider's member and listener registries.
#include "QZVSvcPvdr.h"

#include <algorithm>

namespace qzv {

IQZVProviderNotifier::~IQZVProviderNotifier() = default;

TQZVServiceProvider::TQZVServiceProvider(TComponent* AOwner) : TComponent(AOwner) {}

TQZVServiceProvider::~TQZVServiceProvider()
{
    // Members keep a plain reference back and hear of the end through free notification
    // (~TComponent), so the links stay.
    FMembers.clear();
    FNotifiers.clear();
}

void TQZVServiceProvider::RegisterNotifier(IQZVProviderNotifier* ANotifier)
{
    if (ANotifier && std::find(FNotifiers.begin(), FNotifiers.end(), ANotifier) == FNotifiers.end())
        FNotifiers.push_back(ANotifier);
}

void TQZVServiceProvider::UnregisterNotifier(IQZVProviderNotifier* ANotifier)
{
    std::erase(FNotifiers, ANotifier);
}

bool TQZVServiceProvider::HasNotifier(const IQZVProviderNotifier* ANotifier) const
{
    return std::find(FNotifiers.begin(), FNotifiers.end(), ANotifier) != FNotifiers.end();
}

void TQZVServiceProvider::RegisterMember(TComponent* AMember)
{
    if (!AMember || IsMember(AMember))
        return;
    FMembers.push_back(AMember);
    FreeNotification(AMember);
    for (IQZVServicesNotifier* notifier : GetList<IQZVServicesNotifier>())
        notifier->AfterMemberAddition(AMember);
}

void TQZVServiceProvider::UnregisterMember(TComponent* AMember)
{
    if (!IsMember(AMember))
        return;
    for (IQZVServicesNotifier* notifier : GetList<IQZVServicesNotifier>())
        notifier->BeforeMemberRemoving(AMember);
    // The free-notification link stays: it is one link for both sides, and the member may
    // need it to hear of this provider's end.
    std::erase(FMembers, AMember);
}

void TQZVServiceProvider::Rebind(TComponent& AMember, TQZVServiceProvider*& ASlot,
                                 TQZVServiceProvider* AValue)
{
    if (ASlot == AValue)
        return;
    if (ASlot)
        ASlot->UnregisterMember(&AMember);
    ASlot = AValue;
    if (ASlot) {
        ASlot->FreeNotification(&AMember);
        ASlot->RegisterMember(&AMember);
    }
}

bool TQZVServiceProvider::IsMember(const TComponent* AMember) const
{
    return std::find(FMembers.begin(), FMembers.end(), AMember) != FMembers.end();
}

void TQZVServiceProvider::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && IsMember(AComponent)) {
        for (IQZVServicesNotifier* notifier : GetList<IQZVServicesNotifier>())
            notifier->BeforeMemberRemoving(AComponent);
        std::erase(FMembers, AComponent);
    }
}

} // namespace qzv

#include "moc_QZVSvcPvdr.cpp"
