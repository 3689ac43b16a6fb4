// Object identity: the live-wrapper map (one wrapper per host object) and the detaching of
// wrappers whose host object is destroyed.
//
// QObject's destructor calls Qt's object-removal hook (qtHookData's RemoveQObject slot, the
// hook debugging tools use) for every object, on whatever thread destroys it, before the memory
// is released. We install ours there and chain to any previous one. A 2^20-bit filter of the
// addresses of wrapped objects answers the many objects that were never wrapped without a lock;
// a set bit leads to a locked lookup that detaches the wrapper (its object becomes null, later
// access raises "Object has been destroyed."). The filter is rebuilt from the live wrappers after
// every 100 added wrappers, so bits of dead wrappers do not pile up; it never misses a live
// wrapped object.
#pragma once

#include "Fwd.h"

#include <platform/ole/Dispatch.h>

#include <QHash>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QObject;

namespace qzv {

class TQZVLiveWrappers {
public:
    // The process's map; its hook is installed on first use and removed at exit.
    static TQZVLiveWrappers& Instance();
    // The map while it exists (null before first use and after exit).
    static TQZVLiveWrappers* Current() noexcept;

    // The live wrapper of AObject with a new reference, or null.
    ComPtr<TQZVClassWrapper> Find(const QObject* AObject);
    // The live wrapper of AObject, made with AClass when there is none (its address is then
    // noted in the filter).
    ComPtr<TQZVClassWrapper> FindOrCreate(QObject* AObject, const TQZVClassWrapperClass& AClass);
    // The last reference of AWrapper is going: drop it from the map unless it was detached.
    // Returns true when the wrapper is to be deleted (nobody revived it meanwhile).
    bool ReleaseLast(TQZVClassWrapper* AWrapper);
    // The host object at AObject is being destroyed: its wrapper is detached.
    void ObjectFreed(const QObject* AObject);
    void EnumObjects(const std::function<void(const QObject*)>& AItemProc);
    int Count();

    // The filter's bit number for an address (32-bit arithmetic, logical shifts).
    static uint32_t AddressHash(const void* APointer) noexcept;
    bool FilterTest(const void* APointer) const noexcept;

    TQZVLiveWrappers(const TQZVLiveWrappers&) = delete;
    TQZVLiveWrappers& operator=(const TQZVLiveWrappers&) = delete;
    ~TQZVLiveWrappers();

private:
    TQZVLiveWrappers();
    void NoteWrappedObject(const void* APointer);
    void Collect(); // rebuilds the filter; FLock held

    static constexpr uint32_t kFilterBits = 1u << 20;
    static constexpr int kCollectEvery = 100;
    using Bits = std::array<std::atomic<uint64_t>, kFilterBits / 64>;

    std::mutex FLock;
    QHash<const QObject*, TQZVClassWrapper*> FMap;
    Bits FFilter{};
    Bits FSpare{};
    int FAddedSinceCollect = 0;
};

} // namespace qzv
