// The name table and the hash tables keyed by name id and by string. Global objects:
// QZVSctClass_Objects.cpp.
#include "QZVSctClass.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>

namespace qzv {

QString upperCaseName(QStringView AName)
{
    return AName.toString().toUpper();
}

TQZVNamedItem::~TQZVNamedItem() = default;

// ---- TQZVNameHashTable ----------------------------------------------------------------------

TQZVNameHashTable::TQZVNameHashTable(bool AOwnItems) : FOwnItems(AOwnItems) {}

TQZVNameHashTable::~TQZVNameHashTable()
{
    Clear();
}

void TQZVNameHashTable::dispose(TQZVNamedItem* AItem) const noexcept
{
    if (FOwnItems)
        std::unique_ptr<TQZVNamedItem> owned(AItem); // an owning table is the item's only owner
}

bool TQZVNameHashTable::Add(TQZVNamedItem* AItem)
{
    Q_ASSERT(!FOwnItems);
    return addItem(AItem);
}

bool TQZVNameHashTable::addItem(TQZVNamedItem* AItem)
{
    Q_ASSERT(AItem && !AItem->FNext);
    if (Find(AItem->FName))
        return false;
    if (FCount == BucketCount())
        grow();
    TQZVNamedItem*& head = FItems[Hash(AItem->FName) & FIndexMask];
    AItem->FNext = head;
    head = AItem;
    ++FCount;
    return true;
}

void TQZVNameHashTable::grow()
{
    std::vector<TQZVNamedItem*> buckets(FItems.empty() ? 4 : FItems.size() * 2, nullptr);
    const auto mask = quint32(buckets.size() - 1);
    // From the last bucket to the first, each chain from its head; every item goes to the head of
    // its new bucket. The order of GetAll after a growth depends on this.
    for (auto old = FItems.rbegin(); old != FItems.rend(); ++old) {
        for (TQZVNamedItem* item = *old; item;) {
            TQZVNamedItem* next = item->FNext;
            TQZVNamedItem*& head = buckets[Hash(item->FName) & mask];
            item->FNext = head;
            head = item;
            item = next;
        }
    }
    FItems = std::move(buckets);
    FIndexMask = mask;
}

bool TQZVNameHashTable::Remove(int AKey)
{
    if (FItems.empty())
        return false;
    for (TQZVNamedItem** link = &FItems[Hash(AKey) & FIndexMask]; *link; link = &(*link)->FNext) {
        TQZVNamedItem* item = *link;
        if (item->FName != AKey)
            continue;
        *link = item->FNext;
        item->FNext = nullptr;
        --FCount;
        dispose(item);
        return true;
    }
    return false;
}

void TQZVNameHashTable::Clear()
{
    // Detach first: a destructor of an owned item may look at this table.
    std::vector<TQZVNamedItem*> buckets;
    buckets.swap(FItems);
    FIndexMask = 0;
    FCount = 0;
    for (TQZVNamedItem* item : buckets) {
        while (item) {
            TQZVNamedItem* next = item->FNext;
            item->FNext = nullptr;
            dispose(item);
            item = next;
        }
    }
}

void TQZVNameHashTable::GetAll(std::vector<TQZVNamedItem*>& AResult) const
{
    AResult.reserve(AResult.size() + size_t(FCount));
    for (TQZVNamedItem* item : FItems)
        for (; item; item = item->FNext)
            AResult.push_back(item);
}

// ---- TQZVIdentifierHashTable ----------------------------------------------------------------

TQZVIdentifierHashTable::TCollision::~TCollision()
{
    std::unique_ptr<TCollision> rest = std::move(Next);
    while (rest)
        rest = std::move(rest->Next);
}

TQZVIdentifierHashTable::TQZVIdentifierHashTable(bool AOwnItems) : FOwnItems(AOwnItems) {}

TQZVIdentifierHashTable::~TQZVIdentifierHashTable()
{
    Clear();
}

void TQZVIdentifierHashTable::dispose(TQZVIdentifierItem* AItem) const noexcept
{
    if (FOwnItems)
        std::unique_ptr<TQZVIdentifierItem> owned(AItem);
}

TQZVIdentifierItem* TQZVIdentifierHashTable::Find(QStringView AKey) const noexcept
{
    if (FItems.empty())
        return nullptr;
    const quint32 hash = Hash(AKey);
    const Bucket& bucket = FItems[hash & FIndexMask];
    if (auto single = std::get_if<TQZVIdentifierItem*>(&bucket))
        return (*single)->Name == AKey ? *single : nullptr;
    if (auto chain = std::get_if<std::unique_ptr<TCollision>>(&bucket))
        for (TCollision* node = chain->get(); node; node = node->Next.get())
            if (node->Hash == hash && node->Item->Name == AKey)
                return node->Item;
    return nullptr;
}

bool TQZVIdentifierHashTable::Add(TQZVIdentifierItem* AItem)
{
    Q_ASSERT(!FOwnItems);
    return addItem(AItem);
}

bool TQZVIdentifierHashTable::addItem(TQZVIdentifierItem* AItem)
{
    Q_ASSERT(AItem);
    if (Find(AItem->Name))
        return false;
    if (FCount == BucketCount())
        grow();
    link(FItems, FIndexMask, AItem, Hash(AItem->Name));
    ++FCount;
    return true;
}

void TQZVIdentifierHashTable::link(std::vector<Bucket>& ABuckets, quint32 AMask,
                                   TQZVIdentifierItem* AItem, quint32 AHash)
{
    Bucket& bucket = ABuckets[AHash & AMask];
    if (std::holds_alternative<std::monostate>(bucket)) {
        bucket = AItem;
    } else if (auto single = std::get_if<TQZVIdentifierItem*>(&bucket)) {
        // Both nodes are made before the bucket changes, so a failed allocation changes nothing.
        auto older = std::make_unique<TCollision>(*single, Hash((*single)->Name), nullptr);
        bucket = std::make_unique<TCollision>(AItem, AHash, std::move(older));
    } else {
        auto& chain = std::get<std::unique_ptr<TCollision>>(bucket);
        chain = std::make_unique<TCollision>(AItem, AHash, std::move(chain));
    }
}

void TQZVIdentifierHashTable::grow()
{
    std::vector<Bucket> buckets(FItems.empty() ? 4 : FItems.size() * 2);
    const auto mask = quint32(buckets.size() - 1);
    // Same re-insertion order as TQZVNameHashTable::grow. The old buckets stay intact until the
    // new ones are complete, so running out of memory half-way loses nothing.
    for (auto old = FItems.rbegin(); old != FItems.rend(); ++old) {
        if (auto single = std::get_if<TQZVIdentifierItem*>(&*old))
            link(buckets, mask, *single, Hash((*single)->Name));
        else if (auto chain = std::get_if<std::unique_ptr<TCollision>>(&*old))
            for (TCollision* node = chain->get(); node; node = node->Next.get())
                link(buckets, mask, node->Item, node->Hash);
    }
    FItems = std::move(buckets);
    FIndexMask = mask;
}

bool TQZVIdentifierHashTable::Remove(QStringView AKey)
{
    if (FItems.empty())
        return false;
    Bucket& bucket = FItems[Hash(AKey) & FIndexMask];
    TQZVIdentifierItem* removed = nullptr;
    if (auto single = std::get_if<TQZVIdentifierItem*>(&bucket)) {
        if ((*single)->Name == AKey) {
            removed = *single;
            bucket = std::monostate{};
        }
    } else if (auto chain = std::get_if<std::unique_ptr<TCollision>>(&bucket)) {
        for (std::unique_ptr<TCollision>* link = chain; *link; link = &(*link)->Next) {
            if ((*link)->Item->Name != AKey)
                continue;
            removed = (*link)->Item;
            std::unique_ptr<TCollision> node = std::move(*link);
            *link = std::move(node->Next);
            break;
        }
        if (!*chain)
            bucket = std::monostate{};
    }
    if (!removed)
        return false;
    --FCount;
    dispose(removed);
    return true;
}

void TQZVIdentifierHashTable::Clear()
{
    std::vector<Bucket> buckets;
    buckets.swap(FItems);
    FIndexMask = 0;
    FCount = 0;
    if (!FOwnItems)
        return;
    for (Bucket& bucket : buckets) {
        if (auto single = std::get_if<TQZVIdentifierItem*>(&bucket))
            dispose(*single);
        else if (auto chain = std::get_if<std::unique_ptr<TCollision>>(&bucket))
            for (TCollision* node = chain->get(); node; node = node->Next.get())
                dispose(node->Item);
    }
}

void TQZVIdentifierHashTable::GetAll(std::vector<TQZVIdentifierItem*>& AResult) const
{
    AResult.reserve(AResult.size() + size_t(FCount));
    for (const Bucket& bucket : FItems) {
        if (auto single = std::get_if<TQZVIdentifierItem*>(&bucket))
            AResult.push_back(*single);
        else if (auto chain = std::get_if<std::unique_ptr<TCollision>>(&bucket))
            for (TCollision* node = chain->get(); node; node = node->Next.get())
                AResult.push_back(node->Item);
    }
}

// ---- TQZVNameTable --------------------------------------------------------------------------

namespace {

// Identifiers up to this length are upper-cased on the stack when they are plain ASCII, which is
// nearly every identifier a script has; longer or non-ASCII names take upperCaseName.
constexpr qsizetype InlineNameLength = 64;

// A name upper-cased for lookup in the name table, with its hash.
class UpperKey {
public:
    UpperKey(QStringView AName, size_t ASeed)
    {
        if (AName.size() <= InlineNameLength) {
            char16_t seen = 0;
            for (qsizetype i = 0; i < AName.size(); ++i) {
                const char16_t c = AName[i].unicode();
                seen |= c;
                m_buffer[size_t(i)] = char16_t(c - u'a') < 26 ? char16_t(c - (u'a' - u'A')) : c;
            }
            if (seen < 0x80)
                m_view = QStringView(m_buffer.data(), AName.size());
        }
        if (m_view.isNull()) {
            m_string = upperCaseName(AName);
            m_view = m_string;
        }
        // FNV-1a over the code units (a few cycles per unit on short names), then the high half
        // folded into the low bits that the table masks.
        quint64 h = 0xcbf29ce484222325ull ^ ASeed;
        for (QChar c : m_view)
            h = (h ^ c.unicode()) * 0x100000001b3ull;
        m_hash = size_t(h ^ (h >> 32));
    }
    UpperKey(const UpperKey&) = delete;
    UpperKey& operator=(const UpperKey&) = delete;

