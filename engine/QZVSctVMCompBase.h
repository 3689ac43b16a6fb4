// What a language's front end and the virtual machine share: name search results, the namespace
// base, the compile error base and the interfaces of languages, parsers, parser callbacks and
// emitable syntax trees. Names and global objects: QZVSctClass.h.
#pragma once

#include "Fwd.h"
#include "QZVSctClass.h"
#include "QZVSctVMByteCode.h"

#include <platform/base/Exception.h>
#include <platform/ole/Dispatch.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qzv {

// ---- name search results --------------------------------------------------------------------

enum TQZVNameSearchResKind : quint8 {
    srNotFound = 0,
    srExternal = 1,       // NamedObject: the TQZVExternObject
    srExternalMember = 2, // NamedObject: the TQZVExternObject publishing its members; DispId
    srUnit = 3,           // NamedObject: a used unit (compile time only)
    srGlobalVar = 4,      // NamedObject: the TQZVVarObject
    srGlobalConst = 5,    // NamedObject: the TQZVConstObject
    srProcedure = 6,      // NamedObject: the TQZVProcObject
    srLocalVar = 7,       // LocalVarIndex
    srLocalConst = 8,     // LocalConst
    srParam = 9,          // ParamInfo
    srResult = 10,        // nothing
    srExit = 11,          // NamedObject
    srBreak = 12,         // NamedObject
    srContinue = 13,      // NamedObject
    srIntrinsic = 14,     // NamedObject: the TIntrinsic
    srDebugVar = 15,      // DebugVar
};

// What a namespace found for a name. ObjKind says which field holds the answer; the others keep
// their defaults. (Plain fields rather than a union: a wrong read gives null, not garbage.)
struct TQZVNameSearchRes {
    TQZVNameSearchResKind ObjKind = srNotFound;
    TQZVParamInfo ParamInfo;              // srParam
    DISPID DispId = 0;                    // srExternalMember
    int LocalVarIndex = -1;               // srLocalVar: a local cell of the running code unit
    TQZVNamedItem* NamedObject = nullptr; // the object kinds
    const Variant* LocalConst = nullptr;  // srLocalConst: the constant's value
    Variant* DebugVar = nullptr;          // srDebugVar: a cell the debugger points at

    bool Found() const noexcept { return ObjKind != srNotFound; }

    static TQZVNameSearchRes ForObject(TQZVNameSearchResKind AKind, TQZVNamedItem* AObject,
                                       DISPID ADispId = 0) noexcept
    {
        return {.ObjKind = AKind, .DispId = ADispId, .NamedObject = AObject};
    }
    static TQZVNameSearchRes ForLocalVar(int AIndex) noexcept
    {
        return {.ObjKind = srLocalVar, .LocalVarIndex = AIndex};
    }
    static TQZVNameSearchRes ForLocalConst(const Variant* AValue) noexcept
    {
        return {.ObjKind = srLocalConst, .LocalConst = AValue};
    }
    static TQZVNameSearchRes ForParam(TQZVParamInfo AParamInfo) noexcept
    {
        return {.ObjKind = srParam, .ParamInfo = AParamInfo};
    }
    static TQZVNameSearchRes ForResult() noexcept { return {.ObjKind = srResult}; }
    static TQZVNameSearchRes ForDebugVar(Variant* AValue) noexcept
    {
        return {.ObjKind = srDebugVar, .DebugVar = AValue};
    }
};

// ---- namespaces -----------------------------------------------------------------------------

// Receives one variable of a namespace for the debugger's variable views.
using TQZVDebugVarProc =
    std::function<void(const QString& ADisplayName, const TQZVNameSearchRes& ASRes)>;

// A scope names are resolved in: procedure locals, an exception handler's variable, a debugger
// frame, the machine's globals. Each answers for its own names and otherwise asks FParent.
class TQZVAbstractNamespace {
public:
    explicit TQZVAbstractNamespace(TQZVAbstractNamespace* AParent) noexcept : FParent(AParent) {}
    virtual ~TQZVAbstractNamespace();
    TQZVAbstractNamespace(const TQZVAbstractNamespace&) = delete;
    TQZVAbstractNamespace& operator=(const TQZVAbstractNamespace&) = delete;

    TQZVAbstractNamespace* Parent() const noexcept { return FParent; }

