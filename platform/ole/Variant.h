// The variant: a 24-byte tagged cell holding one script value, with OLE Automation's type codes.
//
// Layout (x86-64):   offset 0  VARTYPE m_vt       type code, flags VT_ARRAY / VT_BYREF
//                    offset 2  3 x uint16          unused (zeroed, never read)
//                    offset 8  16-byte payload     one of the union members below
//
// Which payload member is live, by type code:
//   VT_EMPTY, VT_NULL                 none
//   VT_I1 VT_UI1 VT_I2 VT_UI2 VT_BOOL i1 ui1 i2 ui2 boolVal (VARIANT_TRUE = -1, VARIANT_FALSE = 0)
//   VT_I4 VT_UI4 VT_ERROR             i4 ui4 scode
//   VT_I8 VT_CY                       i8 cy (currency: value * 10000)
//   VT_R4 VT_R8 VT_DATE               r4 r8 date (days since 1899-12-30, fraction = time of day)
//   VT_DECIMAL                        dec (96-bit mantissa, scale 0..28, sign)
//   VT_BSTR                           str: a shared StringBox, or null for the empty string
//   VT_DISPATCH VT_UNKNOWN            dispatch / unknown: one counted reference, may be null
//   VT_ARRAY | t                      array: a shared VarArray of element type t
//   VT_BYREF | VT_VARIANT             ref: another Variant (never null); chains allowed
//   VT_BYREF | t (t not VT_VARIANT)   byref: storage of kind t owned elsewhere (for VT_ARRAY | t
//                                     that storage is a Variant holding the array)
//
// Ownership: only VT_BSTR (non-null), VT_DISPATCH, VT_UNKNOWN (non-null) and VT_ARRAY without
// VT_BYREF own something. A copy shares strings and arrays (counted, copy-on-write) and AddRefs
// interfaces; a move leaves the source Empty. By-reference cells own nothing: the machine makes
// sure a reference never outlives its target.
//
// Conversions: VarConv.h. Operations: VarOps.h. Array internals: VarArray.h. Errors: VarErrors.h.
#pragma once

#include "Fwd.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <span>

