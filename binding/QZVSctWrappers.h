// The wrapper framework: host objects, classes, records, enumerations, sets, events and units
// presented to scripts as late-bound dispatch objects.
//
// Two halves, as in the platform's design:
// - Wrapper classes are class references: one static descriptor object per wrapper class
//   (TQZVClassWrapperClass for a host class, TQZVRecordWrapperClass for a record, ...), holding
//   the class-level operations (type name, debug type, construction, the member table). A wrapper
//   unit declares them as constants; see QZVSctWrapperBind.h and docs/architecture.md,
//   "Host binding".
// - Wrappers are the dispatch objects scripts hold (TQZVClassWrapper around one host object,
//   TQZVRecordWrapper around a record copy, ...). Each points at its wrapper class.
//
// Member tables are built once per wrapper class on first use (safe when several threads ask at
// once) by the class's registration routine. A member's dispatch number is its index in the
// table; index 0 is the default member. Each member has one invoke routine doing every access
// to it; Invoke only checks the access, orders the arguments and hands over the target.
//
// Wrappers never own host objects. A host object has at most one live wrapper; when the object
// is destroyed its wrapper is detached (QZVSctMemMgr.h) and later access raises "Object has been
// destroyed.".
#pragma once

#include "Fwd.h"
#include "QZVSctScriptLink.h"

#include <platform/base/Messages.h>
#include <platform/base/Exception.h>
#include <platform/ole/Dispatch.h>
#include <platform/ole/DispatchTypeKey.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/Variant.h>
#include <platform/rtl/Method.h>

#include <QFlags>
#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class QMetaObject;

namespace qzv {

// Messages of the binding. grep ORDER BINDINGMSG.
#define QZV_BINDING_MESSAGES(X)                                                                    \
    X(ObjectDestroyed, u"Object has been destroyed.")                                              \
    X(WrongArgCount, u"Wrong argument count. Method or property called: %1")                       \
    X(UnsupportedSet, u"Unsupported set type.")                                                    \
    X(EventNotRegistered, u"Event type %1 is not registered.")                                     \
    X(NoConstructor, u"No constructor found.")                                                     \
    X(Source, u"QZV-Orvane wrappers.")
QZV_DECLARE_MESSAGES(BindingMessage, QZV_BINDING_MESSAGES)

// Failures of the framework that carry a status code of their own (E_FAIL or
// DISP_E_BADPARAMCOUNT); scripts see the message.
class EQZVWrapperError : public EOleSysError {
public:
    using EOleSysError::EOleSysError;
    QZV_EXCEPTION_CLASS(EQZVWrapperError, EOleSysError)
};

// --- Members ----------------------------------------------------------------------------------

// The arguments of one access in source order (first argument first; a written value last),
// read in place from the caller's cells: over an OLE parameter block the view runs backwards,
// so dispatch copies nothing. Cells may be VT_BYREF|VT_VARIANT references for var parameters.
class TQZVDispArgs {
public:
    TQZVDispArgs() noexcept = default;
    // rgvarg of an Invoke: the last argument first.
    static TQZVDispArgs FromOle(const Variant* ARgvarg, int ACount) noexcept
    {
        return {ACount ? ARgvarg + ACount - 1 : nullptr, ACount, -1};
    }
    static TQZVDispArgs FromSource(std::span<const Variant> AArgs) noexcept
    {
        return {AArgs.data(), int(AArgs.size()), 1};
    }
    int size() const noexcept { return m_count; }
    const Variant& operator[](int AIndex) const noexcept
    {
        Q_ASSERT(AIndex >= 0 && AIndex < m_count);
        return m_first[AIndex * m_step];
    }
    // The new value of a property write.
    const Variant& last() const noexcept { return (*this)[m_count - 1]; }

private:
    TQZVDispArgs(const Variant* AFirst, int ACount, int AStep) noexcept
        : m_first(AFirst), m_count(ACount), m_step(AStep)
    {}
    const Variant* m_first = nullptr;
    int m_count = 0;
    int m_step = 1;
};

// The routine that performs every access to one member. AObj is the target: the host object
// (QObject*) for instance members of classes, the host class (const QMetaObject*) for class
// members and constructors, the record wrapper (TQZVRecordWrapper*) for record members, null
// for class-level record members, the unit wrapper (TQZVUnitWrapper*) for unit members.
// AItem is the member (its Name for messages, its Data for routines shared by several members,
// such as the published properties read from type information). IsGet is false only for
// property writes, whose new value is AArgs.last().
using TQZVInvokeProc = Variant (*)(void* AObj, const TQZVInvokeItem& AItem,
                                   const TQZVDispArgs& AArgs, bool IsGet);

enum class TQZVInvokeItemAttr : uint8_t {
    iiaHidden = 0x01,
    iiaOptParams = 0x02,
    iiaNoResult = 0x04,
    iiaMetaMember = 0x08,
    iiaConstructor = 0x10,
    iiaDefaultProp = 0x20,
};
Q_DECLARE_FLAGS(TQZVInvokeItemAttrs, TQZVInvokeItemAttr)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVInvokeItemAttrs)

