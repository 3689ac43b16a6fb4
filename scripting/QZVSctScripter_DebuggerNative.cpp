// The script debugger's adaptor over the built-in machine's debugger: the machine's break
// delivered synchronously on the script thread or through a break-delivery thread, evaluation
// and variables of the stopped frames, and the properties of the host's wrappers as children of
// object variables.
#include "QZVSctScripterDebug.h"
#include "QZVSctScripter_p.h"

#include <binding/QZVSctWrappers.h>
#include <engine/QZVSctVM.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <exception>
#include <thread>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// btGetChildren and btCall are ours: children of host objects are read, and breakpoints of a
// machine that holds its lock are changed, on the stopped thread.
enum TNativeBreakTask : int { btResume, btGetVars, btEval, btGetChildren, btCall };

// An auto-reset event: Set wakes one waiter (or the next one to wait).
class TEvent {
public:
    void Set()
    {
        {
            std::lock_guard lock(FMutex);
            FSignalled = true;
        }
        FCondition.notify_one();
    }
    void Wait()
    {
        std::unique_lock lock(FMutex);
        FCondition.wait(lock, [this] { return FSignalled; });
        FSignalled = false;
    }
    // False when the time passed without a signal.
    bool WaitFor(std::chrono::milliseconds ATimeout)
    {
        std::unique_lock lock(FMutex);
        if (!FCondition.wait_for(lock, ATimeout, [this] { return FSignalled; }))
            return false;
        FSignalled = false;
        return true;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FSignalled = false;
};

// How often a script thread held in an asynchronous break looks whether a machine of its stack
// is being closed (Close waits for the thread, so the break must give way).
constexpr std::chrono::milliseconds kClosingPoll{10};

TQZVVMResumeKind toMachine(TQZVBreakResumeKind AKind)
{
    switch (AKind) {
    case TQZVBreakResumeKind::rkStepOver:
        return rkStepOver;
    case TQZVBreakResumeKind::rkStepInto:
        return rkStepInto;
    case TQZVBreakResumeKind::rkContinue:
        return rkContinue;
    case TQZVBreakResumeKind::rkAbort:
        return rkAbort;
    }
    return rkContinue;
}

TQZVBreakKind fromMachine(TQZVVMBreakKind AKind)
{
    switch (AKind) {
    case bkBreakpoint:
        return TQZVBreakKind::bkBreakpoint;
    case bkStep:
        return TQZVBreakKind::bkStep;
    case bkCausedBreak:
        return TQZVBreakKind::bkCausedBreak;
    }
    return TQZVBreakKind::bkCausedBreak;
}

void report(const TQZVPasDebugVar& AVar, const TVarProc& AProc)
{
    AProc(AVar.Children, AVar.Name, AVar.Type_, AVar.Value, TQZVVariableFlag::vfPublic,
          AVar.Children != nullptr);
}

// The readable properties of the host binding's wrappers, for the machine's variables tree.
class TWrapperPropertiesProvider final : public IQZVDebugPropertiesProvider {
public:
    bool GetDebugProperties(IDispatch* AObject, std::vector<TQZVDebugProperty>& AProperties) override
    {
        ComPtr<IQZVDispWrapper> link =
            ComPtr<IDispatch>::retain(AObject).query<IQZVDispWrapper>(IID_IQZVDispWrapper);
        if (!link)
            return false;
        TQZVDispWrapper* wrapper = link->GetWrapper();
        // A type as a value shows its class-level members only.
        const bool metatype = dynamic_cast<TQZVMetatypeWrapper*>(wrapper) != nullptr;
        const TQZVDispInfo& info = wrapper->GetDispInfo();
        // Entry 0 repeats the default property.
        for (int i = 1; i < info.GetCount(); ++i) {
            const TQZVInvokeItem& item = info.GetItem(i);
            if (item.Has(TQZVInvokeItemAttr::iiaHidden) ||
                !(item.InvokeFlags & DISPATCH_PROPERTYGET) ||
                (metatype && !item.Has(TQZVInvokeItemAttr::iiaMetaMember)))
                continue;
            // A name registered twice: scripts reach the later member only.
            if (info.FindName(item.Name, false) != i)
                continue;
            AProperties.push_back({item.Name, DISPID(i),
                                   item.DebugType.Assigned() ? int(item.DebugType.Get()) : -1,
                                   item.ParamCount > 0});
        }
        return true;
    }
};

void registerWrapperProperties()
{
    static TWrapperPropertiesProvider provider;
    static std::once_flag once;
    std::call_once(once, [] { RegisterDebugPropertiesProvider(&provider); });
}

} // namespace

