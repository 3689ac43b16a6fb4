// Late binding: status codes, interface ids, IUnknown/IDispatch, their argument records and ComPtr.
//
// Conventions kept from OLE Automation so that callers read the same as on Windows:
// - Invoke's arguments arrive in DISPPARAMS::rgvarg in reverse order: rgvarg[0] is the LAST
//   argument. Named arguments come first in rgvarg, their ids in rgdispidNamedArgs; a property
//   put passes its value as the one named argument DISPID_PROPERTYPUT.
// - An implementation that fails inside Invoke returns DISP_E_EXCEPTION and fills EXCEPINFO
//   (source, description, scode); it never lets a C++ exception out of Invoke.
// - Reference counting is intrusive. Only ComPtr calls AddRef and Release; a new object is
//   handed out inside a ComPtr that adopts its first reference (see RefCountedObject).
#pragma once

#include "Fwd.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <utility>

namespace qzv {

using HRESULT = int32_t;
using DISPID = int32_t;
using WORD = uint16_t;
using ULONG = uint32_t;

constexpr bool SUCCEEDED(HRESULT AResult) noexcept
{
    return AResult >= 0;
}
constexpr bool FAILED(HRESULT AResult) noexcept
{
    return AResult < 0;
}

// Status codes with their OLE values; hresultName() reads the same table.
#define QZV_HRESULTS(X)                                                                            \
    X(S_OK, 0x00000000u)                                                                           \
    X(S_FALSE, 0x00000001u)                                                                        \
    X(E_NOTIMPL, 0x80004001u)                                                                      \
    X(E_NOINTERFACE, 0x80004002u)                                                                  \
    X(E_POINTER, 0x80004003u)                                                                      \
    X(E_ABORT, 0x80004004u)                                                                        \
    X(E_FAIL, 0x80004005u)                                                                         \
    X(E_UNEXPECTED, 0x8000FFFFu)                                                                   \
    X(E_OUTOFMEMORY, 0x8007000Eu)                                                                  \
    X(E_INVALIDARG, 0x80070057u)                                                                   \
    X(DISP_E_UNKNOWNINTERFACE, 0x80020001u)                                                        \
    X(DISP_E_MEMBERNOTFOUND, 0x80020003u)                                                          \
    X(DISP_E_PARAMNOTFOUND, 0x80020004u)                                                           \
    X(DISP_E_TYPEMISMATCH, 0x80020005u)                                                            \
    X(DISP_E_UNKNOWNNAME, 0x80020006u)                                                             \
    X(DISP_E_NONAMEDARGS, 0x80020007u)                                                             \
    X(DISP_E_BADVARTYPE, 0x80020008u)                                                              \
    X(DISP_E_EXCEPTION, 0x80020009u)                                                               \
    X(DISP_E_OVERFLOW, 0x8002000Au)                                                                \
    X(DISP_E_BADINDEX, 0x8002000Bu)                                                                \
    X(DISP_E_UNKNOWNLCID, 0x8002000Cu)                                                             \
    X(DISP_E_ARRAYISLOCKED, 0x8002000Du)                                                           \
    X(DISP_E_BADPARAMCOUNT, 0x8002000Eu)                                                           \
    X(DISP_E_PARAMNOTOPTIONAL, 0x8002000Fu)                                                        \
    X(DISP_E_BADCALLEE, 0x80020010u)                                                               \
    X(DISP_E_NOTACOLLECTION, 0x80020011u)                                                          \
    X(DISP_E_DIVBYZERO, 0x80020012u)                                                               \
    X(DISP_E_BUFFERTOOSMALL, 0x80020013u)

#define QZV_DEFINE_HRESULT(Name, Value) inline constexpr HRESULT Name = static_cast<HRESULT>(Value);
QZV_HRESULTS(QZV_DEFINE_HRESULT)
#undef QZV_DEFINE_HRESULT

// The symbolic name of a status code ("DISP_E_MEMBERNOTFOUND"), or its hexadecimal value.
QString hresultName(HRESULT AResult);

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

// An interface id (IID) or class id.
struct GUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend constexpr bool operator==(const GUID& ALeft, const GUID& ARight) noexcept
    {
        if (ALeft.data1 != ARight.data1 || ALeft.data2 != ARight.data2 ||
            ALeft.data3 != ARight.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (ALeft.data4[i] != ARight.data4[i])
                return false;
        return true;
    }
    friend constexpr bool operator<(const GUID& ALeft, const GUID& ARight) noexcept
    {
        if (ALeft.data1 != ARight.data1)
            return ALeft.data1 < ARight.data1;
        if (ALeft.data2 != ARight.data2)
            return ALeft.data2 < ARight.data2;
        if (ALeft.data3 != ARight.data3)
            return ALeft.data3 < ARight.data3;
        for (int i = 0; i < 8; ++i)
            if (ALeft.data4[i] != ARight.data4[i])
                return ALeft.data4[i] < ARight.data4[i];
        return false;
    }
    // "{00020400-0000-0000-C000-000000000046}"
    QString toString() const;
};
using IID = GUID;
using CLSID = GUID;

inline constexpr IID IID_NULL{};
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    // On success stores an AddRef'ed pointer in *AObject and returns S_OK; otherwise stores null
    // and returns E_NOINTERFACE.
    virtual HRESULT QueryInterface(const IID& AIid, void** AObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects die through Release only.
    virtual ~IUnknown() = default;
};

// The arguments of one Invoke. rgvarg[0] is the last argument (see the file comment); the first
// cNamedArgs entries of rgvarg are the named ones, in the order of rgdispidNamedArgs.
struct DISPPARAMS {
    Variant* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    unsigned cArgs = 0;
    unsigned cNamedArgs = 0;
};

// What an Invoke that returned DISP_E_EXCEPTION tells its caller.
struct EXCEPINFO {
    WORD wCode = 0;          // an application error number, or 0 when scode is used
    QString bstrSource;      // who raised it (an object or class name)
    QString bstrDescription; // the error message
    QString bstrHelpFile;
    uint32_t dwHelpContext = 0;
    HRESULT scode = S_OK; // the status code of the failure (E_FAIL when there is none better)
};

class IDispatch : public IUnknown {
public:
    // Maps ACount names to dispatch ids: ANames[0] is the member, the rest its parameters. Names
    // compare case-insensitively. Unknown names get DISPID_UNKNOWN and the result is
    // DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) = 0;
    // Calls a member. AFlags: DISPATCH_METHOD, DISPATCH_PROPERTYGET (often together with
    // DISPATCH_METHOD), DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF. AResult and AExcepInfo
    // may be null. On DISP_E_TYPEMISMATCH / DISP_E_PARAMNOTFOUND *AArgErr is the rgvarg index of
    // the offending argument.
    virtual HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                           EXCEPINFO* AExcepInfo, unsigned* AArgErr) = 0;
};

