// The script virtual machine: runs code units, holds a module's globals, serves the host.
//
// Sources by concern: QZVSctVM.cpp (lifecycle, host entry points), QZVSctVM_Exec.cpp (the
// interpreter loop), QZVSctVM_Slow.cpp (out-of-line instruction work), QZVSctVM_Ops.cpp
// (operators), QZVSctVM_Threads.cpp (registry, per-thread data, stack pools), QZVSctVMSource.cpp
// (source text and line index).
#pragma once

#include "Fwd.h"
#include "QZVSctVMByteCode.h"
#include "QZVSctVMCompBase.h"
#include "QZVSctVMErrors.h"

#include <platform/ole/Dispatch.h>
#include <platform/ole/Variant.h>

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace qzv {

class TQZVVMSource;
class TQZVThreadVM;
class TQZVVMDebugger;
class TQZVVMBreakpoints;

enum TQZVVMState : int { msUninitialized = 0, msInitialized = 1, msActive = 2 };

// A module's text with an index of line starts. Lines are 0-based, columns and positions
// 1-based. A line ends at CR, LF or the pair CR LF.
class TQZVVMSource {
public:
    TQZVVMSource() = default;
    explicit TQZVVMSource(QString AText) { SetText(std::move(AText)); }

    void SetText(QString AText);
    void Clear();
    const QString& Text() const { return FText; }

    // -1, -1 for a position outside the text; the position just past its end lies on the last
    // line, one column past that line's last character.
    void PosToLine(int ASrcPos, int& ALine, int& ALinePos) const;
    int PosToLine(int ASrcPos) const;
    // -1, 0 for a line that does not exist.
    void LineToPos(int ALine, int& ASrcPos, int& ALength) const;

private:
    struct TQZVVMSourceItem {
        int Line;
        int Pos;
    };
    // Every kCheckpointStep-th character's line and column, so a conversion walks at most that
    // many characters.
    static constexpr int kCheckpointStep = 32;
    QString FText;
    std::vector<TQZVVMSourceItem> FIndex;
};

// What one activation runs: the code unit, the caller's argument and result cells, and the
// source that positions refer to (null: the machine's module source).
struct TQZVVMInterpretContext {
    const TQZVByteCode* Code = nullptr;
    Variant* Args = nullptr;
    Variant* Result = nullptr;
    const TQZVVMSource* Source = nullptr;
};

// One exception being handled by a frame: the protected block whose handler runs and the
// exception object. The frame's list is innermost last.
struct TQZVHandledException {
    const TQZVTry* Block = nullptr;
    std::exception_ptr Exception;
};

// One running activation, linked innermost first from the thread's call stack.
struct TQZVCallStackFrame {
    TQZVCallStackFrame* Next = nullptr;
    TQZVVirtMachine* VM = nullptr;
    const TQZVVMInterpretContext* Ctx = nullptr;
    TQZVAbstractNamespace* CurNS = nullptr;
    const TQZVInstr* IP = nullptr; // saved before every call out of the loop
    Variant* Stack = nullptr;      // the first local cell
    // The exceptions this frame's handlers are handling, made by the first handler that runs:
    // most calls handle none, and a call is cheaper without a list to set up and destroy.
    std::unique_ptr<std::vector<TQZVHandledException>> ExcSt;
    int Depth = 0; // activations below this one on the thread

    std::vector<TQZVHandledException>& Handled()
    {
        if (!ExcSt)
            ExcSt = std::make_unique<std::vector<TQZVHandledException>>();
        return *ExcSt;
    }
    bool IsHandling() const { return ExcSt && !ExcSt->empty(); }
};

// Host event handlers. Each receives the machine as sender.
using TQZVIsTestEvent = std::function<void(TQZVVirtMachine& ASender, const Variant& AObj,
                                           const Variant& AType, bool& AResult)>;
using TQZVExceptionIsTestEvent =
    std::function<void(TQZVVirtMachine& ASender, const std::exception_ptr& E,
                       const Variant& AType, bool& AResult)>;
using TQZVVarToExceptionEvent = std::function<void(TQZVVirtMachine& ASender, const Variant& V,
                                                   std::exception_ptr& AResult)>;
using TQZVExceptionToVarEvent = std::function<void(
    TQZVVirtMachine& ASender, const std::exception_ptr& E, Variant& AResult)>;
using TQZVFormatExceptionEvent =
    std::function<void(TQZVVirtMachine& ASender, int ALine, int ALinePos, Exception& E)>;
using TQZVEventMakeEvent = std::function<void(TQZVVirtMachine& ASender, const QString& AProcName,
                                              Variant& AResult)>;
using TQZVNewEvent = std::function<void(TQZVVirtMachine& ASender, const Variant& AType,
                                        Variant* AArgs, int AArgCount, Variant& AResult)>;

// {E298CC73-406C-418B-A455-E8AFC284156C}: answered by a script's code object, so that another
// machine calls its members directly by name id instead of through Invoke.
inline constexpr IID IID_IQZVCodeObject{
    0xe298cc73, 0x406c, 0x418b, {0xa4, 0x55, 0xe8, 0xaf, 0xc2, 0x84, 0x15, 0x6c}};

// A script's globals as a dispatch object: every global with its dispatch id (1, 2, ... in
// declaration order). It may outlive its machine; calls then fail with "Virtual machine
// should be active.".
class TQZVCodeObject final : public DispatchObject {
public:
    TQZVCodeObject(TQZVVirtMachine& AVM, int AIndex, int AId);
    ~TQZVCodeObject() override;

    HRESULT QueryInterface(const IID& AIid, void** AObject) override;
    HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) override;
    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                   EXCEPINFO* AExcepInfo, unsigned* AArgErr) override;

    // Direct entry for other machines, by name id; -1 when the script has no such global.
    DISPID DispIdOfName(int AName) const;
    // Calls or reads member ADispId for a call of another machine (decision table by bracket).
    void InvokeMember(DISPID ADispId, const TQZVCall& ACall, Variant* AArgs, Variant* AResult);
    void InvokePropPut(DISPID ADispId, const TQZVCall& ACall, Variant* AArgs, Variant& AValue);

