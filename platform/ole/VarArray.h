// The payload of a variant array: element type, dimensions and the elements, shared between
// Variants with copy on write.
//
// Elements are stored as Variant cells holding values of the element type (for a VT_VARIANT
// array, any value), so an element can be handed out by reference like any other cell. They
// are laid out with the first index varying fastest, as OLE lays out a SAFEARRAY.
#pragma once

#include "Variant.h"

#include <memory>
#include <vector>

namespace qzv {

class VarArray {
public:
    VarArray(VARTYPE AElementType, std::span<const ArrayBound> ABounds);
    VarArray(const VarArray& AOther); // deep copy of the elements, fresh count and state
    VarArray& operator=(const VarArray&) = delete;

    VARTYPE elementType() const noexcept { return m_elementType; }
    int dimCount() const noexcept { return int(m_bounds.size()); }
    const ArrayBound& bound(int ADimension) const noexcept { return m_bounds[size_t(ADimension)]; }
    int64_t elementCount() const noexcept { return m_count; }

    // The flat position of an element; raises EVariantBadIndexError when the count of indexes
    // or one index is wrong.
    int64_t position(std::span<const int32_t> AIndexes) const;
    const Variant& at(int64_t APosition) const noexcept { return m_elements[size_t(APosition)]; }
    Variant& at(int64_t APosition) noexcept { return m_elements[size_t(APosition)]; }

    // Sharing. A pinned array has handed out element references; copies of it copy the elements.
    bool isShared() const noexcept { return m_ref.load(std::memory_order_acquire) > 1; }
    bool isPinned() const noexcept { return m_pinned; }
    void pin() noexcept { m_pinned = true; }

    // Locking (SafeArrayLock): while locked, the array may not be destroyed or re-dimensioned by
    // the holder that locked it. Raises EVariantArrayLockedError on the operations that need it.
    void lock() noexcept { ++m_lockCount; }
    void unlock() noexcept
    {
        Q_ASSERT(m_lockCount > 0);
        --m_lockCount;
    }
    bool isLocked() const noexcept { return m_lockCount > 0; }

    // The array of an array cell for changing an element in place, or null while another cell
    // shares it (then Variant::arrayPut's copy on write is the way).
    static VarArray* unsharedOf(Variant& AArrayCell) noexcept
    {
        Q_ASSERT(AArrayCell.isArray());
        VarArray* array = AArrayCell.m_payload.array;
        return array->isShared() ? nullptr : array;
    }

    void addRef() noexcept { m_ref.fetch_add(1, std::memory_order_relaxed); }
    // Returns true when the last holder let go (the caller deletes).
    bool release() noexcept { return m_ref.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    std::atomic<int> m_ref{1};
    VARTYPE m_elementType;
    bool m_pinned = false;
    int m_lockCount = 0;
    std::vector<ArrayBound> m_bounds;
    int64_t m_count = 0;
    std::unique_ptr<Variant[]> m_elements;
};

} // namespace qzv