// The break in progress: the machine's call stack and, in asynchronous mode, the hand-over
// between the script thread (which runs tasks) and whoever posts them.
struct TNativeRunnerDebug::BreakData {
    TQZVPasStackFrames* CallStack = nullptr;
    std::thread::id ScriptThread;
    std::unique_ptr<TEvent> TaskEvent; // asynchronous mode only
    TNativeBreakTask Task = btResume;
    TEvent* Complition = nullptr;
    TQZVVMResumeKind ResumeKind = rkContinue;
    TQZVPasStackFrame* EvalFrame = nullptr;
    QString EvalExpr;
    bool EvalNoCalls = false; // a data tip
    TQZVPasDebugVar EvalRes;
    std::shared_ptr<IQZVPasDebugVarChildren> EvalChildren;
    std::vector<TQZVPasDebugVar> ChildrenRes;
    int ChildrenFirst = 0;
    int ChildrenMax = 0;
    const std::function<void()>* Call = nullptr;
    std::exception_ptr Error;
    // Set when a machine of the stack began closing: no task is taken any more.
    bool Closed = false;
};

// The break path, with access to the adaptor's and the debugger's insides.
struct NativeBreak {
    using Data = TNativeRunnerDebug::BreakData;

    static TQZVScriptControl* ScriptOf(TQZVScriptDebugger& ADebugger, const TQZVVirtMachine& AVM)
    {
        for (TQZVScriptControl* script : ADebugger.FScripts) {
            TRunnerBase* runner = script->Runner();
            if (runner && runner->GetLangKind() == slkNative
                && static_cast<TNativeRunner*>(runner)->VM() == &AVM)
                return script;
        }
        return nullptr;
    }

    // Runs the posted task on the script thread.
    static void RunTask(Data& AData)
    {
        AData.Error = nullptr;
        try {
            switch (AData.Task) {
            case btEval:
                if (AData.EvalNoCalls)
                    AData.EvalFrame->EvalNoCalls(AData.EvalExpr, AData.EvalRes);
                else
                    AData.EvalFrame->Eval(AData.EvalExpr, AData.EvalRes);
                break;
            case btGetVars:
                AData.EvalFrame->GetVariables(AData.EvalRes);
                break;
            case btGetChildren:
                AData.ChildrenRes.clear();
                if (AData.ChildrenMax > 0)
                    AData.EvalChildren->EnumFrom(
                        AData.ChildrenFirst, [&](const TQZVPasDebugVar& AVar, bool& AStop) {
                            AData.ChildrenRes.push_back(AVar);
                            AStop = int(AData.ChildrenRes.size()) >= AData.ChildrenMax;
                        });
                break;
            case btCall:
                (*AData.Call)();
                break;
            case btResume:
                break;
            }
        } catch (...) {
            AData.Error = std::current_exception();
        }
    }

