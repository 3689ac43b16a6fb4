// The script debugger: debug modules, breakpoints with their actions, the call stack of a break,
// evaluation and variables, and the engine adaptors between the debugger and an engine.
//
// A debugger debugs a set of script controls together; all of them are of one language kind, so
// one engine adaptor (TRunnerDebugBase) serves them all. The adaptor is made for the kind of the
// first attached script and freed when the last one leaves.
//
// Break states:
//
//             engine break (HandleBreak)          ResumeFromBreak
//   idle ─────────────────────────────▶ in break ─────────────────▶ idle
//   (BreakKind bkNone, no frames)       (BreakKind set; frames on demand; Eval allowed)
//
// Frames are also readable while a breakpoint logs the stack (FLoggingStack), without a break.
// Synchronous mode (IsSynchBreaks): DoBreak runs on the script's thread inside the engine and
// the break lasts until ResumeFromBreak, so an OnBreak handler must keep the application
// responsive (a nested event loop) until BreakKind returns to bkNone. Asynchronous mode: DoBreak
// runs on a break-delivery thread and may return at once; the script thread waits and runs the
// evaluation requests posted to it until ResumeFromBreak.
#pragma once

#include "QZVSctScripter.h"
#include "QZVSctScripterErrors.h"
#include <platform/rtl/ServiceProvider.h>

#include <platform/rtl/Collection.h>
#include <platform/rtl/Component.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace qzv {

class TQZVVMDebugger;
class TQZVScriptDebugger;
class TQZVBreakpoint;
class TQZVStackFrame;
class TQZVVariables;
class TRunnerDebugBase;

// The machine's break and resume kinds share these value names in this namespace, hence scoped.
enum class TQZVBreakKind : int { bkNone, bkBreakpoint, bkStep, bkCausedBreak };
enum class TQZVBreakResumeKind : int { rkStepOver, rkStepInto, rkContinue, rkAbort };
enum TQZVBreakpointState : int { bsNonactive, bsValid, bsInvalid };
enum TQZVDebugMsgKind : int {
    dmDebuggerOutput,
    dmBreakpointReached,
    dmLogMessage,
    dmEvalExpr,
    dmLogStackHeader,
    dmLogStackFrame,
};
enum class TQZVVariableFlag : std::uint16_t {
    vfReadonly = 0x0001,
    vfPublic = 0x0002,
    vfPrivate = 0x0004,
    vfProtected = 0x0008,
    vfFinal = 0x0010,
    vfGlobal = 0x0020,
    vfStatic = 0x0040,
    vfField = 0x0080,
    vfVirtual = 0x0100,
    vfConstant = 0x0200,
    vfSynchronized = 0x0400,
    vfVolatile = 0x0800,
};
Q_DECLARE_FLAGS(TQZVVariableFlags, TQZVVariableFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVVariableFlags)

// LogStackFrames value that logs every frame.
inline constexpr int kLogAllStackFrames = 2147483647;

// A listener of a debugger (the debugger views, the main window). Every operation has an empty
// default, so a listener overrides what it needs. Registered with the debugger or with its
// service provider.
class IQZVScriptDebuggerNotifier : public IQZVService {
public:
    virtual ~IQZVScriptDebuggerNotifier();
    virtual void Breaked(TQZVScriptDebugger& ADebugger);
    virtual void Resumed(TQZVScriptDebugger& ADebugger);
    virtual void DebugNameChanged(TQZVScriptDebugger& ADebugger, TQZVScriptControl& AScript);
    virtual void LogMessage(TQZVScriptDebugger& ADebugger, const QString& AMsg,
                            TQZVDebugMsgKind AKind);
    virtual void BreakpointsChanged(TQZVScriptDebugger& ADebugger);
};

// --- Debug modules --------------------------------------------------------------------------