private:
    void Add(const TQZVDispIdObject& AObject);
    TQZVVirtMachine& MachineOrFail() const;

    TQZVVirtMachine* FVM;
    int FIndex;
    int FId;
    TQZVIdentifierHashTable FIdsByStrName{true}; // upper-cased name -> dispatch id
    std::vector<std::pair<int, DISPID>> FIdsByName; // name id -> dispatch id, sorted
    DISPID FMaxDispId = 0;

    friend class TQZVVirtMachine;
};

// An expression or statement compiled against a machine's globals, with its own text.
class TPreparedDynCode {
public:
    TPreparedDynCode();
    ~TPreparedDynCode();
    TPreparedDynCode(const TPreparedDynCode&) = delete;
    TPreparedDynCode& operator=(const TPreparedDynCode&) = delete;

    const TQZVByteCode& ByteCode() const { return *FByteCode; }
    const TQZVVMSource& Source() const { return FSource; }

private:
    friend class TQZVVirtMachine;
    TQZVVirtMachine* FVM = nullptr;
    TQZVVMSource FSource;
    std::unique_ptr<TQZVByteCode> FByteCode;
    std::unique_ptr<IQZVEmitable> FParsed;
};

// --- Debugging support -------------------------------------------------------------------------

enum TQZVVMBreakKind : int { bkBreakpoint = 0, bkStep = 1, bkCausedBreak = 2 };
enum TQZVVMResumeKind : int { rkStepOver = 0, rkStepInto = 1, rkContinue = 2, rkIgnore = 3, rkAbort = 4 };