// The type a member reports to the debugger: a type wrapper class, or a bare variant type code
// (the platform's TVarDebugType), or nothing.
struct TQZVDebugType {
    const TQZVTypeWrapperClass* Type = nullptr;
    int VarType = -1;

    static TQZVDebugType Of(const TQZVTypeWrapperClass* AType) noexcept { return {AType, -1}; }
    static TQZVDebugType Var(VARTYPE AType) noexcept { return {nullptr, AType}; }
    bool Assigned() const noexcept { return Type || VarType >= 0; }
    VARTYPE Get() const;
};

inline constexpr int kNoMinParamCount = 2147483647;

struct TQZVInvokeItem {
    int Index = 0;
    QString UppName; // lookup key; empty for the default entry
    QString Name;
    TQZVInvokeProc InvokeProc = nullptr;
    TQZVDebugType DebugType;
    TQZVInvokeItemAttrs Attrs;
    int ParamCount = 0;                    // with iiaOptParams: the required ones
    int MinParamCount = kNoMinParamCount;  // ParamCount with iiaOptParams
    uint32_t InvokeFlags = 0;              // DISPATCH_* allowed
    uintptr_t ResMask = ~uintptr_t(0);     // 0 with iiaNoResult
    const void* Data = nullptr;            // for the invoke routine (a TPropInfo, say)

    bool Has(TQZVInvokeItemAttr AAttr) const noexcept { return Attrs.testFlag(AAttr); }
    // Copies every field but Index.
    void Assign(const TQZVInvokeItem& AItem);
};

// A member table. Entry 0 is the default member; names are found case-insensitively and a name
// registered twice finds the later member, while both keep their numbers.
class TQZVDispInfo {
public:
    // The member's number, or -1 (unknown, or hidden and AIncludeHidden false).
    int FindName(QStringView AName, bool AIncludeHidden) const;
    const TQZVInvokeItem& GetItem(int AIndex) const { return m_items[size_t(AIndex)]; }
    int GetCount() const noexcept { return int(m_items.size()); }
    // Appends AItem as the next number; returns it.
    const TQZVInvokeItem& Add(TQZVInvokeItem AItem);

private:
    std::vector<TQZVInvokeItem> m_items;
    QHash<QString, int> m_nameIndex; // upper-case name -> number
};

// --- Wrapper data: one per wrapper class ---------------------------------------------------

class TQZVWrapperData {
public:
    explicit TQZVWrapperData(const TQZVWrapperClass& AWrapperClass) : FWrapperClass(AWrapperClass)
    {}
    virtual ~TQZVWrapperData();
    TQZVWrapperData(const TQZVWrapperData&) = delete;
    TQZVWrapperData& operator=(const TQZVWrapperData&) = delete;

    const TQZVWrapperClass& WrapperClass() const noexcept { return FWrapperClass; }
    TQZVDispInfo& DispInfo() noexcept { return FDispInfo; }
    const TQZVDispInfo& DispInfo() const noexcept { return FDispInfo; }

