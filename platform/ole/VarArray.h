// The payload of a variant array: element type, dimensions and the elements, shared between
// Variants with copy on write.
//
// Elements are stored as Variant cells holding values of the element type (for a VT_VARIANT
// array, any value), so an element can be handed out by reference like any other cell. They
// are laid out with the first index varying fastest, as OLE lays out a SAFEARRAY.
//
// A VT_VARIANT array may hold arrays, nested as deep as a script cares to build them (a list
// made of two-element arrays, 200,000 levels). Freeing and copying such a value therefore never
// recurse on the native stack: copyOf and release work through explicit lists.
#pragma once

#include "Variant.h"

#include <memory>
#include <vector>

namespace qzv {

class VarArray {
public:
    VarArray(VARTYPE AElementType, std::span<const ArrayBound> ABounds);
    VarArray(const VarArray&) = delete;
    VarArray& operator=(const VarArray&) = delete;

    // A new array (count one, not pinned, not locked) with AOther's elements: they are shared
    // as cell copies share them, except that a pinned array among them, at any depth, is copied
    // too, as copying its cell would. Raises EOutOfMemory when the storage cannot be had.
    static VarArray* copyOf(const VarArray& AOther);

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
    // Drops one holder's reference; the last one destroys the array. Arrays inside it that lose
    // their last holder meanwhile are queued and destroyed by the outermost release, one after
    // the other, so the native stack stays flat whatever the nesting.
    static void release(VarArray* AArray) noexcept;

private:
    struct ShellOf {}; // copyOf's first step: AOther's shape, elements all Empty
    VarArray(const VarArray& AOther, ShellOf);
    void allocateElements();

    std::atomic<int> m_ref{1};
    VarArray* m_nextDead = nullptr; // link in the calling thread's queue of arrays to destroy
    VARTYPE m_elementType;
    bool m_pinned = false;
    int m_lockCount = 0;
    std::vector<ArrayBound> m_bounds;
    int64_t m_count = 0;
    std::unique_ptr<Variant[]> m_elements;
};

} // namespace qzv