// One variable of the debugger's views: display texts and, for objects and arrays, children.
struct TQZVPasDebugVar;
class IQZVPasDebugVarChildren {
public:
    virtual ~IQZVPasDebugVarChildren() = default;
    // Calls AProc for each child until it sets AStop.
    virtual void Enum(const std::function<void(const TQZVPasDebugVar& AVariable, bool& AStop)>&
                          AProc) = 0;
    // As Enum, from the child at position AFirst on (views list huge arrays in pages). The
    // default walks past the first ones; kinds that can start anywhere override it.
    virtual void EnumFrom(int AFirst,
                          const std::function<void(const TQZVPasDebugVar& AVariable, bool& AStop)>&
                              AProc);
};
struct TQZVPasDebugVar {
    QString Name;
    QString Type_;
    QString Value;
    std::shared_ptr<IQZVPasDebugVarChildren> Children;
};

// One readable property of a dispatch object as the variables tree lists it.
struct TQZVDebugProperty {
    QString Name;
    DISPID DispId = DISPID_UNKNOWN;
    int VarType = -1;       // the declared type (VT_DISPATCH for classes and records); -1: unknown
    bool HasParams = false; // indexed: listed as "Name[]", never read
};
// Knows the properties of some dispatch objects. The host's wrappers live in a layer the engine
// cannot see, so the layer that sees both installs a provider (the script debugger does).
class IQZVDebugPropertiesProvider {
public:
    virtual ~IQZVDebugPropertiesProvider() = default;
    // Fills AProperties in member-table order; false when AObject is none of the provider's.
    virtual bool GetDebugProperties(IDispatch* AObject,
                                    std::vector<TQZVDebugProperty>& AProperties) = 0;
};
// Process-wide; the provider must outlive its registration.
void RegisterDebugPropertiesProvider(IQZVDebugPropertiesProvider* AProvider);
void UnregisterDebugPropertiesProvider(IQZVDebugPropertiesProvider* AProvider);

// The exception the innermost running except block on the calling thread handles, whichever
// machine runs it (ExceptObject); null outside every handler.
std::exception_ptr HandledException();

class TQZVPasStackFrames;

// One activation as the debugger sees it while its thread is stopped.
class TQZVPasStackFrame {
public:
    TQZVPasStackFrame(TQZVPasStackFrames& AOwner, TQZVCallStackFrame& AFrame);

    TQZVVirtMachine& VM() const { return *FVM; }
    int Line() const { return FLine; }
    const QString& Description() const { return FDescription; }

    // Evaluate in this frame; only from the stopped thread.
    void Eval(const QString& AExpr, TQZVPasDebugVar& AVars);
    bool Eval(const QString& AExpr, Variant& AValue);
    // As Eval, but an expression that would run a script routine fails instead (data tips: no
    // side effects on the script from pointing at a name).
    void EvalNoCalls(const QString& AExpr, TQZVPasDebugVar& AVars);
    void GetVariables(TQZVPasDebugVar& AVars);

private:
    void CheckThread() const;

    TQZVPasStackFrames& FOwner;
    TQZVCallStackFrame& FFrame;
    TQZVVirtMachine* FVM;
    int FLine = -1;
    QString FDescription;
};

class TQZVPasStackFrames {
public:
    std::vector<std::unique_ptr<TQZVPasStackFrame>> FItems; // innermost first
    std::thread::id FBreakedThreadId;
};

// A debugging session. Machines opened with it report breaks to it.
class TQZVVMDebugger {
public:
    TQZVVMDebugger();
    virtual ~TQZVVMDebugger();
    TQZVVMDebugger(const TQZVVMDebugger&) = delete;
    TQZVVMDebugger& operator=(const TQZVVMDebugger&) = delete;

    // Asks every attached machine to stop at its next instruction.
    void CauseBreak();

    // An evaluation on a stopped thread (a watch, a condition) that runs longer than this is
    // cut off and fails with EvalCutOffMessage; 0 lets it run. Milliseconds, default 0.
    int EvalTimeLimit() const { return FEvalTimeLimit.load(); }
    void SetEvalTimeLimit(int AValue) { FEvalTimeLimit.store(AValue < 0 ? 0 : AValue); }
    static QString EvalCutOffMessage(int ATimeLimit);

