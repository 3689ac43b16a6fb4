// The script debugger component: attached scripts and the engine adaptor, debug modules,
// breakpoints and their actions, break handling, the stack frames of a break, variables trees
// and the notification of listeners. The built-in machine's adaptor is in
// QZVSctScripter_DebuggerNative.cpp.
#include "QZVSctScripterDebug.h"
#include "QZVSctScripter_p.h"

#include <platform/rtl/TypeInfo.h>

#include <engine/QZVSctVM.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace qzv {

// --- Listeners ------------------------------------------------------------------------------

IQZVScriptDebuggerNotifier::~IQZVScriptDebuggerNotifier() = default;
// The defaults do nothing, so a listener overrides just the events it wants.
void IQZVScriptDebuggerNotifier::Breaked(TQZVScriptDebugger&) {}
void IQZVScriptDebuggerNotifier::Resumed(TQZVScriptDebugger&) {}
void IQZVScriptDebuggerNotifier::DebugNameChanged(TQZVScriptDebugger&, TQZVScriptControl&) {}
void IQZVScriptDebuggerNotifier::LogMessage(TQZVScriptDebugger&, const QString&, TQZVDebugMsgKind)
{
}
void IQZVScriptDebuggerNotifier::BreakpointsChanged(TQZVScriptDebugger&) {}

// --- Debug modules --------------------------------------------------------------------------

TQZVDebugModule::TQZVDebugModule(TCollection* ACollection) : TCollectionItem(ACollection) {}

TQZVDebugModule::~TQZVDebugModule()
{
    // Debugger() finds the owner through the collection's dynamic type, so this call reaches the
    // debugger only while the collection is still a complete TQZVDebugModules. The debugger then
    // takes this module off its scripts and deletes its breakpoints, which hold a plain pointer to
    // it.
    if (TQZVScriptDebugger* debugger = Debugger())
        debugger->ModuleRemoved(*this);
}

void TQZVDebugModule::SetName(const QString& AValue)
{
    if (FName == AValue)
        return;
    FName = AValue;
    Changed(false);
}

TQZVScriptDebugger* TQZVDebugModule::Debugger() const
{
    // Null when the module is in no collection or in one of another type; callers have to test the
    // result.
    auto* modules = dynamic_cast<TQZVDebugModules*>(Collection());
    return modules ? modules->Debugger() : nullptr;
}

QString TQZVDebugModule::DisplayName() const
{
    return FName.isEmpty() ? TCollectionItem::DisplayName() : FName;
}

TQZVDebugModules::TQZVDebugModules(TQZVScriptDebugger* ADebugger)
    : TCollection(ClassOf<TQZVDebugModule>(), ADebugger), FDebugger(ADebugger)
{
}

TQZVDebugModules::~TQZVDebugModules()
{
    // The modules go while this is still a TQZVDebugModules, so each tells the debugger.
    Clear();
}

// The cast here and in the accessors below relies on the item class given to the TCollection
// constructor: the collection creates its items as TQZVDebugModule.
TQZVDebugModule* TQZVDebugModules::Add()
{
    return static_cast<TQZVDebugModule*>(TCollection::Add());
}

TQZVDebugModule* TQZVDebugModules::Insert(int AIndex)
{
    return static_cast<TQZVDebugModule*>(TCollection::Insert(AIndex));
}

TQZVDebugModule* TQZVDebugModules::Items(int AIndex) const
{
    return static_cast<TQZVDebugModule*>(TCollection::Items(AIndex));
}

TQZVDebugModule* TQZVDebugModules::FindItemID(int AID) const
{
    return static_cast<TQZVDebugModule*>(TCollection::FindItemID(AID));
}

// Names are compared exactly, case included, and the first match wins when two modules share a
// name. Breakpoint groups, in contrast, are matched without regard to case.
TQZVDebugModule* TQZVDebugModules::FindByName(const QString& AName) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name() == AName)
            return Items(i);
    return nullptr;
}

// Lets a script control name a module before anyone has created it: the first use of a name adds
// the module and later uses share it, so controls with the same DebugName get the same
// breakpoints.
TQZVDebugModule* TQZVDebugModules::FindOrAdd(const QString& AName)
{
    if (TQZVDebugModule* found = FindByName(AName))
        return found;
    TQZVDebugModule* module = Add();
    module->SetName(AName);
    return module;
}

// Breakpoints are shown by module, so a change in the collection goes out to listeners as
// BreakpointsChanged. While the debugger is being destroyed DoBreakpointsChanged returns at once,
// which keeps the final Clear() silent.
void TQZVDebugModules::Update(TCollectionItem* AItem)
{
    TCollection::Update(AItem);
    if (FDebugger)
        FDebugger->DoBreakpointsChanged();
}

// --- Breakpoint actions ---------------------------------------------------------------------

template <class T> void TQZVBreakpoint::Change(T& AField, const T& AValue)
{
    // An equal value is dropped here, so writing a property back unchanged causes no notification.
    // Nothing is sent to the engine either: the fields set through this helper are read by the
    // debugger itself when the breakpoint is reached.
    if (AField == AValue)
        return;
    AField = AValue;
    Changed();
}

// The breakpoint announces a change of its action as its own.
void TQZVBreakpointAction::SetBreak(bool AValue) { FBP.Change(FBreak, AValue); }
void TQZVBreakpointAction::SetLogMessage(const QString& AValue) { FBP.Change(FLogMessage, AValue); }
void TQZVBreakpointAction::SetEvalExpression(const QString& AValue)
{
    FBP.Change(FEvalExpression, AValue);
}
void TQZVBreakpointAction::SetDisableGroup(const QString& AValue)
{
    FBP.Change(FDisableGroup, AValue);
}
void TQZVBreakpointAction::SetEnableGroup(const QString& AValue)
{
    FBP.Change(FEnableGroup, AValue);
}
void TQZVBreakpointAction::SetLogStackFrames(int AValue) { FBP.Change(FLogStackFrames, AValue); }

// Goes through the setters, so each field that differs is announced on its own: copying an action
// that differs in two fields gives two notifications, and copying an equal one gives none.
void TQZVBreakpointAction::Assign(const TQZVBreakpointAction& ASource)
{
    SetBreak(ASource.FBreak);
    SetLogMessage(ASource.FLogMessage);
    SetEvalExpression(ASource.FEvalExpression);
    SetDisableGroup(ASource.FDisableGroup);
    SetEnableGroup(ASource.FEnableGroup);
    SetLogStackFrames(ASource.FLogStackFrames);
}

