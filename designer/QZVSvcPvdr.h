// TQZVServiceProvider: the meeting point of the design tools. Tools register as members, the
// host registers service objects and notifiers, and each tool finds what it needs by class.
//
// Services and notifiers are abstract classes derived from IQZVService; lookup by class is a
// dynamic_cast, so an entry answers for its own class and every base it derives from.
#pragma once

#include "Fwd.h"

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
    void Clear() { FItems.clear(); }

private:
    std::vector<IQZVService*> FItems;
};

class TQZVMembers {
public:
    explicit TQZVMembers(const TQZVNotifiers& ANotifiers) : FNotifiers(ANotifiers) {}
    // Adds once, then tells every IQZVServicesNotifier.
    void RegisterMember(TObject* AMember);
    // Tells every IQZVServicesNotifier, then removes.
    void UnregisterMember(TObject* AMember);
    bool IsMember(TObject* AMember) const;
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
    const TQZVNotifiers& FNotifiers;
    std::vector<TObject*> FItems;
};

class TQZVServiceProvider : public TComponent {
    Q_OBJECT
public:
    explicit TQZVServiceProvider(TComponent* AOwner);
    ~TQZVServiceProvider() override;

    TQZVServices& Services() { return FServices; }
    TQZVNotifiers& Notifiers() { return FNotifiers; }
    TQZVMembers& Members() { return FMembers; }

private:
    TQZVServices FServices;
    TQZVNotifiers FNotifiers;
    TQZVMembers FMembers{FNotifiers};
};

} // namespace qzv