// One script module by name. Freeing it frees its breakpoints and takes it from the scripts
// that used it.
class TQZVDebugModule : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
public:
    Q_INVOKABLE explicit TQZVDebugModule(qzv::TCollection* ACollection);
    ~TQZVDebugModule() override;

    QString Name() const { return FName; }
    void SetName(const QString& AValue);
    // The owner of the module's collection; null for a module outside any debugger.
    TQZVScriptDebugger* Debugger() const;
    QString DisplayName() const override;

private:
    QString FName;
};

// The debugger's modules (stored with the debugger in form files). Any change of an item makes
// the debugger announce BreakpointsChanged.
class TQZVDebugModules : public TCollection {
    Q_OBJECT
public:
    explicit TQZVDebugModules(TQZVScriptDebugger* ADebugger);
    ~TQZVDebugModules() override;

    TQZVDebugModule* Add();
    TQZVDebugModule* Insert(int AIndex);
    TQZVDebugModule* Items(int AIndex) const;
    TQZVDebugModule* FindItemID(int AID) const;
    // Exact, case-sensitive; null when none.
    TQZVDebugModule* FindByName(const QString& AName) const;
    TQZVDebugModule* FindOrAdd(const QString& AName);
    TQZVScriptDebugger* Debugger() const { return FDebugger; }

protected:
    void Update(TCollectionItem* AItem) override;

private:
    TQZVScriptDebugger* FDebugger;
};

// --- Breakpoints ----------------------------------------------------------------------------

// What a breakpoint does when it is reached (after its condition and pass count let it).
class TQZVBreakpointAction {
public:
    explicit TQZVBreakpointAction(TQZVBreakpoint& ABP) : FBP(ABP) {}

    TQZVBreakpoint& BP() const { return FBP; }
    bool Break() const { return FBreak; }
    void SetBreak(bool AValue);
    const QString& LogMessage() const { return FLogMessage; }
    void SetLogMessage(const QString& AValue);
    const QString& EvalExpression() const { return FEvalExpression; }
    void SetEvalExpression(const QString& AValue);
    const QString& DisableGroup() const { return FDisableGroup; }
    void SetDisableGroup(const QString& AValue);
    const QString& EnableGroup() const { return FEnableGroup; }
    void SetEnableGroup(const QString& AValue);
    // 0: none; kLogAllStackFrames: all.
    int LogStackFrames() const { return FLogStackFrames; }
    void SetLogStackFrames(int AValue);
    // Copies every setting of ASource (one change announcement per setting that differs).
    void Assign(const TQZVBreakpointAction& ASource);

private:
    TQZVBreakpoint& FBP;
    bool FBreak = true;
    QString FLogMessage;
    QString FEvalExpression;
    QString FDisableGroup;
    QString FEnableGroup;
    int FLogStackFrames = 0;
};

// A breakpoint of one module and line. Made by TQZVScriptDebugger::SetBreakpoint, which owns it;
// Delete frees it.
class TQZVBreakpoint {
public:
    ~TQZVBreakpoint();
    TQZVBreakpoint(const TQZVBreakpoint&) = delete;
    TQZVBreakpoint& operator=(const TQZVBreakpoint&) = delete;

    TQZVScriptDebugger* Debugger() const { return FDebugger; }
    // Position in the debugger's list.
    int Index() const;
    TQZVDebugModule* Module() const { return FModule; }
    // The line as the engines count it (0-based for the built-in machine).
    int Line() const { return FLine; }
    // Moves the breakpoint (MoveBreakpoints with one breakpoint).
    void SetLine(int AValue);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue);
    const QString& Condition() const { return FCondition; }
    void SetCondition(const QString& AValue);
    int PassCount() const { return FPassCount; }
    void SetPassCount(int AValue);
    const QString& Group() const { return FGroup; }
    void SetGroup(const QString& AValue);
    int CurrentPassCount() const { return FCurrentPassCount; }
    // How often the breakpoint was reached with its condition met (pass counts aside) since it
    // was made or ResetBreakpointsState ran.
    int HitCount() const { return FHitCount; }
    TQZVBreakpointAction& Action() { return FAction; }
    const TQZVBreakpointAction& Action() const { return FAction; }
    TQZVBreakpointState State() const;
    void* Data() const { return FData; }
    void SetData(void* AValue) { FData = AValue; }
    // Frees the breakpoint.
    void Delete();

