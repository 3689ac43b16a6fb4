// The machine's per-call-site caches: what a name or member lookup found when the site last
// ran. Compilers never see them; a TQZVCall only holds the head of its site's chain.
#pragma once

#include "QZVSctVMByteCode.h"

#include <atomic>
#include <cstdint>

namespace qzv {

// What a call site found for its name (or a member's dispatch id) when it last ran, so that the
// next run skips the lookup. An entry is never changed once published: a site that meets a new
// key pushes a new entry in front, and older ones stay until the code unit goes, because another
// thread may be reading them. A site keeps at most kMaxSiteCaches entries (a member site may see
// a few object types in turn); beyond that it resolves every time.
struct TQZVSiteCache {
    const void* Key = nullptr;  // names: the namespace; members: the object type's key
    int Version = 0;            // names: the published objects' change number
    std::uint8_t Kind = 0;      // names: TQZVNameSearchResKind
    std::int32_t DispId = 0;    // srExternalMember and members
    void* Object = nullptr;     // names: the TQZVNamedItem found
    const TQZVSiteCache* Older = nullptr;
    int Depth = 1;              // entries from this one to the oldest
};
inline constexpr int kMaxSiteCaches = 4;

// The chain of a TQZVCall's entries. Any thread may read or add; entries are freed with the call.
class TQZVSiteCaches {
public:
    // The newest entry for AKey (and AVersion), or null.
    static const TQZVSiteCache* Find(const TQZVCall& ACall, const void* AKey,
                                     int AVersion) noexcept
    {
        for (const TQZVSiteCache* e = Newest(ACall); e; e = e->Older)
            if (e->Key == AKey && e->Version == AVersion)
                return e;
        return nullptr;
    }
    static const TQZVSiteCache* Newest(const TQZVCall& ACall) noexcept
    {
        return ACall.FSites.load(std::memory_order_acquire);
    }
    // Publishes AEntry unless the site is full (then it is dropped).
    static void Remember(const TQZVCall& ACall, const TQZVSiteCache& AEntry);
    // Frees the chain; only for a call that no thread runs any more.
    static void Free(TQZVCall& ACall) noexcept;
};

} // namespace qzv