    // Called on the stopped thread; AResumeKind starts as rkContinue.
    std::function<void(TQZVVMDebugger& ASender, TQZVVMBreakKind ABreakKind, TQZVVirtMachine& AVM,
                       int ALine, TQZVPasStackFrames& ACallStack, TQZVVMResumeKind& AResumeKind)>
        OnBreak;

protected:
    virtual void DoBreak(TQZVVMBreakKind ABreakKind, TQZVVirtMachine& AVM, int ALine,
                         TQZVPasStackFrames& ACallStack, TQZVVMResumeKind& AResumeKind);

private:
    friend class TQZVVirtMachine;
    friend struct VMSlow;
    friend class TQZVPasStackFrame;
    class TEvalWatchdog;
    bool TakeBreakRequest();
    // Makes every attached machine look at its stop flags (at its next instruction).
    void StopMachines();

    std::mutex FSection;
    std::vector<TQZVVirtMachine*> FVMs;
    bool FCausingBreak = false;
    std::atomic<int> FEvalTimeLimit{0};
    // Set by the watchdog of an evaluation that ran out of time, until the evaluation ends.
    std::atomic<bool> FCuttingEval{false};
};

class TQZVThreadGlobals;
class TGlobalObjectsNamespace;
class TQZVExternObjects;
class TPreparedDynCode;

class TQZVVirtMachine : public TQZVVMBase {
public:
    explicit TQZVVirtMachine(ComPtr<IQZVLanguage> ALanguage);
    ~TQZVVirtMachine() override;

    TQZVVMState State() const { return FState; }
    int Id() const { return FId; }
    IQZVLanguage* Language() const { return FLanguage.get(); }

    // Compiles the module. Requires msUninitialized.
    void Initialize(const QString& ASource);
    // Makes the machine active and runs the main code on the calling thread (the debugger may
    // be null). Requires msInitialized. An exception the main code does not handle reaches the
    // caller; the machine stays active.
    void Open(TQZVVMDebugger* ADebugger = nullptr);
    // Stops every thread running in the machine, waits until they have left, discards the
    // module. Does nothing when uninitialized.
    void Close();

    // Publishes a host object under AName; with APublishMembers its members are plain names
    // of the script too. False when the name is taken.
    bool AddExternObject(IDispatch* AObj, const QString& AName, bool APublishMembers);

    Variant RunProc(const QString& AName);
    Variant RunProc(const QString& AName, std::span<Variant> AArgs);
    Variant ReadVar(const QString& AName);
    void WriteVar(const QString& AName, const Variant& AValue);

    // Compile an expression or a statement against the module's globals (or, for the
    // debugger, against a frame's namespace). Require msInitialized or msActive.
    std::unique_ptr<TPreparedDynCode> PrepareExpr(const QString& AExpr,
                                                  TQZVAbstractNamespace* ANamespace = nullptr);
    std::unique_ptr<TPreparedDynCode> PrepareStmt(const QString& AStmt);
    Variant Eval(const TPreparedDynCode& APreparedExpr);
    void ExecStmt(const TPreparedDynCode& APreparedStmt);
    Variant Eval(const QString& AExpr);
    void ExecStmt(const QString& AStmt);

    // Enter / leave the machine on the calling thread (nesting); Close waits for a thread
    // inside. Lock raises "Virtual machine should be active." when the machine is not open.
    void Lock();
    void Unlock();

    // Runs one code unit on the calling thread inside the machine. AArgs are the argument
    // cells in source order (the callee works on them), AResult the result cell (may be null).
    void RunByteCode(const TQZVByteCode& ACode, Variant* AArgs, Variant* AResult,
                     const TQZVVMSource* ASource = nullptr);

    void MakeEventHandler(const QString& AProcName, Variant& AResult) override;

