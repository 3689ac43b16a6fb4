// The variant cell: payload ownership, strings, references and variant arrays.
#include "Variant.h"

#include "Dispatch.h"
#include "VarArray.h"
#include "VarConv.h"
#include "VarErrors.h"

#include <algorithm>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QZV_POISON_BOX(p) ASAN_POISON_MEMORY_REGION((p), sizeof(StringBox))
#define QZV_UNPOISON_BOX(p) ASAN_UNPOISON_MEMORY_REGION((p), sizeof(StringBox))
#else
#define QZV_POISON_BOX(p) ((void)(p))
#define QZV_UNPOISON_BOX(p) ((void)(p))
#endif

namespace qzv {

namespace {

// A script loop makes and drops a string box for nearly every string it computes (two a turn
// for U := UpperCase(Copy(S, I, 5))), so each thread keeps a few dropped boxes for its next
// new strings instead of a round trip through the allocator for each. A spare keeps the
// storage of a short text of its own (emptied): a string built in a new cell through
// mutableBstr() reuses it, so a loop of such strings allocates nothing. A box dropped on
// another thread than the one that made it simply joins the dropping thread's spares. Under
// AddressSanitizer a spare is poisoned, so a use after the last release is still caught.
struct SpareBoxes {
    static constexpr int kCapacity = 32;
    static constexpr qsizetype kKeptText = 64; // characters of storage a spare may keep
    StringBox* boxes[kCapacity];
    int count;
    bool armed;  // the thread's exit hands the spares back (SpareBoxesRelease)
    bool closed; // the thread is ending: no more spares are kept
};
// Plain data: read without the guard a thread_local with a destructor costs on every use.
constinit thread_local SpareBoxes tSpareBoxes{};

struct SpareBoxesRelease {
    void arm() noexcept { tSpareBoxes.armed = true; }
    ~SpareBoxesRelease()
    {
        SpareBoxes& spares = tSpareBoxes;
        spares.closed = true;
        while (spares.count > 0) {
            StringBox* box = spares.boxes[--spares.count];
            QZV_UNPOISON_BOX(box);
            delete box;
        }
    }
};
thread_local SpareBoxesRelease tSpareBoxesRelease;

// A box with a count of one and an empty text.
StringBox* allocBox()
{
    SpareBoxes& spares = tSpareBoxes;
    if (spares.count == 0)
        return new StringBox;
    StringBox* box = spares.boxes[--spares.count];
    QZV_UNPOISON_BOX(box);
    return box;
}

void freeBox(StringBox* ABox) noexcept
{
    SpareBoxes& spares = tSpareBoxes;
    if (spares.count == SpareBoxes::kCapacity || spares.closed) {
        delete ABox;
        return;
    }
    if (!spares.armed)
        tSpareBoxesRelease.arm();
    QString& text = ABox->text;
    if (text.isDetached() && text.capacity() <= SpareBoxes::kKeptText)
        text.resize(0); // keeps the storage
    else
        text = QString(); // shared with a QString elsewhere, or too large to keep
    ABox->ref.store(1, std::memory_order_relaxed);
    QZV_POISON_BOX(ABox);
    spares.boxes[spares.count++] = ABox;
}

StringBox* newBox(QString AText)
{
    if (AText.isEmpty())
        return nullptr; // the empty string needs no box: a null box reads as ""
    StringBox* box = allocBox();
    box->text = std::move(AText);
    return box;
}

} // namespace

Variant::Variant(const QString& AValue) : m_vt(VT_BSTR)
{
    m_payload.str = newBox(AValue);
}
Variant::Variant(QString&& AValue) : m_vt(VT_BSTR)
{
    m_payload.str = newBox(std::move(AValue));
}
Variant::Variant(const char16_t* AValue) : m_vt(VT_BSTR)
{
    m_payload.str = newBox(AValue ? QString::fromUtf16(AValue) : QString());
}

const QString& Variant::emptyString() noexcept
{
    static const QString empty;
    return empty;
}

void Variant::assignCounted(const Variant& AOther)
{
    if (this != &AOther) {
        Variant copy(AOther);
        swap(copy);
    }
}

void Variant::moveAssignCounted(Variant& AOther) noexcept
{
    // Take the source first: it may live inside the payload this cell is about to release (an
    // element of an array this cell holds).
    Variant taken(std::move(AOther));
    swap(taken);
}

void Variant::retainPayload()
{
    if (m_vt & VT_ARRAY) {
        // A pinned array has element references out: share nothing with it.
        if (m_payload.array->isPinned()) {
            const VarArray* original = m_payload.array;
            const VARTYPE type = m_vt;
            m_vt = VT_EMPTY; // in case the copy raises: this cell owns nothing yet
            m_payload.array = VarArray::copyOf(*original);
            m_vt = type;
            return;
        }
        m_payload.array->addRef();
        return;
    }
    switch (m_vt) {
    case VT_BSTR:
        if (m_payload.str)
            m_payload.str->ref.fetch_add(1, std::memory_order_relaxed);
        break;
    case VT_DISPATCH:
        if (m_payload.dispatch)
            m_payload.dispatch->AddRef();
        break;
    case VT_UNKNOWN:
        if (m_payload.unknown)
            m_payload.unknown->AddRef();
        break;
    default:
        Q_UNREACHABLE();
    }
}

void Variant::releasePayload() noexcept
{
    if (m_vt & VT_ARRAY) {
        VarArray::release(m_payload.array);
        return;
    }
    switch (m_vt) {
    case VT_BSTR:
        // A count of one is this cell alone, and nobody else can copy the box meanwhile: no
        // locked decrement for the common temporary string.
        if (m_payload.str
            && (m_payload.str->ref.load(std::memory_order_acquire) == 1
                || m_payload.str->ref.fetch_sub(1, std::memory_order_acq_rel) == 1))
            freeBox(m_payload.str);
        break;
    case VT_DISPATCH:
        if (m_payload.dispatch)
            m_payload.dispatch->Release();
        break;
    case VT_UNKNOWN:
        if (m_payload.unknown)
            m_payload.unknown->Release();
        break;
    default:
        Q_UNREACHABLE();
    }
}

Variant Variant::fromDispatch(IDispatch* AValue) noexcept
{
    Variant v = make(VT_DISPATCH);
    v.m_payload.dispatch = AValue;
    if (AValue)
        AValue->AddRef();
    return v;
}

Variant Variant::fromUnknown(IUnknown* AValue) noexcept
{
    Variant v = make(VT_UNKNOWN);
    v.m_payload.unknown = AValue;
    if (AValue)
        AValue->AddRef();
    return v;
}

void Variant::setString(QString AValue)
{
    StringBox* box = newBox(std::move(AValue));
    clear();
    m_vt = VT_BSTR;
    m_payload.str = box;
}

QString& Variant::mutableBstr()
{
    Q_ASSERT(m_vt == VT_BSTR);
    StringBox*& box = m_payload.str;
    if (!box) {
        box = allocBox();
    } else if (box->ref.load(std::memory_order_acquire) != 1) {
        StringBox* own = allocBox();
        own->text = box->text;
        if (box->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            freeBox(box); // the other holder let go meanwhile
        box = own;
    }
    return box->text;
}

bool Variant::isBstrUnshared() const noexcept
{
    Q_ASSERT(m_vt == VT_BSTR);
    const StringBox* box = m_payload.str;
    return !box || (box->ref.load(std::memory_order_acquire) == 1 && box->text.isDetached());
}

Variant Variant::valueCopy() const
{
    const Variant& v = deref();
    if (!v.isByRef())
        return v;
    void* p = v.m_payload.byref;
    VARTYPE type = VARTYPE(v.m_vt & ~VT_BYREF);
    if (type & VT_ARRAY) {
        // By-reference array storage is a Variant holding the array.
        return static_cast<const Variant*>(p)->deref();
    }
    switch (type) {
    case VT_EMPTY:
        return {};
    case VT_NULL:
        return null();
    case VT_I1:
        return fromI1(*static_cast<int8_t*>(p));
    case VT_UI1:
        return fromUI1(*static_cast<uint8_t*>(p));
    case VT_I2:
        return fromI2(*static_cast<int16_t*>(p));
    case VT_UI2:
        return fromUI2(*static_cast<uint16_t*>(p));
    case VT_I4:
        return fromI4(*static_cast<int32_t*>(p));
    case VT_UI4:
        return fromUI4(*static_cast<uint32_t*>(p));
    case VT_I8:
        return fromI8(*static_cast<int64_t*>(p));
    case VT_R4:
        return fromR4(*static_cast<float*>(p));
    case VT_R8:
        return fromR8(*static_cast<double*>(p));
    case VT_CY:
        return fromCurrency(*static_cast<int64_t*>(p));
    case VT_DATE:
        return fromDate(*static_cast<double*>(p));
    case VT_BOOL:
        return fromBool(*static_cast<VARIANT_BOOL*>(p) != 0);
    case VT_ERROR:
        return fromError(*static_cast<SCODE*>(p));
    case VT_DECIMAL:
        return fromDecimal(*static_cast<Decimal*>(p));
    case VT_BSTR:
        return Variant(*static_cast<QString*>(p));
    case VT_DISPATCH:
        return fromDispatch(*static_cast<IDispatch**>(p));
    case VT_UNKNOWN:
        return fromUnknown(*static_cast<IUnknown**>(p));
    case VT_VARIANT:
        return static_cast<const Variant*>(p)->valueCopy();
    default:
        raiseVarError(VarErrorId::BadVarType);
    }
}

// --- Variant arrays -----------------------------------------------------------------------------

namespace {

bool isArrayElementType(VARTYPE AType) noexcept
{
    switch (AType) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

// The initial value of an element: the zero of its kind, as a fresh SAFEARRAY holds.
Variant zeroOf(VARTYPE AType)
{
    switch (AType) {
    case VT_VARIANT:
        return {};
    case VT_BSTR:
        return Variant(QString());
    case VT_DISPATCH:
        return Variant::fromDispatch(nullptr);
    case VT_UNKNOWN:
        return Variant::fromUnknown(nullptr);
    default:
        return changeType(Variant(int32_t(0)), AType);
    }
}

// Arrays above this many elements are refused as out of memory rather than attempted, whatever
// maxValueBytes says: the count must keep index arithmetic inside int64 and allocation sizes
// inside size_t.
constexpr int64_t kMaxArrayElements = int64_t(1) << 31;

std::atomic<int64_t> gMaxValueBytes{int64_t(1) << 30};

} // namespace

int64_t maxValueBytes() noexcept
{
    return gMaxValueBytes.load(std::memory_order_relaxed);
}

void setMaxValueBytes(int64_t ABytes) noexcept
{
    gMaxValueBytes.store(ABytes, std::memory_order_relaxed);
}

void checkTextLength(int64_t ALength)
{
    if (ALength > maxValueBytes() / int64_t(sizeof(char16_t)))
        raiseVarError(VarErrorId::OutOfMemory);
}

VarArray::VarArray(VARTYPE AElementType, std::span<const ArrayBound> ABounds)
    : m_elementType(AElementType), m_bounds(ABounds.begin(), ABounds.end())
{
    m_count = 1;
    const int64_t limit = std::min(kMaxArrayElements, maxValueBytes() / int64_t(sizeof(Variant)));
    for (const ArrayBound& b : m_bounds) {
        m_count *= b.elementCount;
        if (m_count > limit)
            raiseVarError(VarErrorId::OutOfMemory);
    }
    allocateElements();
    if (m_elementType != VT_VARIANT) {
        const Variant zero = zeroOf(m_elementType);
        for (int64_t i = 0; i < m_count; ++i)
            m_elements[size_t(i)] = zero;
    }
}

VarArray::VarArray(const VarArray& AOther, ShellOf)
    : m_elementType(AOther.m_elementType), m_bounds(AOther.m_bounds), m_count(AOther.m_count)
{
    allocateElements();
}

void VarArray::allocateElements()
{
    try {
        m_elements.reset(new Variant[size_t(m_count)]);
    } catch (const std::bad_alloc&) {
        raiseVarError(VarErrorId::OutOfMemory);
    }
}

VarArray* VarArray::copyOf(const VarArray& AOther)
{
    // Pinned arrays inside are copied from a list of (copy, original) pairs, not by recursion.
    // Every copy is held by its parent's cell as soon as it exists, so when the storage runs
    // out, releasing the root frees all that was made.
    struct Release {
        void operator()(VarArray* AArray) const noexcept { VarArray::release(AArray); }
    };
    std::unique_ptr<VarArray, Release> root(new VarArray(AOther, ShellOf{}));
    std::vector<std::pair<VarArray*, const VarArray*>> pending{{root.get(), &AOther}};
    while (!pending.empty()) {
        const auto [copy, original] = pending.back();
        pending.pop_back();
        for (int64_t i = 0; i < original->m_count; ++i) {
            const Variant& from = original->m_elements[size_t(i)];
            Variant& to = copy->m_elements[size_t(i)];
            if (from.isArray() && from.m_payload.array->isPinned()) {
                auto* inner = new VarArray(*from.m_payload.array, ShellOf{});
                to.m_payload.array = inner; // `to` is Empty: nothing to release
                to.m_vt = from.m_vt;
                pending.emplace_back(inner, from.m_payload.array);
            } else {
                to = from;
            }
        }
    }
    return root.release();
}

namespace {

// The arrays the calling thread has still to destroy, linked through m_nextDead. Plain data,
// so reading it costs no thread_local guard.
struct DeadArrays {
    VarArray* head;
    bool draining;
};
constinit thread_local DeadArrays tDeadArrays{};

} // namespace

void VarArray::release(VarArray* AArray) noexcept
{
    if (AArray->m_ref.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    DeadArrays& dead = tDeadArrays;
    AArray->m_nextDead = dead.head;
    dead.head = AArray;
    if (dead.draining)
        return; // an outer release on this thread destroys it
    dead.draining = true;
    while (VarArray* next = dead.head) {
        dead.head = next->m_nextDead;
        delete next; // its elements may queue more arrays
    }
    dead.draining = false;
}

int64_t VarArray::position(std::span<const int32_t> AIndexes) const
{
    if (AIndexes.size() != m_bounds.size())
        raiseVarError(VarErrorId::BadIndex);
    int64_t pos = 0;
    int64_t stride = 1;
    for (size_t d = 0; d < m_bounds.size(); ++d) {
        const int64_t offset = int64_t(AIndexes[d]) - m_bounds[d].lowBound;
        if (offset < 0 || offset >= m_bounds[d].elementCount)
            raiseVarError(VarErrorId::BadIndex);
        pos += offset * stride;
        stride *= m_bounds[d].elementCount;
    }
    return pos;
}

Variant Variant::createArray(VARTYPE AElementType, std::span<const ArrayBound> ABounds)
{
    if (!isArrayElementType(AElementType))
        raiseVarError(VarErrorId::BadVarType);
    if (ABounds.empty() || ABounds.size() > size_t(kMaxArrayDims))
        raiseVarError(VarErrorId::InvalidArg);
    for (const ArrayBound& b : ABounds) {
        if (b.elementCount < 0 || int64_t(b.lowBound) + b.elementCount - 1 > INT32_MAX)
            raiseVarError(VarErrorId::InvalidArg);
    }
    auto* array = new VarArray(AElementType, ABounds); // may raise: no cell holds it yet
    Variant v = make(VARTYPE(VT_ARRAY | AElementType));
    v.m_payload.array = array;
    return v;
}

int Variant::arrayDimCount() const noexcept
{
    return array()->dimCount();
}

ArrayBound Variant::arrayBound(int ADimension) const noexcept
{
    Q_ASSERT(ADimension >= 0 && ADimension < arrayDimCount());
    return array()->bound(ADimension);
}

int64_t Variant::arrayElementCount() const noexcept
{
    return array()->elementCount();
}

Variant Variant::arrayGet(std::span<const int32_t> AIndexes) const
{
    const VarArray* a = array();
    return a->at(a->position(AIndexes));
}

namespace {

// Makes ACell's array its own before a write.
VarArray* ownArray(VarArray*& AArray)
{
    if (AArray->isShared()) {
        VarArray* own = VarArray::copyOf(*AArray);
        VarArray::release(AArray);
        AArray = own;
    }
    return AArray;
}

} // namespace

void Variant::arrayPut(std::span<const int32_t> AIndexes, const Variant& AValue)
{
    Q_ASSERT(isArray());
    const int64_t pos = m_payload.array->position(AIndexes);
    const VARTYPE type = arrayElementType();
    // Convert before unsharing: a failed conversion leaves the array untouched.
    Variant value = type == VT_VARIANT ? AValue.valueCopy() : changeType(AValue, type);
    ownArray(m_payload.array)->at(pos) = std::move(value);
}

Variant Variant::arrayResized(std::span<const ArrayBound> ABounds) const
{
    const VarArray* old = array();
    if (old->isLocked())
        raiseVarError(VarErrorId::ArrayLocked);
    if (int(ABounds.size()) != old->dimCount())
        raiseVarError(VarErrorId::InvalidArg);
    Variant result = createArray(arrayElementType(), ABounds);
    VarArray* fresh = result.m_payload.array;
    // Walk the overlap: per dimension from the larger low bound to the smaller high bound.
    const size_t dims = ABounds.size();
    std::vector<int32_t> low(dims), high(dims), index(dims);
    for (size_t d = 0; d < dims; ++d) {
        const ArrayBound& a = old->bound(int(d));
        const ArrayBound& b = ABounds[d];
        low[d] = std::max(a.lowBound, b.lowBound);
        high[d] = int32_t(
            std::min(int64_t(a.lowBound) + a.elementCount, int64_t(b.lowBound) + b.elementCount) -
            1);
        if (high[d] < low[d])
            return result;
    }
    index = low;
    for (;;) {
        fresh->at(fresh->position(index)) = old->at(old->position(index));
        size_t d = 0;
        while (d < dims && index[d] == high[d]) {
            index[d] = low[d];
            ++d;
        }
        if (d == dims)
            return result;
        ++index[d];
    }
}

Variant* Variant::arrayElementRef(std::span<const int32_t> AIndexes)
{
    Q_ASSERT(isArray());
    const int64_t pos = m_payload.array->position(AIndexes);
    VarArray* a = ownArray(m_payload.array);
    a->pin();
    return &a->at(pos);
}

} // namespace qzv
