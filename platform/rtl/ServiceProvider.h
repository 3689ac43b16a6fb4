// TQZVServiceProvider: the meeting point of the studio's tools (the designer's, the debugger
// and its views). Tools register as members, the host registers service objects and notifiers,
// and each tool finds what it needs by class. It lives here, below both the designer and the
// scripting layer, so that both meet one provider.
//
// Services and notifiers are abstract classes derived from IQZVService; lookup by class is a
// dynamic_cast, so an entry answers for its own class and every base it derives from. Nothing
// registered is owned. A member that is a component leaves by itself when it is destroyed.
#pragma once

#include <platform/base/Exception.h>
#include <platform/rtl/Component.h>

#include <QList>
#include <QString>

#include <typeinfo>
#include <vector>

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVServiceProvider, Exception)

class IQZVService {
public:
    virtual ~IQZVService();
};

// "qzv::IQZVCompInsService" → "IQZVCompInsService", for messages.
QString ServiceClassName(const std::type_info& AType);

// Told when a tool joins or leaves the provider.
class IQZVServicesNotifier : public IQZVService {
public:
    virtual void AfterMemberAddition(TObject* AMember) = 0;
    virtual void BeforeMemberRemoving(TObject* AMember) = 0;
};

class TQZVServices {
public:
    // Raises "Service %1 already registered." when an entry of T (or a class derived from T)
    // is there.
    template <class T> void RegisterService(T* AService)
    {
        if (Find<T>())
            throw EQZVServiceProvider(alreadyRegistered(typeid(T)));
        FItems.push_back(AService);
    }
    void UnregisterService(IQZVService* AService);
    template <class T> bool IsRegistered() const { return Find<T>() != nullptr; }
    template <class T> T* Find() const
    {
        for (IQZVService* item : FItems)
            if (auto* service = dynamic_cast<T*>(item))
                return service;
        return nullptr;
    }
    // As Find; raises "Service %1 is not registered." when absent.
    template <class T> T* Get() const
    {
        if (T* service = Find<T>())
            return service;
        throw EQZVServiceProvider(notRegistered(typeid(T)));
    }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }

private:
    static QString alreadyRegistered(const std::type_info& AType);
    static QString notRegistered(const std::type_info& AType);
    std::vector<IQZVService*> FItems;
};

class TQZVNotifiers {
public:
    void RegisterNotifier(IQZVService* ANotifier);
    void UnregisterNotifier(IQZVService* ANotifier);
    template <class T> QList<T*> GetList() const
    {
        QList<T*> result;
        for (IQZVService* item : FItems)
            if (auto* notifier = dynamic_cast<T*>(item))
                result.append(notifier);
        return result;
    }
    bool Has(const IQZVService* ANotifier) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<IQZVService*> FItems;
};

class TQZVMembers {
public:
    TQZVMembers(TComponent& AProvider, const TQZVNotifiers& ANotifiers)
        : FProvider(AProvider), FNotifiers(ANotifiers)
    {
    }
    // Adds once, then tells every IQZVServicesNotifier. A component member is watched, so that
    // it leaves when it is destroyed.
    void RegisterMember(TObject* AMember);
    // Tells every IQZVServicesNotifier, then removes.
    void UnregisterMember(TObject* AMember);
    bool IsMember(const TObject* AMember) const;
    template <class T> QList<T*> GetList() const
    {
        QList<T*> result;
        for (TObject* item : FItems)
            if (auto* member = qobject_cast<T*>(item))
                result.append(member);
        return result;
    }
    template <class T> T* FindFirst() const
    {
        for (TObject* item : FItems)
            if (auto* member = qobject_cast<T*>(item))
                return member;
        return nullptr;
    }
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    TComponent& FProvider;
    const TQZVNotifiers& FNotifiers;
    std::vector<TObject*> FItems;
};

class TQZVServiceProvider : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQZVServiceProvider(qzv::TComponent* AOwner = nullptr);
    ~TQZVServiceProvider() override;

    TQZVServices& Services() { return FServices; }
    TQZVNotifiers& Notifiers() { return FNotifiers; }
    const TQZVNotifiers& Notifiers() const { return FNotifiers; }
    TQZVMembers& Members() { return FMembers; }
    const TQZVMembers& Members() const { return FMembers; }

    // A member's ServiceProvider setter: leaves the provider in ASlot, stores AValue and joins
    // it (with free notification both ways, so the member hears of the provider's end).
    static void Rebind(TComponent& AMember, TQZVServiceProvider*& ASlot, TQZVServiceProvider* AValue);

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    TQZVServices FServices;
    TQZVNotifiers FNotifiers;
    TQZVMembers FMembers{*this, FNotifiers};
};

} // namespace qzv