private:
    friend class TQZVScriptDebugger;
    friend class TQZVBreakpointAction;
    friend class TRunnerBase;
    TQZVBreakpoint(TQZVScriptDebugger& ADebugger, TQZVDebugModule& AModule, int ALine);
    void SetCurrentPassCount(int AValue);
    void Hit();
    void Changed();
    // Sets a field and announces the change when the value really differs.
    template <class T> void Change(T& AField, const T& AValue);

    TQZVScriptDebugger* FDebugger;
    TQZVDebugModule* FModule;
    int FLine;
    bool FEnabled = true;
    QString FCondition;
    int FPassCount = 0;
    int FCurrentPassCount = 0;
    int FHitCount = 0;
    QString FGroup;
    TQZVBreakpointAction FAction;
    bool FValid = false;
    void* FData = nullptr;
};

// --- Stack frames and variables -------------------------------------------------------------

// One activation of the break's call stack, innermost first.
class TQZVStackFrame {
public:
    ~TQZVStackFrame();
    TQZVStackFrame(const TQZVStackFrame&) = delete;
    TQZVStackFrame& operator=(const TQZVStackFrame&) = delete;

    TQZVScriptDebugger& Debugger() const { return FDebugger; }
    int Index() const;
    TQZVScriptControl* ScriptControl() const { return FScriptControl; }
    TQZVDebugModule* Module() const;
    int Line() const { return FLine; }
    QString LongDescription() const;
    QString ShortDescription() const;
    // Evaluates in this frame: AResult gets one root variable named after the expression.
    void Eval(const QString& AExpression, TQZVVariables& AResult);
    // The value's text (an error's message when evaluation fails).
    QString Eval(const QString& AExpression);
    // As Eval into AResult, for data tips: an expression that would run a script routine is
    // not run and gives an error root instead.
    void EvalNoCalls(const QString& AExpression, TQZVVariables& AResult);
    // The frame's variables as the children of one root variable.
    void GetVariables(TQZVVariables& AResult);
    // The engine's frame object.
    void* RunnerFrame() const { return FRunnerFrame; }

private:
    friend class TQZVScriptDebugger;
    TQZVStackFrame(TQZVScriptDebugger& ADebugger, void* ARunnerFrame, bool AOwnRunnerFrame,
                   TQZVScriptControl* AScriptControl, int ALine);

    TQZVScriptDebugger& FDebugger;
    void* FRunnerFrame;
    bool FOwnRunnerFrame;
    TQZVScriptControl* FScriptControl;
    int FLine;
};

// An engine's handle of a variable whose children can be listed (null: none).
using TRunnerVar = std::shared_ptr<void>;
// One frame of an engine's call stack, innermost first.
using TGetFrameProc = std::function<void(void* ARunnerFrame, bool AOwnRunnerFrame,
                                         TQZVScriptControl* AScriptControl, int ALine)>;
// One variable as an engine reports it.
using TVarProc =
    std::function<void(const TRunnerVar& ARunnerVar, const QString& AName, const QString& AType,
                       const QString& AValue, TQZVVariableFlags AFlags, bool AExpandable)>;

class TQZVVariables;

// One node of a variables tree. Children are listed on first use of Count, Items or IndexOfId.
class TQZVVariable {
public:
    ~TQZVVariable();
    TQZVVariable(const TQZVVariable&) = delete;
    TQZVVariable& operator=(const TQZVVariable&) = delete;