    // The one metatype object of a type wrapper class, made on first request.
    Variant MetatypeVar();

    // Registration. Every operation appends one member (see the member-table rules in
    // docs/architecture.md, "Host binding"). Parameter counts with AHasOptionalParams are the
    // required ones.
    void AddField(const QString& AName, TQZVInvokeProc AProc, const TQZVTypeWrapperClass* AType);
    void AddClassField(const QString& AName, TQZVInvokeProc AProc,
                       const TQZVTypeWrapperClass* AType);
    void AddConstant(const QString& AName, TQZVInvokeProc AProc,
                     const TQZVTypeWrapperClass* AType, VARTYPE AVarType = VT_VARIANT);
    void AddProperty(const QString& AName, TQZVInvokeProc AProc,
                     const TQZVTypeWrapperClass* AType, bool AIsReadable, bool AIsWritable,
                     int AParamsCount = 0, bool AIsProtected = false, bool AIsDefault = false,
                     const void* AData = nullptr);
    void AddClassProperty(const QString& AName, TQZVInvokeProc AProc,
                          const TQZVTypeWrapperClass* AType, bool AIsReadable, bool AIsWritable,
                          int AParamsCount = 0, bool AIsProtected = false);
    void AddProcedure(const QString& AName, TQZVInvokeProc AProc, int AParamsCount,
                      bool AHasOptionalParams = false);
    void AddFunction(const QString& AName, TQZVInvokeProc AProc,
                     const TQZVTypeWrapperClass* AResultType, int AParamsCount,
                     bool AHasOptionalParams = false);
    void AddClassProcedure(const QString& AName, TQZVInvokeProc AProc, int AParamsCount,
                           bool AHasOptionalParams = false);
    void AddClassFunction(const QString& AName, TQZVInvokeProc AProc,
                          const TQZVTypeWrapperClass* AResultType, int AParamsCount,
                          bool AHasOptionalParams = false);
    // A class wrapper's constructor (on record wrappers: a class function returning the record).
    void AddConstructor(const QString& AName, TQZVInvokeProc AProc, int AParamsCount,
                        bool AHasOptionalParams = false);

    // Copies an existing member (inheritance, redeclaration).
    void AddCopy(const TQZVInvokeItem& AItem, bool AUnhide, bool AMakeDefault);

protected:
    const TQZVInvokeItem& AddItem(const QString& AName, TQZVInvokeProc AProc,
                                  TQZVDebugType AType, TQZVInvokeItemAttrs AAttrs,
                                  uint32_t AFlags, int AParamsCount);
    virtual bool IsRecordData() const { return false; }
    virtual bool IsUnitData() const { return false; }

private:
    const TQZVWrapperClass& FWrapperClass;
    TQZVDispInfo FDispInfo;
    std::mutex FMetatypeLock;
    Variant FMetatypeWrapper;
};

class TQZVClassWrapperData : public TQZVWrapperData {
public:
    using TQZVWrapperData::TQZVWrapperData;
    // Makes an inherited property visible again (optionally as the default member): a copy of
    // the parent's member is appended after the class's own members.
    void AddPropertyRedecl(const QString& AName, bool AIsDefault = false);

private:
    friend class TQZVClassWrapperClass;
    struct Redecl {
        QString Name;
        bool IsDefault;
    };
    std::vector<Redecl> FRedecls;
};

class TQZVRecordWrapperData : public TQZVWrapperData {
public:
    using TQZVWrapperData::TQZVWrapperData;

protected:
    bool IsRecordData() const override { return true; }
};

class TQZVUnitWrapperData : public TQZVWrapperData {
public:
    using TQZVWrapperData::TQZVWrapperData;
    void AddVariable(const QString& AName, TQZVInvokeProc AProc,
                     const TQZVTypeWrapperClass* AType);
    // A read-only member named after the type whose value is the type's metatype; an
    // enumeration's enumerators become members too, after all other members.
    void AddType(const TQZVTypeWrapperClass& AWrapperClass);

