// The service provider's registries: lookup by class (a derived service answers for its base),
// duplicates refused with the class named, and members announced to the services notifiers.
#include <platform/rtl/ServiceProvider.h>

#include "DsgTestComponents.h"

#include <gtest/gtest.h>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

// The test registers a LargePictures object as IPictures and then looks it up under both classes,
// so a lookup has to go by what the object is and not only by the class named at registration.
class IPictures : public IQZVService {
public:
    virtual int Picture() = 0;
};

class LargePictures : public IPictures {
public:
    int Picture() override { return 2; }
};

class IOther : public IQZVService {};
class Other : public IOther {};

class Watcher : public IQZVServicesNotifier {
public:
    QStringList Log;
    void AfterMemberAddition(TObject* AMember) override { Log.append(u"+"_s + AMember->objectName()); }
    // The removal is announced while the member can still give its name. That holds even when the
    // member is being deleted, where the log has to end with "-gone".
    void BeforeMemberRemoving(TObject* AMember) override { Log.append(u"-"_s + AMember->objectName()); }
};

// Returns the message of the Exception that AAction throws, or an empty string when it throws
// nothing, so a comparison with an expected message also fails when no error came.
QString errorOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(ServiceProviderTest, ServicesAreFoundByClassAndRegisteredOnce)
{
    TQZVServiceProvider provider(nullptr);
    TQZVServices& services = provider.Services();
    LargePictures pictures;
    Other other;
    EXPECT_EQ(services.Find<IPictures>(), nullptr);
    // Find answers null for a class that is not registered, while Get throws and names the class.
    EXPECT_EQ(errorOf([&] { services.Get<IPictures>(); }), u"Service IPictures is not registered."_s);

    services.RegisterService<IPictures>(&pictures);
    services.RegisterService<IOther>(&other);
    EXPECT_EQ(services.Find<IPictures>(), &pictures);
    EXPECT_EQ(services.Get<LargePictures>(), &pictures) << "found as its own class too";
    EXPECT_EQ(services.Find<IOther>(), &other);
    EXPECT_TRUE(services.IsRegistered<IQZVService>());

    LargePictures second;
    EXPECT_EQ(errorOf([&] { services.RegisterService<IPictures>(&second); }), u"Service IPictures already registered."_s);
    // The refused object was not added: the count is still the two services from above.
    EXPECT_EQ(services.Count(), 2);

    // A service is unregistered by its object, not by its class. That frees the class, so the
    // object refused before is accepted now.
    services.UnregisterService(&pictures);
    EXPECT_EQ(services.Find<IPictures>(), nullptr);
    services.RegisterService<IPictures>(&second);
    EXPECT_EQ(services.Get<IPictures>()->Picture(), 2);
}

TEST(ServiceProviderTest, MembersAreAnnouncedToNotifiers)
{
    TQZVServiceProvider provider(nullptr);
    Watcher watcher;
    provider.Notifiers().RegisterNotifier(&watcher);
    // Unlike a second service of one class, a repeated notifier is ignored without an error. Were
    // it kept twice, each entry in the log below would come twice.
    provider.Notifiers().RegisterNotifier(&watcher);
    EXPECT_EQ(provider.Notifiers().GetList<IQZVServicesNotifier>().size(), 1) << "no duplicates";

    TComponent a(nullptr), b(nullptr);
    a.setObjectName(u"a"_s);
    b.setObjectName(u"b"_s);
    provider.Members().RegisterMember(&a);
    provider.Members().RegisterMember(&b);
    // Registering a member again adds nothing and announces nothing, and the second removal below
    // is just as silent, so the log holds one "+a" and one "-a".
    provider.Members().RegisterMember(&a);
    EXPECT_EQ(provider.Members().Count(), 2);
    // Both members are TComponents; the one registered first is returned.
    EXPECT_EQ(provider.Members().FindFirst<TComponent>(), &a);
    provider.Members().UnregisterMember(&a);
    provider.Members().UnregisterMember(&a);
    EXPECT_EQ(watcher.Log, (QStringList{u"+a"_s, u"+b"_s, u"-a"_s}));
    EXPECT_FALSE(provider.Members().IsMember(&a));
    provider.Members().UnregisterMember(&b);
}

// A component member destroyed while registered leaves the list (announced first), so no tool
// finds a dangling member; members see the provider's own end through their setter's link.
TEST(ServiceProviderTest, DestroyedMembersLeaveAndMembersSeeTheProviderGo)
{
    auto* provider = new TQZVServiceProvider;
    Watcher watcher;
    provider->Notifiers().RegisterNotifier(&watcher);
    auto* gone = new TComponent(nullptr);
    gone->setObjectName(u"gone"_s);
    provider->Members().RegisterMember(gone);
    delete gone;
    EXPECT_EQ(provider->Members().Count(), 0);
    EXPECT_EQ(watcher.Log, (QStringList{u"+gone"_s, u"-gone"_s}));

    TComponent member(nullptr);
    TQZVServiceProvider* slot = nullptr;
    // Rebind does both halves of the link: it registers the member with the provider given and
    // keeps the caller's slot in step. With a null provider it unregisters the member and leaves
    // the slot null.
    TQZVServiceProvider::Rebind(member, slot, provider);
    EXPECT_TRUE(provider->Members().IsMember(&member));
    TQZVServiceProvider::Rebind(member, slot, nullptr);
    EXPECT_FALSE(provider->Members().IsMember(&member));
    EXPECT_EQ(slot, nullptr);
    delete provider;
}

} // namespace
} // namespace qzv