// --- Breakpoints ----------------------------------------------------------------------------

TQZVBreakpoint::TQZVBreakpoint(TQZVScriptDebugger& ADebugger, TQZVDebugModule& AModule, int ALine)
    : FDebugger(&ADebugger), FModule(&AModule), FLine(ALine), FAction(*this)
{
}

TQZVBreakpoint::~TQZVBreakpoint() = default;

// Position in the debugger's list, found by address. It is -1 for a breakpoint already taken off
// the list, as listeners see it during the notification sent by DeleteBreakpoint.
int TQZVBreakpoint::Index() const
{
    if (!FDebugger)
        return -1;
    const auto& list = FDebugger->FBreakpoints;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this)
            return int(i);
    return -1;
}

void TQZVBreakpoint::SetLine(int AValue)
{
    // A single move is a block move of one, so it gets the same duplicate check: if the module
    // already has another breakpoint on that line, the call raises and the line stays as it was.
    TQZVBreakpoint* self = this;
    FDebugger->MoveBreakpoints(std::span<TQZVBreakpoint* const>(&self, 1),
                               std::span<const int>(&AValue, 1));
}

void TQZVBreakpoint::SetEnabled(bool AValue)
{
    if (FEnabled == AValue)
        return;
    FEnabled = AValue;
    // The engine has to know about this flag, unlike a condition or a pass count, so the new state
    // is pushed to the running scripts before listeners are told.
    FDebugger->UpdateBreakpoint(*this, TQZVScriptDebugger::PushMode::Set);
    Changed();
}

void TQZVBreakpoint::SetCondition(const QString& AValue) { Change(FCondition, AValue); }
void TQZVBreakpoint::SetPassCount(int AValue) { Change(FPassCount, AValue); }
void TQZVBreakpoint::SetGroup(const QString& AValue) { Change(FGroup, AValue); }
void TQZVBreakpoint::SetCurrentPassCount(int AValue) { Change(FCurrentPassCount, AValue); }

// FValid means something only while a script runs, because it records the engine's answer. With
// every attached script inactive the state is bsNonactive, whatever FValid still holds from the
// last run. One active script is enough, even if it uses another module.
TQZVBreakpointState TQZVBreakpoint::State() const
{
    const auto& scripts = FDebugger->FScripts;
    const bool running = std::any_of(scripts.begin(), scripts.end(), [](TQZVScriptControl* AScript) {
        return AScript->State() != ssInactive;
    });
    if (!running)
        return bsNonactive;
    return FValid ? bsValid : bsInvalid;
}

void TQZVBreakpoint::Delete()
{
    FDebugger->DeleteBreakpoint(*this);
}

// Counts the times the breakpoint was reached with its condition met, including passes that do not
// stop because of the pass count. ResetBreakpointsState sets it back to zero.
void TQZVBreakpoint::Hit()
{
    ++FHitCount;
    Changed();
}

void TQZVBreakpoint::Changed()
{
    FDebugger->DoBreakpointsChanged();
}

// --- Stack frames ---------------------------------------------------------------------------

TQZVStackFrame::TQZVStackFrame(TQZVScriptDebugger& ADebugger, void* ARunnerFrame,
                               bool AOwnRunnerFrame, TQZVScriptControl* AScriptControl, int ALine)
    : FDebugger(ADebugger), FRunnerFrame(ARunnerFrame), FOwnRunnerFrame(AOwnRunnerFrame),
      FScriptControl(AScriptControl), FLine(ALine)
{
}

TQZVStackFrame::~TQZVStackFrame()
{
    // Some adaptors hand over ownership of their frame object, others keep it. An owned one must
    // go back through the adaptor that made it, so frames have to be cleared before the adaptor is
    // released; without an adaptor nothing is freed here.
    if (FOwnRunnerFrame && FDebugger.FRunnerDebug)
        FDebugger.FRunnerDebug->FreeRunnerFrame(FRunnerFrame);
}

int TQZVStackFrame::Index() const
{
    const auto& list = FDebugger.FStackFrames;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this)
            return int(i);
    return -1;
}

TQZVDebugModule* TQZVStackFrame::Module() const
{
    // The module is looked up at each call and not stored, so it follows a later change of the
    // control's DebugModule. It is null for a frame that belongs to no script control.
    return FScriptControl ? FScriptControl->DebugModule() : nullptr;
}

QString TQZVStackFrame::LongDescription() const
{
    // The adaptor's frame pointer can be used only while the script stands still. The check raises
    // NotInBreak at other times, but lets the call through while HandleBreak logs the stack.
    FDebugger.CheckInBreak();
    return FDebugger.FRunnerDebug->GetLongDescription(FRunnerFrame);
}

QString TQZVStackFrame::ShortDescription() const
{
    FDebugger.CheckInBreak();
    return FDebugger.FRunnerDebug->GetShortDescription(FRunnerFrame);
}

// The answer arrives as the root of AResult. A tree that still has a root refuses a second one
// with VariablesHasRoot, so clear AResult before using it again.
void TQZVStackFrame::Eval(const QString& AExpression, TQZVVariables& AResult)
{
    FDebugger.CheckInBreak();
    // The tree needs the debugger before the root arrives: the root's children are fetched later,
    // on demand, through this debugger's adaptor.
    AResult.SetDebugger(&FDebugger);
    FDebugger.FRunnerDebug->Eval(FRunnerFrame, AExpression, AResult.RootReceiver());
}

void TQZVStackFrame::EvalNoCalls(const QString& AExpression, TQZVVariables& AResult)
{
    FDebugger.CheckInBreak();
    AResult.SetDebugger(&FDebugger);
    FDebugger.FRunnerDebug->EvalNoCalls(FRunnerFrame, AExpression, AResult.RootReceiver());
}

QString TQZVStackFrame::Eval(const QString& AExpression)
{
    FDebugger.CheckInBreak();
    return FDebugger.FRunnerDebug->Eval(FRunnerFrame, AExpression);
}

void TQZVStackFrame::GetVariables(TQZVVariables& AResult)
{
    FDebugger.CheckInBreak();
    AResult.SetDebugger(&FDebugger);
    FDebugger.FRunnerDebug->GetVars(FRunnerFrame, AResult.RootReceiver());
}

// --- Variables ------------------------------------------------------------------------------