    int NonEnumCount() const noexcept { return FNonEnumCount; }
    int32_t EnumeratorValue(int AIndex) const { return FEnumerators[size_t(AIndex - FNonEnumCount)]; }

protected:
    bool IsUnitData() const override { return true; }

private:
    friend class TQZVUnitWrapperClass;
    void ExpandEnums();
    std::vector<const TQZVEnumWrapperClass*> FFoundEnums;
    std::vector<int32_t> FEnumerators;
    int FNonEnumCount = 0;
};

// --- Wrapper classes (class references) ---------------------------------------------------

enum class TQZVWrapperKind {
    Disp,
    PredType,
    Class,
    Metaclass,
    Record,
    Enum,
    Set,
    Subrange,
    Event,
    Unit,
    Exception, // an exception class (QZVSctExceptWrappers.h)
};

class TQZVWrapperClass {
public:
    explicit TQZVWrapperClass(const TQZVWrapperClass* AParent) noexcept : FParent(AParent) {}
    virtual ~TQZVWrapperClass();
    TQZVWrapperClass(const TQZVWrapperClass&) = delete;
    TQZVWrapperClass& operator=(const TQZVWrapperClass&) = delete;

    virtual TQZVWrapperKind Kind() const = 0;
    const TQZVWrapperClass* ClassParent() const noexcept { return FParent; }
    bool InheritsFrom(const TQZVWrapperClass* AClass) const noexcept;

    // The class's data and member table, built on first use. Safe from any thread: the first
    // caller builds under a process-wide lock, everybody else reads the published pointer.
    TQZVWrapperData& GetWrapperData() const;
    const TQZVDispInfo& GetDispInfo() const { return GetWrapperData().DispInfo(); }

protected:
    virtual std::unique_ptr<TQZVWrapperData> NewWrapperData() const;
    // Fills the member table; kinds without members leave it empty.
    virtual void InitWrapperData(TQZVWrapperData& AData) const;

private:
    const TQZVWrapperClass* FParent;
    mutable std::atomic<TQZVWrapperData*> FData{nullptr};
    mutable std::unique_ptr<TQZVWrapperData> FOwnedData;
};

// A wrapper class that names a type scripts can use: it has a metatype object through which
// scripts reach its class-level members, and a variant type code for the debugger.
class TQZVTypeWrapperClass : public TQZVWrapperClass {
public:
    TQZVTypeWrapperClass(const TQZVWrapperClass* AParent, QString ATypeName)
        : TQZVWrapperClass(AParent), FTypeName(std::move(ATypeName))
    {}
    // The type's name as scripts spell it.
    virtual QString GetTypeName() const { return FTypeName; }
    virtual VARTYPE GetVarType() const { return 0; }
    // The type as a script value: its metatype object.
    virtual Variant MetatypeToVar() const;
    // A class-level access through the metatype.
    virtual Variant DoInvokeStatic(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                                   bool IsGet) const;

private:
    QString FTypeName;
};

// A predefined scalar type (Integer, string, ...) or an alias of one (TColor): no members.
class TQZVPredTypeWrapperClass : public TQZVTypeWrapperClass {
public:
    TQZVPredTypeWrapperClass(const char16_t* ATypeName, VARTYPE AVarType)
        : TQZVTypeWrapperClass(nullptr, QString::fromUtf16(ATypeName)), FVarType(AVarType)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::PredType; }
    VARTYPE GetVarType() const override { return FVarType; }

private:
    VARTYPE FVarType;
};