    // Process-wide, from 1, one per variable object made.
    int Id() const { return FId; }
    const QString& Name() const { return FName; }
    const QString& Type_() const { return FType_; }
    const QString& Value() const { return FValue; }
    TQZVVariableFlags Flags() const { return FFlags; }
    bool Expandable() const { return FExpandable; }
    TQZVVariable* Parent() const { return FParent; }
    TQZVVariables& Owner() const { return FOwner; }
    // Listing the children may raise (the engine's error); the children then stay empty.
    int Count();
    TQZVVariable* Items(int AIndex);
    int IndexOfId(int AId);
    // Paged listing for views of huge arrays: Fetch lists children up to AUpTo (at least),
    // FetchedCount says how many are listed so far, Fetched(I) reads one of them without
    // listing more.
    void Fetch(int AUpTo);
    int FetchedCount() const { return int(FItems.size()); }
    bool FetchedAll() const { return FItemsFilled; }
    TQZVVariable* Fetched(int AIndex) const { return FItems.at(std::size_t(AIndex)).get(); }

private:
    friend class TQZVVariables;
    TQZVVariable(TQZVVariables& AOwner, TQZVVariable* AParent, TRunnerVar ARunnerVar,
                 const QString& AName, const QString& AType, const QString& AValue,
                 TQZVVariableFlags AFlags, bool AExpandable);
    // Lists children until AUpTo are listed (-1: all).
    void FillItems(int AUpTo = -1);

    int FId;
    TQZVVariables& FOwner;
    TQZVVariable* FParent;
    bool FItemsFilled = false;
    std::vector<std::unique_ptr<TQZVVariable>> FItems;
    TRunnerVar FRunnerVar;
    QString FValue;
    QString FType_;
    QString FName;
    TQZVVariableFlags FFlags;
    bool FExpandable;
};

// A variables tree with one root (an evaluation result, or a frame's variables).
class TQZVVariables {
public:
    TQZVVariables();
    ~TQZVVariables();
    TQZVVariables(const TQZVVariables&) = delete;
    TQZVVariables& operator=(const TQZVVariables&) = delete;

    TQZVVariable* Root() const { return FRoot.get(); }
    TQZVScriptDebugger* Debugger() const { return FDebugger; }
    void SetDebugger(TQZVScriptDebugger* AValue) { FDebugger = AValue; }

    void BeginUpdate();
    void EndUpdate();
    // Marks a change; OnChange fires now outside an update, else when the last update ends.
    void Changed();
    void Clear();
    // Receives an engine's report as the root; a second root raises "Variables already has
    // root.".
    void AddRoot(const TRunnerVar& ARunnerVar, const QString& AName, const QString& AType,
                 const QString& AValue, TQZVVariableFlags AFlags, bool AExpandable);
    // The adaptor's report as a TVarProc that adds the root.
    TVarProc RootReceiver();

    std::function<void(TQZVVariables& ASender)> OnChange;

private:
    bool FChanged = false;
    int FUpdateCount = 0;
    std::unique_ptr<TQZVVariable> FRoot;
    TQZVScriptDebugger* FDebugger = nullptr;
};

// --- Engine adaptors ------------------------------------------------------------------------

// Between the debugger and one engine kind.
class TRunnerDebugBase {
public:
    explicit TRunnerDebugBase(TQZVScriptDebugger& ADebugger) : FDebugger(ADebugger) {}
    virtual ~TRunnerDebugBase();
    TRunnerDebugBase(const TRunnerDebugBase&) = delete;
    TRunnerDebugBase& operator=(const TRunnerDebugBase&) = delete;

    TQZVScriptDebugger& Debugger() const { return FDebugger; }