namespace {

// One counter serves all trees, so ids differ between trees as well as within one, and a variable
// evaluated anew gets a new id. Relaxed order is enough because nothing but the uniqueness of the
// number matters.
std::atomic<int> nextVariableId{1};

} // namespace

TQZVVariable::TQZVVariable(TQZVVariables& AOwner, TQZVVariable* AParent, TRunnerVar ARunnerVar,
                           const QString& AName, const QString& AType, const QString& AValue,
                           TQZVVariableFlags AFlags, bool AExpandable)
    : FId(nextVariableId.fetch_add(1, std::memory_order_relaxed)), FOwner(AOwner),
      FParent(AParent), FRunnerVar(std::move(ARunnerVar)), FValue(AValue), FType_(AType),
      FName(AName), FFlags(AFlags), FExpandable(AExpandable)
{
}

TQZVVariable::~TQZVVariable() = default;

// Loads children in steps. AUpTo is the number of children wanted in total, and a negative value
// means all of them. Children already loaded stay in place and keep their ids; the adaptor is
// asked just for those after them.
void TQZVVariable::FillItems(int AUpTo)
{
    // Nothing to do when the list is complete or long enough already: with 100 children loaded, a
    // request up to 50 or 100 returns here and one up to 200 goes on.
    if (FItemsFilled || (AUpTo >= 0 && int(FItems.size()) >= AUpTo))
        return;
    TQZVScriptDebugger* debugger = FOwner.Debugger();
    if (!FRunnerVar || !debugger || !debugger->RunnerDebug()) {
        // With no engine variable or no adaptor there is nobody to ask, so the list counts as
        // complete as it stands and later calls do not try again.
        FItemsFilled = true;
        return;
    }
    const int first = int(FItems.size());
    // Number of children still missing. With 100 loaded and AUpTo 250, first is 100 and max is
    // 150; for "all" the largest int stands for no limit.
    const int max = AUpTo < 0 ? std::numeric_limits<int>::max() : AUpTo - first;
    int reported = 0;
    try {
        debugger->RunnerDebug()->GetVarChildrenRange(
            FRunnerVar, first, max,
            [this, &reported](const TRunnerVar& ARunnerVar, const QString& AName,
                              const QString& AType, const QString& AValue,
                              TQZVVariableFlags AFlags, bool AExpandable) {
                ++reported;
                FItems.push_back(std::unique_ptr<TQZVVariable>(new TQZVVariable(
                    FOwner, this, ARunnerVar, AName, AType, AValue, AFlags, AExpandable)));
            });
    } catch (...) {
        // After a failure the list is left empty and marked complete. Otherwise each repaint of a
        // view would ask the engine again and fail again; a half-filled list would also look like
        // the whole one.
        FItemsFilled = true;
        FItems.clear();
        throw;
    }
    // Fewer children than asked for means the end was reached: 150 asked and 40 reported completes
    // the list. If exactly 150 come, more may follow, so the list stays open and the next request
    // settles it.
    if (reported < max)
        FItemsFilled = true;
}

void TQZVVariable::Fetch(int AUpTo)
{
    // A negative count would mean "all" to FillItems, so it is raised to zero, which loads
    // nothing.
    FillItems(std::max(AUpTo, 0));
}

// Needs the full number, so it loads all children that are still missing; for a large array this
// can be costly. Fetch is the way to load just a part.
int TQZVVariable::Count()
{
    FillItems();
    return int(FItems.size());
}

TQZVVariable* TQZVVariable::Items(int AIndex)
{
    FillItems();
    // at() throws std::out_of_range for a bad index; a negative one becomes a huge unsigned value
    // and is caught the same way.
    return FItems.at(std::size_t(AIndex)).get();
}

int TQZVVariable::IndexOfId(int AId)
{
    FillItems();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FId == AId)
            return int(i);
    return -1;
}

TQZVVariables::TQZVVariables() = default;
TQZVVariables::~TQZVVariables() = default;

void TQZVVariables::BeginUpdate()
{
    ++FUpdateCount;
}

void TQZVVariables::EndUpdate()
{
    Q_ASSERT(FUpdateCount > 0);
    // Calls nest, and the last EndUpdate sends one OnChange for everything since the first
    // BeginUpdate, or none if nothing changed. Clearing a tree and evaluating into it inside such
    // a pair therefore reaches the view as one change.
    if (--FUpdateCount == 0 && FChanged)
        Changed();
}

void TQZVVariables::Changed()
{
    FChanged = true;
    if (FUpdateCount > 0)
        return;
    // The flag is lowered before the event, so a change made by the handler itself raises it anew
    // and is not lost.
    FChanged = false;
    if (OnChange)
        OnChange(*this);
}

void TQZVVariables::Clear()
{
    FRoot.reset();
    Changed();
}

void TQZVVariables::AddRoot(const TRunnerVar& ARunnerVar, const QString& AName,
                            const QString& AType, const QString& AValue, TQZVVariableFlags AFlags,
                            bool AExpandable)
{
    // A tree has one root because an evaluation has one result. The new root is refused and not
    // swapped in, since that would destroy variables a caller may still hold pointers to.
    if (FRoot)
        raiseScriptControl(ScripterMessage::VariablesHasRoot);
    FRoot.reset(new TQZVVariable(*this, nullptr, ARunnerVar, AName, AType, AValue, AFlags,
                                 AExpandable));
    Changed();
}

TVarProc TQZVVariables::RootReceiver()
{
    // The returned function keeps a plain pointer to this tree, so the tree must live until the
    // adaptor has made its last call to it.
    return [this](const TRunnerVar& ARunnerVar, const QString& AName, const QString& AType,
                  const QString& AValue, TQZVVariableFlags AFlags, bool AExpandable) {
        AddRoot(ARunnerVar, AName, AType, AValue, AFlags, AExpandable);
    };
}

// --- Engine adaptors ------------------------------------------------------------------------

TRunnerDebugBase::~TRunnerDebugBase() = default;

// Does nothing by default, for adaptors whose frames are not owned by the debugger's stack frames.
// An adaptor that reports frames as owned has to override it.
void TRunnerDebugBase::FreeRunnerFrame(void*) {}

// The default for adaptors that cannot evaluate without running script code. It answers with a
// variable of type Error, the same form in which HandleBreak recognises a failed condition, so a
// caller needs no separate path for it.
void TRunnerDebugBase::EvalNoCalls(void*, const QString& AExpr, const TVarProc& AProc)
{
    AProc(nullptr, AExpr, u"Error"_s, u"No data tips for this script language."_s, TQZVVariableFlag::vfPublic, false);
}