// The wrapper class of a host class. Wrapper classes mirror the host hierarchy: the parent is
// the wrapper of the host parent class (TObject_sw at the root, whose parent is null).
class TQZVClassWrapperClass : public TQZVTypeWrapperClass {
public:
    using TDoInit = void (*)(TQZVClassWrapperData& AData);
    TQZVClassWrapperClass(const TQZVClassWrapperClass* AParent, const QMetaObject* AWrappedClass,
                          const char16_t* ATypeName, TDoInit ADoInit)
        : TQZVTypeWrapperClass(AParent, QString::fromUtf16(ATypeName)),
          FWrappedClass(AWrappedClass), FDoInit(ADoInit)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Class; }
    VARTYPE GetVarType() const override { return VT_DISPATCH; }
    const QMetaObject* GetWrappedClass() const noexcept { return FWrappedClass; }
    // The live wrapper of AValue, made with this class when it has none. ObjectToVar picks the
    // class from the object's run-time class; call this only with that class.
    ComPtr<TQZVClassWrapper> Create(QObject* AValue) const;
    Variant DoInvokeStatic(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                           bool IsGet) const override;

protected:
    std::unique_ptr<TQZVWrapperData> NewWrapperData() const override;
    void InitWrapperData(TQZVWrapperData& AData) const override;

private:
    const QMetaObject* FWrappedClass;
    TDoInit FDoInit;
};

// A class-reference type (TClass, TComponentClass): its values are the metatypes of classes.
class TQZVMetaclassWrapperClass : public TQZVTypeWrapperClass {
public:
    TQZVMetaclassWrapperClass(const char16_t* ATypeName, const QMetaObject* AWrappedClass)
        : TQZVTypeWrapperClass(nullptr, QString::fromUtf16(ATypeName)), FWrappedClass(AWrappedClass)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Metaclass; }
    VARTYPE GetVarType() const override { return VT_DISPATCH; }
    const QMetaObject* GetWrappedClass() const noexcept { return FWrappedClass; }
    // The metatype of the class wrapper registered for the wrapped class.
    Variant MetatypeToVar() const override;

private:
    const QMetaObject* FWrappedClass;
};

// The wrapper class of a record type. Instances own a copy of the record (value semantics).
class TQZVRecordWrapperClass : public TQZVTypeWrapperClass {
public:
    using TDoInit = void (*)(TQZVRecordWrapperData& AData);
    TQZVRecordWrapperClass(const char16_t* ATypeName, TDoInit ADoInit)
        : TQZVTypeWrapperClass(nullptr, QString::fromUtf16(ATypeName)), FDoInit(ADoInit)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Record; }
    VARTYPE GetVarType() const override { return VT_DISPATCH; }
    // A new wrapper holding a zeroed record.
    virtual ComPtr<TQZVRecordWrapper> CreateRecord() const = 0;
    Variant DoInvokeStatic(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                           bool IsGet) const override;

protected:
    std::unique_ptr<TQZVWrapperData> NewWrapperData() const override;
    void InitWrapperData(TQZVWrapperData& AData) const override;

private:
    TDoInit FDoInit;
};

struct TQZVEnumerator {
    const char16_t* Name;
    int32_t Value;
};

// An enumeration: values travel as VT_I4; the enumerators are listed in declaration order.
class TQZVEnumWrapperClass : public TQZVTypeWrapperClass {
public:
    TQZVEnumWrapperClass(const char16_t* ATypeName,
                         std::span<const TQZVEnumerator> AEnumerators)
        : TQZVTypeWrapperClass(nullptr, QString::fromUtf16(ATypeName)), FEnumerators(AEnumerators)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Enum; }
    VARTYPE GetVarType() const override { return VT_I4; }
    std::span<const TQZVEnumerator> GetEnumerators() const noexcept { return FEnumerators; }

private:
    std::span<const TQZVEnumerator> FEnumerators;
};

// A set: an integer bit mask of 1, 2 or 4 bytes (bit i stands for the element of ordinal i).
class TQZVSetWrapperClass : public TQZVTypeWrapperClass {
public:
    TQZVSetWrapperClass(const char16_t* ATypeName, int ASetSize)
        : TQZVTypeWrapperClass(nullptr, QString::fromUtf16(ATypeName)), FSetSize(ASetSize)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Set; }
    VARTYPE GetVarType() const override { return VT_I4; }
    int GetSetSize() const noexcept { return FSetSize; }

private:
    int FSetSize;
};

