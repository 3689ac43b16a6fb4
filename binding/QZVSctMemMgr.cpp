// Object identity and detaching of wrappers whose host object is destroyed.
#include "QZVSctMemMgr.h"

#include "QZVSctWrappers.h"

#include <QObject>

// Qt's hook table (exported by QtCore for debugging tools; declared in its private qhooks_p.h).
// Slot 4 is called from ~QObject with the object being destroyed.
extern Q_CORE_EXPORT quintptr qtHookData[];

namespace qzv {

namespace {

constexpr int kRemoveQObjectHook = 4;
using RemoveQObjectCallback = void (*)(QObject*);

std::atomic<TQZVLiveWrappers*> liveMap{nullptr};
RemoveQObjectCallback previousHook = nullptr;

void objectRemoved(QObject* AObject)
{
    if (TQZVLiveWrappers* map = liveMap.load(std::memory_order_acquire))
        if (map->FilterTest(AObject))
            map->ObjectFreed(AObject);
    if (previousHook)
        previousHook(AObject);
}

} // namespace

TQZVLiveWrappers& TQZVLiveWrappers::Instance()
{
    static TQZVLiveWrappers instance;
    return instance;
}

TQZVLiveWrappers* TQZVLiveWrappers::Current() noexcept
{
    return liveMap.load(std::memory_order_acquire);
}

TQZVLiveWrappers::TQZVLiveWrappers()
{
    previousHook = reinterpret_cast<RemoveQObjectCallback>(qtHookData[kRemoveQObjectHook]);
    liveMap.store(this, std::memory_order_release);
    qtHookData[kRemoveQObjectHook] = reinterpret_cast<quintptr>(&objectRemoved);
}

TQZVLiveWrappers::~TQZVLiveWrappers()
{
    if (qtHookData[kRemoveQObjectHook] == reinterpret_cast<quintptr>(&objectRemoved))
        qtHookData[kRemoveQObjectHook] = reinterpret_cast<quintptr>(previousHook);
    liveMap.store(nullptr, std::memory_order_release);
    // Wrappers still held by someone outlive the map: they are detached, as if their objects
    // had gone.
    std::lock_guard lock(FLock);
    for (TQZVClassWrapper* wrapper : std::as_const(FMap))
        wrapper->FValue.store(nullptr, std::memory_order_release);
    FMap.clear();
}

uint32_t TQZVLiveWrappers::AddressHash(const void* APointer) noexcept
{
    uint32_t h = uint32_t(reinterpret_cast<uintptr_t>(APointer));
    h += ~(h << 9);
    h ^= h >> 14;
    h += h << 4;
    h ^= h >> 10;
    return h & (kFilterBits - 1);
}

bool TQZVLiveWrappers::FilterTest(const void* APointer) const noexcept
{
    const uint32_t bit = AddressHash(APointer);
    return (FFilter[bit / 64].load(std::memory_order_relaxed) >> (bit % 64)) & 1u;
}

void TQZVLiveWrappers::NoteWrappedObject(const void* APointer)
{
    const uint32_t bit = AddressHash(APointer);
    FFilter[bit / 64].fetch_or(uint64_t(1) << (bit % 64), std::memory_order_relaxed);
    if (++FAddedSinceCollect >= kCollectEvery)
        Collect();
}

void TQZVLiveWrappers::Collect()
{
    for (auto& word : FSpare)
        word.store(0, std::memory_order_relaxed);
    for (auto it = FMap.cbegin(); it != FMap.cend(); ++it) {
        if (!it.value()->Value())
            continue;
        const uint32_t bit = AddressHash(it.key());
        FSpare[bit / 64].fetch_or(uint64_t(1) << (bit % 64), std::memory_order_relaxed);
    }
    // Word by word: a bit of a live object is set in both sets, so no reader misses it.
    for (size_t i = 0; i < FFilter.size(); ++i)
        FFilter[i].store(FSpare[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    FAddedSinceCollect = 0;
}

ComPtr<TQZVClassWrapper> TQZVLiveWrappers::Find(const QObject* AObject)
{
    std::lock_guard lock(FLock);
    TQZVClassWrapper* wrapper = FMap.value(AObject);
    if (!wrapper)
        return {};
    // A wrapper in the map has at least one reference: the thread dropping the last one takes
    // this lock first (ReleaseLast).
    return ComPtr<TQZVClassWrapper>::retain(wrapper);
}

ComPtr<TQZVClassWrapper> TQZVLiveWrappers::FindOrCreate(QObject* AObject,
                                                        const TQZVClassWrapperClass& AClass)
{
    std::lock_guard lock(FLock);
    if (TQZVClassWrapper* found = FMap.value(AObject))
        return ComPtr<TQZVClassWrapper>::retain(found);
    // The slot first: releasing a wrapper takes this lock, so nothing may fail after the
    // wrapper exists.
    auto slot = FMap.insert(AObject, nullptr);
    try {
        slot.value() = new TQZVClassWrapper(AClass, AObject);
    } catch (...) {
        FMap.erase(slot);
        throw;
    }
    NoteWrappedObject(AObject);
    return ComPtr<TQZVClassWrapper>::adopt(slot.value());
}

bool TQZVLiveWrappers::ReleaseLast(TQZVClassWrapper* AWrapper)
{
    std::lock_guard lock(FLock);
    if (AWrapper->releaseImpl() != 0)
        return false; // Find handed it out again meanwhile
    if (QObject* object = AWrapper->Value()) {
        auto it = FMap.find(object);
        if (it != FMap.end() && it.value() == AWrapper)
            FMap.erase(it);
    }
    return true;
}

void TQZVLiveWrappers::ObjectFreed(const QObject* AObject)
{
    std::lock_guard lock(FLock);
    auto it = FMap.find(AObject);
    if (it == FMap.end())
        return;
    it.value()->FValue.store(nullptr, std::memory_order_release);
    FMap.erase(it);
}

void TQZVLiveWrappers::EnumObjects(const std::function<void(const QObject*)>& AItemProc)
{
    std::lock_guard lock(FLock);
    for (auto it = FMap.cbegin(); it != FMap.cend(); ++it)
        AItemProc(it.key());
}

int TQZVLiveWrappers::Count()
{
    std::lock_guard lock(FLock);
    return int(FMap.size());
}

} // namespace qzv