// Fallback for adaptors that can list children only as a whole: all are produced and those outside
// the range are dropped. It saves the caller memory but not the engine's work, so an adaptor with
// large arrays gains by overriding it.
void TRunnerDebugBase::GetVarChildrenRange(const TRunnerVar& ARunnerVar, int AFirst, int AMax,
                                           const TVarProc& AProc)
{
    int position = 0;
    GetVarChildren(ARunnerVar, [&](const TRunnerVar& ARunner, const QString& AName,
                                   const QString& AType, const QString& AValue,
                                   TQZVVariableFlags AFlags, bool AExpandable) {
        // With AFirst 100 and AMax 50, positions 100 to 149 pass. The subtraction is used because
        // AFirst + AMax would overflow when AMax is the largest int, which FillItems passes for
        // "all".
        if (position >= AFirst && position - AFirst < AMax)
            AProc(ARunner, AName, AType, AValue, AFlags, AExpandable);
        ++position;
    });
}

// By default the calling thread does the work at once. An adaptor whose machine must be touched
// from its own thread overrides this; UpdateBreakpoint relies on the work being finished on
// return, as it reads the result straight away.
void TRunnerDebugBase::RunOnScriptThread(const std::function<void()>& AProc)
{
    AProc();
}

// --- The debugger: scripts and the adaptor --------------------------------------------------

TQZVScriptDebugger::TQZVScriptDebugger(TComponent* AOwner)
    : TComponent(AOwner), FModules(std::make_unique<TQZVDebugModules>(this))
{
}

TQZVScriptDebugger::~TQZVScriptDebugger()
{
    SetServiceProvider(nullptr);
    // From here on the notification methods return at once, so listeners hear nothing of the
    // dismantling below, and ModuleRemoved leaves scripts and breakpoints alone when the modules
    // go.
    FDestroying = true;
    ClearBreakpoints();
    // Frames give their engine part back through the adaptor, so they go while it still exists.
    ClearStackFrames();
    // Deactivate and detach: a script's machine must not outlive the adaptor it was opened with.
    const std::vector<TQZVScriptControl*> scripts = FScripts;
    // The loop runs over a copy because SetDebugger(nullptr) calls DetachScript, which erases from
    // FScripts. Close has to come first: SetDebugger accepts only an inactive control and would
    // raise otherwise.
    for (TQZVScriptControl* script : scripts) {
        script->Close(false, false);
        script->SetDebugger(nullptr);
    }
    FScripts.clear();
    FNotifiers.clear();
    FModules.reset();
    FRunnerDebug.reset();
}

bool TQZVScriptDebugger::IsDestroying() const
{
    return FDestroying || ComponentState().testFlag(TComponentStateFlag::csDestroying);
}

void TQZVScriptDebugger::AttachScript(TQZVScriptControl& AScript)
{
    // Attaching twice leaves one entry, so a script cannot get each breakpoint set twice.
    if (std::find(FScripts.begin(), FScripts.end(), &AScript) == FScripts.end())
        FScripts.push_back(&AScript);
    UpdateRunnerDebug();
}

void TQZVScriptDebugger::DetachScript(TQZVScriptControl& AScript)
{
    const auto found = std::find(FScripts.begin(), FScripts.end(), &AScript);
    if (found == FScripts.end())
        return;
    // The script leaves the list before its module is cleared, so what that triggers already sees
    // a debugger without it. The module is dropped because it belongs to this debugger's
    // collection and would mean nothing to the next one.
    FScripts.erase(found);
    if (TQZVDebugModule* module = AScript.DebugModule(); module && module->Debugger() == this)
        AScript.SetDebugModule(nullptr);
    UpdateRunnerDebug();
}

// One adaptor serves all attached scripts, so they must share a language kind. AScript itself is
// skipped: it may be attached already and about to change language, and its old kind must not
// stand in its way. A lone script can therefore change to another kind.
void TQZVScriptDebugger::CheckScriptKind(const TQZVScriptControl* AScript,
                                         TQZVScriptLangKind AKind) const
{
    for (const TQZVScriptControl* script : FScripts)
        if (script != AScript && ScriptLanguageKind(script->Language()) != AKind)
            raiseScriptControl(ScripterMessage::MixedLanguageKinds);
}

void TQZVScriptDebugger::ScriptLanguageChanged()
{
    UpdateRunnerDebug();
}

// Keeps the adaptor in step with the scripts: none without scripts, otherwise one of their kind.
// It runs after each attach, detach and language change, and keeps an adaptor that still fits.
void TQZVScriptDebugger::UpdateRunnerDebug()
{
    if (FScripts.empty()) {
        FRunnerDebug.reset();
        return;
    }
    // The first script speaks for all, since CheckScriptKind has refused a mixture before a script
    // is attached or changes its language.
    const TQZVScriptLangKind kind = ScriptLanguageKind(FScripts.front()->Language());
    if (FRunnerDebug && FRunnerDebug->GetLangKind() != kind)
        FRunnerDebug.reset();
    // Active Scripting engines have no adaptor yet: their scripts run undebugged.
    if (!FRunnerDebug && kind == slkNative) {
        auto native = std::make_unique<TNativeRunnerDebug>(*this);
        // A new machine debugger knows nothing of a limit set earlier, when there was no adaptor,
        // so it is handed over here.
        native->PasDebugger()->SetEvalTimeLimit(FEvalTimeLimit);
        FRunnerDebug = std::move(native);
    }
}

bool TQZVScriptDebugger::IsEvalCutOff(const QString& AValue) const
{
    // A cut-off evaluation is recognised by its text, built for the limit now in force. A value
    // cut off under an earlier limit no longer matches once the limit has changed, and with limit
    // 0 nothing counts as cut off.
    return FEvalTimeLimit > 0 && AValue == TQZVVMDebugger::EvalCutOffMessage(FEvalTimeLimit);
}

void TQZVScriptDebugger::SetEvalTimeLimit(int AValue)
{
    // Zero stands for no limit, and negative values are turned into it. The value is kept even
    // without an adaptor, because UpdateRunnerDebug passes it on to the next one.
    FEvalTimeLimit = std::max(AValue, 0);
    if (FRunnerDebug && FRunnerDebug->GetLangKind() == slkNative)
        static_cast<TNativeRunnerDebug&>(*FRunnerDebug).PasDebugger()->SetEvalTimeLimit(
            FEvalTimeLimit);
}