class TQZVSubrangeWrapperClass : public TQZVTypeWrapperClass {
public:
    explicit TQZVSubrangeWrapperClass(const char16_t* ATypeName)
        : TQZVTypeWrapperClass(nullptr, QString::fromUtf16(ATypeName))
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Subrange; }
    VARTYPE GetVarType() const override { return VT_I4; }
};

// An event (method) type. Its handler routine calls a script procedure with the event's exact
// parameter list: AArgs holds the C++ arguments as a meta-call vector (Method.h), the routine
// converts them, runs the procedure and writes var parameters back.
class TQZVEventWrapperClass : public TQZVTypeWrapperClass {
public:
    using THandlerProc = void (*)(TQZVScriptControlLink& AControl, const QString& AProcName,
                                  void** AArgs);
    TQZVEventWrapperClass(QString ATypeName, THandlerProc AHandler)
        : TQZVTypeWrapperClass(nullptr, std::move(ATypeName)), FHandler(AHandler)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Event; }
    VARTYPE GetVarType() const override { return VT_DISPATCH; }
    THandlerProc GetScriptHandler() const noexcept { return FHandler; }

private:
    THandlerProc FHandler;
};

// A host unit: its routines, variables, constants and types as members of one object.
class TQZVUnitWrapperClass : public TQZVWrapperClass {
public:
    using TDoInit = void (*)(TQZVUnitWrapperData& AData);
    TQZVUnitWrapperClass(const char16_t* AUnitName, TDoInit ADoInit) noexcept
        : TQZVWrapperClass(nullptr), FUnitName(AUnitName), FDoInit(ADoInit)
    {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Unit; }
    QString GetUnitName() const { return QString::fromUtf16(FUnitName); }
    // A new instance of the unit for one script control.
    ComPtr<TQZVUnitWrapper> Create(TQZVScriptControlLink* AScriptControl) const;

protected:
    std::unique_ptr<TQZVWrapperData> NewWrapperData() const override;
    void InitWrapperData(TQZVWrapperData& AData) const override;

private:
    const char16_t* FUnitName;
    TDoInit FDoInit;
};

// --- Wrappers (the dispatch objects) ------------------------------------------------------

// {1ADE176B-20A5-4B78-8247-2FCDDCBAA38A}: answered by every wrapper; how a dispatch value is
// unwrapped. A dispatch object that does not answer it is not a wrapper.
inline constexpr IID IID_IQZVDispWrapper{
    0x1ADE176B, 0x20A5, 0x4B78, {0x82, 0x47, 0x2F, 0xCD, 0xDC, 0xBA, 0xA3, 0x8A}};

class IQZVDispWrapper : public IUnknown {
public:
    virtual TQZVDispWrapper* GetWrapper() = 0;
};

// Every wrapper tells the machine its type key (IDispatchTypeKey), so that a call site looks a
// member name up once per wrapper class rather than on every call.
class TQZVDispWrapper : public IDispatch,
                        public IQZVDispWrapper,
                        public IDispatchTypeKey,
                        public RefCountedObject {
public:
    explicit TQZVDispWrapper(const TQZVWrapperClass& AClass) noexcept : FClass(AClass) {}
    TQZVDispWrapper(const TQZVDispWrapper&) = delete;
    TQZVDispWrapper& operator=(const TQZVDispWrapper&) = delete;

    const TQZVWrapperClass& WrapperClass() const noexcept { return FClass; }
    virtual const TQZVDispInfo& GetDispInfo() const { return FClass.GetDispInfo(); }
    // Performs an access the dispatch rules allowed; the base answers Empty.
    virtual Variant DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool IsGet);

    HRESULT QueryInterface(const IID& AIid, void** AObject) override;
    ULONG AddRef() override { return addRefImpl(); }
    ULONG Release() override;
    HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) override;
    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                   EXCEPINFO* AExcepInfo, unsigned* AArgErr) override;
    TQZVDispWrapper* GetWrapper() override { return this; }
    // The address of the member table: names are found in it alike for every wrapper of the
    // class, and tables live as long as their (static) wrapper classes. A kind that overrides
    // FindMember must override this too. Null when the table cannot be built.
    const void* DispatchTypeKey() override;

