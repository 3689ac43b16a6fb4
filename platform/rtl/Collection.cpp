// TCollection and TCollectionItem: item ownership, ids, order and update notification.
#include "Collection.h"

#include "RtlConsts.h"
#include "TypeInfo.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* ACollection)
{
    // insertItem makes the collection the owner. This runs before the constructors of derived
    // classes, so a notification sent from here finds only the base part of the item built.
    if (ACollection)
        ACollection->insertItem(this);
}

TCollectionItem::~TCollectionItem()
{
    if (FCollection)
        FCollection->removeItem(this);
}

void TCollectionItem::SetCollection(TCollection* AValue)
{
    if (AValue == FCollection)
        return;
    // Leaving the old collection first gives up its ownership, so the item never has two owners.
    // With a null AValue it ends up owned by no collection, and the caller must keep it.
    if (FCollection)
        FCollection->removeItem(this);
    if (AValue)
        AValue->insertItem(this);
}

int TCollectionItem::Index() const
{
    if (!FCollection)
        return -1;
    const auto& items = FCollection->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return int(i);
    return -1;
}

void TCollectionItem::SetIndex(int AValue)
{
    const int current = Index();
    // Index is -1 without a collection, so this test also guards the use of FCollection. An
    // out-of-range target is clamped by moveItem.
    if (current >= 0 && AValue != current)
        FCollection->moveItem(current, AValue);
}

QString TCollectionItem::DisplayName() const
{
    return ClassName();
}

void TCollectionItem::SetDisplayName(const QString&)
{
    // The base class stores no name and only announces that this item changed.
    Changed(false);
}

QString TCollectionItem::GetNamePath() const
{
    if (!FCollection)
        return ClassName();
    // A collection path of `Grid1.Columns` and index 2 give `Grid1.Columns[2]`.
    return u"%1[%2]"_s.arg(FCollection->GetNamePath()).arg(Index());
}

TPersistent* TCollectionItem::GetOwner() const
{
    return FCollection;
}

void TCollectionItem::Assign(TPersistent* ASource)
{
    // Copying by property needs exactly the same class on both sides; a null or different source
    // is left to the base class.
    if (!ASource || ASource->metaObject() != metaObject()) {
        TPersistent::Assign(ASource);
        return;
    }
    for (const TPropInfo& property : ClassTypeInfo().Properties) {
        if (property.Kind == TTypeKind::tkClass) {
            auto* target = qobject_cast<TPersistent*>(property.GetObject(this));
            auto* source = qobject_cast<TPersistent*>(property.GetObject(ASource));
            // Nested persistent objects are copied in depth into the target's own instance.
            // Components count as references, so for them, or when either side is null, the
            // pointer itself is set.
            if (target && source && !qobject_cast<TComponent*>(target))
                target->Assign(source);
            else if (property.IsWritable())
                property.SetObject(this, property.GetObject(ASource));
        } else if (property.IsWritable() && property.Kind != TTypeKind::tkUnknown) {
            property.SetValue(this, property.GetValue(ASource));
        }
    }
}