void TQZVScriptDebugger::DoDebugNameChanged(TQZVScriptControl& AScript)
{
    Notify([&](IQZVScriptDebuggerNotifier& ANotifier) {
        ANotifier.DebugNameChanged(*this, AScript);
    });
}

void TQZVScriptDebugger::SetModules(TQZVDebugModules* AValue)
{
    // Copies the contents into the debugger's own collection, which stays the same object; AValue
    // remains the caller's. Assigning the collection to itself is skipped.
    if (AValue && AValue != FModules.get())
        FModules->Assign(AValue);
}

// Called from the module's destructor. Scripts and breakpoints refer to the module by plain
// pointers, so both have to let go before it disappears.
void TQZVScriptDebugger::ModuleRemoved(TQZVDebugModule& AModule)
{
    if (FDestroying)
        return;
    const std::vector<TQZVScriptControl*> scripts = FScripts;
    for (TQZVScriptControl* script : scripts)
        if (script->DebugModule() == &AModule)
            script->SetDebugModule(nullptr);
    ClearBreakpoints(&AModule);
}

// --- Notification ---------------------------------------------------------------------------

template <class F> void TQZVScriptDebugger::Notify(F&& ACall)
{
    // The single way out to listeners: first those added directly, then those registered with the
    // service provider. A listener found in both lists is told twice.
    if (IsDestroying())
        return;
    // A listener may remove itself (or another) while being told.
    const std::vector<IQZVScriptDebuggerNotifier*> notifiers = FNotifiers;
    for (IQZVScriptDebuggerNotifier* notifier : notifiers)
        if (std::find(FNotifiers.begin(), FNotifiers.end(), notifier) != FNotifiers.end())
            ACall(*notifier);
    if (!FServiceProvider)
        return;
    const QList<IQZVScriptDebuggerNotifier*> registered =
        FServiceProvider->Notifiers().GetList<IQZVScriptDebuggerNotifier>();
    for (IQZVScriptDebuggerNotifier* notifier : registered)
        if (FServiceProvider && FServiceProvider->Notifiers().Has(notifier))
            ACall(*notifier);
}

void TQZVScriptDebugger::SetServiceProvider(TQZVServiceProvider* AValue)
{
    TQZVServiceProvider::Rebind(*this, FServiceProvider, AValue);
}

void TQZVScriptDebugger::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    // The provider may be destroyed before the debugger; without this the next Notify would read a
    // dangling pointer.
    if (AOperation == opRemove && AComponent == FServiceProvider)
        FServiceProvider = nullptr;
}

void TQZVScriptDebugger::AddNotifier(IQZVScriptDebuggerNotifier* ANotifier)
{
    // Null and repeated additions are ignored, so one RemoveNotifier undoes any number of
    // AddNotifier calls.
    if (ANotifier && std::find(FNotifiers.begin(), FNotifiers.end(), ANotifier) == FNotifiers.end())
        FNotifiers.push_back(ANotifier);
}

void TQZVScriptDebugger::RemoveNotifier(IQZVScriptDebuggerNotifier* ANotifier)
{
    FNotifiers.erase(std::remove(FNotifiers.begin(), FNotifiers.end(), ANotifier),
                     FNotifiers.end());
}

void TQZVScriptDebugger::DoBreak(TQZVScriptControl& AScriptControl, int ALine)
{
    if (IsDestroying())
        return;
    Notify([&](IQZVScriptDebuggerNotifier& ANotifier) { ANotifier.Breaked(*this); });
    if (OnBreak)
        OnBreak(*this, AScriptControl, ALine);
}

void TQZVScriptDebugger::DoResume()
{
    if (IsDestroying())
        return;
    Notify([&](IQZVScriptDebuggerNotifier& ANotifier) { ANotifier.Resumed(*this); });
    if (OnResume)
        OnResume(*this);
}

void TQZVScriptDebugger::DoInvalidBreakpoint(TQZVBreakpoint& ABreakpoint)
{
    if (!IsDestroying() && OnInvalidBreakpoint)
        OnInvalidBreakpoint(*this, ABreakpoint);
}

// AMsg comes in with the standard text and the handler may replace it; S is the raw message
// without the prefix, for handlers that compose their own.
void TQZVScriptDebugger::DoFormatDebugMsg(TQZVDebugMsgKind AMsgKind, TQZVBreakpoint* BP,
                                          const QString& S, TQZVStackFrame* AFrame, QString& AMsg)
{
    if (!IsDestroying() && OnFormatDebugMsg)
        OnFormatDebugMsg(*this, AMsgKind, BP, S, AFrame, AMsg);
}

void TQZVScriptDebugger::DoLogMessage(TQZVDebugMsgKind AKind, const QString& AMsg)
{
    if (IsDestroying())
        return;
    Notify([&](IQZVScriptDebuggerNotifier& ANotifier) { ANotifier.LogMessage(*this, AMsg, AKind); });
    if (OnLogMessage)
        OnLogMessage(*this, AKind, AMsg);
}

void TQZVScriptDebugger::DoBreakpointsChanged()
{
    if (IsDestroying())
        return;
    Notify([&](IQZVScriptDebuggerNotifier& ANotifier) { ANotifier.BreakpointsChanged(*this); });
    if (OnBreakpointsChanged)
        OnBreakpointsChanged(*this);
}

