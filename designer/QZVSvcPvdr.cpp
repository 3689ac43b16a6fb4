// The service provider's three registries.
#include "QZVSvcPvdr.h"

#include "QZVDsgConsts.h"

#include <QByteArray>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qzv {

// Keeps plain lists of pointers to services, notifiers and members; unregistering drops an entry
// from its list without deleting the object. The member list refers to the notifier list and
// announces arrivals and departures through it, so a notifier hears only of members that come or
// go while it is registered. The name helpers supply the class names for the errors raised when
// services are registered or looked up.
IQZVService::~IQZVService() = default;

QString ServiceClassName(const std::type_info& AType)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free; if it fails, the raw type
    // name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : AType.name());
    // For "qzv::Tool" the index is 3, so mid(5) gives "Tool".
    const int colon = name.lastIndexOf(u"::");
    return colon >= 0 ? name.mid(colon + 2) : name;
}

QString TQZVServices::alreadyRegistered(const std::type_info& AType)
{
    return QString::fromUtf16(dsg_msg::ServiceAlreadyRegistered).arg(ServiceClassName(AType));
}

QString TQZVServices::notRegistered(const std::type_info& AType)
{
    return QString::fromUtf16(dsg_msg::ServiceNotRegistered).arg(ServiceClassName(AType));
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

void TQZVMembers::RegisterMember(TObject* AMember)
{
    if (IsMember(AMember))
        return;
    // Stored before the announcement, so a notifier that queries the list already finds the
    // member.
    FItems.push_back(AMember);
    for (IQZVServicesNotifier* notifier : FNotifiers.GetList<IQZVServicesNotifier>())
        notifier->AfterMemberAddition(AMember);
}

void TQZVMembers::UnregisterMember(TObject* AMember)
{
    if (!IsMember(AMember))
        return;
    // The member is still listed while the notifiers run, so IsMember(AMember) holds for them.
    for (IQZVServicesNotifier* notifier : FNotifiers.GetList<IQZVServicesNotifier>())
        notifier->BeforeMemberRemoving(AMember);
    FItems.erase(std::remove(FItems.begin(), FItems.end(), AMember), FItems.end());
}

bool TQZVMembers::IsMember(TObject* AMember) const
{
    return std::find(FItems.begin(), FItems.end(), AMember) != FItems.end();
}

TQZVServiceProvider::TQZVServiceProvider(TComponent* AOwner) : TComponent(AOwner) {}

TQZVServiceProvider::~TQZVServiceProvider() = default;

} // namespace qzv

#include "moc_QZVSvcPvdr.cpp"