    virtual TQZVScriptLangKind GetLangKind() const = 0;
    virtual void CauseBreak() = 0;
    // The frames of the break in progress.
    virtual void GetStackFrames(const TGetFrameProc& AProc) = 0;
    virtual void Eval(void* ARunnerFrame, const QString& AExpr, const TVarProc& AProc) = 0;
    virtual QString Eval(void* ARunnerFrame, const QString& AExpr) = 0;
    // As Eval, refusing to run script routines. The base reports an error: an engine that cannot
    // tell has no data tips.
    virtual void EvalNoCalls(void* ARunnerFrame, const QString& AExpr, const TVarProc& AProc);
    virtual void GetVars(void* ARunnerFrame, const TVarProc& AProc) = 0;
    virtual void GetVarChildren(const TRunnerVar& ARunnerVar, const TVarProc& AProc) = 0;
    // At most AMax children from position AFirst on (views of huge arrays list them in pages).
    // The base lists all and drops the rest.
    virtual void GetVarChildrenRange(const TRunnerVar& ARunnerVar, int AFirst, int AMax,
                                     const TVarProc& AProc);
    virtual QString GetLongDescription(void* ARunnerFrame) = 0;
    virtual QString GetShortDescription(void* ARunnerFrame) = 0;
    virtual void ResumeFromBreak(TQZVBreakResumeKind AKind) = 0;
    // Frees a frame object reported as owned.
    virtual void FreeRunnerFrame(void* ARunnerFrame);
    // Runs AProc where the engine may be changed: during an asynchronous break, on the stopped
    // script thread (which may hold the engine's lock); else at once.
    virtual void RunOnScriptThread(const std::function<void()>& AProc);

protected:
    TQZVScriptDebugger& FDebugger;
};

// The adaptor over the built-in machine's debugger. Every native runner of the attached scripts
// opens its machine with PasDebugger().
class TNativeRunnerDebug final : public TRunnerDebugBase {
public:
    explicit TNativeRunnerDebug(TQZVScriptDebugger& ADebugger);
    ~TNativeRunnerDebug() override;

    TQZVVMDebugger* PasDebugger() const { return FPasDebugger.get(); }

    TQZVScriptLangKind GetLangKind() const override { return slkNative; }
    void CauseBreak() override;
    void GetStackFrames(const TGetFrameProc& AProc) override;
    void Eval(void* ARunnerFrame, const QString& AExpr, const TVarProc& AProc) override;
    QString Eval(void* ARunnerFrame, const QString& AExpr) override;
    void EvalNoCalls(void* ARunnerFrame, const QString& AExpr, const TVarProc& AProc) override;
    void GetVars(void* ARunnerFrame, const TVarProc& AProc) override;
    void GetVarChildren(const TRunnerVar& ARunnerVar, const TVarProc& AProc) override;
    void GetVarChildrenRange(const TRunnerVar& ARunnerVar, int AFirst, int AMax,
                             const TVarProc& AProc) override;
    QString GetLongDescription(void* ARunnerFrame) override;
    QString GetShortDescription(void* ARunnerFrame) override;
    void ResumeFromBreak(TQZVBreakResumeKind AKind) override;
    void RunOnScriptThread(const std::function<void()>& AProc) override;

private:
    friend struct NativeBreak;
    struct BreakData;

    std::unique_ptr<TQZVVMDebugger> FPasDebugger;
    // The break in progress, or null. Guarded by FBreakSection where two threads meet
    // (asynchronous mode).
    BreakData* FBreakData = nullptr;
    std::mutex FBreakSection;
    // Serialises whoever posts tasks to the script thread (one task at a time); taken before
    // FBreakSection.
    std::mutex FTaskSection;
};

// --- The debugger ---------------------------------------------------------------------------

class TQZVScriptDebugger : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout)
    Q_PROPERTY(qzv::TQZVDebugModules* Modules READ GetModules WRITE SetModules)
    Q_PROPERTY(bool IsSynchBreaks READ IsSynchBreaks WRITE SetIsSynchBreaks)
    Q_CLASSINFO("IsSynchBreaks", "default False")