namespace qzv {

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using SCODE = int32_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_DECIMAL = 14;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// OLE's DECIMAL without its leading reserved word: value = (-1)^sign * mantissa / 10^scale, the
// mantissa being the 96-bit unsigned number hi32:lo64. Arithmetic: VarDecimal.h.
struct Decimal {
    uint8_t scale = 0; // 0..28
    uint8_t sign = 0;  // 0 or DECIMAL_NEG
    uint16_t reserved = 0;
    uint32_t hi32 = 0;
    uint64_t lo64 = 0;
};
inline constexpr uint8_t DECIMAL_NEG = 0x80;
static_assert(sizeof(Decimal) == 16);

// One dimension of a variant array. Dimensions are listed in source order: the first bound is
// the one the first index selects.
struct ArrayBound {
    int32_t lowBound = 0;
    int32_t elementCount = 0;
};

// The shared text of a VT_BSTR cell. The count is the number of Variants holding the box; the
// QString inside may in turn share its characters with QStrings outside.
struct StringBox {
    std::atomic<int> ref{1};
    QString text;
};

class Variant {
public:
    Variant() noexcept = default;
    Variant(int32_t AValue) noexcept : m_vt(VT_I4) { m_payload.i4 = AValue; }
    Variant(double AValue) noexcept : m_vt(VT_R8) { m_payload.r8 = AValue; }
    Variant(bool AValue) noexcept : m_vt(VT_BOOL)
    {
        m_payload.boolVal = AValue ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Variant(const QString& AValue);
    Variant(QString&& AValue);
    Variant(const char16_t* AValue);
    Variant(const char*) = delete; // would silently become a Boolean

    // Not noexcept: copying a pinned array copies its elements (see arrayElementRef).
    Variant(const Variant& AOther) : m_vt(AOther.m_vt)
    {
        copyPayload(m_payload, AOther.m_payload);
        if (ownsPayload(m_vt))
            retainPayload();
    }
    Variant(Variant&& AOther) noexcept : m_vt(AOther.m_vt)
    {
        copyPayload(m_payload, AOther.m_payload);
        AOther.m_vt = VT_EMPTY;
    }
    // Plain values are copied field by field, inline: the interpreter assigns cells all the
    // time. Whatever counts references goes out of line, so that inlining these everywhere
    // (forced: the interpreter's loop is past the compiler's growth limits) costs little code.
    [[gnu::always_inline]] Variant& operator=(const Variant& AOther)
    {
        // Each test expected on its own: [[likely]] on the whole condition still left the
        // interpreter's cell copies jumping out of line and back.
        if (__builtin_expect(!ownsPayload(m_vt), 1)
            && __builtin_expect(!ownsPayload(AOther.m_vt), 1)) {
            m_vt = AOther.m_vt;
            copyPayload(m_payload, AOther.m_payload);
        } else {
            assignCounted(AOther);
        }
        return *this;
    }
    [[gnu::always_inline]] Variant& operator=(Variant&& AOther) noexcept
    {
        if (__builtin_expect(!ownsPayload(m_vt), 1) && this != &AOther) {
            m_vt = AOther.m_vt;
            copyPayload(m_payload, AOther.m_payload);
            AOther.m_vt = VT_EMPTY;
        } else {
            moveAssignCounted(AOther);
        }
        return *this;
    }
    ~Variant()
    {
        if (ownsPayload(m_vt))
            releasePayload();
    }

    void swap(Variant& AOther) noexcept
    {
        std::swap(m_vt, AOther.m_vt);
        Payload mine;
        copyPayload(mine, m_payload);
        copyPayload(m_payload, AOther.m_payload);
        copyPayload(AOther.m_payload, mine);
    }

    // --- Typed construction for the kinds without a constructor of their own -------------------
    static Variant null() noexcept { return make(VT_NULL); }
    static Variant fromI1(int8_t AValue) noexcept
    {
        Variant v = make(VT_I1);
        v.m_payload.i1 = AValue;
        return v;
    }
    static Variant fromUI1(uint8_t AValue) noexcept
    {
        Variant v = make(VT_UI1);
        v.m_payload.ui1 = AValue;
        return v;
    }
    static Variant fromI2(int16_t AValue) noexcept
    {
        Variant v = make(VT_I2);
        v.m_payload.i2 = AValue;
        return v;
    }
    static Variant fromUI2(uint16_t AValue) noexcept
    {
        Variant v = make(VT_UI2);
        v.m_payload.ui2 = AValue;
        return v;
    }
    static Variant fromI4(int32_t AValue) noexcept { return Variant(AValue); }
    static Variant fromUI4(uint32_t AValue) noexcept
    {
        Variant v = make(VT_UI4);
        v.m_payload.ui4 = AValue;
        return v;
    }
    static Variant fromI8(int64_t AValue) noexcept
    {
        Variant v = make(VT_I8);
        v.m_payload.i8 = AValue;
        return v;
    }
    static Variant fromR4(float AValue) noexcept
    {
        Variant v = make(VT_R4);
        v.m_payload.r4 = AValue;
        return v;
    }
    static Variant fromR8(double AValue) noexcept { return Variant(AValue); }
    // AScaled is the currency value times 10000.
    static Variant fromCurrency(int64_t AScaled) noexcept
    {
        Variant v = make(VT_CY);
        v.m_payload.cy = AScaled;
        return v;
    }
    static Variant fromDate(double ADays) noexcept
    {
        Variant v = make(VT_DATE);
        v.m_payload.date = ADays;
        return v;
    }
    static Variant fromBool(bool AValue) noexcept { return Variant(AValue); }
    static Variant fromError(SCODE ACode) noexcept
    {
        Variant v = make(VT_ERROR);
        v.m_payload.scode = ACode;
        return v;
    }
    static Variant fromDecimal(const Decimal& AValue) noexcept
    {
        Variant v = make(VT_DECIMAL);
        v.m_payload.dec = AValue;
        return v;
    }
    static Variant fromString(QString AValue) { return Variant(std::move(AValue)); }
    // Takes a new reference (AddRef) to AValue, which may be null.
    static Variant fromDispatch(IDispatch* AValue) noexcept;
    static Variant fromUnknown(IUnknown* AValue) noexcept;

    // A VT_BYREF|VT_VARIANT cell designating ATarget. The caller keeps ATarget alive while the
    // reference is in use.
    static Variant byRef(Variant* ATarget) noexcept
    {
        Q_ASSERT(ATarget);
        Variant v = make(VT_BYREF | VT_VARIANT);
        v.m_payload.ref = ATarget;
        return v;
    }
    // A VT_BYREF|AType cell designating storage of kind AType (an int32_t for VT_I4, a QString for
    // VT_BSTR, a Variant for VT_VARIANT, ...).
    static Variant byRefTyped(VARTYPE AType, void* AStorage) noexcept
    {
        Q_ASSERT(AStorage);
        Variant v = make(VARTYPE(AType | VT_BYREF));
        v.m_payload.byref = AStorage;
        return v;
    }

    // --- Inspection ------------------------------------------------------------------------------
    VARTYPE vt() const noexcept { return m_vt; }
    bool isEmpty() const noexcept { return m_vt == VT_EMPTY; }
    bool isNull() const noexcept { return m_vt == VT_NULL; }
    bool isByRef() const noexcept { return (m_vt & VT_BYREF) != 0; }
    bool isArray() const noexcept { return (m_vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY; }

    // The cell a chain of VT_BYREF|VT_VARIANT references leads to (this cell when it is not one).
    const Variant& deref() const noexcept
    {
        const Variant* v = this;
        while (v->m_vt == (VT_BYREF | VT_VARIANT))
            v = v->m_payload.ref;
        return *v;
    }
    Variant& deref() noexcept
    {
        Variant* v = this;
        while (v->m_vt == (VT_BYREF | VT_VARIANT))
            v = v->m_payload.ref;
        return *v;
    }
    // A plain value: references followed, typed by-reference storage loaded (VariantCopyInd).
    Variant valueCopy() const;

    // --- Raw accessors: the caller has checked vt()
    // ------------------------------------------------
    int8_t i1() const noexcept
    {
        Q_ASSERT(m_vt == VT_I1);
        return m_payload.i1;
    }
    uint8_t ui1() const noexcept
    {
        Q_ASSERT(m_vt == VT_UI1);
        return m_payload.ui1;
    }
    int16_t i2() const noexcept
    {
        Q_ASSERT(m_vt == VT_I2);
        return m_payload.i2;
    }
    uint16_t ui2() const noexcept
    {
        Q_ASSERT(m_vt == VT_UI2);
        return m_payload.ui2;
    }
    int32_t i4() const noexcept
    {
        Q_ASSERT(m_vt == VT_I4);
        return m_payload.i4;
    }
    uint32_t ui4() const noexcept
    {
        Q_ASSERT(m_vt == VT_UI4);
        return m_payload.ui4;
    }
    int64_t i8() const noexcept
    {
        Q_ASSERT(m_vt == VT_I8);
        return m_payload.i8;
    }
    float r4() const noexcept
    {
        Q_ASSERT(m_vt == VT_R4);
        return m_payload.r4;
    }
    double r8() const noexcept
    {
        Q_ASSERT(m_vt == VT_R8);
        return m_payload.r8;
    }
    int64_t cy() const noexcept
    {
        Q_ASSERT(m_vt == VT_CY);
        return m_payload.cy;
    }
    double date() const noexcept
    {
        Q_ASSERT(m_vt == VT_DATE);
        return m_payload.date;
    }
    VARIANT_BOOL boolVal() const noexcept
    {
        Q_ASSERT(m_vt == VT_BOOL);
        return m_payload.boolVal;
    }
    bool boolean() const noexcept
    {
        Q_ASSERT(m_vt == VT_BOOL);
        return m_payload.boolVal != 0;
    }
    // The exact value of an integral cell (Empty, the signed and unsigned integers, Boolean as
    // its 16-bit value, so true is -1). The operators of both the machine and the variant layer
    // read integer operands through it.
    int64_t integral() const noexcept
    {
        switch (m_vt) {
        case VT_I1:
            return m_payload.i1;
        case VT_UI1:
            return m_payload.ui1;
        case VT_I2:
            return m_payload.i2;
        case VT_UI2:
            return m_payload.ui2;
        case VT_I4:
            return m_payload.i4;
        case VT_UI4:
            return m_payload.ui4;
        case VT_I8:
            return m_payload.i8;
        case VT_BOOL:
            return m_payload.boolVal;
        default:
            Q_ASSERT(m_vt == VT_EMPTY);
            return 0;
        }
    }
    SCODE scode() const noexcept
    {
        Q_ASSERT(m_vt == VT_ERROR);
        return m_payload.scode;
    }
    const Decimal& decimal() const noexcept
    {
        Q_ASSERT(m_vt == VT_DECIMAL);
        return m_payload.dec;
    }
    const QString& bstr() const noexcept
    {
        Q_ASSERT(m_vt == VT_BSTR);
        return m_payload.str ? m_payload.str->text : emptyString();
    }
    IDispatch* dispatch() const noexcept
    {
        Q_ASSERT(m_vt == VT_DISPATCH);
        return m_payload.dispatch;
    }
    IUnknown* unknown() const noexcept
    {
        Q_ASSERT(m_vt == VT_UNKNOWN);
        return m_payload.unknown;
    }
    Variant* refTarget() const noexcept
    {
        Q_ASSERT(m_vt == (VT_BYREF | VT_VARIANT));
        return m_payload.ref;
    }
    void* byRefStorage() const noexcept
    {
        Q_ASSERT(isByRef());
        return m_payload.byref;
    }
    const VarArray* array() const noexcept
    {
        Q_ASSERT(isArray());
        return m_payload.array;
    }

    // --- Raw setters: release the old payload, store the new one ------------------------------
    [[gnu::always_inline]] void clear() noexcept
    {
        if (ownsPayload(m_vt))
            releasePayload();
        m_vt = VT_EMPTY;
    }
    void setNull() noexcept
    {
        clear();
        m_vt = VT_NULL;
    }
    [[gnu::always_inline]] void setI4(int32_t AValue) noexcept
    {
        clear();
        m_vt = VT_I4;
        m_payload.raw[0] = std::uint32_t(AValue); // a whole word: see copyPayload
    }
    [[gnu::always_inline]] void setR8(double AValue) noexcept
    {
        clear();
        m_vt = VT_R8;
        m_payload.r8 = AValue;
    }
    [[gnu::always_inline]] void setBool(bool AValue) noexcept
    {
        clear();
        m_vt = VT_BOOL;
        m_payload.raw[0] = std::uint16_t(AValue ? VARIANT_TRUE : VARIANT_FALSE);
    }
    [[gnu::always_inline]] void setI8(int64_t AValue) noexcept
    {
        clear();
        m_vt = VT_I8;
        m_payload.i8 = AValue;
    }
    // This cell becomes byRef(ATarget).
    void setByRef(Variant* ATarget) noexcept
    {
        Q_ASSERT(ATarget);
        clear();
        m_vt = VT_BYREF | VT_VARIANT;
        m_payload.ref = ATarget;
    }
    void setString(QString AValue);

    // The string of a VT_BSTR cell, for changing in place: a shared box is copied first (the
    // characters stay shared until the QString itself is written to).
    QString& mutableBstr();
    // True when this VT_BSTR cell is the only holder of its characters, so that appending to
    // mutableBstr() neither copies the box nor the text.
    bool isBstrUnshared() const noexcept;

    // --- Variant arrays -----------------------------------------------------------------------
    // A new array of AElementType with the given dimensions (source order). Elements start as
    // the zero of their kind (0, "", False, Empty, a null interface). Errors:
    // EVariantBadVarTypeError for an element type arrays cannot hold, EVariantInvalidArgError for
    // no or more than kMaxArrayDims dimensions or a negative count, EOutOfMemory when
    // too large.
    static Variant createArray(VARTYPE AElementType, std::span<const ArrayBound> ABounds);
    static constexpr int kMaxArrayDims = 60; // SAFEARRAY's own limit on cDims

    VARTYPE arrayElementType() const noexcept
    {
        Q_ASSERT(isArray());
        return VARTYPE(m_vt & VT_TYPEMASK);
    }
    int arrayDimCount() const noexcept;
    ArrayBound arrayBound(int ADimension) const noexcept; // ADimension: 0 .. arrayDimCount()-1
    int64_t arrayElementCount() const noexcept;
    // Element access by one index per dimension (source order). A wrong index count or an index
    // outside its dimension raises EVariantBadIndexError.
    Variant arrayGet(std::span<const int32_t> AIndexes) const;
    // Stores AValue converted to the element type (EVariantTypeCastError and friends).
    void arrayPut(std::span<const int32_t> AIndexes, const Variant& AValue);
    // ReDim Preserve: a new array of the same element type with ABounds (as many dimensions as
    // this one, else EVariantInvalidArgError), holding every element whose indexes lie inside
    // both shapes; the rest start as zero. A locked array raises EVariantArrayLockedError.
    Variant arrayResized(std::span<const ArrayBound> ABounds) const;
    // The element's own cell, for a by-reference argument. The array is unshared first and stays
    // unshareable afterwards (copies of it copy the elements), so a write through the reference
    // never shows in another copy. Store only values of the element type through it.
    Variant* arrayElementRef(std::span<const int32_t> AIndexes);

private:
    friend class VarArray;

    static Variant make(VARTYPE AType) noexcept
    {
        Variant v;
        v.m_vt = AType;
        return v;
    }
    // True for the type codes whose payload holds a counted reference.
    // One bit test for the plain type codes: every cell copy asks this twice.
    static constexpr bool ownsPayload(VARTYPE AType) noexcept
    {
        constexpr std::uint64_t kOwning = (1ull << VT_BSTR) | (1ull << VT_DISPATCH)
                                          | (1ull << VT_UNKNOWN);
        if (AType < 64) [[likely]]
            return ((kOwning >> AType) & 1) != 0;
        return (AType & (VT_BYREF | VT_ARRAY)) == VT_ARRAY;
    }
    void assignCounted(const Variant& AOther);
    void moveAssignCounted(Variant& AOther) noexcept;
    void retainPayload();
    void releasePayload() noexcept;
    static const QString& emptyString() noexcept;

    VARTYPE m_vt = VT_EMPTY;
    uint16_t m_unused[3] = {};
    union Payload {
        int8_t i1;
        uint8_t ui1;
        int16_t i2;
        uint16_t ui2;
        int32_t i4;
        uint32_t ui4;
        int64_t i8;
        float r4;
        double r8;
        int64_t cy;
        double date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        Decimal dec;
        StringBox* str;
        IDispatch* dispatch;
        IUnknown* unknown;
        VarArray* array;
        Variant* ref;
        void* byref;
        uint64_t raw[2];
        Payload() noexcept : raw{0, 0} {}
    } m_payload;

    // Two 8-byte moves through general registers, never one 16-byte vector move: the interpreter
    // copies a cell right after storing an arithmetic result's 8 bytes into it, and the CPU
    // cannot forward a small store to a wider load (a stall of a dozen cycles per assignment).
    static void copyPayload(Payload& ATo, const Payload& AFrom) noexcept
    {
        std::uint64_t low = AFrom.raw[0];
        std::uint64_t high = AFrom.raw[1];
        asm("" : "+r"(low), "+r"(high)); // keeps the compiler from pairing them into one vector
        ATo.raw[0] = low;
        ATo.raw[1] = high;
    }
};

static_assert(sizeof(Variant) == 24, "the machine's stack and frames are sized for 24-byte cells");

// The most storage one string or one array may take, in bytes (default 1 GiB: a string of 512 Mi
// characters, an array of about 44 million elements). Past it, building the value raises
// EOutOfMemory before anything is allocated: a giant allocation does not reliably fail with
// std::bad_alloc (AddressSanitizer's allocator aborts the process, and the system may promise
// memory it cannot give and end the process later). A host may lower it; tests do.
int64_t maxValueBytes() noexcept;
void setMaxValueBytes(int64_t ABytes) noexcept;
// Raises EOutOfMemory when a string of ALength characters would pass maxValueBytes().
void checkTextLength(int64_t ALength);

inline void swap(Variant& ALeft, Variant& ARight) noexcept
{
    ALeft.swap(ARight);
}

} // namespace qzv