// Builds the standard text for the kind, lets OnFormatDebugMsg change it, then sends the result to
// the listeners. Breakpoint kinds need ABreakpoint and dmLogStackFrame needs AFrame; only
// dmDebuggerOutput and dmLogMessage do without both.
void TQZVScriptDebugger::LogDebugMsg(TQZVDebugMsgKind AKind, TQZVBreakpoint* ABreakpoint,
                                     TQZVStackFrame* AFrame, const QString& S)
{
    const auto moduleName = [&] {
        return ABreakpoint && ABreakpoint->Module() ? ABreakpoint->Module()->Name() : QString();
    };
    QString text;
    switch (AKind) {
    case dmDebuggerOutput:
        text = S;
        break;
    case dmBreakpointReached:
        Q_ASSERT(ABreakpoint);
        // People read the log: lines count from 1 there, as in the editor and in error texts.
        if (ABreakpoint->PassCount() == 0)
            text = u"Breakpoint at %1, line: %2"_s.arg(moduleName()).arg(ABreakpoint->Line() + 1);
        else
            text = u"Breakpoint at %1, line: %2. Pass %3 of %4"_s.arg(moduleName())
                       .arg(ABreakpoint->Line() + 1)
                       .arg(ABreakpoint->CurrentPassCount())
                       .arg(ABreakpoint->PassCount());
        break;
    case dmLogMessage:
        text = u"Breakpoint message: "_s + S;
        break;
    case dmEvalExpr:
        Q_ASSERT(ABreakpoint);
        text = u"Breakpoint expression "_s + ABreakpoint->Action().EvalExpression() + u": "_s + S;
        break;
    case dmLogStackHeader: {
        Q_ASSERT(ABreakpoint);
        const int count = ABreakpoint->Action().LogStackFrames();
        text = count == kLogAllStackFrames
                   ? u"Breakpoint Call Stack: log all stack frames"_s
                   : u"Breakpoint Call Stack: log %1 stack frame(s)"_s.arg(count);
        break;
    }
    case dmLogStackFrame:
        Q_ASSERT(AFrame);
        // LongDescription raises unless there is a break or the stack is being logged, so this
        // kind can be sent only in those states.
        text = u"    "_s + (AFrame->ScriptControl() ? AFrame->ScriptControl()->DebugName() : QString())
               + u": "_s + AFrame->LongDescription();
        break;
    }
    DoFormatDebugMsg(AKind, ABreakpoint, S, AFrame, text);
    DoLogMessage(AKind, text);
}

// --- Breakpoints ----------------------------------------------------------------------------

TQZVBreakpoint* TQZVScriptDebugger::SetBreakpoint(TQZVDebugModule* AModule, int ALine)
{
    Q_ASSERT(AModule);
    // A module has at most one breakpoint per line, so a second request returns the existing one
    // unchanged, even if it is disabled, and announces nothing.
    if (TQZVBreakpoint* found = FindBreakpoint(AModule, ALine))
        return found;
    FBreakpoints.push_back(std::unique_ptr<TQZVBreakpoint>(new TQZVBreakpoint(*this, *AModule, ALine)));
    TQZVBreakpoint& breakpoint = *FBreakpoints.back();
    UpdateBreakpoint(breakpoint, PushMode::Set);
    DoBreakpointsChanged();
    return &breakpoint;
}

TQZVBreakpoint* TQZVScriptDebugger::FindBreakpoint(const TQZVDebugModule* AModule, int ALine) const
{
    for (const auto& breakpoint : FBreakpoints)
        if (breakpoint->FModule == AModule && breakpoint->FLine == ALine)
            return breakpoint.get();
    return nullptr;
}

void TQZVScriptDebugger::UpdateBreakpoint(TQZVBreakpoint& ABreakpoint, PushMode AMode, int AOldLine)
{
    // The scripts to update are collected first, because OnInvalidBreakpoint below may run host
    // code that attaches or detaches scripts while the loop is under way.
    std::vector<TQZVScriptControl*> scripts;
    for (TQZVScriptControl* script : FScripts)
        if (script->DebugModule() == ABreakpoint.FModule)
            scripts.push_back(script);
    // Valid until a machine objects. With no running script there is nobody to object; with two
    // scripts on one module a single refusal makes the breakpoint invalid for both.
    ABreakpoint.FValid = true;
    for (TQZVScriptControl* script : scripts) {
        TRunnerBase* runner = script->Runner();
        if (!runner)
            continue;
        bool valid = false;
        // A machine stopped in its main code holds its lock: a change from the break-delivery
        // thread (a group action) or the host would wait for it for ever.
        const auto adjust = [&] {
            // For a move the old line is cleared before the new one is set. The answer to the
            // first call is overwritten by the second, so validity reflects the new line.
            if (AMode == PushMode::Move)
                runner->AdjustBreakpoint(AOldLine, true, true, valid);
            runner->AdjustBreakpoint(ABreakpoint.FLine, ABreakpoint.FEnabled,
                                     AMode == PushMode::Delete, valid);
        };
        if (FRunnerDebug)
            FRunnerDebug->RunOnScriptThread(adjust);
        else
            adjust();
        if (!valid) {
            ABreakpoint.FValid = false;
            // A refusal while deleting is not reported: the breakpoint is about to go, and its
            // validity no longer interests anyone.
            if (AMode != PushMode::Delete)
                DoInvalidBreakpoint(ABreakpoint);
        }
    }
}

void TQZVScriptDebugger::DeleteBreakpoint(TQZVBreakpoint& ABreakpoint)
{
    try {
        UpdateBreakpoint(ABreakpoint, PushMode::Delete);
    } catch (const Exception& e) {
        // The breakpoint goes anyway; the engine's refusal is worth a line in the log.
        LogDebugMsg(dmDebuggerOutput, nullptr, nullptr, e.Message());
    }
    const auto found = std::find_if(FBreakpoints.begin(), FBreakpoints.end(),
                                    [&](const auto& AItem) { return AItem.get() == &ABreakpoint; });
    Q_ASSERT(found != FBreakpoints.end());
    // Taken out of the list but kept alive to the end of the method, so that ABreakpoint stays
    // usable while listeners are told. They already find a list without it.
    std::unique_ptr<TQZVBreakpoint> doomed = std::move(*found);
    FBreakpoints.erase(found);
    DoBreakpointsChanged();
}

void TQZVScriptDebugger::MoveBreakpoints(std::span<TQZVBreakpoint* const> ABreakpoints,
                                         std::span<const int> ANewLines)
{
    Q_ASSERT(ABreakpoints.size() == ANewLines.size());
    std::vector<int> oldLines;
    for (std::size_t i = 0; i < ABreakpoints.size(); ++i) {
        Q_ASSERT(ABreakpoints[i]->FDebugger == this);
        oldLines.push_back(ABreakpoints[i]->FLine);
        ABreakpoints[i]->FLine = ANewLines[i];
    }
    for (TQZVBreakpoint* moved : ABreakpoints) {
        for (const auto& other : FBreakpoints) {
            if (other.get() != moved && other->FModule == moved->FModule
                && other->FLine == moved->FLine) {
                // All or nothing: every line is put back before raising, and since no engine has
                // been told yet, there is nothing else to undo.
                for (std::size_t i = 0; i < ABreakpoints.size(); ++i)
                    ABreakpoints[i]->FLine = oldLines[i];
                raiseScriptControl(ScripterMessage::DuplicateBreakpointLines);
            }
        }
    }
    for (std::size_t i = 0; i < ABreakpoints.size(); ++i)
        if (ABreakpoints[i]->FLine != oldLines[i])
            UpdateBreakpoint(*ABreakpoints[i], PushMode::Move, oldLines[i]);
    DoBreakpointsChanged();
}