protected:
    virtual ~TQZVDispWrapper();
    // Name lookup for GetIDsOfNames (metatypes see only their class-level members).
    virtual int FindMember(QStringView AName) const;
    // Whether an access to AItem may be performed at all (metatypes: class-level members only).
    virtual bool IsAccessible(const TQZVInvokeItem& AItem) const;

    const TQZVWrapperClass& FClass;

private:
    friend class TQZVLiveWrappers;
};

// The wrapper of one host object. FValue turns null when the object is destroyed.
class TQZVClassWrapper final : public TQZVDispWrapper {
public:
    QObject* Value() const noexcept { return FValue.load(std::memory_order_acquire); }
    const TQZVClassWrapperClass& ClassWrapperClass() const noexcept
    {
        return static_cast<const TQZVClassWrapperClass&>(FClass);
    }
    Variant DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                     bool IsGet) override;
    // The live map must not hand this wrapper out while its last reference goes.
    ULONG Release() override;

private:
    friend class TQZVClassWrapperClass;
    friend class TQZVLiveWrappers;
    TQZVClassWrapper(const TQZVClassWrapperClass& AClass, QObject* AValue) noexcept
        : TQZVDispWrapper(AClass), FValue(AValue)
    {}
    ~TQZVClassWrapper() override;
    std::atomic<QObject*> FValue;
};

// A record copy. Subclasses (TQZVRecordWrapperT) hold the record itself.
class TQZVRecordWrapper : public TQZVDispWrapper {
public:
    const TQZVRecordWrapperClass& RecordWrapperClass() const noexcept
    {
        return static_cast<const TQZVRecordWrapperClass&>(FClass);
    }
    virtual ComPtr<TQZVRecordWrapper> Clone() const = 0;
    Variant DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                     bool IsGet) override;

protected:
    using TQZVDispWrapper::TQZVDispWrapper;
};

template <class Rec> class TQZVRecordWrapperT final : public TQZVRecordWrapper {
public:
    TQZVRecordWrapperT(const TQZVRecordWrapperClass& AClass, const Rec& AValue)
        : TQZVRecordWrapper(AClass), FValue(AValue)
    {}
    ComPtr<TQZVRecordWrapper> Clone() const override
    {
        return makeCom<TQZVRecordWrapperT>(RecordWrapperClass(), FValue);
    }
    Rec FValue;
};

// A method value (code, data) read from an event property.
class TQZVEventWrapper final : public TQZVDispWrapper {
public:
    TQZVEventWrapper(const TQZVEventWrapperClass& AClass, const TMethod& AValue) noexcept
        : TQZVDispWrapper(AClass), FValue(AValue)
    {}
    const TMethod& Value() const noexcept { return FValue; }

private:
    TMethod FValue;
};

// A token naming a script procedure, to be assigned to an event property (EventMake).
class TQZVScriptHandlerWrapper final : public TQZVDispWrapper {
public:
    TQZVScriptHandlerWrapper(TQZVScriptControlLink* AScriptControl, QString AProcName);
    TQZVScriptControlLink* ScriptControl() const noexcept { return FScriptControl; }
    const QString& ProcName() const noexcept { return FProcName; }
    static const TQZVWrapperClass& StaticClass();

private:
    TQZVScriptControlLink* FScriptControl;
    QString FProcName;
};

// A type as a script value: the class-level members of its wrapper class.
class TQZVMetatypeWrapper final : public TQZVDispWrapper {
public:
    explicit TQZVMetatypeWrapper(const TQZVTypeWrapperClass& AType) noexcept;
    const TQZVTypeWrapperClass& Type() const noexcept { return FType; }
    const TQZVDispInfo& GetDispInfo() const override { return FType.GetDispInfo(); }
    Variant DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                     bool IsGet) override;
    // The type's descriptor, not its member table: a metatype finds only the class-level
    // members, so it must not share a key with the type's instances.
    const void* DispatchTypeKey() override { return &FType; }

