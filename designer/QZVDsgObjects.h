// TQZVDesignObjects: an ordered list of design objects (the designer's selection, the list of a
// form's components) that reports each change to its listeners, once per outermost update.
#pragma once

#include "Fwd.h"

#include <platform/rtl/Component.h>

#include <QList>
#include <QPointer>

#include <functional>
#include <vector>

namespace qzv {

class IQZVDsgObjsNotifier {
public:
    virtual ~IQZVDsgObjsNotifier();
    virtual void Changed(TQZVDesignObjects* ASender) = 0;
};

// Items are TPersistent references; a component that is destroyed leaves the list by itself
// (free notification), other persistents must be removed by whoever frees them. Duplicates are
// not prevented.
class TQZVDesignObjects : public TComponent {
    Q_OBJECT
public:
    explicit TQZVDesignObjects(TComponent* AOwner);
    ~TQZVDesignObjects() override;

    int Count() const { return int(FItems.size()); }
    TPersistent* Items(int AIndex) const { return FItems.at(size_t(AIndex)); }
    void Add(TPersistent* AItem);
    void Delete(int AIndex);
    void Remove(TPersistent* AItem);
    int IndexOf(TPersistent* AItem) const;
    void Clear();
    void SetItems(const QList<TPersistent*>& AItems);
    void SetOne(TPersistent* AItem);
    void CopyFrom(const TQZVDesignObjects& AObjects);
    void GetItems(QList<TPersistent*>& AResult) const;
    // Appends the items that are components.
    void GetComps(QList<TComponent*>& AResult) const;
    QList<TPersistent*> ToList() const;

    void BeginUpdate();
    void EndUpdate();

    void AddNotifier(IQZVDsgObjsNotifier* ANotifier);
    void RemoveNotifier(IQZVDsgObjsNotifier* ANotifier);

    std::function<void(TObject* Sender)> OnChange;

    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void changed();
    void watch(TPersistent* AItem);

    std::vector<TPersistent*> FItems;
    std::vector<IQZVDsgObjsNotifier*> FNotifiers;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
    bool FDestroying = false;
};

} // namespace qzv