public:
    Q_INVOKABLE explicit TQZVScriptDebugger(qzv::TComponent* AOwner = nullptr);
    ~TQZVScriptDebugger() override;

    QString About() const { return FAbout; }
    void SetAbout(const QString& AValue) { FAbout = AValue; }

    // --- Scripts (the script control calls these from its Debugger property) ---
    void AttachScript(TQZVScriptControl& AScript);
    void DetachScript(TQZVScriptControl& AScript);
    // Raises "Cannot connect ActiveX and Pascal scripts to single debugger." when an attached
    // script other than AScript has the other kind.
    void CheckScriptKind(const TQZVScriptControl* AScript, TQZVScriptLangKind AKind) const;
    // Re-checks the adaptor after an attached script changed its language.
    void ScriptLanguageChanged();
    int ScriptCount() const { return int(FScripts.size()); }
    TQZVScriptControl* Scripts(int AIndex) const { return FScripts.at(std::size_t(AIndex)); }
    // The engine adaptor; null without scripts (and for Active Scripting languages, which have
    // none yet).
    TRunnerDebugBase* RunnerDebug() const { return FRunnerDebug.get(); }
    // Tells the notifiers that AScript's debug module changed.
    void DoDebugNameChanged(TQZVScriptControl& AScript);

    // --- Modules ---
    TQZVDebugModules& Modules() { return *FModules; }
    TQZVDebugModules* GetModules() const { return FModules.get(); }
    void SetModules(TQZVDebugModules* AValue);

    // --- Breakpoints ---
    int BreakpointCount() const { return int(FBreakpoints.size()); }
    TQZVBreakpoint* Breakpoints(int AIndex) const { return FBreakpoints.at(std::size_t(AIndex)).get(); }
    // The breakpoint of that module and line, made if missing. AModule must not be null.
    TQZVBreakpoint* SetBreakpoint(TQZVDebugModule* AModule, int ALine);
    TQZVBreakpoint* FindBreakpoint(const TQZVDebugModule* AModule, int ALine) const;
    // Moves several breakpoints at once; raises "Duplicate breakpoint lines found." (and moves
    // none) when two would share a module and line.
    void MoveBreakpoints(std::span<TQZVBreakpoint* const> ABreakpoints,
                         std::span<const int> ANewLines);
    // Case-insensitive; an empty name does nothing.
    void EnableGroup(const QString& AGroup);
    void DisableGroup(const QString& AGroup);
    void ClearBreakpoints();
    void ClearBreakpoints(TQZVDebugModule* AModule);
    void ResetBreakpointsState();

    // --- Breaks ---
    TQZVBreakKind BreakKind() const { return FBreakKind.load(); }
    // Asks the engine to stop as soon as possible; nothing without an adaptor. Any thread.
    void CauseBreak();
    // Ends the break; raises "Script debugger is not in Break." outside one.
    void ResumeFromBreak(TQZVBreakResumeKind AKind);
    // 0 outside a break and outside stack logging, and while listeners hear of a resume.
    int StackFrameCount();
    TQZVStackFrame* StackFrames(int AIndex);
    bool IsSynchBreaks() const { return FIsSynchBreaks; }
    // Only outside a break.
    void SetIsSynchBreaks(bool AValue);
    // An evaluation in a break (watch, condition, expression action) running longer than this
    // is cut off and fails with "Evaluation cut off after N ms"; the script goes on. 0: no
    // limit. Milliseconds.
    int EvalTimeLimit() const { return FEvalTimeLimit; }
    void SetEvalTimeLimit(int AValue);
    // Whether an evaluation's error text says it was cut off.
    bool IsEvalCutOff(const QString& AValue) const;

    void AddNotifier(IQZVScriptDebuggerNotifier* ANotifier);
    void RemoveNotifier(IQZVScriptDebuggerNotifier* ANotifier);

    // Optional: the debugger becomes its member, and its debugger listeners are told after the
    // debugger's own. Cleared when the provider is destroyed.
    TQZVServiceProvider* ServiceProvider() const { return FServiceProvider; }
    void SetServiceProvider(TQZVServiceProvider* AValue);
    void Notification(TComponent* AComponent, TOperation AOperation) override;

    // Builds a message of AKind (S is used as it is for dmDebuggerOutput), lets OnFormatDebugMsg
    // change it and logs it.
    void LogDebugMsg(TQZVDebugMsgKind AKind, TQZVBreakpoint* ABreakpoint, TQZVStackFrame* AFrame,
                     const QString& S);

    // Events (host code, not script-visible).
    std::function<void(TQZVScriptDebugger& Sender, TQZVScriptControl& AScriptControl, int ALine)>
        OnBreak;
    std::function<void(TQZVScriptDebugger& Sender)> OnResume;
    std::function<void(TQZVScriptDebugger& Sender, TQZVBreakpoint& ABreakpoint)>
        OnInvalidBreakpoint;
    std::function<void(TQZVScriptDebugger& Sender, TQZVDebugMsgKind AMsgKind, TQZVBreakpoint* BP,
                       const QString& S, TQZVStackFrame* AFrame, QString& AMsg)>
        OnFormatDebugMsg;
    std::function<void(TQZVScriptDebugger& Sender, TQZVDebugMsgKind AKind, const QString& AMsg)>
        OnLogMessage;
    std::function<void(TQZVScriptDebugger& Sender)> OnBreakpointsChanged;

