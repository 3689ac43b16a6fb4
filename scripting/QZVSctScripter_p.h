// Internals of the script control shared by its sources: the runners that drive an engine for
// a control, and the named values holder.
#pragma once

#include "QZVSctScripter.h"

#include <platform/ole/Dispatch.h>
#include <platform/ole/Variant.h>

#include <QHash>
#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace qzv {

// What drives one engine for one control.
class TRunnerBase {
public:
    TRunnerBase() = default;
    TRunnerBase(const TRunnerBase&) = delete;
    TRunnerBase& operator=(const TRunnerBase&) = delete;
    virtual ~TRunnerBase();

    virtual TQZVScriptLangKind GetLangKind() const = 0;
    // Compiles the control's source; ADebugger is the attached debugger's engine adaptor or null.
    virtual void Prepare(TRunnerDebugBase* ADebugger) = 0;
    // Runs the main code.
    virtual void Open() = 0;
    // Releases the engine.
    virtual void Close() = 0;
    virtual void AddNamedObjectToEngine(const TNamedItem& AItem) = 0;
    virtual Variant RunProc(const QString& AName) = 0;
    virtual Variant RunProc(const QString& AName, std::span<Variant> AArgs) = 0;
    virtual Variant ReadVar(const QString& AName) = 0;
    virtual void WriteVar(const QString& AName, const Variant& AValue) = 0;
    virtual std::unique_ptr<TQZVPreparedCode> PrepareExpr(const QString& AExpr) = 0;
    virtual std::unique_ptr<TQZVPreparedCode> PrepareStmt(const QString& AStmt) = 0;
    virtual Variant Eval(const TQZVPreparedCode& APreparedExpr) = 0;
    virtual Variant Eval(const QString& AExpr) = 0;
    virtual void ExecStmt(const TQZVPreparedCode& APreparedStmt) = 0;
    virtual void ExecStmt(const QString& AStmt) = 0;
    virtual ComPtr<IDispatch> GetCodeObject() = 0;
    // Pushes a breakpoint into the engine: set (AEnabled), remove (not AEnabled) or delete
    // (ADelete). AIsValid: whether the engine could place it.
    virtual void AdjustBreakpoint(int ALine, bool AEnabled, bool ADelete, bool& AIsValid) = 0;

    // Every object item of the control.
    void AddNamedObjectsToEngine(TQZVScriptControl& ACtrl);
    // Pushes the breakpoints of the control's debug module (defined with the debugger).
    void SetBreakpoints(TQZVScriptControl& ACtrl, TQZVScriptDebugger& ADebugger);
};

// The built-in virtual machine with the Pascal or the VB dialect.
class TNativeRunner final : public TRunnerBase {
public:
    TNativeRunner(TQZVScriptControl& AControl, bool AAddSrcInfo);
    ~TNativeRunner() override;

    TQZVScriptLangKind GetLangKind() const override { return slkNative; }
    void Prepare(TRunnerDebugBase* ADebugger) override;
    void Open() override;
    void Close() override;
    void AddNamedObjectToEngine(const TNamedItem& AItem) override;
    Variant RunProc(const QString& AName) override;
    Variant RunProc(const QString& AName, std::span<Variant> AArgs) override;
    Variant ReadVar(const QString& AName) override;
    void WriteVar(const QString& AName, const Variant& AValue) override;
    std::unique_ptr<TQZVPreparedCode> PrepareExpr(const QString& AExpr) override;
    std::unique_ptr<TQZVPreparedCode> PrepareStmt(const QString& AStmt) override;
    Variant Eval(const TQZVPreparedCode& APreparedExpr) override;
    Variant Eval(const QString& AExpr) override;
    void ExecStmt(const TQZVPreparedCode& APreparedStmt) override;
    void ExecStmt(const QString& AStmt) override;
    ComPtr<IDispatch> GetCodeObject() override;
    void AdjustBreakpoint(int ALine, bool AEnabled, bool ADelete, bool& AIsValid) override;

    // The machine; null before Prepare and after Close.
    TQZVVirtMachine* VM() const { return FVM.get(); }

private:
    void ConnectHooks();
    TQZVVirtMachine& Machine() const;
    const TPreparedDynCode& OwnCode(const TQZVPreparedCode& APrepared) const;

    TQZVScriptControl& FSControl;
    bool FAddSrcInfo;
    std::unique_ptr<TQZVVirtMachine> FVM;
    TNativeRunnerDebug* FRunnerDebug = nullptr; // not owned
    TQZVVMDebugger* FPasDebugger = nullptr;     // the adaptor's; not owned
};

// The control's named values as one dispatch object whose members are the values (dispatch ids
// 1, 2, ... in registration order). It reads and writes the control's TNamedItem::Value cells
// in place, so a value the script assigns is what TryReadValue returns. The machine publishes it
// with its members, so each value is a bare global name of the script.
class TNamedValuesHolder final : public DispatchObject {
public:
    // The name of the extern object under which the machine holds it.
    static constexpr char16_t kObjectName[] = u"QZVVALHLDR_AC3E_247A909A71EC";

    // Registers AValue under AName; a known name keeps its dispatch id and takes the new cell.
    void Add(const QString& AName, Variant* AValue);
    // Forgets every cell; calls made afterwards find no member. The control detaches the
    // holder when it closes, since its items may go while a reference to the holder lives on.
    void Detach();

    HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) override;
    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                   EXCEPINFO* AExcepInfo, unsigned* AArgErr) override;

private:
    struct Item {
        QString UppName;
        DISPID DispId = 0;
        Variant* Value = nullptr;
    };
    QHash<QString, DISPID> FNameMap; // upper-cased name -> dispatch id
    std::vector<Item> FDispIdIndex{Item{}}; // entry 0 stays empty: ids start at 1
};

// AMessage with where the error happened appended ("Source: $<control> [line: L, pos: P]"),
// unless it already says so. ALine is 0-based.
QString AddExceptionSourceInfo(const QString& AMessage, const void* AControl, int ALine,
                               int ALinePos);

} // namespace qzv