    // Has the task done on the script thread: at once when this is it (or no thread waits for
    // tasks), else posted and waited for.
    static void Perform(TNativeRunnerDebug& AAdaptor, TNativeBreakTask ATask,
                        const std::function<void(Data&)>& ASetUp,
                        const std::function<void(Data&)>& ATake)
    {
        const auto runHere = [&] {
            Data local;
            local.Task = ATask;
            ASetUp(local);
            RunTask(local);
            if (local.Error)
                std::rethrow_exception(local.Error);
            ATake(local);
        };
        std::unique_lock task(AAdaptor.FTaskSection, std::defer_lock);
        const bool onScriptThread = [&] {
            std::lock_guard lock(AAdaptor.FBreakSection);
            const Data* data = AAdaptor.FBreakData;
            return !data || !data->TaskEvent || data->ScriptThread == std::this_thread::get_id();
        }();
        if (onScriptThread) {
            // Synchronous mode, the script thread itself, or no break: nothing waits for tasks.
            runHere();
            return;
        }
        task.lock();
        TEvent done;
        Data* data = nullptr;
        {
            std::unique_lock lock(AAdaptor.FBreakSection);
            data = AAdaptor.FBreakData;
            if (!data || data->Closed) {
                // The break ended meanwhile: a change of the engine happens here; what needs
                // the break's frames cannot.
                if (ATask != btCall)
                    raiseScriptControl(ScripterMessage::NotInBreak);
                lock.unlock();
                task.unlock();
                runHere();
                return;
            }
            data->Task = ATask;
            ASetUp(*data);
            data->Complition = &done;
            data->TaskEvent->Set();
        }
        done.Wait();
        if (data->Error)
            std::rethrow_exception(data->Error);
        ATake(*data);
    }

    static void PostResume(TNativeRunnerDebug& AAdaptor, TQZVVMResumeKind AKind)
    {
        std::lock_guard task(AAdaptor.FTaskSection);
        std::lock_guard lock(AAdaptor.FBreakSection);
        Data* data = AAdaptor.FBreakData;
        if (!data || data->Closed)
            return;
        data->ResumeKind = AKind;
        data->Task = btResume;
        data->Complition = nullptr;
        if (data->TaskEvent)
            data->TaskEvent->Set();
    }

    static bool AnyMachineClosing(const Data& AData)
    {
        for (const auto& frame : AData.CallStack->FItems)
            if (frame->VM().Closing())
                return true;
        return false;
    }

