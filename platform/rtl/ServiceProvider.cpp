// The service provider's three registries.
#include "ServiceProvider.h"

#include <QByteArray>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qzv {

namespace {
// Keeps the provider's lists of plain pointers and tells notifiers as members come and go. Rebind
// moves a member between providers through RegisterMember and UnregisterMember, and a destroyed
// component reaches the same removal through Notification. The lists hold a pointer at most once
// where members and notifiers are concerned, and removing an unknown one changes nothing.
constexpr char16_t ServiceAlreadyRegistered[] = u"Service %1 already registered.";
constexpr char16_t ServiceNotRegistered[] = u"Service %1 is not registered.";
} // namespace

IQZVService::~IQZVService() = default;

QString ServiceClassName(const std::type_info& AType)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : AType.name());
    // For "qzv::IQZVService" the last "::" is at 3, so the name starts at 5; without one the
    // result is -1 and the name stays whole.
    const int colon = name.lastIndexOf(u"::");
    return colon >= 0 ? name.mid(colon + 2) : name;
}

QString TQZVServices::alreadyRegistered(const std::type_info& AType)
{
    return QString::fromUtf16(ServiceAlreadyRegistered).arg(ServiceClassName(AType));
}

QString TQZVServices::notRegistered(const std::type_info& AType)
{
    return QString::fromUtf16(ServiceNotRegistered).arg(ServiceClassName(AType));
}

void TQZVServices::UnregisterService(IQZVService* AService)
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), AService), FItems.end());
}

void TQZVNotifiers::RegisterNotifier(IQZVService* ANotifier)
{
    if (std::find(FItems.begin(), FItems.end(), ANotifier) == FItems.end())
        FItems.push_back(ANotifier);
}

void TQZVNotifiers::UnregisterNotifier(IQZVService* ANotifier)
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), ANotifier), FItems.end());
}

bool TQZVNotifiers::Has(const IQZVService* ANotifier) const
{
    return std::find(FItems.begin(), FItems.end(), ANotifier) != FItems.end();
}

void TQZVMembers::RegisterMember(TObject* AMember)
{
    if (!AMember || IsMember(AMember))
        return;
    // Added before the notifiers run, so they already see it through IsMember, and registering it
    // again from there does nothing.
    FItems.push_back(AMember);
    if (auto* component = qobject_cast<TComponent*>(AMember))
        FProvider.FreeNotification(component);
    for (IQZVServicesNotifier* notifier : FNotifiers.GetList<IQZVServicesNotifier>())
        notifier->AfterMemberAddition(AMember);
}

void TQZVMembers::UnregisterMember(TObject* AMember)
{
    if (!IsMember(AMember))
        return;
    // GetList returns a copy, so a notifier may change the registry during the loop. The member is
    // still listed until all have been told.
    for (IQZVServicesNotifier* notifier : FNotifiers.GetList<IQZVServicesNotifier>())
        notifier->BeforeMemberRemoving(AMember);
    FItems.erase(std::remove(FItems.begin(), FItems.end(), AMember), FItems.end());
}

bool TQZVMembers::IsMember(const TObject* AMember) const
{
    return std::find(FItems.begin(), FItems.end(), AMember) != FItems.end();
}

TQZVServiceProvider::TQZVServiceProvider(TComponent* AOwner) : TComponent(AOwner) {}

TQZVServiceProvider::~TQZVServiceProvider()
{
    // Members hear of the end through free notification (~TComponent); nobody is told of
    // members leaving a provider that is going away.
    FMembers.Clear();
    FNotifiers.Clear();
    FServices.Clear();
}

void TQZVServiceProvider::Rebind(TComponent& AMember, TQZVServiceProvider*& ASlot, TQZVServiceProvider* AValue)
{
    if (ASlot == AValue)
        return;
    if (ASlot)
        ASlot->Members().UnregisterMember(&AMember);
    // Stored between leaving and joining, so notifiers called on either side find the slot holding
    // the provider concerned.
    ASlot = AValue;
    if (ASlot) {
        ASlot->FreeNotification(&AMember);
        ASlot->Members().RegisterMember(&AMember);
    }
}

void TQZVServiceProvider::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    // Components that are not members also arrive here; UnregisterMember ignores them.
    if (AOperation == opRemove)
        FMembers.UnregisterMember(AComponent);
}

} // namespace qzv

#include "moc_ServiceProvider.cpp"