    QStringView view() const noexcept { return m_view; }
    size_t hash() const noexcept { return m_hash; }
    QString toString() const { return m_string.isNull() ? m_view.toString() : m_string; }

private:
    std::array<char16_t, InlineNameLength> m_buffer;
    QString m_string;
    QStringView m_view;
    size_t m_hash;
};

} // namespace

TQZVNameTable::TQZVNameTable() : FMap(16), FSeed(QHashSeed::globalSeed()) {}
TQZVNameTable::~TQZVNameTable() = default;

TQZVNameTable& TQZVNameTable::Instance()
{
    static TQZVNameTable table;
    return table;
}

// The slot that holds AKey, or the free slot where it would go. FMap is never full.
size_t TQZVNameTable::probe(QStringView AKey, size_t AHash) const noexcept
{
    const size_t mask = FMap.size() - 1;
    for (size_t i = AHash & mask;; i = (i + 1) & mask) {
        const TSlot& slot = FMap[i];
        if (slot.Id < 0 || (slot.Hash == AHash && FNameByIndex[size_t(slot.Id)]->Name == AKey))
            return i;
    }
}

void TQZVNameTable::growMap()
{
    std::vector<TSlot> map(FMap.size() * 2);
    const size_t mask = map.size() - 1;
    for (const TSlot& slot : FMap) {
        if (slot.Id < 0)
            continue;
        size_t i = slot.Hash & mask;
        while (map[i].Id >= 0)
            i = (i + 1) & mask;
        map[i] = slot;
    }
    FMap = std::move(map);
}

int TQZVNameTable::GetNameIndex(QStringView AName, bool ACreateNewItem)
{
    const UpperKey key(AName, FSeed);

    std::lock_guard lock(FSection);
    size_t slot = probe(key.view(), key.hash());
    if (FMap[slot].Id >= 0)
        return FMap[slot].Id;
    if (!ACreateNewItem)
        return -1;

    // Every step that can run out of memory comes before the first change that would have to be
    // undone: a failed registration leaves the table as it was and frees the new item.
    auto item = std::make_unique<TQZVIdentifierItem>(key.toString(), FCount);
    if (FNameByIndex.size() == FNameByIndex.capacity())
        FNameByIndex.reserve(std::max<size_t>(4, FNameByIndex.capacity() * 2));
    if (size_t(FCount + 1) * 2 > FMap.size()) {
        growMap();
        slot = probe(key.view(), key.hash());
    }
    FMap[slot] = {key.hash(), FCount};
    FNameByIndex.push_back(std::move(item));
    Q_ASSERT(FNameByIndex.size() == size_t(FCount) + 1);
    return FCount++;
}

QString TQZVNameTable::GetName(int AIndex) const
{
    const TQZVIdentifierItem* item = GetNameIndexes(AIndex);
    return item ? item->Name : QString();
}

const TQZVIdentifierItem* TQZVNameTable::GetNameIndexes(int AIndex) const
{
    std::lock_guard lock(FSection);
    if (AIndex < 0 || AIndex >= FCount)
        return nullptr;
    return FNameByIndex[size_t(AIndex)].get();
}

int TQZVNameTable::Count() const
{
    std::lock_guard lock(FSection);
    return FCount;
}

} // namespace qzv
