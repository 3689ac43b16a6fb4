// TCollection and TCollectionItem: owned lists of items of one class, streamed as vaCollection.
#pragma once

#include "Component.h"
#include "Fwd.h"

#include <functional>
#include <memory>
#include <vector>

namespace qzv {

class TCollectionItem : public TPersistent {
    Q_OBJECT
public:
    // Joins ACollection (which then owns the item) when it is not null.
    explicit TCollectionItem(TCollection* ACollection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return FCollection; }
    // Moves the item to another collection (or out of any when null; the caller then owns it).
    void SetCollection(TCollection* AValue);
    int ID() const { return FID; }
    int Index() const;
    void SetIndex(int AValue);
    virtual QString DisplayName() const;
    virtual void SetDisplayName(const QString& AValue);

    QString GetNamePath() const override;
    TPersistent* GetOwner() const override;
    // An item of the same class copies the published properties (sub-objects by Assign).
    void Assign(TPersistent* ASource) override;

protected:
    // Tells the collection that this item (or, with AAllItems, every item) changed.
    void Changed(bool AAllItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

class TCollection : public TPersistent {
    Q_OBJECT
public:
    TCollection(const TMetaClass* AItemClass, TPersistent* AOwner = nullptr);
    ~TCollection() override;

    const TMetaClass* ItemClass() const { return FItemClass; }
    int Count() const { return int(FItems.size()); }
    TCollectionItem* Items(int AIndex) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int AIndex);
    void Delete(int AIndex);
    void Clear();
    TCollectionItem* FindItemID(int AID) const;
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    void Assign(TPersistent* ASource) override;
    QString GetNamePath() const override;
    TPersistent* GetOwner() const override { return FOwner; }

    // Heard after every change outside an update bracket: the item that changed, or null when
    // the whole collection did (items added, removed, moved, or EndUpdate closing a bracket).
    std::function<void(TCollection* ACollection, TCollectionItem* AItem)> OnUpdate;

protected:
    virtual void Update(TCollectionItem* AItem);
    void Changed();

private:
    friend class TCollectionItem;
    void insertItem(TCollectionItem* AItem);
    void removeItem(TCollectionItem* AItem);
    void moveItem(int AFrom, int ATo);
    void checkIndex(int AIndex) const;

    const TMetaClass* FItemClass;
    TPersistent* FOwner;
    std::vector<std::unique_ptr<TCollectionItem>> FItems;
    int FNextID = 0;
    int FUpdateCount = 0;
};

} // namespace qzv
