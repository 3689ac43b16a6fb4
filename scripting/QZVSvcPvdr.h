// The service provider: the meeting point where tools register as members and listeners, so
// that a component can reach every listener of a kind without knowing who registered it.
//
// Only the member and listener registries exist so far; the debugger and the debugger sources
// use them. Listeners are found by class (GetList<T>), members are components and leave the
// registry when they are destroyed.
#pragma once

#include <platform/rtl/Component.h>

#include <vector>

namespace qzv {

class TComponent;

// Base of every listener class a provider can hold; lookup is by dynamic type.
class IQZVProviderNotifier {
public:
    virtual ~IQZVProviderNotifier();
};

// Hears about members joining and leaving a provider.
class IQZVServicesNotifier : public IQZVProviderNotifier {
public:
    virtual void AfterMemberAddition(TComponent* AMember) = 0;
    virtual void BeforeMemberRemoving(TComponent* AMember) = 0;
};

class TQZVServiceProvider : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQZVServiceProvider(qzv::TComponent* AOwner = nullptr);
    ~TQZVServiceProvider() override;

    // --- Listeners (not owned; no duplicates) ---
    void RegisterNotifier(IQZVProviderNotifier* ANotifier);
    void UnregisterNotifier(IQZVProviderNotifier* ANotifier);
    // Every registered listener of class T or a descendant, in registration order.
    template <class T> std::vector<T*> GetList() const
    {
        std::vector<T*> result;
        for (IQZVProviderNotifier* notifier : FNotifiers)
            if (T* typed = dynamic_cast<T*>(notifier))
                result.push_back(typed);
        return result;
    }
    int NotifierCount() const { return int(FNotifiers.size()); }
    bool HasNotifier(const IQZVProviderNotifier* ANotifier) const;

    // --- Members (not owned; no duplicates; a destroyed member leaves by itself) ---
    void RegisterMember(TComponent* AMember);
    void UnregisterMember(TComponent* AMember);
    bool IsMember(const TComponent* AMember) const;
    int MemberCount() const { return int(FMembers.size()); }
    TComponent* Members(int AIndex) const { return FMembers.at(std::size_t(AIndex)); }

    void Notification(TComponent* AComponent, TOperation AOperation) override;

    // A member's ServiceProvider setter: leaves the provider in ASlot, stores AValue and joins
    // it (with free notification, so the member hears of its end).
    static void Rebind(TComponent& AMember, TQZVServiceProvider*& ASlot,
                       TQZVServiceProvider* AValue);

private:
    std::vector<IQZVProviderNotifier*> FNotifiers;
    std::vector<TComponent*> FMembers;
};

} // namespace qzv