    // Breakpoints by 0-based line; false when the line has no breakable instruction.
    bool SetBreakpoint(int ALine);
    void RemoveBreakpoint(int ALine);
    // True when the machine is not open or Close has begun: a debugger holding a thread in a
    // break for another thread lets it go then, because Close waits for it.
    bool Closing() const;

    // The script's dispatch object. Requires msInitialized or msActive.
    ComPtr<IDispatch> CodeObject() const;

    const TQZVVMSource& Source() const { return FSource; }
    TQZVAbstractNamespace& GlobalNamespace() const;
    const TQZVByteCode* GlobalByteCode() const { return FGlobalByteCode.get(); }
    const std::vector<TQZVProcObject*>& Procedures() const { return FProcedures; }

    TQZVIsTestEvent OnIsTest;
    TQZVExceptionIsTestEvent OnExceptionIsTest;
    TQZVVarToExceptionEvent OnVarToException;
    TQZVExceptionToVarEvent OnExceptionToVar;
    TQZVFormatExceptionEvent OnFormatException;
    TQZVEventMakeEvent OnEventMake;
    TQZVNewEvent OnNew;

    // An activation on the calling thread, which is inside the machine (AThreadVM).
    void Interpret(TQZVThreadVM& AThreadVM, const TQZVVMInterpretContext& ACtx);

private:
    // Interpret on the frame where it stands (Interpret moves a thread's first one).
    void InterpretHere(TQZVThreadVM& AThreadVM, const TQZVVMInterpretContext& ACtx);

    friend struct VMSlow;
    friend class TGlobalObjectsNamespace;
    friend class TQZVThreadGlobals;
    friend class TVMParserCallbacks;
    friend class TQZVCodeObject;
    friend class TQZVVMDebugger;
    friend class TQZVPasStackFrame;

    // The calling thread's entry for this machine; raises "Virtual machine should be active."
    // when the thread cannot enter.
    TQZVThreadVM& Enter();
    void CheckState(std::initializer_list<TQZVVMState> AAllowed, const char16_t* AMessage) const;
    void Discard();
    TQZVGlobalObject* FindGlobalByStrName(TQZVThreadVM& AThreadVM, const QString& AName,
                                          bool AProcedures);
    std::unique_ptr<TPreparedDynCode> Prepare(const QString& AText, bool AIsExpr,
                                              TQZVAbstractNamespace* ANamespace);
    void CallProc(TQZVThreadVM& AThreadVM, TQZVProcObject& AProc, Variant* AArgs,
                  Variant* AResult);

    mutable std::recursive_mutex FSection;
    TQZVVMState FState = msUninitialized;
    ComPtr<IQZVLanguage> FLanguage;
    int FId = 0;
    int FIndex = -1;
    TQZVVMSource FSource;
    std::unique_ptr<TQZVNameHashTable> FScriptGlobals;
    std::vector<TQZVDispIdObject*> FScriptGlobalsByDispId; // slot 0 unused
    int FDispIdsCount = 1;
    std::unique_ptr<TQZVExternObjects> FExternObjects;
    std::unique_ptr<TQZVNameHashTable> FIntrinsicObjects;
    std::vector<TQZVProcObject*> FProcedures;
    std::vector<TQZVVarObject*> FGlobalVars;
    std::vector<TQZVConstObject*> FGlobalConsts;
    std::unique_ptr<TGlobalObjectsNamespace> FGlobalNamespace;
    std::vector<std::unique_ptr<IQZVEmitable>> FGlobalStmts;
    std::unique_ptr<TQZVByteCode> FGlobalByteCode;
    ComPtr<TQZVCodeObject> FCodeObject;
    std::unique_ptr<TQZVVMBreakpoints> FBreakpoints;
    TQZVVMDebugger* FDebugger = nullptr;
    // 255 while running, 0 while a stop (abort or break request) is pending: every instruction
    // fetch ANDs its code with it, so a pending stop turns the next instruction into icBreak.
    std::atomic<std::uint8_t> FTerminateFlag{255};
};

} // namespace qzv