// Smart pointer over counted interfaces: the only code that calls AddRef and Release.
template <class T> class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(const ComPtr& AOther) noexcept : m_ptr(AOther.m_ptr) { retain(); }
    ComPtr(ComPtr&& AOther) noexcept : m_ptr(std::exchange(AOther.m_ptr, nullptr)) {}
    template <class U> ComPtr(const ComPtr<U>& AOther) noexcept : m_ptr(AOther.get()) { retain(); }
    template <class U> ComPtr(ComPtr<U>&& AOther) noexcept : m_ptr(AOther.detach()) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr AOther) noexcept
    {
        std::swap(m_ptr, AOther.m_ptr);
        return *this;
    }

    // Takes over a reference the caller already owns (a new object's first reference, an
    // out-parameter of QueryInterface).
    static ComPtr adopt(T* APtr) noexcept
    {
        ComPtr p;
        p.m_ptr = APtr;
        return p;
    }
    // Takes a new reference of its own (AddRef).
    static ComPtr retain(T* APtr) noexcept
    {
        ComPtr p;
        p.m_ptr = APtr;
        p.retain();
        return p;
    }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    void reset() noexcept
    {
        if (T* p = std::exchange(m_ptr, nullptr))
            p->Release();
    }
    // Gives up the reference without releasing it.
    [[nodiscard]] T* detach() noexcept { return std::exchange(m_ptr, nullptr); }
    // For out-parameters (QueryInterface): releases what is held and exposes the slot.
    T** put() noexcept
    {
        reset();
        return &m_ptr;
    }

    // QueryInterface for AIid into a ComPtr<U>; null when the object does not have it.
    template <class U> ComPtr<U> query(const IID& AIid) const noexcept
    {
        U* out = nullptr;
        if (m_ptr && SUCCEEDED(m_ptr->QueryInterface(AIid, reinterpret_cast<void**>(&out))))
            return ComPtr<U>::adopt(out);
        return {};
    }

    friend bool operator==(const ComPtr& ALeft, const ComPtr& ARight) noexcept
    {
        return ALeft.m_ptr == ARight.m_ptr;
    }

private:
    void retain() noexcept
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    T* m_ptr = nullptr;
};

// Makes an object whose first reference the returned ComPtr holds.
template <class T, class... Args> ComPtr<T> makeCom(Args&&... AArgs)
{
    return ComPtr<T>::adopt(new T(std::forward<Args>(AArgs)...));
}

// Counting for implementations: mix into a class implementing IUnknown or IDispatch; its AddRef
// returns addRefImpl() and its Release deletes the object when releaseImpl() reaches zero (as
// DispatchObject does). The count starts at one (the reference makeCom adopts) and the
// destructor asserts it reached zero, so a stray `delete` shows in debug builds.
class RefCountedObject {
public:
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    ULONG refCount() const noexcept { return m_refCount.load(std::memory_order_relaxed); }

protected:
    RefCountedObject() noexcept = default;
    ~RefCountedObject();

    ULONG addRefImpl() noexcept { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count left; the caller deletes the object at zero.
    [[nodiscard]] ULONG releaseImpl() noexcept
    {
        return m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    // Drops a reference unless it is the last one, for objects whose last release must first
    // be made visible elsewhere (a registry that could hand the object out again). True with
    // the count left in ALeft; false, and nothing changed, when this is the last reference.
    [[nodiscard]] bool releaseUnlessLast(ULONG& ALeft) noexcept
    {
        ULONG count = m_refCount.load(std::memory_order_relaxed);
        while (count > 1)
            if (m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
                ALeft = count - 1;
                return true;
            }
        return false;
    }

private:
    std::atomic<ULONG> m_refCount{1};
};

// Base for dispatch implementations: IDispatch with the counting and a QueryInterface that
// answers IUnknown and IDispatch. Derived classes that implement more interfaces override
// QueryInterface and fall back to this one.
class DispatchObject : public IDispatch, public RefCountedObject {
public:
    HRESULT QueryInterface(const IID& AIid, void** AObject) override;
    ULONG AddRef() override { return addRefImpl(); }
    ULONG Release() override
    {
        const ULONG left = releaseImpl();
        if (left == 0)
            delete this;
        return left;
    }
};

// Fills AExcepInfo (when given) for a failure raised inside Invoke and returns DISP_E_EXCEPTION.
HRESULT setExcepInfo(EXCEPINFO* AExcepInfo, const QString& ASource, const QString& ADescription,
                     HRESULT ACode = E_FAIL);

} // namespace qzv