protected:
    virtual void DoBreak(TQZVScriptControl& AScriptControl, int ALine);
    virtual void DoResume();
    virtual void DoInvalidBreakpoint(TQZVBreakpoint& ABreakpoint);
    virtual void DoFormatDebugMsg(TQZVDebugMsgKind AMsgKind, TQZVBreakpoint* BP, const QString& S,
                                  TQZVStackFrame* AFrame, QString& AMsg);
    virtual void DoLogMessage(TQZVDebugMsgKind AKind, const QString& AMsg);
    virtual void DoBreakpointsChanged();

private:
    friend class TQZVBreakpoint;
    friend class TQZVBreakpointAction;
    friend class TQZVDebugModule;
    friend class TQZVDebugModules;
    friend class TQZVStackFrame;
    friend class TQZVVariable;
    friend class TRunnerBase;
    friend struct NativeBreak;

    enum class PushMode { Set, Delete, Move };
    void UpdateBreakpoint(TQZVBreakpoint& ABreakpoint, PushMode AMode, int AOldLine = -1);
    void DeleteBreakpoint(TQZVBreakpoint& ABreakpoint);
    void ModuleRemoved(TQZVDebugModule& AModule);
    void UpdateRunnerDebug();
    bool IsDestroying() const;
    void CheckInBreak() const;
    void FillStackFrames();
    void ClearStackFrames();
    // The engine side of a break: the break handling on whatever thread delivers it.
    // AScript: the script whose engine stopped; ABreakpoint: its breakpoint at ALine, or null.
    // Returns whether a break was delivered (it then lasts until ResumeFromBreak).
    bool HandleBreak(TQZVBreakKind AKind, TQZVScriptControl& AScript, TQZVBreakpoint* ABreakpoint,
                     int ALine);
    // Ends a break the engine can no longer hold (its machine is closing).
    void EndBreak();
    template <class F> void Notify(F&& ACall);

    QString FAbout;
    std::unique_ptr<TQZVDebugModules> FModules;
    std::vector<TQZVScriptControl*> FScripts;
    std::vector<std::unique_ptr<TQZVBreakpoint>> FBreakpoints;
    std::unique_ptr<TRunnerDebugBase> FRunnerDebug;
    // Read by any thread in asynchronous mode (a host polling for the break).
    std::atomic<TQZVBreakKind> FBreakKind{TQZVBreakKind::bkNone};
    bool FLoggingStack = false;
    // While listeners hear of a resume: the break is ending, no frame is readable.
    bool FResuming = false;
    bool FStackFramesFilled = false;
    std::vector<std::unique_ptr<TQZVStackFrame>> FStackFrames;
    bool FIsSynchBreaks = false;
    int FEvalTimeLimit = 1000;
    std::vector<IQZVScriptDebuggerNotifier*> FNotifiers;
    TQZVServiceProvider* FServiceProvider = nullptr;
    bool FDestroying = false;
};

} // namespace qzv