    // The machine debugger's break handler, on the stopped thread.
    static void OnBreak(TNativeRunnerDebug& AAdaptor, TQZVVMBreakKind AKind, TQZVVirtMachine& AVM,
                        int ALine, TQZVPasStackFrames& ACallStack, TQZVVMResumeKind& AResumeKind)
    {
        TQZVScriptDebugger& debugger = AAdaptor.FDebugger;
        TQZVScriptControl* script = ScriptOf(debugger, AVM);
        Q_ASSERT(script);
        if (!script)
            return; // a machine of no attached script: it goes on
        TQZVBreakpoint* breakpoint =
            script->DebugModule() ? debugger.FindBreakpoint(script->DebugModule(), ALine) : nullptr;
        const TQZVBreakKind kind = fromMachine(AKind);

        Data data;
        data.CallStack = &ACallStack;
        data.ScriptThread = std::this_thread::get_id();
        if (debugger.IsSynchBreaks()) {
            {
                std::lock_guard lock(AAdaptor.FBreakSection);
                AAdaptor.FBreakData = &data;
            }
            struct Drop {
                TNativeRunnerDebug& A;
                ~Drop()
                {
                    std::lock_guard lock(A.FBreakSection);
                    A.FBreakData = nullptr;
                }
            } drop{AAdaptor};
            bool delivered = false;
            try {
                delivered = debugger.HandleBreak(kind, *script, breakpoint, ALine);
            } catch (...) {
                // A failing handler: the error reaches the script, but the frames die with this
                // call, so the break ends first.
                try {
                    debugger.EndBreak();
                } catch (...) {
                }
                throw;
            }
            if (!delivered) {
                AResumeKind = rkIgnore;
                return;
            }
            // A handler that returned without resuming: the frames die with this call, so the
            // break ends here and the script goes on.
            debugger.EndBreak();
            AResumeKind = data.ResumeKind;
            return;
        }

        data.TaskEvent = std::make_unique<TEvent>();
        {
            std::lock_guard lock(AAdaptor.FBreakSection);
            AAdaptor.FBreakData = &data;
        }
        std::thread delivery([&] {
            try {
                if (!debugger.HandleBreak(kind, *script, breakpoint, ALine))
                    PostResume(AAdaptor, rkIgnore);
            } catch (...) {
                // The break cannot be handled (a listener failed, say); the script must not
                // wait for ever, and nothing may leave this thread.
                QString message = u"The break could not be handled."_s;
                try {
                    std::rethrow_exception(std::current_exception());
                } catch (const Exception& e) {
                    message = e.Message();
                } catch (...) {
                }
                try {
                    debugger.LogDebugMsg(dmDebuggerOutput, nullptr, nullptr, message);
                } catch (...) {
                }
                try {
                    debugger.EndBreak(); // state first, then listeners, which may fail again
                } catch (...) {
                }
                PostResume(AAdaptor, rkContinue);
            }
        });
        for (;;) {
            if (!data.TaskEvent->WaitFor(kClosingPoll)) {
                if (!AnyMachineClosing(data))
                    continue;
                // Close waits for this thread: give way. Tasks are posted under the break lock,
                // so one posted before this is signalled now, and none comes after.
                {
                    std::lock_guard lock(AAdaptor.FBreakSection);
                    data.Closed = true;
                    data.ResumeKind = rkAbort;
                }
                if (data.TaskEvent->WaitFor(std::chrono::milliseconds(0)) && data.Task != btResume) {
                    data.Error = std::make_exception_ptr(
                        EQZVScriptControl(scripterMessage(ScripterMessage::NotInBreak)));
                    if (TEvent* done = std::exchange(data.Complition, nullptr))
                        done->Set();
                }
                debugger.EndBreak();
                break;
            }
            if (data.Task == btResume)
                break;
            RunTask(data);
            if (TEvent* done = std::exchange(data.Complition, nullptr))
                done->Set();
        }
        // The delivery thread uses this break's data until it ends.
        delivery.join();
        {
            std::lock_guard lock(AAdaptor.FBreakSection);
            AAdaptor.FBreakData = nullptr;
        }
        AResumeKind = data.ResumeKind;
    }
};

TNativeRunnerDebug::TNativeRunnerDebug(TQZVScriptDebugger& ADebugger)
    : TRunnerDebugBase(ADebugger), FPasDebugger(std::make_unique<TQZVVMDebugger>())
{
    registerWrapperProperties();
    FPasDebugger->OnBreak = [this](TQZVVMDebugger&, TQZVVMBreakKind AKind, TQZVVirtMachine& AVM,
                                   int ALine, TQZVPasStackFrames& ACallStack,
                                   TQZVVMResumeKind& AResumeKind) {
        NativeBreak::OnBreak(*this, AKind, AVM, ALine, ACallStack, AResumeKind);
    };
}

TNativeRunnerDebug::~TNativeRunnerDebug() = default;

void TNativeRunnerDebug::CauseBreak()
{
    FPasDebugger->CauseBreak();
}

void TNativeRunnerDebug::GetStackFrames(const TGetFrameProc& AProc)
{
    std::vector<std::pair<TQZVPasStackFrame*, int>> frames;
    {
        std::lock_guard lock(FBreakSection);
        if (!FBreakData)
            return;
        for (const auto& frame : FBreakData->CallStack->FItems)
            frames.emplace_back(frame.get(), frame->Line());
    }
    for (const auto& [frame, line] : frames) {
        TQZVScriptControl* script = NativeBreak::ScriptOf(FDebugger, frame->VM());
        Q_ASSERT(script);
        AProc(frame, false, script, line);
    }
}