void TQZVScriptDebugger::EnableGroup(const QString& AGroup)
{
    // An empty name means "no group"; without this test it would match every breakpoint that has
    // none.
    if (AGroup.isEmpty())
        return;
    // Walks by index and reads the size anew each time, because SetEnabled notifies listeners and
    // they may add or delete breakpoints, which would invalidate an iterator.
    for (std::size_t i = 0; i < FBreakpoints.size(); ++i)
        if (FBreakpoints[i]->FGroup.compare(AGroup, Qt::CaseInsensitive) == 0)
            FBreakpoints[i]->SetEnabled(true);
}

void TQZVScriptDebugger::DisableGroup(const QString& AGroup)
{
    if (AGroup.isEmpty())
        return;
    for (std::size_t i = 0; i < FBreakpoints.size(); ++i)
        if (FBreakpoints[i]->FGroup.compare(AGroup, Qt::CaseInsensitive) == 0)
            FBreakpoints[i]->SetEnabled(false);
}

void TQZVScriptDebugger::ClearBreakpoints()
{
    // Ends even when an engine refuses with an Exception, as DeleteBreakpoint logs that and still
    // removes the entry.
    while (!FBreakpoints.empty())
        DeleteBreakpoint(*FBreakpoints.back());
}

void TQZVScriptDebugger::ClearBreakpoints(TQZVDebugModule* AModule)
{
    // Goes backwards so that a deletion does not shift entries yet to be visited. The index is
    // tested again because a listener told of one deletion may delete more.
    for (std::size_t i = FBreakpoints.size(); i-- > 0;)
        if (i < FBreakpoints.size() && FBreakpoints[i]->FModule == AModule)
            DeleteBreakpoint(*FBreakpoints[i]);
}

void TQZVScriptDebugger::ResetBreakpointsState()
{
    for (std::size_t i = 0; i < FBreakpoints.size(); ++i) {
        TQZVBreakpoint& bp = *FBreakpoints[i];
        bp.SetCurrentPassCount(0);
        // The hit count is zeroed directly and announced just when it was not zero already;
        // SetCurrentPassCount has its own test for a change.
        if (std::exchange(bp.FHitCount, 0) != 0)
            bp.Changed();
    }
}

// Hands a script's machine the breakpoints of its module, disabled ones included, and notes which
// lines it accepts. A control without a module gets none, since breakpoints belong to modules.
void TRunnerBase::SetBreakpoints(TQZVScriptControl& ACtrl, TQZVScriptDebugger& ADebugger)
{
    TQZVDebugModule* module = ACtrl.DebugModule();
    for (std::size_t i = 0; i < ADebugger.FBreakpoints.size(); ++i) {
        TQZVBreakpoint& breakpoint = *ADebugger.FBreakpoints[i];
        if (!module || breakpoint.FModule != module)
            continue;
        bool valid = false;
        AdjustBreakpoint(breakpoint.FLine, breakpoint.FEnabled, false, valid);
        breakpoint.FValid = valid;
        if (!valid)
            ADebugger.DoInvalidBreakpoint(breakpoint);
    }
    // Their state changed from non-active; the views repaint each.
    for (std::size_t i = 0; i < ADebugger.FBreakpoints.size(); ++i)
        ADebugger.DoBreakpointsChanged();
}

// --- Breaks ---------------------------------------------------------------------------------

void TQZVScriptDebugger::CheckInBreak() const
{
    // Frames can be read during a break or while HandleBreak logs the stack. During a resume they
    // are refused although FBreakKind is still set, because the engine's frames are about to
    // vanish.
    if ((FBreakKind == TQZVBreakKind::bkNone && !FLoggingStack) || FResuming)
        raiseScriptControl(ScripterMessage::NotInBreak);
}

void TQZVScriptDebugger::CauseBreak()
{
    if (FRunnerDebug)
        FRunnerDebug->CauseBreak();
}

void TQZVScriptDebugger::ResumeFromBreak(TQZVBreakResumeKind AKind)
{
    // An actual break: logging the stack is no break to resume from.
    if (FBreakKind == TQZVBreakKind::bkNone)
        raiseScriptControl(ScripterMessage::NotInBreak);
    ClearStackFrames();
    // Listeners hear of the resume before the engine goes on: in asynchronous mode the script
    // may otherwise reach its next break (and announce it) first. They see no frames then: a
    // frame list filled now would outlive the engine's frames.
    {
        FResuming = true;
        // Lowers the flag even if a listener throws. The break then still stands and the engine
        // has not been told to go on, so the resume can be tried again.
        struct EndResuming {
            bool& Flag;
            ~EndResuming() { Flag = false; }
        } endResuming{FResuming};
        DoResume();
    }
    if (FIsSynchBreaks) {
        // The script thread's handler may be waiting for bkNone (resumed from another thread):
        // the resume kind must be in place when it sees it.
        if (FRunnerDebug)
            FRunnerDebug->ResumeFromBreak(AKind);
        FBreakKind = TQZVBreakKind::bkNone;
    } else {
        // The script thread goes on at once and may deliver its next break: this one ends first.
        FBreakKind = TQZVBreakKind::bkNone;
        if (FRunnerDebug)
            FRunnerDebug->ResumeFromBreak(AKind);
    }
}

// Ends a break the engine has left without ResumeFromBreak. If ResumeFromBreak has already ended
// it, FBreakKind is bkNone and this returns, so listeners do not hear of the same resume twice.
void TQZVScriptDebugger::EndBreak()
{
    if (FBreakKind == TQZVBreakKind::bkNone)
        return;
    FBreakKind = TQZVBreakKind::bkNone;
    ClearStackFrames();
    DoResume();
}

void TQZVScriptDebugger::SetIsSynchBreaks(bool AValue)
{
    // ResumeFromBreak picks its order of steps by this mode, so it must not change between a break
    // and its resume.
    Q_ASSERT(FBreakKind == TQZVBreakKind::bkNone);
    FIsSynchBreaks = AValue;
}

int TQZVScriptDebugger::StackFrameCount()
{
    // Outside a break the count is 0, where StackFrames raises, so a view may ask for it at any
    // time.
    if ((FBreakKind == TQZVBreakKind::bkNone && !FLoggingStack) || FResuming)
        return 0;
    FillStackFrames();
    return int(FStackFrames.size());
}