void TCollectionItem::Changed(bool AAllItems)
{
    // Dropped while updates are held back; the outermost EndUpdate then reports once for all
    // items, which a null item stands for.
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(AAllItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::TCollection(const TMetaClass* AItemClass, TPersistent* AOwner)
    : FItemClass(AItemClass), FOwner(AOwner)
{
    Q_ASSERT(AItemClass && AItemClass->CreateItem);
}

TCollection::~TCollection()
{
    // Clear's own BeginUpdate and EndUpdate take the count from 1 to 2 and back, so it never
    // reaches 0.
    FUpdateCount = 1;  // no notifications while dying
    Clear();
}

TCollectionItem* TCollection::Items(int AIndex) const
{
    checkIndex(AIndex);
    return FItems[size_t(AIndex)].get();
}

TCollectionItem* TCollection::Add()
{
    // The list is not touched here: the TCollectionItem constructor appends the item when it is
    // given this collection. The collection owns the result.
    TCollectionItem* item = FItemClass->CreateItem(this);
    return item;
}

TCollectionItem* TCollection::Insert(int AIndex)
{
    // An index equal to Count() is allowed and appends.
    if (AIndex < 0 || AIndex > Count())
        throw EListError(message(RtlMessage::ListIndexError, AIndex));
    // Holds back the notifications of the append and the move, so listeners get a single one with
    // the item already in place.
    BeginUpdate();
    TCollectionItem* item = Add();
    moveItem(Count() - 1, AIndex);
    EndUpdate();
    return item;
}

void TCollection::Delete(int AIndex)
{
    checkIndex(AIndex);
    // Freed as `delete` frees it: the item's own destructor still sees its collection (a debug
    // module reaches its debugger through it to free its breakpoints), and the base destructor
    // takes it out of the list and announces the change.
    delete FItems[size_t(AIndex)].get();
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    BeginUpdate();
    // Deleting from the end leaves the indexes of the remaining items unchanged while each
    // destructor runs.
    while (!FItems.empty())
        Delete(Count() - 1);
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int AID) const
{
    for (const auto& item : FItems)
        if (item->FID == AID)
            return item.get();
    return nullptr;
}

void TCollection::BeginUpdate()
{
    ++FUpdateCount;
}

void TCollection::EndUpdate()
{
    Q_ASSERT(FUpdateCount > 0);
    // Pairs nest, and only the outermost one notifies, even if nothing was changed in between.
    if (--FUpdateCount == 0)
        Changed();
}

void TCollection::Assign(TPersistent* ASource)
{
    auto* source = qobject_cast<TCollection*>(ASource);
    if (!source) {
        TPersistent::Assign(ASource);
        return;
    }
    BeginUpdate();
    Clear();
    // The copies are new items with fresh ids; the ids of the source are not carried over.
    for (const auto& item : source->FItems)
        Add()->Assign(item.get());
    EndUpdate();
}

QString TCollection::GetNamePath() const
{
    // The owner's path and the name of the owner's property that holds this collection.
    if (!FOwner)
        return ClassName();
    const QString ownerPath = FOwner->GetNamePath();
    // Finds the owner's property whose value is this collection: owner `Grid1` and property
    // `Columns` give `Grid1.Columns`. If none matches, the owner's path alone is returned.
    for (const TPropInfo& property : FOwner->ClassTypeInfo().Properties)
        if (property.Kind == TTypeKind::tkClass && property.GetObject(FOwner) == this)
            return ownerPath.isEmpty() ? property.Name : ownerPath + u'.' + property.Name;
    return ownerPath;
}

void TCollection::Update(TCollectionItem* AItem)
{
    if (OnUpdate)
        OnUpdate(this, AItem);
}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::insertItem(TCollectionItem* AItem)
{
    FItems.emplace_back(AItem);
    AItem->FCollection = this;
    // Ids grow with each insertion and are not reused after a deletion. Moving within the
    // collection keeps the id; joining another collection assigns a new one.
    AItem->FID = FNextID++;
    Changed();
}

void TCollection::removeItem(TCollectionItem* AItem)
{
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [AItem](const auto& item) { return item.get() == AItem; });
    Q_ASSERT(found != FItems.end());
    // The item is leaving (being destroyed or moved): the list no longer owns it.
    (void)found->release();
    // The slot is empty by now, so erasing destroys nothing. Had it still owned the item, erase
    // would delete it, a second time when called from its destructor.
    FItems.erase(found);
    AItem->FCollection = nullptr;
    Changed();
}

void TCollection::moveItem(int AFrom, int ATo)
{
    // AFrom must be a valid index, which also ensures the upper bound is not below 0.
    ATo = std::clamp(ATo, 0, Count() - 1);
    std::unique_ptr<TCollectionItem> item = std::move(FItems[size_t(AFrom)]);
    // Erasing before inserting makes ATo the final index: moving 0 to 2 in A B C D gives B C D,
    // then B C A D.
    FItems.erase(FItems.begin() + AFrom);
    FItems.insert(FItems.begin() + ATo, std::move(item));
    Changed();
}

void TCollection::checkIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(message(RtlMessage::ListIndexError, AIndex));
}

} // namespace qzv

#include "moc_Collection.cpp"