void TNativeRunnerDebug::Eval(void* ARunnerFrame, const QString& AExpr, const TVarProc& AProc)
{
    TQZVPasDebugVar result;
    NativeBreak::Perform(
        *this, btEval,
        [&](BreakData& AData) {
            AData.EvalFrame = static_cast<TQZVPasStackFrame*>(ARunnerFrame);
            AData.EvalExpr = AExpr;
        },
        [&](BreakData& AData) { result = std::move(AData.EvalRes); });
    report(result, AProc);
}

void TNativeRunnerDebug::EvalNoCalls(void* ARunnerFrame, const QString& AExpr,
                                     const TVarProc& AProc)
{
    TQZVPasDebugVar result;
    NativeBreak::Perform(
        *this, btEval,
        [&](BreakData& AData) {
            AData.EvalFrame = static_cast<TQZVPasStackFrame*>(ARunnerFrame);
            AData.EvalExpr = AExpr;
            AData.EvalNoCalls = true;
        },
        [&](BreakData& AData) {
            result = std::move(AData.EvalRes);
            AData.EvalNoCalls = false;
        });
    report(result, AProc);
}

QString TNativeRunnerDebug::Eval(void* ARunnerFrame, const QString& AExpr)
{
    QString value;
    Eval(ARunnerFrame, AExpr,
         [&](const TRunnerVar&, const QString&, const QString&, const QString& AValue,
             TQZVVariableFlags, bool) { value = AValue; });
    return value;
}

void TNativeRunnerDebug::GetVars(void* ARunnerFrame, const TVarProc& AProc)
{
    TQZVPasDebugVar result;
    NativeBreak::Perform(
        *this, btGetVars,
        [&](BreakData& AData) { AData.EvalFrame = static_cast<TQZVPasStackFrame*>(ARunnerFrame); },
        [&](BreakData& AData) { result = std::move(AData.EvalRes); });
    report(result, AProc);
}

void TNativeRunnerDebug::GetVarChildren(const TRunnerVar& ARunnerVar, const TVarProc& AProc)
{
    GetVarChildrenRange(ARunnerVar, 0, std::numeric_limits<int>::max(), AProc);
}

void TNativeRunnerDebug::GetVarChildrenRange(const TRunnerVar& ARunnerVar, int AFirst, int AMax,
                                             const TVarProc& AProc)
{
    if (!ARunnerVar)
        return;
    std::vector<TQZVPasDebugVar> children;
    // Object children read properties of host objects: on the script thread, like evaluation.
    NativeBreak::Perform(
        *this, btGetChildren,
        [&](BreakData& AData) {
            AData.EvalChildren = std::static_pointer_cast<IQZVPasDebugVarChildren>(ARunnerVar);
            AData.ChildrenFirst = AFirst;
            AData.ChildrenMax = AMax;
        },
        [&](BreakData& AData) {
            children = std::move(AData.ChildrenRes);
            AData.EvalChildren.reset();
        });
    for (const TQZVPasDebugVar& child : children)
        report(child, AProc);
}

QString TNativeRunnerDebug::GetLongDescription(void* ARunnerFrame)
{
    return static_cast<TQZVPasStackFrame*>(ARunnerFrame)->Description();
}

QString TNativeRunnerDebug::GetShortDescription(void* ARunnerFrame)
{
    return static_cast<TQZVPasStackFrame*>(ARunnerFrame)->Description();
}

void TNativeRunnerDebug::RunOnScriptThread(const std::function<void()>& AProc)
{
    NativeBreak::Perform(
        *this, btCall, [&](BreakData& AData) { AData.Call = &AProc; },
        [](BreakData& AData) { AData.Call = nullptr; });
}

void TNativeRunnerDebug::ResumeFromBreak(TQZVBreakResumeKind AKind)
{
    NativeBreak::PostResume(*this, toMachine(AKind));
}

} // namespace qzv