TQZVStackFrame* TQZVScriptDebugger::StackFrames(int AIndex)
{
    CheckInBreak();
    FillStackFrames();
    return FStackFrames.at(std::size_t(AIndex)).get();
}

void TQZVScriptDebugger::FillStackFrames()
{
    if (FStackFramesFilled)
        return;
    FStackFrames.clear();
    // Raised before the engine is asked, so the list is read once per stop. Without an adaptor the
    // empty list counts as filled as well, until ClearStackFrames.
    FStackFramesFilled = true;
    if (!FRunnerDebug)
        return;
    FRunnerDebug->GetStackFrames([this](void* ARunnerFrame, bool AOwnRunnerFrame,
                                        TQZVScriptControl* AScriptControl, int ALine) {
        FStackFrames.push_back(std::unique_ptr<TQZVStackFrame>(
            new TQZVStackFrame(*this, ARunnerFrame, AOwnRunnerFrame, AScriptControl, ALine)));
    });
}

void TQZVScriptDebugger::ClearStackFrames()
{
    FStackFrames.clear();
    FStackFramesFilled = false;
}

// Decides whether the script stops. For a breakpoint it goes through condition, pass count and
// actions in that order, and may return false at each stage to let the script run on. Other kinds
// of break skip all this. True means the break has been announced.
bool TQZVScriptDebugger::HandleBreak(TQZVBreakKind AKind, TQZVScriptControl& AScript,
                                     TQZVBreakpoint* ABreakpoint, int ALine)
{
    struct ClearFrames {
        TQZVScriptDebugger& D;
        bool Keep = false;
        ~ClearFrames()
        {
            // Frames read for a condition or a log belong to this moment of the script. If it runs
            // on they must go, or the next break would show the old stack; if it stops they are
            // still right and are kept.
            if (!Keep)
                D.ClearStackFrames();
        }
    } clearFrames{*this};

    if (AKind == TQZVBreakKind::bkBreakpoint && ABreakpoint) {
        TQZVBreakpoint& bp = *ABreakpoint;
        // The innermost frame answers condition and expression; no break exists yet, so the
        // frames are read as while logging the stack.
        const auto innermost = [this]() -> void* {
            FillStackFrames();
            return FStackFrames.empty() ? nullptr : FStackFrames.front()->RunnerFrame();
        };
        if (!bp.Condition().isEmpty()) {
            QString type;
            QString value;
            // The adaptor is asked directly because TQZVStackFrame::Eval would raise NotInBreak:
            // FBreakKind is set only at the end of this method.
            FRunnerDebug->Eval(innermost(), bp.Condition(),
                               [&](const TRunnerVar&, const QString&, const QString& AType,
                                   const QString& AValue, TQZVVariableFlags, bool) {
                                   type = AType;
                                   value = AValue;
                               });
            if (type == u"Error"_s) {
                // The breakpoint then stops as if it had no condition; the log says why.
                LogDebugMsg(dmDebuggerOutput, &bp, nullptr,
                            u"Breakpoint at %1, line: %2: condition %3 cannot be evaluated: %4"_s
                                .arg(bp.Module() ? bp.Module()->Name() : QString())
                                .arg(bp.Line() + 1)
                                .arg(bp.Condition(), value));
            } else if (type != u"Boolean"_s) {
                // Only True stops; a value of another type never does, which is no use to
                // anyone who wrote it, so the log says so instead of staying silent.
                LogDebugMsg(dmDebuggerOutput, &bp, nullptr,
                            u"Breakpoint at %1, line: %2: condition %3 is not Boolean (%4 %5): "
                            "the breakpoint does not stop"_s
                                .arg(bp.Module() ? bp.Module()->Name() : QString())
                                .arg(bp.Line() + 1)
                                .arg(bp.Condition(), type, value));
                return false;
            } else if (value != u"True"_s) {
                return false;
            }
        }
        bp.Hit();
        // The current count runs from 1 to PassCount and starts again. With PassCount 3 the hits
        // give 1, 2, 3, 1 and so on, and the third, sixth and ninth get past the test below. With
        // PassCount 0 it is not advanced.
        if (bp.PassCount() > 0)
            bp.SetCurrentPassCount(bp.CurrentPassCount() >= bp.PassCount()
                                       ? 1
                                       : bp.CurrentPassCount() + 1);
        LogDebugMsg(dmBreakpointReached, &bp, nullptr, {});
        if (bp.CurrentPassCount() < bp.PassCount())
            return false;
        const TQZVBreakpointAction& action = bp.Action();
        // Actions run on each completed pass, whether or not Break is set, so a breakpoint can log
        // or switch groups without stopping the script.
        if (!action.LogMessage().isEmpty())
            LogDebugMsg(dmLogMessage, &bp, nullptr, action.LogMessage());
        if (!action.EvalExpression().isEmpty())
            LogDebugMsg(dmEvalExpr, &bp, nullptr,
                        FRunnerDebug->Eval(innermost(), action.EvalExpression()));
        if (action.LogStackFrames() > 0) {
            // Lets StackFrames and LongDescription work though no break exists yet. The guard
            // lowers the flag even when a log handler throws; otherwise frames would seem readable
            // while the script runs.
            FLoggingStack = true;
            struct EndLogging {
                bool& Flag;
                ~EndLogging() { Flag = false; }
            } endLogging{FLoggingStack};
            LogDebugMsg(dmLogStackHeader, &bp, nullptr, {});
            // Asking for 10 frames of a stack of 3 logs 3; StackFrames would throw for an index
            // past the end.
            const int count = std::min(action.LogStackFrames(), StackFrameCount());
            for (int i = 0; i < count; ++i)
                LogDebugMsg(dmLogStackFrame, &bp, StackFrames(i), {});
        }
        // Enabling comes first, so a group named in both actions ends up disabled. A breakpoint
        // may belong to the group and switch itself off this way, which makes it work once.
        if (!action.EnableGroup().isEmpty())
            EnableGroup(action.EnableGroup());
        if (!action.DisableGroup().isEmpty())
            DisableGroup(action.DisableGroup());
        if (!action.Break())
            return false;
    }
    // The state is complete before anyone is told: with the kind set and the frames kept, a
    // listener can read the stack, evaluate or even resume from inside its Breaked call.
    FBreakKind = AKind;
    clearFrames.Keep = true;
    DoBreak(AScript, ALine);
    return true;
}

} // namespace qzv

#include "moc_QZVSctScripterDebug.cpp"