    // Run-time lookup by name id on behalf of the calling thread; AStrName (the name as
    // written) serves dispatch lookups in host objects.
    virtual TQZVNameSearchRes Find(TQZVThread& AThread, int AName, const QString& AStrName) = 0;
    // Reports each variable of this namespace (and, unless ALocalsOnly, the enclosing ones).
    virtual void EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc) = 0;
    // Lookup while compiling. Finds nothing here, so that resolution stops at namespaces that
    // exist only at run time (the globals): such names are resolved when the code runs.
    virtual TQZVNameSearchRes CompileTimeFind(int AName);
    // Whether Find's answers depend on nothing but the name and the published host objects (not
    // on a frame or an evaluation), so that a call site may keep them (TQZVSiteCache).
    virtual bool KeepsAnswers() const { return false; }

protected:
    TQZVAbstractNamespace* FParent;
};

// ---- compile errors -------------------------------------------------------------------------

// Base of the compile errors of every language: a message and the 1-based character position in
// the compiled text, which the machine turns into line and column when it reports the error.
class EQZVCompileBase : public Exception {
    QZV_EXCEPTION_CLASS(EQZVCompileBase, Exception)

public:
    EQZVCompileBase(QString AMessage, int ASourcePos);
    // AFormat's %1, %2, ... are replaced by AArgs in one pass, so an argument that itself
    // contains "%2" (a script's text) is kept as it is.
    EQZVCompileBase(const QString& AFormat, const QStringList& AArgs, int ASourcePos);

    int SourcePos() const noexcept { return FSourcePos; }

protected:
    int FSourcePos;
};

// ---- front-end interfaces -------------------------------------------------------------------

// A syntax tree that emits code: global statements and initializers, prepared expressions and
// statements.
class IQZVEmitable {
public:
    virtual ~IQZVEmitable();
    // Emits into AByteCode, resolving names against ANamespace.
    virtual void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) = 0;
};

// What a parser reports while it reads a module.
class IQZVParserCallbacks {
public:
    virtual ~IQZVParserCallbacks();
    virtual int GetNameId(QStringView AName) = 0;
    // The receiver owns the statement from now on.
    virtual void GlobalStmtParsed(std::unique_ptr<IQZVEmitable> AStmt) = 0;
    // A global variable, constant or procedure. The receiver takes AObj (leaving it null) unless
    // the name is already taken; then it sets ADuplicateName and AObj stays with the caller.
    virtual void GlobalObjParsed(std::unique_ptr<TQZVGlobalObject>& AObj, bool& ADuplicateName) = 0;
    virtual void UsedUnitParsed(const QString& AName, bool& ADuplicateName) = 0;
};

class IQZVParserBase {
public:
    virtual ~IQZVParserBase();
    // A whole module: its globals and global statements go to the callbacks.
    virtual void Parse(const QString& ASource) = 0;
    virtual std::unique_ptr<IQZVEmitable> ParseStmt(const QString& ASource) = 0;
    virtual std::unique_ptr<IQZVEmitable> ParseExpr(const QString& ASource) = 0;
};

// The part of the machine that syntax trees and intrinsics may call back into.
class TQZVVMBase {
public:
    TQZVVMBase() = default;
    virtual ~TQZVVMBase();
    TQZVVMBase(const TQZVVMBase&) = delete;
    TQZVVMBase& operator=(const TQZVVMBase&) = delete;

    // The value that makes the script procedure AProcName an event handler (Unassigned when the
    // host makes none).
    virtual void MakeEventHandler(const QString& AProcName, Variant& AResult) = 0;
};

// Receives one intrinsic object of a language, with its ownership.
using TQZVIntrinsicProc = std::function<void(std::unique_ptr<TQZVGlobalObject> AItem)>;

// {56B8EA7A-FCDF-444D-B046-70841EAE5905}
inline constexpr IID IID_IQZVLanguage{
    0x56b8ea7a, 0xfcdf, 0x444d, {0xb0, 0x46, 0x70, 0x84, 0x1e, 0xae, 0x59, 0x05}};

// A script language the machine compiles through. Reference-counted: a machine and the host
// share it through ComPtr<IQZVLanguage>.
class IQZVLanguage : public IUnknown {
public:
    // A new parser reporting to ACallbacks, which must outlive it.
    virtual std::unique_ptr<IQZVParserBase> CreateParser(IQZVParserCallbacks& ACallbacks) = 0;
    // Reports every intrinsic object, the language's Exit, Break and Continue objects included.
    virtual void EnumIntrinsics(const TQZVIntrinsicProc& AProc) = 0;
    // How the language writes values, for the debugger's display.
    virtual QString EmptyValueText() const = 0;
    virtual QString NilValueText() const = 0;
    virtual QString NullValueText() const = 0;
    // A string literal of the language whose value is S.
    virtual QString QuoteString(const QString& S) const = 0;
};

} // namespace qzv