protected:
    int FindMember(QStringView AName) const override;
    bool IsAccessible(const TQZVInvokeItem& AItem) const override;

private:
    const TQZVTypeWrapperClass& FType;
};

// One script control's instance of a unit.
class TQZVUnitWrapper final : public TQZVDispWrapper {
public:
    TQZVUnitWrapper(const TQZVUnitWrapperClass& AClass,
                    TQZVScriptControlLink* AScriptControl) noexcept
        : TQZVDispWrapper(AClass), FScriptControl(AScriptControl)
    {}
    TQZVScriptControlLink* ScriptControl() const noexcept { return FScriptControl; }
    Variant DoInvoke(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                     bool IsGet) override;

private:
    TQZVScriptControlLink* FScriptControl;
};

// --- Registries -----------------------------------------------------------------------------

// Registration, from a wrapper unit's registration routine. The first registration of a key
// wins; registering again does nothing.
void RegisterUnitWrapper(const TQZVUnitWrapperClass& AWrapperClass);
std::vector<const TQZVUnitWrapperClass*> GetUnitWrappers();
void RegisterClassWrapper(const TQZVClassWrapperClass& AWrapperClass);
void RegisterEventWrapper(const TQZVEventWrapperClass& AWrapperClass);
// The wrapper class of an event type by its name; raises "Event type %1 is not registered.".
const TQZVEventWrapperClass& FindEventWrapper(const QString& AEventType);
// The wrapper registered for AObjectClass or its nearest registered ancestor (TObject_sw at
// worst).
const TQZVClassWrapperClass& FindClassWrapper(const QMetaObject* AObjectClass);

// --- Conversions ----------------------------------------------------------------------------

Variant NilObjectVar() noexcept;
Variant WrapperToVar(TQZVDispWrapper* AWrapper);
// The wrapper behind a dispatch value; Empty, Null and a nil object give null when AAllowNil.
// Raises "Invalid variant operation" for anything else that is not a wrapper.
TQZVDispWrapper* VarToWrapper(const Variant& AValue, bool AAllowNil);
// The one live wrapper of AObject (made through the wrapper of its run-time class).
Variant ObjectToVar(QObject* AObject);
// The object of a class wrapper value; with AClass the object must be an instance of it.
QObject* ObjectFromVar(const Variant& AValue, const QMetaObject* AClass);
Variant ClassToVar(const QMetaObject* AClass);
const TQZVTypeWrapperClass* MetatypeFromVar(const Variant& AValue, bool AAllowNil);
const QMetaObject* ClassFromVar(const Variant& AValue, const QMetaObject* AClass);
TQZVRecordWrapper& RecordFromVar(const TQZVRecordWrapperClass& AWrapperClass,
                                 const Variant& AValue);
Variant SetToVar(int ASize, const void* AValue);
void SetFromVar(int ASize, const Variant& AValue, void* ASet);
Variant EventToVar(const TQZVEventWrapperClass& AWrapperClass, const TMethod& AMethod);
TMethod EventFromVar(const TQZVEventWrapperClass& AEventType, const Variant& AValue);
// A script-handler token for AProcName (EventMake).
Variant EventHandlerToVar(TQZVScriptControlLink* AScriptControl, const QString& AProcName);
Variant TypeToVar(const TQZVTypeWrapperClass* AWrapperClass);
// A VT_BYREF|VT_VARIANT cell pointing at AValue.
Variant MakeVarRef(Variant& AValue) noexcept;
// Writes AValue through AArg when it is a reference; a plain value is left alone.
void SetVarRef(const Variant& AArg, const Variant& AValue);
[[noreturn]] void RaiseWrongArgCount(const QString& AName);

// The machine's type-test and construction hooks.
bool VarIsType(const Variant& AValue, const Variant& AType);
Variant VarNewInstance(const Variant& AType, std::span<const Variant> AArgs);

} // namespace qzv
